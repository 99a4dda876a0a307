// The photos section on a real address book and cloud folder: the strip and
// its "See All" link, adding and deleting pictures, and the grid and viewer
// it opens.
#include "SolContacts/Page/PhotosSection.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Pictures.h"
#include "tests/common/Translators.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QAbstractButton>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace sol::test {
namespace {

// Drives a PhotosSection over a photo store in a temporary folder and checks both the widgets and
// what the store holds. Typically a test files pictures under Ann's id, calls showAnn to wait for
// the section's load, then acts through the section's methods or through events sent to its
// widgets. Loading and writing are asynchronous, so results are awaited as tasks or polled with
// waitUntil. The section gets its store from a callback that reads the fixture's fields, which
// lets a test swap the store or take it away.
QByteArray jpeg(QColor color, int side = 64)
{
    return solidPicture({side, side}, color);
}

class PhotosSectionTest : public AppFixture
{
protected:
    PhotosSectionTest()
    {
        store = std::make_shared<ContactPhotos>(dir.filePath(QStringLiteral("cloud/People")));
        // The lambda reads both fields when it is called, so a change to store or haveStore
        // reaches the section without building it again.
        section = std::make_unique<PhotosSection>(list(), [this] { return haveStore ? store : nullptr; });
        section->resize(420, 600);
        ann = idOf(QStringLiteral("Ann Abbot"));
        section->setOnSetPoster([this](const PhotoItem& item) { posterSet.append(item.id()); });
    }

    // Gives the id that Ann's pictures are filed under. Tests call it repeatedly and rely on
    // getting the same id.
    QString annSolID() { return tasks::waitFor(list().edits().ensureSolID(ann)); }

    // n pictures of Ann, the first one the oldest.
    QList<PhotoItem> addPictures(int n)
    {
        const QString id = annSolID();
        // Starting a day back and stepping by one second gives each picture its own time in the
        // past, so their order is fixed.
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
        // fromHsv takes hues from 0 to 359, so i * 40 serves nine pictures, the last with hue 320;
        // a tenth would get an invalid colour.
        for (int i = 0; i < n; ++i)
            tasks::waitFor(store->addPhoto(jpeg(QColor::fromHsv(i * 40, 200, 200)), id, QStringLiteral("Ann Abbot"),
                                           start.addSecs(i)));
        // The section's items and the viewer's index follow this same order, so items[2] here is
        // the viewer's picture at index 2.
        return tasks::waitFor(store->photos(id));
    }

    void showAnn(std::optional<QString> solID, int token = 0)
    {
        // The spy has to be connected before configure. Its wait sees only a signal that comes
        // while it runs, so the load must end from the event loop, not inside configure.
        QSignalSpy loaded(section.get(), &PhotosSection::loaded);
        section->configure(*list().person(ann), solID, token);
        ASSERT_TRUE(loaded.wait(test::patienceMs));
    }

    std::shared_ptr<ContactPhotos> store;
    bool haveStore = true;
    // Declared after store and haveStore, so it is destroyed before them and its callback never
    // outlives what it reads.
    std::unique_ptr<PhotosSection> section;
    QString ann;
    QStringList posterSet;
};

TEST_F(PhotosSectionTest, TheStripShowsSixAndLinksToAllOfThem)
{
    struct Case
    {
        int pictures;
        int cells;
        bool link;
    };
    // Six and seven are the two sides of the strip's limit: at six everything fits and no link is
    // needed, at seven one picture is left out.
    const Case cases[] = {{0, 0, false}, {6, 6, false}, {7, 6, true}};
    int token = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pictures);
        // A folder for each round, as Ann's id stays the same and the pictures of earlier rounds
        // would otherwise be counted again.
        TempDir cloud;
        store = std::make_shared<ContactPhotos>(cloud.filePath(QStringLiteral("People")));
        addPictures(c.pictures);
        showAnn(annSolID(), ++token);
        EXPECT_EQ(section->items().size(), c.pictures);
        // The section itself is not shown in this test, so isVisibleTo asks whether the child
        // would be visible if it were.
        EXPECT_EQ(section->strip()->isVisibleTo(section.get()), c.pictures > 0);
        EXPECT_EQ(section->strip()->cells().size(), c.cells);
        EXPECT_EQ(section->seeAllButton()->isVisibleTo(section.get()), c.link);
        if (c.link) {
            EXPECT_EQ(section->seeAllButton()->text(), "See All (7)");
            // The count goes through the translator with its number.
            InstalledTranslator marks([](const QString& source) { return "<" + source + ">"; });
            // Loaded again under a new token, so that the link's text is made while the translator
            // is installed.
            showAnn(annSolID(), ++token);
            EXPECT_EQ(section->seeAllButton()->text(), "<See All (7)>");
        }
        EXPECT_TRUE(section->addRow()->isVisibleTo(section.get()));
        EXPECT_FALSE(section->noStoreLabel()->isVisibleTo(section.get()));
    }
    // The strip holds the newest first.
    EXPECT_EQ(section->strip()->cells().first()->item(), section->items().first());
}

TEST_F(PhotosSectionTest, WithoutACloudFolderOnlyTheNoticeShows)
{
    haveStore = false;
    // The loaded signal has to come without a store too, or showAnn would fail here.
    showAnn(std::nullopt);
    EXPECT_TRUE(section->noStoreLabel()->isVisibleTo(section.get()));
    EXPECT_FALSE(section->addRow()->isVisibleTo(section.get()));
    EXPECT_FALSE(section->strip()->isVisibleTo(section.get()));
}

TEST_F(PhotosSectionTest, AnotherPersonsPicturesGoAtOnce)
{
    addPictures(2);
    showAnn(annSolID());
    ASSERT_EQ(section->items().size(), 2);
    const QString bea = idOf(QStringLiteral("Bea Brook"));
    section->configure(*list().person(bea), std::nullopt, 0);
    // No event loop runs after configure, so the old pictures must be cleared within that call and
    // not when the next load ends.
    EXPECT_TRUE(section->items().isEmpty());
}

TEST_F(PhotosSectionTest, AddingCreatesTheAnchorAndStopsAtTheFirstFailure)
{
    // Ann is shown without an id, so add has to obtain one before it can store anything.
    showAnn(std::nullopt);
    tasks::waitFor(section->add({jpeg(Qt::red), jpeg(Qt::green)}));
    EXPECT_EQ(section->items().size(), 2);
    EXPECT_FALSE(section->busy());
    EXPECT_EQ(tasks::waitFor(store->photos(annSolID())).size(), 2);

    // The second of three is no picture: the first is stored, the third is not.
    section->configure(*list().person(ann), annSolID(), 1);
    tasks::waitFor(section->add({jpeg(Qt::blue), QByteArray("not a picture"), jpeg(Qt::yellow)}));
    EXPECT_TRUE(section->errorMessage());
    EXPECT_FALSE(section->busy());
    // Two from before and the blue one make three. A fourth would mean that adding went on past
    // the failure.
    EXPECT_EQ(tasks::waitFor(store->photos(annSolID())).size(), 3);
}

TEST_F(PhotosSectionTest, DeletingRemovesThePictureOnlyWhenItIsGone)
{
    const QList<PhotoItem> items = addPictures(3);
    showAnn(annSolID());
    section->setViewing(items[1]);
    ASSERT_TRUE(section->viewer());

    tasks::waitFor(section->deletePhoto(items[1]));
    // The section's own list is corrected along with the store, and the viewer that was open on
    // the deleted picture lets go of it.
    EXPECT_EQ(section->items(), QList<PhotoItem>({items[0], items[2]}));
    EXPECT_FALSE(section->viewing());

    // A picture that cannot be deleted stays listed, and the user is told.
    const QString path = items[0].url.toLocalFile();
    // A folder takes the file's place, and removing it as a file fails whatever rights the test
    // runs with; permission bits would not stop root.
    QFile::remove(path);
    QDir().mkpath(path);
    tasks::waitFor(section->deletePhoto(items[0]));
    EXPECT_EQ(section->items(), QList<PhotoItem>({items[0], items[2]}));
    ASSERT_TRUE(section->errorMessage());
}

TEST_F(PhotosSectionTest, TheViewerPagesWithinBoundsAndHandsOverThePictureShown)
{
    const QList<PhotoItem> items = addPictures(4);
    showAnn(annSolID());
    section->setViewing(items[2]);
    PhotoViewer* viewer = section->viewer();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->index(), 2);
    // The title counts from one and the index from zero.
    EXPECT_EQ(viewer->windowTitle(), "3 of 4");
    EXPECT_TRUE(waitUntil([&] { return viewer->photo()->shownFor() == items[2].id(); }));

    viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    QTest::keyClick(viewer, Qt::Key_Left);
    EXPECT_EQ(viewer->index(), 1);
    EXPECT_EQ(viewer->windowTitle(), "2 of 4");
    // From index 1 the first call reaches 0 and the second must leave it there.
    viewer->previous();
    viewer->previous();
    EXPECT_EQ(viewer->index(), 0);
    EXPECT_FALSE(viewer->previousButton()->isEnabled());
    EXPECT_TRUE(viewer->nextButton()->isEnabled());
    // From index 0 three calls reach the last picture at 3, and the other two must change nothing.
    for (int i = 0; i < 5; ++i)
        viewer->next();
    EXPECT_EQ(viewer->index(), 3);
    EXPECT_FALSE(viewer->nextButton()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return viewer->photo()->shownFor() == items[3].id(); }));

    // "Set as Poster" takes the picture shown, not the one that opened the viewer.
    viewer->button(QStringLiteral("Set as Poster"))->click();
    // The viewer was opened on items[2] and has been paged to items[3] since.
    EXPECT_EQ(posterSet, QStringList({items[3].id()}));
    EXPECT_TRUE(waitUntil([&] { return !section->viewer(); }));
    EXPECT_FALSE(section->viewing());
}

TEST_F(PhotosSectionTest, APictureThatCannotBeShownEndsTheProgressIndicator)
{
    const QList<PhotoItem> items = addPictures(2);
    showAnn(annSolID());
    // Spoiled only after the section has loaded its list, so the picture is still listed and fails
    // when the viewer reads it.
    QFile f(items[0].url.toLocalFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("broken");
    f.close();
    // Opens on the good picture first, so that there is an image which could wrongly stay behind
    // after paging to the broken one.
    section->setViewing(items[1]);
    PhotoViewer* viewer = section->viewer();
    EXPECT_TRUE(waitUntil([&] { return viewer->photo()->shownFor() == items[1].id(); }));
    EXPECT_FALSE(viewer->nextButton()->isEnabled());
    viewer->previous();
    EXPECT_TRUE(waitUntil([&] { return viewer->photo()->failed(); }));
    EXPECT_FALSE(viewer->photo()->busy());
    // The previous picture does not stay under this one's title.
    EXPECT_TRUE(viewer->photo()->image().isNull());
    viewer->button(QStringLiteral("Done"))->click();
}

TEST_F(PhotosSectionTest, TheGridShowsEveryPictureAndOpensTheViewerOnTheOneClicked)
{
    // Eight is more than the strip shows, so the grid has to take its cells from the whole list.
    const QList<PhotoItem> items = addPictures(8);
    showAnn(annSolID());
    section->openGrid();
    PhotoGrid* grid = section->grid();
    ASSERT_TRUE(grid);
    // The two characters isolate the name's writing direction, so that a right-to-left name can't
    // reorder text around it.
    EXPECT_EQ(grid->windowTitle(), "\u2068Ann Abbot\u2069");
    const QList<PhotoThumb*> cells = grid->thumbs()->cells();
    ASSERT_EQ(cells.size(), 8);
    QTest::mouseClick(cells[4], Qt::LeftButton);
    ASSERT_TRUE(section->viewer());
    EXPECT_EQ(section->viewer()->index(), 4);
    EXPECT_EQ(ThumbGrid::menuTitles(), QStringList({"Set as Poster", "Set as Contact Photo", "", "Delete Photo"}));
    // Both windows call back into the section: they go with it.
    QPointer<PhotoViewer> viewer = section->viewer();
    QPointer<PhotoGrid> gridLeft = grid;
    // QPointer turns null when its widget is destroyed. No event loop runs before the checks, so
    // both windows must be deleted right here, not scheduled for later.
    section.reset();
    EXPECT_FALSE(viewer);
    EXPECT_FALSE(gridLeft);
}

TEST_F(PhotosSectionTest, ADropOnTheAddRowAddsWhatIsAPictureAndSaysNothingElse)
{
    showAnn(annSolID());
    const QString picture = dir.write(QStringLiteral("in/a.jpg"), jpeg(Qt::red));
    const QString text = dir.write(QStringLiteral("in/notes.txt"), "words");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(text)});
    // A drop goes where the drag entered.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(section->addRow(), &enter);
    // The drag is accepted although the file is no picture: what it holds is only found out after
    // the drop.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent nothing(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(section->addRow(), &nothing);
    EXPECT_TRUE(nothing.isAccepted());
    // That nothing happens can't be polled for, so the started work is run to its end before the
    // checks.
    finishStartedWork();
    EXPECT_TRUE(section->items().isEmpty());
    EXPECT_FALSE(section->errorMessage());

    mime.setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(picture)});
    // The event refers to mime, whose addresses were just replaced, so sending it again announces
    // the new files.
    QCoreApplication::sendEvent(section->addRow(), &enter);
    QDropEvent one(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(section->addRow(), &one);
    EXPECT_TRUE(waitUntil([&] { return section->items().size() == 1; }));
    // The text file is passed over without an error, since the same drop brought a picture.
    EXPECT_FALSE(section->errorMessage());
}

} // namespace
} // namespace sol::test
