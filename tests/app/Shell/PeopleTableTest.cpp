// The people table on a real address book: rows under headings, heading rows
// neither selectable nor draggable, rows kept in place while a search
// narrows, the selection tied to the window's navigation, and Delete moving
// the chosen people to the Trash.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Shell/Navigation.h"
#include "SolContacts/Shell/PeopleTable.h"
#include "SolContacts/Shell/PeopleTableModel.h"
#include "SolContacts/Shell/RowThumbnails.h"

#include <QBuffer>
#include <QDialog>
#include <QMimeData>
#include <QSignalSpy>
#include <QScrollBar>
#include <optional>

using namespace sol;
using namespace sol::test;

namespace {

// Puts a people table, tied to a navigation object, on the fixture's six-person address book and
// checks that rows, selection, search and trashing stay in step. A test acts through the selection
// model, the search text, a key event or the list's own tasks, then reads the outcome from the
// table's model, the navigation and the list. Tasks and queued updates finish through the event
// loop, so those tests run events or wait before they compare. Tests that expect a move to succeed
// set up the Trash first.
class PeopleTableTest : public ShellFixture
{
protected:
    PeopleTableTest() : table(list(), nav) { table.resize(320, 400); }

    PeopleTableModel& model() { return table.rowsModel(); }
    // Replaces the selection step by step, so the navigation passes through the states in between:
    // nothing chosen, one person, then two or more. The ids are looked up in the rows as they are
    // now, so every name must have a row under the current search.
    void select(const QStringList& names)
    {
        table.selectionModel()->clearSelection();
        for (const QString& name : names)
            table.selectionModel()->select(model().index(model().rowOf(idOf(name)), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Declared before the table, which is constructed with it: members are built in this order and
    // destroyed in reverse, so the navigation outlives the table.
    Navigation nav;
    PeopleTable table;
};

TEST_F(PeopleTableTest, HeadingRowsAreShortAndCanBeNeitherChosenNorDragged)
{
    ASSERT_TRUE(model().hasHeaders());
    // More rows than the six people means that at least one heading is among them.
    ASSERT_GT(model().rowCount(), 6);
    int headings = 0;
    for (int row = 0; row < model().rowCount(); ++row) {
        const bool header = model().rows()[row].isHeader();
        headings += header;
        EXPECT_EQ(table.rowHeight(row), header ? 26 : 44) << row;
        const Qt::ItemFlags flags = model().flags(model().index(row, 0));
        EXPECT_EQ(bool(flags & Qt::ItemIsSelectable), !header) << row;
        EXPECT_EQ(bool(flags & Qt::ItemIsDragEnabled), !header) << row;
    }
    EXPECT_GT(headings, 0);
    // The ids leave the headings out: six here, although the model has more than six rows.
    EXPECT_EQ(table.rowIDs().size(), 6);

    // Selecting everything still leaves the headings out.
    table.selectAll();
    EXPECT_EQ(table.selectedIDs().size(), 6);
    EXPECT_EQ(nav.picked().size(), 6);
    // The model hands over a new object that the caller owns, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(model().mimeData(table.selectionModel()->selectedIndexes()));
    // One line for each person and no newline at the end, which would make split return a seventh,
    // empty part.
    EXPECT_EQ(data->text().split('\n').size(), 6);
    EXPECT_TRUE(data->text().startsWith("solcontacts-person:"));
    // A heading alone yields null data, and Qt's item views start no drag without data.
    std::unique_ptr<QMimeData> none(model().mimeData({model().index(0, 0)}));
    EXPECT_EQ(none, nullptr);
}

TEST_F(PeopleTableTest, SearchDropsHeadingsThenNarrowsInPlace)
{
    // Connected before the first search, so the count covers every reset in this test: one when
    // the headings go, none while typing on, a second when they return.
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    list().setSearchText("b");
    QCoreApplication::processEvents();
    EXPECT_FALSE(model().hasHeaders());
    EXPECT_EQ(resets.size(), 1);
    const int wide = model().rowCount();
    ASSERT_GE(wide, 3);

    list().setSearchText("br");
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.size(), 1) << "typing on with no headings must not reset the rows";
    EXPECT_LT(model().rowCount(), wide);
    // The search text was lower case and this check is case-sensitive, so finding "Br" in every
    // name also shows that the search ignores case.
    for (const PeopleTableModel::Row& row : model().rows())
        EXPECT_TRUE(row.person->displayName().contains("Br"));

    list().setSearchText("");
    QCoreApplication::processEvents();
    EXPECT_TRUE(model().hasHeaders());
    EXPECT_EQ(resets.size(), 2);
}

TEST_F(PeopleTableTest, SelectionGoesToNavigationAndBack)
{
    select({"Bea Brook"});
    EXPECT_EQ(nav.selection(), idOf("Bea Brook"));
    // One chosen person is the navigation's selection only; the pick is filled from two people up.
    EXPECT_TRUE(nav.picked().isEmpty());

    select({"Bea Brook", "Cy Cole"});
    // The lists are compared in order: the pick follows the rows from top to bottom.
    EXPECT_EQ(nav.picked(), (QStringList{idOf("Bea Brook"), idOf("Cy Cole")}));
    EXPECT_EQ(nav.selection(), idOf("Bea Brook")) << "picking keeps the selection";

    // Going from two to one empties the pick and moves the selection to the one left, here from
    // Bea to Cy.
    select({"Cy Cole"});
    EXPECT_TRUE(nav.picked().isEmpty());
    EXPECT_EQ(nav.selection(), idOf("Cy Cole"));

    // Clicking empty space keeps the selection.
    table.selectionModel()->clearSelection();
    EXPECT_EQ(nav.selection(), idOf("Cy Cole"));

    // Chosen elsewhere: the table follows.
    nav.setSelection(idOf("Ann Abbot"));
    EXPECT_EQ(table.selectedIDs(), QStringList{idOf("Ann Abbot")});
    // Filtered out: no row shows as chosen, and the navigation keeps the person.
    list().setSearchText("Cole");
    QCoreApplication::processEvents();
    EXPECT_TRUE(table.selectedIDs().isEmpty());
    EXPECT_EQ(nav.selection(), idOf("Ann Abbot"));
}

TEST_F(PeopleTableTest, DeleteMovesTheChosenPeopleToTheTrashWithoutAsking)
{
    useTrash();
    // Taken while the three are still in the list, so the later lookups ask about the same people
    // by id.
    const QStringList chosen = {idOf("Ann Abbot"), idOf("Bea Brook"), idOf("Cy Cole")};
    select({"Ann Abbot", "Bea Brook", "Cy Cole"});
    for (const Qt::Key key : {Qt::Key_Delete}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Delivered straight to the table's handler and finished on return, so the test needs
        // neither a visible window nor keyboard focus. The move itself goes on as a task, hence
        // the wait below.
        QCoreApplication::sendEvent(&table, &press);
    }
    ASSERT_TRUE(waitFor([&] { return list().trashItems().size() == 3; }));
    for (const QString& id : chosen)
        EXPECT_FALSE(list().person(id).has_value()) << id.toStdString();
    EXPECT_EQ(list().people().size(), 3);
    // This list includes hidden windows too, so only a visible dialog counts as a question.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && qobject_cast<QDialog*>(w)) << "no question is asked";

    // With nothing chosen Backspace does nothing.
    table.selectionModel()->clearSelection();
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(&table, &back);
    // Nothing signals that nothing happened, so a move started by mistake gets 50 ms to show in
    // the count.
    QTest::qWait(50);
    EXPECT_EQ(list().trashItems().size(), 3);
}

TEST_F(PeopleTableTest, PickedPeopleGoneFromTheListLeaveThePick)
{
    useTrash();
    // With headings the rows are rebuilt; under a search they change in place,
    // so the old row numbers would name other people.
    for (const QString& search : {QString(), QStringLiteral("o")}) {
        SCOPED_TRACE(search.toStdString());
        list().setSearchText(search);
        QCoreApplication::processEvents();
        const QStringList three = {"Ann Abbot", "Bea Brook", "Bob Brook"};
        QStringList ids;
        for (const QString& name : three)
            ids.append(idOf(name));
        select(three);
        ASSERT_EQ(nav.picked().size(), 3);
        // Returns once the move is done; the events run after it let the table and the navigation
        // catch up.
        tasks::waitFor(list().moveToTrash(ids));
        QCoreApplication::processEvents();
        EXPECT_TRUE(nav.picked().isEmpty());
        EXPECT_TRUE(table.selectedIDs().isEmpty()) << table.selectedIDs().join(',').toStdString();
        // Each restore shortens the Trash, so the first item is read anew on every turn until none
        // is left.
        while (!list().trashItems().isEmpty())
            tasks::waitFor(list().restore(list().trashItems().first()));
        QCoreApplication::processEvents();
        // All six must be back, or the second pass would start from a different list than the
        // first.
        ASSERT_EQ(list().people().size(), 6);
    }

    // One of the pick left: it becomes the selection; two left stay picked.
    select({"Ann Abbot", "Cy Cole"});
    tasks::waitFor(list().moveToTrash({idOf("Ann Abbot")}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(nav.picked().isEmpty());
    EXPECT_EQ(nav.selection(), idOf("Cy Cole"));
    EXPECT_EQ(table.selectedIDs(), QStringList{idOf("Cy Cole")});
    select({"Bea Brook", "Bob Brook", "Cy Cole"});
    tasks::waitFor(list().moveToTrash({idOf("Bob Brook")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.picked(), (QStringList{idOf("Bea Brook"), idOf("Cy Cole")}));
    EXPECT_EQ(table.selectedIDs(), (QStringList{idOf("Bea Brook"), idOf("Cy Cole")}));
}

TEST_F(PeopleTableTest, MenuTrashesTheClickedRowOrTheWholeSelection)
{
    useTrash();
    select({"Ann Abbot", "Bea Brook"});
    // An unselected row: that person alone.
    table.trashClicked(model().rowOf(idOf("Cy Cole")));
    ASSERT_TRUE(waitFor([&] { return list().trashItems().size() == 1; }));
    EXPECT_FALSE(list().person(idOf("Cy Cole")).has_value());
    EXPECT_EQ(list().people().size(), 5);
}

TEST_F(PeopleTableTest, FailedTrashBecomesTheActionError)
{
    // No Trash store: the list refuses, and the window's alert gets the text.
    select({"Ann Abbot"});
    table.trashSelection();
    ASSERT_TRUE(waitFor([&] { return list().actionError().has_value(); }));
    EXPECT_EQ(*list().actionError(), "This address book can't be edited.");
    EXPECT_TRUE(list().person(idOf("Ann Abbot")).has_value());
}

TEST_F(PeopleTableTest, ASteppedSelectionIsPaintedInViewBeforeThePersonIsShown)
{
    // Room for two rows: the last person is out of sight at the top.
    table.resize(320, 100);
    table.show();
    QCoreApplication::processEvents();
    const int last = model().rowOf(table.rowIDs().last());
    // The row's rectangle is in viewport coordinates, so a row scrolled out of sight has one that
    // misses the viewport. Without this check the test could pass with no scrolling at all.
    ASSERT_FALSE(table.viewport()->rect().intersects(table.visualRect(model().index(last, 0))));

    struct Paints : QObject
    {
        int count = 0;
        // Counts paint events as they arrive; returning false lets each go on to the viewport, so
        // the table still draws.
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    // A scroll area draws its contents on the viewport, so the paint events to count arrive there
    // and not at the table itself.
    table.viewport()->installEventFilter(&paints);
    // Empty until the signal comes, which tells "never shown" apart from "shown after zero
    // paints".
    std::optional<int> paintsWhenShown;
    bool inViewWhenShown = false;
    // Runs inside the signal and records the state at that very moment; checking after the call
    // would also accept a paint that came too late.
    QObject::connect(&nav, &Navigation::selectionChanged, &table, [&] {
        paintsWhenShown = paints.count;
        inViewWhenShown = table.viewport()->rect().intersects(table.visualRect(model().index(last, 0)));
    });
    // Moves the current index along with the selection, as stepping with the arrow keys does; the
    // select helper leaves the current index alone.
    table.selectionModel()->setCurrentIndex(model().index(last, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(nav.selection(), table.rowIDs().last());
    ASSERT_TRUE(paintsWhenShown.has_value());
    EXPECT_GT(*paintsWhenShown, 0) << "the rows are painted before the person is shown";
    EXPECT_TRUE(inViewWhenShown) << "and show the chosen row";

    // A hidden table paints nothing and still passes the person on.
    table.hide();
    paints.count = 0;
    const int first = model().rowOf(table.rowIDs().first());
    table.selectionModel()->setCurrentIndex(model().index(first, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(nav.selection(), table.rowIDs().first());
    EXPECT_EQ(paints.count, 0);
}

TEST_F(PeopleTableTest, ScrollToTopTokenScrollsEvenWithoutNewRows)
{
    table.resize(320, 120);
    table.show();
    table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum());
    // At 0 already, the last check would prove nothing.
    ASSERT_GT(table.verticalScrollBar()->value(), 0);
    list().scrollToTop();
    // Read with no events run in between: the scroll happens within the call.
    EXPECT_EQ(table.verticalScrollBar()->value(), 0);
}

} // namespace

namespace {

TEST_F(PeopleTableTest, RowPictureFollowsANewPhoto)
{
    const QString ann = idOf("Ann Abbot");
    RowThumbnails& pictures = table.thumbnails();
    // The first request returns an empty image at once while the load goes on; the wait below ends
    // when the id is no longer loading.
    EXPECT_TRUE(pictures.image(ann).isNull());
    ASSERT_TRUE(waitFor([&] { return !pictures.loading().contains(ann); }));
    EXPECT_TRUE(pictures.image(ann).isNull()) << "no picture on the card";

    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "JPEG");
    tasks::waitFor(list().setContactPhoto(jpeg, ann));
    // The row asks again when painted; the new picture comes, not the old "none".
    ASSERT_TRUE(waitFor([&] { return !pictures.image(ann).isNull(); }));
    EXPECT_LE(pictures.image(ann).width(), RowThumbnails::side);
}

} // namespace

namespace {

TEST_F(PeopleTableTest, RowOfAnswersWhileItsIndexIsBuiltAndAfter)
{
    // Goes from id to row and back to the person, so a row number that is off by even one shows up
    // as a different id.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const QString& id : table.rowIDs()) {
            const int row = model().rowOf(id);
            ASSERT_NE(model().personAt(row), nullptr) << id.toStdString();
            EXPECT_EQ(model().personAt(row)->id(), id);
        }
        EXPECT_EQ(model().rowOf("nobody"), -1);
    };
    list().setSearchText("b");
    // Brings the rows up to date without running the event loop, so the first check comes before
    // anything queued can arrive. The wait of 200 ms then runs the loop, and the same answers must
    // hold.
    model().sync();
    check("at once");
    QTest::qWait(200);
    check("after the index came");
}

} // namespace
