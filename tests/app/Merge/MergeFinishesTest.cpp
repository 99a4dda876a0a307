// A merge the user has started ends whole whatever view goes meanwhile: the
// sheet cancelled or the window closed while the cards' pictures are copied
// or while the cards are written. Three people picked in a main window, two
// with a folder in the cloud folder, are merged: afterwards the cards are one
// person and the people's folders are one folder, on disk, and a merge that
// fails with no sheet left to show it is told in a window's alert. Closing
// the user's only window quits the app, and it quits only once the merge has
// ended.
#include "tests/app/Shell/ShellFixture.h"
#include "tests/common/Pictures.h"
#include "tests/common/Wait.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Merge/PickedView.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContactsKit/Model/SolID.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "tests/kit/PeopleList/FaultyAddressBook.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace sol::test {
namespace {

// What goes while the merge runs, and when.
enum class Goes { sheet, window };
enum class When { copyingPictures, writingCards };

struct Case
{
    const char* name;
    Goes goes;
    When when;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class MergeFinishesTest : public ShellFixture
{
protected:
    MergeFinishesTest() : solA(SolID::generate()), solC(SolID::generate())
    {
        // B has the most fields and is kept first; A and C each have a card
        // picture and a folder with a photo, C's with a poster too. A and C
        // share an account, so C's card goes to the Trash.
        writeWren("home/wren-a.vcf", {photoLine(Qt::red), anchorLine(solA)});
        writeWren("work/wren-b.vcf", {"TEL:1", "TEL:2", "TEL:3"});
        writeWren("home/wren-c.vcf", {photoLine(Qt::blue), anchorLine(solC)});
        book = reopenBehindFaultyBook();
        app->setSidecar(Sidecar::Status::ready(dir.filePath("cloud/Documents")));
        photos = app->photos();
        tasks::waitFor(
            photos->addPhoto(solidPicture(QSize(32, 32), Qt::cyan), solA, "Wren Hollis", QDateTime::currentDateTime()));
        tasks::waitFor(photos->addPhoto(solidPicture(QSize(32, 32), Qt::green), solC, "Wren Hollis",
                                        QDateTime::currentDateTime()));
        tasks::waitFor(photos->setPoster(solidPicture(QSize(64, 64), Qt::yellow), solC, "Wren Hollis", "import"));
    }

    ~MergeFinishesTest() override
    {
        book->beforeCall = nullptr;
        for (const QPointer<MainWindow>& w : std::as_const(windows))
            delete w.data();
        finishStartedWork();
    }

    void writeWren(const QString& file, const QStringList& more) const
    {
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hollis;Wren;;;\r\nFN:Wren Hollis\r\n";
        for (const QString& line : more)
            bytes += line.toUtf8() + "\r\n";
        writeFile(file, bytes + "END:VCARD\r\n");
    }
    static QString photoLine(QColor color)
    {
        return "PHOTO;ENCODING=b;TYPE=JPEG:" + QString::fromLatin1(solidPicture(QSize(32, 32), color).toBase64());
    }
    static QString anchorLine(const QString& solID)
    {
        return "item90.URL:" + SolID::Anchor(solID, false, std::nullopt).urlString();
    }

    // The main window, shown; it goes when closed, as the app's windows do.
    QPointer<MainWindow> openWindow()
    {
        QPointer<MainWindow> w = shown().release();
        w->setAttribute(Qt::WA_DeleteOnClose);
        windows << w;
        return w;
    }

    // The Hollis people found by the search, all picked with Ctrl+A, and the
    // merge sheet opened over them, loaded and ready to merge.
    MergeSheet* openSheet(MainWindow& w)
    {
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::mouseClick(w.searchField(), Qt::LeftButton);
        QTest::keyClick(w.searchField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.searchField(), "Hollis");
        PeopleTable* table = w.peopleList();
        EXPECT_TRUE(until([&] { return table->rowIDs().size() == 3; }));
        const QModelIndex first = table->rowsModel().index(table->rowsModel().rowOf(table->rowIDs().first()), 0);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
        QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
        auto* picked = w.detailColumn()->findChild<PickedView*>();
        EXPECT_TRUE(picked && until([&] { return picked->isVisible(); }));
        if (!picked)
            return nullptr;
        QTest::mouseClick(picked->mergeButton(), Qt::LeftButton);
        MergeSheet* sheet = picked->mergeSheet();
        EXPECT_TRUE(sheet && until([&] {
                        return sheet->model() && !sheet->model()->loading() && sheet->settled()
                               && sheet->mergeButton()->isEnabled();
                    }));
        return sheet;
    }

    QList<Person> wrens()
    {
        QList<Person> out;
        for (const Person& p : list().people())
            if (p.displayName() == QStringLiteral("Wren Hollis"))
                out << p;
        return out;
    }

    QStringList peopleFolders() const
    {
        return QDir(dir.filePath("cloud/Documents/People")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // The whole merge is on disk: one person, with a SolID, and one folder
    // in the cloud folder, that person's.
    bool mergedWhole()
    {
        const QList<Person> left = wrens();
        const QStringList folders = peopleFolders();
        return left.size() == 1 && left.first().solID() && folders.size() == 1
               && folders.first().endsWith(*left.first().solID());
    }

    // What must come is waited for with the tests' shared patience.
    static bool until(const std::function<bool()>& done) { return waitFor(done, patienceMs); }

    static bool isWrite(const QString& op)
    {
        static const QStringList writes{"save",        "deleteContact",   "ensureSolID", "setHidden",
                                        "setCircle",   "setContactPhoto", "deleteCard",  "restore",
                                        "writeAnchor", "copyPhoto",       "setNote",     "restoreHeldNotes"};
        return writes.contains(op);
    }

    // Cancel, or the window closed, as the user does either.
    static void makeGo(Goes goes, MergeSheet* sheet, MainWindow* window)
    {
        if (goes == Goes::sheet)
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        else
            window->close();
    }

    std::shared_ptr<FaultyAddressBook> book;
    std::shared_ptr<ContactPhotos> photos;
    QString solA, solC;
    QList<QPointer<MainWindow>> windows;
};

class MergeGoneTest : public MergeFinishesTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(MergeGoneTest, TheCardsAndThePeoplesFoldersAreMergedWhole)
{
    const Case c = GetParam();
    QPointer<MainWindow> w = openWindow();
    // The window that goes is not the last: the app goes on in this one.
    const QPointer<MainWindow> stays = openWindow();
    MergeSheet* sheet = openSheet(*w);
    ASSERT_TRUE(sheet);
    QPointer<MergeModel> model = sheet->model();
    ASSERT_EQ(model->photos().size(), 2);
    ASSERT_EQ(peopleFolders().size(), 2);

    // Whether a write of the merge, after the view went, found the model gone.
    bool gone = false;
    bool modelGoneWhileWriting = false;
    book->beforeCall = [&](const QString& op, const QString&) {
        if (!isWrite(op))
            return;
        if (!gone && c.when == When::writingCards) {
            gone = true;
            makeGo(c.goes, sheet, w);
            return;
        }
        modelGoneWhileWriting = modelGoneWhileWriting || !model;
    };
    book->writes.clear();
    QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
    ASSERT_TRUE(model->working());
    if (c.when == When::copyingPictures) {
        ASSERT_TRUE(book->writes.isEmpty());
        gone = true;
        makeGo(c.goes, sheet, w);
    }

    ASSERT_TRUE(until([&] { return mergedWhole(); }))
        << "people " << wrens().size() << ", folders " << peopleFolders().join(", ").toStdString();
    // The model went with its window before the merge's last write, and
    // stayed while it ran when only the sheet went.
    EXPECT_EQ(modelGoneWhileWriting, c.goes == Goes::window);

    const Person kept = wrens().first();
    const QString keptID = *kept.solID();
    EXPECT_TRUE(keptID == solA || keptID == solC) << keptID.toStdString();
    const QString absorbed = keptID == solA ? solC : solA;
    EXPECT_FALSE(tasks::waitFor(photos->folder(absorbed, {}, false)));
    // Both card pictures, A's and C's photos, and C's poster.
    EXPECT_EQ(tasks::waitFor(photos->photos(keptID)).size(), 4);
    EXPECT_TRUE(tasks::waitFor(photos->poster(keptID)));
    // Two cards are left, one in each account, both with the kept SolID.
    int cards = 0;
    const QMap<QString, QByteArray> stored = files();
    for (const auto& [path, bytes] : stored.asKeyValueRange())
        if (bytes.contains("FN:Wren Hollis")) {
            ++cards;
            EXPECT_TRUE(bytes.contains(keptID.toUtf8())) << path.toStdString();
        }
    EXPECT_EQ(cards, 2);
    EXPECT_FALSE(list().actionError());

    if (c.goes == Goes::sheet) {
        // The window that stayed shows the merged person.
        ASSERT_TRUE(w);
        EXPECT_TRUE(until([&] { return w->navigation().selection() == kept.id(); }));
        EXPECT_TRUE(until([&] { return !model; }));
    } else {
        EXPECT_FALSE(w);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WhileItRuns, MergeGoneTest,
    ::testing::Values(Case{"SheetCancelledWhileCopyingPictures", Goes::sheet, When::copyingPictures},
                      Case{"SheetCancelledWhileWritingCards", Goes::sheet, When::writingCards},
                      Case{"WindowClosedWhileCopyingPictures", Goes::window, When::copyingPictures},
                      Case{"WindowClosedWhileWritingCards", Goes::window, When::writingCards}),
    [](const auto& info) { return std::string(info.param.name); });

// The user's one window closed while the merge runs: closing the last window
// quits the app, whose process ends as soon as its loop returns, and nothing
// the merge has left to do on this thread would come after that. The window
// waits for the merge; the app's own loop runs here as it does in the app:
// it must end by itself, and only once the people's folders are one.
TEST_F(MergeFinishesTest, ClosingTheLastWindowQuitsOnlyOnceTheMergeIsWhole)
{
    ASSERT_TRUE(QApplication::quitOnLastWindowClosed());
    QPointer<MainWindow> w = openWindow();
    // Only a shown window of its own (no parent) that quits on close keeps
    // the app going, hidden ones do not: one another test left shown would
    // keep the loop from ending whatever the merge does.
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != w && other->isVisible() && !other->parentWidget() && other->testAttribute(Qt::WA_QuitOnClose))
            other->hide();
    MergeSheet* sheet = openSheet(*w);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(peopleFolders().size(), 2);

    // At the merge's first card write the user cancels the sheet and closes
    // the window with its keys.
    bool closed = false;
    book->beforeCall = [&](const QString& op, const QString&) {
        if (closed || !isWrite(op))
            return;
        closed = true;
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        // The window system gives the focus back to the window the sheet
        // covered; the offscreen one leaves no window active.
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keySequence(w->peopleList(), QKeySequence(QKeySequence::Close));
        // The last window waits for the merge, saying so, and closes itself
        // once the merge has ended.
        EXPECT_TRUE(w && w->isVisible());
        EXPECT_EQ(list().work().waitingText(), "Closing when the merge ends");
    };
    QTimer::singleShot(0, sheet, [sheet] { QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton); });
    // The test's own way out, after a long while.
    constexpr int gaveUp = 9;
    QTimer wayOut;
    wayOut.setSingleShot(true);
    QObject::connect(&wayOut, &QTimer::timeout, [] { QCoreApplication::exit(gaveUp); });
    wayOut.start(patienceMs);
    const int ended = QApplication::exec();
    wayOut.stop();
    // What is on disk the moment the loop has returned.
    const QStringList folders = peopleFolders();

    EXPECT_TRUE(closed);
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(folders.size(), 1) << folders.join(", ").toStdString();
    const QList<Person> left = wrens();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(folders.first().endsWith(left.first().solID().value_or(QStringLiteral("none"))))
        << folders.first().toStdString();
    EXPECT_FALSE(w);
}

TEST_F(MergeFinishesTest, AFailureWithNoSheetLeftIsToldInTheWindowsAlert)
{
    QPointer<MainWindow> w = openWindow();
    std::unique_ptr<MainWindow> other = shown();
    const auto before = files();

    // Cancelled: the window that opened the sheet tells it.
    MergeSheet* sheet = openSheet(*w);
    ASSERT_TRUE(sheet);
    book->failAt(1);
    QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return w->actionErrorAlert() && w->actionErrorAlert()->isVisible(); }));
    EXPECT_EQ(w->actionErrorAlert()->informativeText(), "The contacts were not merged: The disk is full.");
    EXPECT_EQ(files(), before);
    EXPECT_EQ(wrens().size(), 3);
    QTest::mouseClick(w->actionErrorAlert()->button(QMessageBox::Ok), Qt::LeftButton);
    ASSERT_FALSE(list().actionError());

    // Its window closed: the other window tells it.
    sheet = openSheet(*w);
    ASSERT_TRUE(sheet);
    book->failAt(1);
    QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
    w->close();
    ASSERT_TRUE(until([&] { return other->actionErrorAlert() && other->actionErrorAlert()->isVisible(); }));
    EXPECT_FALSE(w);
    EXPECT_EQ(other->actionErrorAlert()->informativeText(), "The contacts were not merged: The disk is full.");
    EXPECT_EQ(files(), before);
    EXPECT_EQ(wrens().size(), 3);
}

} // namespace
} // namespace sol::test
