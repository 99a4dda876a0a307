// The people table on a real address book: rows under headings, heading rows
// neither selectable nor draggable, rows kept in place while a search
// narrows, the selection tied to the window's navigation, and Delete moving
// the chosen people to the Trash.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/People/RowThumbnails.h"
#include "SolContacts/People/Sidebar.h"
#include "SolContacts/People/SidebarModel.h"
#include "tests/common/Pictures.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <optional>

using namespace sol;
using namespace sol::test;

namespace {

// Puts a table directly on the fixture's list with a navigation of its own, outside any window.
// Tests that need the sidebar, the search field or the sort button make a window instead and use
// that window's table and navigation, not these members.
class PeopleTableTest : public ShellFixture
{
protected:
    // The table gets a size but stays hidden; tests that depend on painting, hovering or scrolling
    // show it themselves and often make it smaller.
    PeopleTableTest() : table(list(), nav) { table.resize(320, 400); }

    PeopleTableModel& model() { return table.rowsModel(); }
    // Replaces the selection one row at a time, so the navigation passes through every stage: for
    // Bea and Cy it sees nobody, then Bea, then both. Tests that expect the first name to remain
    // the navigation's selection rely on that order.
    void select(const QStringList& names)
    {
        table.selectionModel()->clearSelection();
        for (const QString& name : names)
            table.selectionModel()->select(model().index(model().rowOf(idOf(name)), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Ten more people under B, so that a short table scrolls inside that section.
    void fillSectionB()
    {
        // Bram0 to Bram9 join the six people of the fixture, which makes the 16 waited for; rowIDs
        // leaves heading rows out. The wait follows the load because the table may take in the new
        // list later than the list itself.
        for (int i = 0; i < 10; ++i)
            writeCard("work", QStringLiteral("bram%1.vcf").arg(i), QStringLiteral("Bram%1").arg(i), "Bright");
        tasks::waitFor(list().load());
        ASSERT_TRUE(waitFor([&] { return table.rowIDs().size() == 16; }));
    }

    // Declared before the table, which is constructed with it, so it is built first and destroyed
    // last.
    Navigation nav;
    PeopleTable table;
};

TEST_F(PeopleTableTest, HeadingRowsAreShortAndCanBeNeitherChosenNorDragged)
{
    ASSERT_TRUE(model().hasHeaders());
    // More rows than the six people means that headings are among them.
    ASSERT_GT(model().rowCount(), 6);
    int headings = 0;
    for (int row = 0; row < model().rowCount(); ++row) {
        const bool header = model().rows()[row].isHeader();
        // Adds one for a heading and nothing for a person, so that the check after the loop shows
        // both kinds were really met.
        headings += header;
        EXPECT_EQ(table.rowHeight(row), header ? 26 : 44) << row;
        const Qt::ItemFlags flags = model().flags(model().index(row, 0));
        EXPECT_EQ(bool(flags & Qt::ItemIsSelectable), !header) << row;
        EXPECT_EQ(bool(flags & Qt::ItemIsDragEnabled), !header) << row;
    }
    EXPECT_GT(headings, 0);
    EXPECT_EQ(table.rowIDs().size(), 6);

    // Selecting everything still leaves the headings out.
    table.selectAll();
    EXPECT_EQ(table.selectedIDs().size(), 6);
    EXPECT_EQ(nav.picked().size(), 6);
    // The model hands over a new object that the caller owns. Its text has one line for each
    // person, so six lines mean that no heading came along.
    std::unique_ptr<QMimeData> data(model().mimeData(table.selectionModel()->selectedIndexes()));
    EXPECT_EQ(data->text().split('\n').size(), 6);
    EXPECT_TRUE(data->text().startsWith("solcontacts-person:"));
    // Row 0 is the first heading. Its null result is what keeps a drag from carrying anything.
    std::unique_ptr<QMimeData> none(model().mimeData({model().index(0, 0)}));
    EXPECT_EQ(none, nullptr);
}

// Counts model resets to tell rebuilt rows from rows changed in place. Starting and ending a
// search each cost one reset, because headings go or come; typing on in between must cost none.
TEST_F(PeopleTableTest, SearchDropsHeadingsThenNarrowsInPlace)
{
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    list().setSearchText("b");
    QCoreApplication::processEvents();
    EXPECT_FALSE(model().hasHeaders());
    EXPECT_EQ(resets.size(), 1);
    const int wide = model().rowCount();
    // There must be rows to lose: "Ann Abbot" matches "b" but not "br", so the second search is
    // strictly narrower.
    ASSERT_GE(wide, 3);

    list().setSearchText("br");
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.size(), 1) << "typing on with no headings must not reset the rows";
    EXPECT_LT(model().rowCount(), wide);
    // Without headings each row has a person, so the pointer can be followed unchecked.
    for (const PeopleTableModel::Row& row : model().rows())
        EXPECT_TRUE(row.person->displayName().contains("Br"));

    list().setSearchText("");
    QCoreApplication::processEvents();
    EXPECT_TRUE(model().hasHeaders());
    EXPECT_EQ(resets.size(), 2);
}

// Changes the list in three ways through the window and undoes each, checking every row's height
// after both steps: 26 pixels for a heading, 44 for a person.
TEST_F(PeopleTableTest, EveryPersonRowIsFullHeightInEveryList)
{
    auto w = window();
    w->resize(1500, 800);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    PeopleTable* shown = w->peopleList();
    PeopleTableModel& rows = shown->rowsModel();
    auto* headings = qobject_cast<QListWidget*>(w->headingsColumn());
    ASSERT_NE(headings, nullptr);
    auto expectHeights = [&] {
        for (int row = 0; row < rows.rowCount(); ++row)
            EXPECT_EQ(shown->rowHeight(row), rows.rows()[row].isHeader() ? 26 : 44)
                << row << " " << (rows.rows()[row].isHeader() ? "heading" : "person");
    };
    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
    };
    const std::vector<Case> cases = {
        {"a search", [&] { QTest::keyClicks(w->searchField(), "b"); }, [&] { w->searchField()->clear(); }},
        {"a chosen heading",
         [&] {
             const QList<QListWidgetItem*> b = headings->findItems("B", Qt::MatchExactly);
             ASSERT_EQ(b.size(), 1);
             QTest::mouseClick(headings->viewport(), Qt::LeftButton, {}, headings->visualItemRect(b.first()).center());
         },
         [&] { list().setHeadingFilter(std::nullopt); }},
        {"the other direction",
         [&] { QTest::mouseClick(w->sortButton(), Qt::LeftButton, {}, QPoint(8, w->sortButton()->height() / 2)); },
         [&] { list().setDescending(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows have caught up with the list when they start with its first person.
        auto caughtUp = [&] {
            // The list changes before the table does, so heights read too early would belong to
            // the old rows. A search or a chosen heading gives a flat list, in which the model
            // must have no headings; in all other cases it must have them.
            const QStringList ids = shown->rowIDs();
            const bool flat = list().headingFilter() || !list().searchText().isEmpty();
            return !list().sections().isEmpty() && !ids.isEmpty() && rows.hasHeaders() == !flat
                   && ids.first() == list().sections().first().people.first().id();
        };
        // Taken before the change, because caughtUp() is already true for the old list; only a new
        // listID shows that the change has arrived.
        const int listID = list().listID();
        c.change();
        ASSERT_TRUE(waitFor([&] { return list().listID() != listID && caughtUp(); }));
        expectHeights();
        const int changedID = list().listID();
        c.undo();
        // Undone means headings again, whichever case ran, so the next one starts from the full
        // list.
        ASSERT_TRUE(waitFor([&] { return list().listID() != changedID && caughtUp() && rows.hasHeaders(); }));
        expectHeights();
    }
}

// Compares pictures of the table's top strip. The two headings are first grabbed in their own
// places, and the floating heading must then look the same at other scroll positions.
TEST_F(PeopleTableTest, TheSectionsHeadingStaysOnTopUntilTheNextPushesItOut)
{
    fillSectionB();
    table.resize(320, 150);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QScrollBar* bar = table.verticalScrollBar();
    // Turns a place in the viewport into a place in the whole list: a row seen at 50 when scrolled
    // by 100 is at 150. A heading that isn't there gives -1.
    auto rowTop = [&](const QString& heading) {
        for (int row = 0; row < model().rowCount(); ++row)
            if (model().rows()[row].isHeader() && model().rows()[row].header->title() == heading)
                return table.rowViewportPosition(row) + bar->value();
        return -1;
    };
    // Dragging the scroll bar to a place, then what the top of the table shows.
    auto topAt = [&](int y, int from = 0, int height = 25) {
        // Grabbing renders the viewport at once, so there is no paint event to wait for.
        bar->setValue(y);
        return table.viewport()->grab().toImage().copy(0, from, table.viewport()->width(), height);
    };
    const int b = rowTop("B"), c = rowTop("C");
    // The section has to be long enough that B's own heading row is well out of sight at b + 150.
    // With at least twelve people it takes 26 + 12 × 44 = 554 pixels.
    ASSERT_GT(c - b, 400);
    const QImage headingB = topAt(b);
    const QImage headingC = topAt(c);
    // If the two headings looked alike, none of the comparisons below would tell them apart.
    ASSERT_NE(headingB, headingC);

    EXPECT_EQ(topAt(b + 150), headingB) << "inside the section its heading stays on top";
    // C is still 40 pixels down, more than the 26 a heading takes, so the two don't touch yet.
    EXPECT_EQ(topAt(c - 40), headingB) << "until the next heading comes near";
    // Ten pixels short of the top, the next heading pushes the last one up.
    EXPECT_EQ(topAt(c - 10, 10), headingC) << "the next heading in its own place";
    // With C ten pixels down, B has 10 of its 26 pixels left and is moved up by 16. The strip's
    // first rows are therefore B's from 16 on, and the 25-pixel picture has 9 of those.
    EXPECT_EQ(topAt(c - 10, 0, 9), headingB.copy(0, 16, headingB.width(), 9)) << "the last one pushed up";

    // A click on the floating heading chooses nobody.
    nav.setSelection(idOf("Ann Abbot"));
    // The heading covers the top 26 pixels, so y = 10 falls on it and y = 60 on a person's row
    // beneath. At this scroll position a row also lies under the first click, which the heading
    // must keep from being chosen.
    bar->setValue(b + 150);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(nav.selection(), idOf("Ann Abbot"));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_NE(nav.selection(), idOf("Ann Abbot")) << "below it the rows take clicks";
}

// Chooses someone who is far down after the change, so that a table which scrolled to the
// selection would be caught. The list must begin at the top and still keep that person chosen.
TEST_F(PeopleTableTest, ANewSortOrFilterStartsAtTheTop)
{
    fillSectionB();
    auto w = window();
    // The window is kept low so that even the filtered lists are longer than the table.
    w->resize(1500, 420);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    PeopleTable* shown = w->peopleList();
    auto* headings = qobject_cast<QListWidget*>(w->headingsColumn());
    ASSERT_NE(headings, nullptr);
    QScrollBar* bar = shown->verticalScrollBar();
    struct Case
    {
        const char* name;
        QString chosen; // the person chosen first, far from the top after the change
        std::function<void()> change;
        std::function<void()> undo;
    };
    const std::vector<Case> cases = {
        {"the other direction", "Ann Abbot",
         [&] { QTest::mouseClick(w->sortButton(), Qt::LeftButton, {}, QPoint(8, w->sortButton()->height() / 2)); },
         [&] { list().setDescending(false); }},
        {"a chosen heading", "Bram9 Bright",
         [&] {
             const QList<QListWidgetItem*> b = headings->findItems("B", Qt::MatchExactly);
             ASSERT_EQ(b.size(), 1);
             QTest::mouseClick(headings->viewport(), Qt::LeftButton, {}, headings->visualItemRect(b.first()).center());
         },
         [&] { list().setHeadingFilter(std::nullopt); }},
        {"a search", "Bram9 Bright", [&] { QTest::keyClicks(w->searchField(), "bright"); },
         [&] { w->searchField()->clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(idOf(c.chosen).isEmpty());
        w->navigation().setSelection(idOf(c.chosen));
        const int listID = list().listID();
        c.change();
        // Waits for the new list and for the chosen person's row in it; events are then processed
        // so that scrolling left for later is done before the bar is read.
        ASSERT_TRUE(waitFor([&] { return list().listID() != listID && shown->rowIDs().contains(idOf(c.chosen)); }));
        QCoreApplication::processEvents();
        // In a list that fits, the bar stands at 0 whatever the table does.
        ASSERT_GT(bar->maximum(), 0) << "the list is longer than the table";
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(shown->selectedIDs(), QStringList{idOf(c.chosen)}) << "the person stays chosen";
        const int changedID = list().listID();
        c.undo();
        // The next case takes its own listID, so this undo has to arrive first or it would be
        // mistaken for that case's change.
        ASSERT_TRUE(waitFor([&] { return list().listID() != changedID; }));
        QCoreApplication::processEvents();
    }
}

TEST_F(PeopleTableTest, HoveringACircleBadgeNamesTheCircle)
{
    tasks::waitFor(list().edits().setCircle(ContactCircle::closest, idOf("Ann Abbot")));
    tasks::waitFor(list().edits().setCircle(ContactCircle::acquaintance, idOf("Bea Brook")));
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    // A finished edit doesn't yet mean that the table's rows carry it, and the badge comes from
    // the rows. personAt can give null, hence the check before the circle is read.
    ASSERT_TRUE(waitFor([&] {
        const Person* ann = model().personAt(model().rowOf(idOf("Ann Abbot")));
        return ann && ann->circle().has_value();
    }));
    // What a pause of the pointer over a place shows.
    auto hover = [&](const QString& name, bool onBadge) {
        // The badge is probed 18 pixels in from the row's right edge, the name at x = 70, both at
        // half the row's height.
        const QRect row = table.visualRect(model().index(model().rowOf(idOf(name)), 0));
        const QPoint at = onBadge ? QPoint(row.right() - 18, row.center().y()) : QPoint(70, row.center().y());
        QTest::mouseMove(table.viewport(), at);
        // The help event is sent by hand, so the test needn't wait for the tooltip delay.
        QHelpEvent help(QEvent::ToolTip, at, table.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(table.viewport(), &help);
        // A refused request shows nothing (a tip already up fades out on its own).
        return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    struct Case
    {
        const char* person;
        bool onBadge;
        QString tip;
    };
    const std::vector<Case> cases = {
        {"Ann Abbot", true, "Closest"},
        {"Bea Brook", true, "Acquaintance"},
        {"Ann Abbot", false, ""},
        {"Cy Cole", true, ""}, // no circle, no badge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.person) + (c.onBadge ? " badge" : " name"));
        EXPECT_EQ(hover(c.person, c.onBadge), c.tip);
    }
}

// Covers both directions. One chosen row becomes the navigation's selection; two or more become
// its pick and leave the selection alone; no chosen row changes nothing about who is selected.
TEST_F(PeopleTableTest, SelectionGoesToNavigationAndBack)
{
    select({"Bea Brook"});
    EXPECT_EQ(nav.selection(), idOf("Bea Brook"));
    EXPECT_TRUE(nav.picked().isEmpty());

    select({"Bea Brook", "Cy Cole"});
    // The pick holds everyone chosen, the selected person included.
    EXPECT_EQ(nav.picked(), (QStringList{idOf("Bea Brook"), idOf("Cy Cole")}));
    EXPECT_EQ(nav.selection(), idOf("Bea Brook")) << "picking keeps the selection";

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
    // An empty table selection must not travel back to the navigation, or every search would close
    // the page of a person it hides.
    EXPECT_TRUE(table.selectedIDs().isEmpty());
    EXPECT_EQ(nav.selection(), idOf("Ann Abbot"));
}

TEST_F(PeopleTableTest, DeleteMovesTheChosenPeopleToTheTrashWithoutAsking)
{
    useTrash();
    const QStringList chosen = {idOf("Ann Abbot"), idOf("Bea Brook"), idOf("Cy Cole")};
    select({"Ann Abbot", "Bea Brook", "Cy Cole"});
    for (const Qt::Key key : {Qt::Key_Delete}) {
        // Sent straight to the table, which is neither shown nor focused here.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&table, &press);
    }
    // The key press only starts the move, so its end is waited for.
    ASSERT_TRUE(waitFor([&] { return list().trashItems().size() == 3; }));
    for (const QString& id : chosen)
        EXPECT_FALSE(list().person(id).has_value()) << id.toStdString();
    EXPECT_EQ(list().people().size(), 3);
    // A question would be a visible top-level dialog, wherever its parent is.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && qobject_cast<QDialog*>(w)) << "no question is asked";

    // With nothing chosen Backspace does nothing. A move to the Trash would
    // take the people out of the list and show its progress before the key
    // press returns; whatever work the key did start is let finish.
    table.selectionModel()->clearSelection();
    // Made after the first move, so that the signals of that move don't count.
    QSignalSpy progress(&list(), &PeopleList::trashProgressChanged);
    QTest::keyClick(&table, Qt::Key_Backspace);
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(list().people().size(), 3);
    finishStartedWork();
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(list().trashItems().size(), 3);
}

// Ids and not row numbers must decide what stays picked. The same three people are trashed and
// restored twice, once with headings and once under a search, and then picks that lose only one
// person are tried.
TEST_F(PeopleTableTest, PickedPeopleGoneFromTheListLeaveThePick)
{
    useTrash();
    // With headings the rows are rebuilt; under a search they change in place,
    // so the old row numbers would name other people.
    for (const QString& search : {QString(), QStringLiteral("o")}) {
        // "o" occurs in Abbot, Brook and Cole, so everyone picked in this test keeps a row under
        // the search, which is still on after the loop.
        SCOPED_TRACE(search.toStdString());
        list().setSearchText(search);
        QCoreApplication::processEvents();
        const QStringList three = {"Ann Abbot", "Bea Brook", "Bob Brook"};
        QStringList ids;
        for (const QString& name : three)
            ids.append(idOf(name));
        select(three);
        ASSERT_EQ(nav.picked().size(), 3);
        tasks::waitFor(list().edits().moveToTrash(ids));
        QCoreApplication::processEvents();
        EXPECT_TRUE(nav.picked().isEmpty());
        EXPECT_TRUE(table.selectedIDs().isEmpty()) << table.selectedIDs().join(',').toStdString();
        // Each restore shortens the list of trashed items, so the first one is taken until none is
        // left. The next round needs all six people again.
        while (!list().trashItems().isEmpty())
            tasks::waitFor(list().edits().restore(list().trashItems().first()));
        QCoreApplication::processEvents();
        ASSERT_EQ(list().people().size(), 6);
    }

    // One of the pick left: it becomes the selection; two left stay picked.
    select({"Ann Abbot", "Cy Cole"});
    // Two picked less one leaves a single person, and a pick of one is not kept: Cy becomes the
    // selection. Further down, three less one leaves two, which stay a pick.
    tasks::waitFor(list().edits().moveToTrash({idOf("Ann Abbot")}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(nav.picked().isEmpty());
    EXPECT_EQ(nav.selection(), idOf("Cy Cole"));
    EXPECT_EQ(table.selectedIDs(), QStringList{idOf("Cy Cole")});
    select({"Bea Brook", "Bob Brook", "Cy Cole"});
    tasks::waitFor(list().edits().moveToTrash({idOf("Bob Brook")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.picked(), (QStringList{idOf("Bea Brook"), idOf("Cy Cole")}));
    EXPECT_EQ(table.selectedIDs(), (QStringList{idOf("Bea Brook"), idOf("Cy Cole")}));
}

TEST_F(PeopleTableTest, AfterPeopleLeaveTheNextOneIsChosen)
{
    useTrash();
    auto w = window();
    w->resize(1500, 800);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    PeopleTable* shown = w->peopleList();
    Navigation& chosen = w->navigation();
    // Clicks the row's middle as a user would; with Control held, the row is added to those
    // already chosen.
    auto click = [&](const QString& id, Qt::KeyboardModifiers modifiers = {}) {
        const QRect row = shown->visualRect(shown->rowsModel().index(shown->rowsModel().rowOf(id), 0));
        QTest::mouseClick(shown->viewport(), Qt::LeftButton, modifiers, row.center());
    };
    struct Case
    {
        const char* name;
        QList<int> rows; // positions among the people at the time
        int expected;    // the position, before the removal, of who is chosen after
    };
    // The cases build on each other: six people, then five, then three. In the last one -1 is
    // position 2 and -2 is position 1, because with nobody after the removed person the one before
    // is chosen.
    const std::vector<Case> cases = {
        {"one in the middle", {1}, 2},
        {"two side by side", {1, 2}, 3},
        {"the last", {-1}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the key press, since the expected person is named by position in the old
        // list.
        const QStringList ids = shown->rowIDs();
        auto at = [&](int i) { return ids.at(i < 0 ? ids.size() + i : i); };
        click(at(c.rows.first()));
        for (int i = 1; i < c.rows.size(); ++i)
            click(at(c.rows[i]), Qt::ControlModifier);
        const QString expected = at(c.expected);
        QTest::keyClick(shown, Qt::Key_Delete);
        ASSERT_TRUE(waitFor([&] { return !shown->rowIDs().contains(at(c.rows.first())); }));
        // Waited for apart from the rows, as the selection may follow their removal later.
        ASSERT_TRUE(waitFor([&] { return chosen.selection() == expected; }));
        EXPECT_EQ(shown->selectedIDs(), QStringList{expected});
        EXPECT_TRUE(chosen.picked().isEmpty());
    }

    // Moved out of the account shown by a drop on another account.
    SidebarView* sidebar = w->sidebar()->view();
    // The middle of the sidebar row for a key, used both as a place to click and as a place to
    // drop.
    auto rowOfKey = [&](const QString& key) {
        return sidebar->visualRect(w->sidebar()->model()->index(w->sidebar()->model()->rowOfKey(key))).center();
    };
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, rowOfKey(accountID("Home")));
    // Two people are needed: the first is moved away and the second is expected to be chosen.
    ASSERT_TRUE(waitFor([&] { return list().accountFilter() && shown->rowIDs().size() >= 2; }));
    const QStringList home = shown->rowIDs();
    click(home.first());
    QMimeData data;
    // The same text that the table's own drag carries: the prefix and the person's id.
    data.setText("solcontacts-person:" + home.first());
    const QPoint work = rowOfKey(accountID("Work"));
    // Enter and drop are sent to the viewport by hand, which avoids the nested event loop of a
    // real drag. The enter comes first, as in any drag.
    QDragEnterEvent enter(work, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(sidebar->viewport(), &enter);
    QDropEvent drop(work, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(sidebar->viewport(), &drop);
    // The drop only brings up the question; the move begins once its Move button is clicked.
    QMessageBox* question = w->sidebar()->moveQuestion();
    ASSERT_NE(question, nullptr);
    for (QAbstractButton* b : question->buttons())
        if (b->text() == "Move")
            b->click();
    ASSERT_TRUE(waitFor([&] { return !shown->rowIDs().contains(home.first()); }));
    ASSERT_TRUE(waitFor([&] { return chosen.selection() == home.at(1); }));
}

TEST_F(PeopleTableTest, MenuTrashesTheClickedRowOrTheWholeSelection)
{
    useTrash();
    select({"Ann Abbot", "Bea Brook"});
    // An unselected row: that person alone.
    table.trashClicked(model().rowOf(idOf("Cy Cole")));
    ASSERT_TRUE(waitFor([&] { return list().trashItems().size() == 1; }));
    EXPECT_FALSE(list().person(idOf("Cy Cole")).has_value());
    // Only Cy has left: Ann and Bea were chosen, but the clicked row wasn't among them, so five
    // remain.
    EXPECT_EQ(list().people().size(), 5);
}

TEST_F(PeopleTableTest, FailedTrashBecomesTheActionError)
{
    // No Trash store: the list refuses, and the window's alert says why.
    select({"Ann Abbot"});
    // The refusal reaches the list's actionError and not the caller, so that is what the test
    // waits for. Ann must still be in the list afterwards.
    table.trashSelection();
    ASSERT_TRUE(waitFor([&] { return list().actionError().has_value(); }));
    EXPECT_EQ(*list().actionError(),
              "Deleted contacts can't be kept in the Trash: the cloud folder isn't available. Nothing was deleted.");
    EXPECT_TRUE(list().person(idOf("Ann Abbot")).has_value());
}

TEST_F(PeopleTableTest, ASteppedSelectionIsPaintedInViewBeforeThePersonIsShown)
{
    // Room for two rows: the last person is out of sight at the top.
    table.resize(320, 100);
    table.show();
    QCoreApplication::processEvents();
    const int last = model().rowOf(table.rowIDs().last());
    // If the last row were in sight already, finding it in view later would not show that the
    // table scrolled.
    ASSERT_FALSE(table.viewport()->rect().intersects(table.visualRect(model().index(last, 0))));

    // Counts the viewport's paint events and returns false, so that each still reaches the
    // viewport.
    struct Paints : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    table.viewport()->installEventFilter(&paints);
    // Stays empty until the navigation signals, which tells a signal that never came from one that
    // came before any paint.
    std::optional<int> paintsWhenShown;
    bool inViewWhenShown = false;
    // Both facts are noted inside the signal, at the moment when others learn of the person. Read
    // after the step, they would also be true of a table that painted too late.
    QObject::connect(&nav, &Navigation::selectionChanged, &table, [&] {
        paintsWhenShown = paints.count;
        inViewWhenShown = table.viewport()->rect().intersects(table.visualRect(model().index(last, 0)));
    });
    // Moves the current row and the selection together, as a step with an arrow key does. The
    // result is read without waiting, so the signal has to come within this call.
    table.selectionModel()->setCurrentIndex(model().index(last, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(nav.selection(), table.rowIDs().last());
    ASSERT_TRUE(paintsWhenShown.has_value());
    EXPECT_GT(*paintsWhenShown, 0) << "the rows are painted before the person is shown";
    EXPECT_TRUE(inViewWhenShown) << "and show the chosen row";

    // A hidden table paints nothing and still passes the person on.
    table.hide();
    // Starts again from zero, so that only paints after hiding count.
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
    // The bar must have left the top, or the check after scrollToTop would pass without any
    // scrolling.
    ASSERT_GT(table.verticalScrollBar()->value(), 0);
    list().scrollToTop();
    EXPECT_EQ(table.verticalScrollBar()->value(), 0);
}

} // namespace

namespace {

// Asking for a picture that isn't loaded gives a null image and starts the loading. A null image
// can thus mean "not yet" or "none", and loading() tells the two apart.
TEST_F(PeopleTableTest, RowPictureFollowsANewPhoto)
{
    const QString ann = idOf("Ann Abbot");
    RowThumbnails& pictures = table.thumbnails();
    EXPECT_TRUE(pictures.image(ann).isNull());
    ASSERT_TRUE(waitFor([&] { return !pictures.loading().contains(ann); }));
    EXPECT_TRUE(pictures.image(ann).isNull()) << "no picture on the card";

    tasks::waitFor(list().edits().setContactPhoto(solidPicture({64, 64}, Qt::red), ann));
    // The row asks again when painted; the new picture comes, not the old "none".
    ASSERT_TRUE(waitFor([&] { return !pictures.image(ann).isNull(); }));
    // The stored photo is 64 pixels wide; the row's picture may be no wider than a thumbnail's
    // side.
    EXPECT_LE(pictures.image(ann).width(), RowThumbnails::side);
}

} // namespace

namespace {

// Looks up every row by id and back again, first straight after the rows change and then once the
// index is ready. Both ways of finding a row must agree, also on -1 for an unknown id.
TEST_F(PeopleTableTest, RowOfAnswersWhileItsIndexIsBuiltAndAfter)
{
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const QString& id : table.rowIDs()) {
            const int row = model().rowOf(id);
            // Ends this check if a row has no person, since the next line follows the pointer.
            ASSERT_NE(model().personAt(row), nullptr) << id.toStdString();
            EXPECT_EQ(model().personAt(row)->id(), id);
        }
        EXPECT_EQ(model().rowOf("nobody"), -1);
    };
    list().setSearchText("b");
    // Brings the rows up to date within the call, so the first check runs without the event loop
    // turning in between.
    model().sync();
    check("at once");
    ASSERT_TRUE(waitFor([&] { return model().rowIndexReady(); }));
    check("after the index came");
}

} // namespace
