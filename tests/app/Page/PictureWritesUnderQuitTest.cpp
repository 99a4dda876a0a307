// A photo, poster or picture-drop write on the page that fails while Quit
// waits for other work keeps the app, with the alert that says why: the
// failure counts in the work under way, and the alert, still open, holds a
// later going. Each case runs in a main window on a real address book and
// cloud folder, on the app's own loop, with a page field's save held at the
// address book so that the app waits when Quit is chosen; the picture write
// is made then, the user's way, and fails in the cloud folder, on a file
// that can't be written, removed or read.
#include "tests/app/Shell/LeavingFixture.h"

#include "SolContacts/Page/DropTargets.h"
#include "SolContacts/Page/PhotoThumb.h"
#include "SolContacts/Page/PhotosSection.h"
#include "SolContacts/Page/ThumbGrid.h"
#include "SolContacts/Shell/AppLeaving.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContactsKit/Sidecar/Sidecar.h"
#include "tests/common/Pictures.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

namespace sol::test {
namespace {

enum class Write {
    addToPhotos,
    deletePhoto,
    posterFromPhoto,
    posterFromFile,
    removePoster,
    contactPhotoFromPhoto,
    dropOnContactPhoto,
    dropOnPhotos,
    dropOfNoPicture,
};

const char* nameOf(Write write)
{
    switch (write) {
    case Write::addToPhotos: return "AddingToThePhotos";
    case Write::deletePhoto: return "DeletingAPhoto";
    case Write::posterFromPhoto: return "APosterFromAPhoto";
    case Write::posterFromFile: return "APosterFromAFile";
    case Write::removePoster: return "RemovingThePoster";
    case Write::contactPhotoFromPhoto: return "AContactPhotoFromAPhoto";
    case Write::dropOnContactPhoto: return "ADropOnTheContactPhoto";
    case Write::dropOnPhotos: return "ADropOnAddToPhotos";
    case Write::dropOfNoPicture: return "ADropOfNoPicture";
    }
    return "";
}

void PrintTo(Write write, std::ostream* os)
{
    *os << nameOf(write);
}

class PictureWritesUnderQuitTest : public LeavingFixture, public ::testing::WithParamInterface<Write>
{
protected:
    PictureWritesUnderQuitTest()
    {
        app->setSidecar(Sidecar::Status::ready(dir.filePath("cloud/Documents")));
        photosRoot = dir.filePath("cloud/Documents/People");
        ann = idOf("Ann Abbot");
    }

    ~PictureWritesUnderQuitTest() override { book->release(); }

    std::shared_ptr<ContactPhotos> photos() const { return app->photos(); }
    QString annSolID() { return tasks::waitFor(list().edits().ensureSolID(ann)); }
    QString annFolder() { return tasks::waitFor(photos()->folder(annSolID(), "Ann Abbot", false)).value_or(QString()); }
    QString pictureFile(const QString& name, QColor color)
    {
        return dir.write("drops/" + name, solidPicture(QSize(400, 300), color, "PNG"));
    }

    // A folder with something in it where a file of the cloud folder is:
    // neither replaced nor removed as a file would be, whoever the user is.
    static void folderAt(const QString& path)
    {
        QFile::remove(path);
        QDir().mkpath(path + "/kept");
    }
    // A file where the photos folder should be: nothing can be kept there.
    void noPhotosFolder() const
    {
        QDir(photosRoot).removeRecursively();
        dir.write("cloud/Documents/People", "not a folder");
    }

    // What the person has before the page shows them.
    void prepare(Write write)
    {
        switch (write) {
        case Write::deletePhoto:
        case Write::posterFromPhoto:
        case Write::contactPhotoFromPhoto:
            photoFile = tasks::waitFor(photos()->addPhoto(solidPicture(QSize(200, 200), Qt::green), annSolID(),
                                                          "Ann Abbot", QDateTime::currentDateTimeUtc()))
                            .url.toLocalFile();
            folder = annFolder();
            break;
        case Write::removePoster:
            tasks::waitFor(
                photos()->setPoster(solidPicture(QSize(800, 600), Qt::darkGreen), annSolID(), "Ann Abbot", "import"));
            folder = annFolder();
            break;
        case Write::dropOnContactPhoto:
            tasks::waitFor(list().edits().setContactPhoto(solidPicture(QSize(300, 300), Qt::yellow), ann));
            break;
        case Write::addToPhotos:
        case Write::posterFromFile:
        case Write::dropOnPhotos:
        case Write::dropOfNoPicture: break;
        }
    }

    // Whether the page shows what the write starts from.
    bool ready(MainWindow& w, Write write)
    {
        PersonPane* p = pane(w);
        if (!p || !p->shownCard() || p->shownCard()->id() != ann)
            return false;
        switch (write) {
        case Write::deletePhoto:
        case Write::posterFromPhoto:
        case Write::contactPhotoFromPhoto: return p->photosSection()->strip()->findChild<PhotoThumb*>() != nullptr;
        case Write::removePoster: return p->posterImage().has_value();
        default: return p->photosSection()->addRow()->isVisible();
        }
    }

    // Makes the write fail, then makes it as the user does.
    void start(MainWindow& w, Write write)
    {
        switch (write) {
        case Write::addToPhotos: {
            noPhotosFolder();
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(pictureFile("a.png", Qt::red))});
            QWidget* row = pane(w)->photosSection()->addRow();
            const QPoint at = row->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(row, &enter);
            QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(row, &drop);
            break;
        }
        case Write::deletePhoto:
            folderAt(photoFile);
            chooseFromPhotoMenu(w, "Delete Photo");
            break;
        case Write::posterFromPhoto:
            folderAt(folder + "/poster.jpg");
            chooseFromPhotoMenu(w, "Set as Poster");
            break;
        case Write::contactPhotoFromPhoto:
            folderAt(photoFile);
            chooseFromPhotoMenu(w, "Set as Contact Photo");
            break;
        case Write::posterFromFile: {
            noPhotosFolder();
            chooseFromPosterMenu(w, "Choose File\u2026");
            auto* dialog = pane(w)->findChild<QFileDialog*>();
            ASSERT_TRUE(dialog);
            // The file as the dialog shows it chosen, then its Open clicked.
            dialog->selectFile(pictureFile("poster.png", Qt::blue));
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Open));
            QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
            break;
        }
        case Write::removePoster:
            folderAt(folder + "/poster.jpg");
            chooseFromPosterMenu(w, "Remove Poster");
            break;
        case Write::dropOnContactPhoto:
            noPhotosFolder();
            dropOnTarget(w, pictureFile("b.png", Qt::blue), true);
            break;
        case Write::dropOnPhotos:
            noPhotosFolder();
            dropOnTarget(w, pictureFile("c.png", Qt::cyan), false);
            break;
        case Write::dropOfNoPicture: dropOnTarget(w, dir.write("drops/doc.pdf", "%PDF-1.4\n%...\n"), true); break;
        }
    }

    // The photo's menu in the strip, opened as a right click opens it, and
    // the item clicked.
    static void chooseFromPhotoMenu(MainWindow& w, const QString& item)
    {
        auto* thumb = pane(w)->photosSection()->strip()->findChild<PhotoThumb*>();
        ASSERT_TRUE(thumb);
        const QPoint at = thumb->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, thumb->mapToGlobal(at));
        QCoreApplication::sendEvent(thumb, &event);
        clickMenuItem(qobject_cast<QMenu*>(QApplication::activePopupWidget()), item);
    }

    // The toolbar's poster menu, opened, and the item clicked.
    static void chooseFromPosterMenu(MainWindow& w, const QString& item)
    {
        QMenu* menu = w.posterButton()->menu();
        ASSERT_TRUE(menu);
        menu->popup(w.posterButton()->mapToGlobal(w.posterButton()->rect().bottomLeft()));
        clickMenuItem(menu, item);
    }

    // A file dragged over the page and dropped on one of its two targets.
    static void dropOnTarget(MainWindow& w, const QString& file, bool contactPhoto)
    {
        DropTargets* targets = pane(w)->dropTargets();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent overPane(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pane(w), &overPane);
        const QPoint at = (contactPhoto ? targets->circleRect() : targets->rectRect()).center().toPoint();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(targets, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(targets, &drop);
    }

    // The pane's or its photos' alert of a failed write, open.
    static bool alertShown(MainWindow& w)
    {
        PersonPane* p = pane(w);
        return p && ((p->photoAlert() && p->photoAlert()->isVisible()) || p->photosSection()->errorMessage());
    }

    QString photosRoot;
    QString ann;
    // Ann's photo in the cloud folder, and her folder there, once she has them.
    QString photoFile;
    QString folder;
};

TEST_P(PictureWritesUnderQuitTest, AFailingWriteKeepsTheAppWithItsAlert)
{
    const Write write = GetParam();
    prepare(write);
    const std::unique_ptr<MainWindow> w = shown();
    // Another person's field, typed and held at the address book: the app
    // waits for it once Quit is chosen.
    FieldRow* row = typeIntoPhone(*w, "Bob Brook", "555-0190");
    ASSERT_TRUE(row && row->editor());
    book->holdAt(1, "save");
    QTest::keyClick(row->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return book->holding(); }));
    clickRow(*w, "Ann Abbot");
    ASSERT_TRUE(waitFor([&] { return ready(*w, write); }));
    const quint64 failuresBefore = list().work().failures();

    bool started = false;
    bool released = false;
    const int code = quitInLoop(*w, [&] {
        if (!started && app->leaving().waiting()) {
            started = true;
            start(*w, write);
        } else if (started && !released && alertShown(*w)) {
            // The held save goes on: nothing is left to wait for.
            released = true;
            book->release();
        } else if (released && list().work().idle() && !app->leaving().waiting()) {
            QCoreApplication::exit(stayed);
        }
    });
    EXPECT_EQ(code, stayed);
    EXPECT_TRUE(released);
    EXPECT_GT(list().work().failures(), failuresBefore);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(alertShown(*w));
    EXPECT_TRUE(onDisk("home/bob.vcf").contains("555-0190"));

    // Quit again, from another window, while the alert is open: it holds.
    const std::unique_ptr<MainWindow> other = shown();
    const int again = quitInLoop(*other, [] { QCoreApplication::exit(stayed); });
    EXPECT_EQ(again, stayed);
    EXPECT_TRUE(alertShown(*w));
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureWritesUnderQuitTest,
                         ::testing::Values(Write::addToPhotos, Write::deletePhoto, Write::posterFromPhoto,
                                           Write::posterFromFile, Write::removePoster, Write::contactPhotoFromPhoto,
                                           Write::dropOnContactPhoto, Write::dropOnPhotos, Write::dropOfNoPicture),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
} // namespace sol::test
