// Arrow keys between a main window's areas: sidebar, headings, list and
// page; the search field's up and down; nothing focused; and two windows.
#include "tests/app/Shell/AppearanceGuard.h"
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/People/Sidebar.h"
#include "SolContacts/Shell/KeyboardNavigation.h"

#include <QLineEdit>

using namespace sol;
using namespace sol::test;
using Area = KeyNav::Area;

namespace {

// Sends arrow keys to real main windows and checks which area KeyNav finds the focus in, which
// people the table has selected and how selected rows are painted. Tests either press a key
// through the focused widget, which runs the whole delivery path, or hand an event straight to
// KeyNav::handle to read whether it claims the key. Both depend on the application-wide focus, so
// tests put it somewhere known first, and each press starts where the one before left it. One
// shared KeyNav serves all windows, which is why the window is passed to it.
class KeyboardNavigationTest : public ShellFixture
{
protected:
    // Presses the key the way the application delivers it: to the focused
    // widget, or to the window when nothing has focus.
    static bool press(MainWindow& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Looked up anew on each press, so a second press reaches the widget the first one moved
        // the focus to.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // Delivery is synchronous: focus and selection can be checked as soon as this returns, and
        // the event can live on the stack.
        QCoreApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    // An empty optional equals no Area, so a focus outside the areas fails a comparison instead of
    // needing a check before a dereference.
    static std::optional<Area> focusedArea() { return KeyNav::shared().area(QApplication::focusWidget()); }
};

TEST_F(KeyboardNavigationTest, ArrowsWalkTheAreasInScreenOrder)
{
    auto w = shown();
    ASSERT_TRUE(w->headingsColumn()->isVisible());
    KeyNav::shared().focus(Area::list, w.get());
    ASSERT_EQ(focusedArea(), Area::list);
    // No person shown: the page is no area and the right arrow is left alone.
    w->navigation().setSelection(std::nullopt);
    EXPECT_FALSE(KeyNav::shared().areas(w.get()).contains(Area::page));

    press(*w, Qt::Key_Left);
    EXPECT_EQ(focusedArea(), Area::headings);
    press(*w, Qt::Key_Left);
    EXPECT_EQ(focusedArea(), Area::sidebar);
    // Handed to KeyNav directly because the answer matters here, not the effect: false means the
    // key is left for the focused widget.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_FALSE(KeyNav::shared().handle(&left, w.get())) << "the sidebar keeps its own left arrow";
    press(*w, Qt::Key_Right);
    press(*w, Qt::Key_Right);
    EXPECT_EQ(focusedArea(), Area::list);

    // With a person shown the page becomes an area, so the same right arrow that had nowhere to go
    // from the list now has a target.
    w->navigation().setSelection(idOf("Bea Brook"));
    press(*w, Qt::Key_Right);
    EXPECT_EQ(focusedArea(), Area::page);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    EXPECT_TRUE(KeyNav::shared().handle(&right, w.get())) << "the right arrow on the page is swallowed";

    // The headings column hidden: left from the list goes to the sidebar.
    app->setShowHeadings(false);
    // Lets work the setting has posted to the event loop run before the focus is placed.
    QCoreApplication::processEvents();
    KeyNav::shared().focus(Area::list, w.get());
    press(*w, Qt::Key_Left);
    EXPECT_EQ(focusedArea(), Area::sidebar);
}

TEST_F(KeyboardNavigationTest, ModifiersAndTextFieldsKeepTheirArrows)
{
    auto w = shown();
    KeyNav::shared().focus(Area::list, w.get());
    for (const Qt::KeyboardModifiers m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, m);
        EXPECT_FALSE(KeyNav::shared().handle(&left, w.get()));
    }
    // On the stack and yet a child of the window: declared after w, it is destroyed first and
    // leaves its parent, so the window does not delete it again.
    QLineEdit other(w.get());
    other.show();
    other.setFocus();
    // The field is empty, so the caret is already at its start. The search field gives up the left
    // arrow in that position; another text field keeps it.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_FALSE(KeyNav::shared().handle(&left, w.get()));
}

TEST_F(KeyboardNavigationTest, NothingFocusedDownChoosesTheFirstPersonOnce)
{
    auto w = shown();
    PeopleTable* table = w->peopleList();
    // With no focus widget, press() sends the key to the window itself, which is the path under
    // test.
    if (QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    // The top row must be a heading, or the test would not show that the first press skips it to
    // reach a person.
    ASSERT_TRUE(table->rowsModel().rows().first().isHeader());
    press(*w, Qt::Key_Down);
    EXPECT_EQ(focusedArea(), Area::list);
    EXPECT_EQ(table->selectedIDs(), QStringList{table->rowIDs().first()})
        << "the first press lands on the first person";
    // Had the first arrow been acted on twice, the selection would already be at index 1 before
    // this press and the check below would find index 2.
    press(*w, Qt::Key_Down);
    EXPECT_EQ(table->selectedIDs(), QStringList{table->rowIDs().at(1)});
}

// A window shown but never activated (focus follows the mouse, or no window
// manager) has no focus widget and its list cannot take focus: an arrow at
// the list's edge is ignored there and must not come back to be handed on
// again and again.
TEST_F(KeyboardNavigationTest, ArrowsAtTheListsEdgeInAWindowWithoutFocusStayIgnored)
{
    struct Case
    {
        const char* name;
        // Runs while another window is active, so the case sets up its selection or search without
        // giving the list the focus.
        std::function<void(MainWindow&)> before;
        QList<Qt::Key> keys;
        // The row chosen afterwards: 0 the first person, -1 the last, none for nobody.
        std::optional<int> chosen;
    };
    // Each case ends at an edge and pushes on. Up, Up from nobody chosen stops at person 0, Down
    // on the last row stays there, and an empty list has nobody to choose in either direction.
    const std::vector<Case> cases = {
        {"up twice from nobody chosen", [](MainWindow&) {}, {Qt::Key_Up, Qt::Key_Up}, 0},
        {"down on the last row",
         [](MainWindow& w) {
             const QStringList ids = w.peopleList()->rowIDs();
             w.navigation().setSelection(ids.last());
         },
         {Qt::Key_Down, Qt::Key_Down},
         -1},
        {"down in an empty list",
         [](MainWindow& w) {
             w.navigation().setSelection(std::nullopt);
             w.searchField()->setText(QStringLiteral("nobody by this name"));
         },
         {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = window();
        w->resize(1500, 800);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // Another window, with nothing that takes focus, is the active one.
        QWidget elsewhere;
        // Holds no child widget that could take focus, so activating it leaves the application
        // with an active window but no focus widget.
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        c.before(*w);
        PeopleTable* table = w->peopleList();
        // The search text may reach the table later than the call that set it, so the rows are
        // awaited before keys are sent.
        if (c.chosen)
            ASSERT_TRUE(waitFor([&] { return !table->rowIDs().isEmpty(); }));
        else
            ASSERT_TRUE(waitFor([&] { return table->rowIDs().isEmpty(); }));
        ASSERT_NE(QApplication::activeWindow(), w.get());
        ASSERT_EQ(QApplication::focusWidget(), nullptr);
        // An arrow passed back and forth without end would show up here as a hang or a crash
        // rather than as a failed check.
        for (const Qt::Key key : c.keys)
            QTest::keyClick(w.get(), key);
        const QStringList ids = table->rowIDs();
        if (c.chosen)
            EXPECT_EQ(table->selectedIDs(), QStringList{*c.chosen < 0 ? ids.last() : ids.at(*c.chosen)});
        else
            EXPECT_TRUE(table->selectedIDs().isEmpty());
    }
}

TEST_F(KeyboardNavigationTest, SearchFieldMovesTheTableAndLeavesAtItsEnds)
{
    auto w = shown();
    PeopleTable* table = w->peopleList();
    QLineEdit* search = w->searchField();
    search->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), search);
    KeyNav::shared().focus(Area::list, w.get());
    const QString first = table->selectedIDs().value(0);
    // Focus goes back to the field, so the Down that follows is handled from there and not by the
    // list.
    search->setFocus();
    press(*w, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), search) << "the search field keeps focus";
    EXPECT_NE(table->selectedIDs().value(0), first);

    search->setText("ab");
    // Caret at 1 in a text of length 2: the right arrow still has a letter to pass, so it belongs
    // to the field.
    search->setCursorPosition(1);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    EXPECT_FALSE(KeyNav::shared().handle(&right, w.get())) << "caret inside the text";
    search->setCursorPosition(0);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    search->selectAll();
    EXPECT_FALSE(KeyNav::shared().handle(&left, w.get())) << "text selected";
    // Placing the caret also drops the selection, so both conditions for leaving hold: nothing
    // selected and the caret at the start.
    search->setCursorPosition(0);
    EXPECT_TRUE(KeyNav::shared().handle(&left, w.get()));
    EXPECT_EQ(focusedArea(), Area::headings);
}

TEST_F(KeyboardNavigationTest, OneDownInTheSearchFieldWithNobodyChosenChoosesTheFirstResult)
{
    auto w = shown();
    PeopleTable* table = w->peopleList();
    QTest::mouseClick(w->searchField(), Qt::LeftButton);
    QTest::keyClicks(w->searchField(), "brook");
    // Waits for the filtered list without headings, because the clicks below take model row 0 to
    // be a person.
    ASSERT_TRUE(waitFor([&] { return table->rowIDs().size() == 2 && !table->rowsModel().hasHeaders(); }));
    // Chosen, then let go with Ctrl and a click: nobody chosen, the cursor left on the first row.
    const QPoint first = table->visualRect(table->rowsModel().index(0, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, first);
    ASSERT_TRUE(table->selectedIDs().isEmpty());
    QTest::mouseClick(w->searchField(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), w->searchField());
    // The cursor still rests on row 0, so a plain step down from it would choose the second
    // person; the first is expected because nobody is selected.
    QTest::keyClick(w->searchField(), Qt::Key_Down);
    EXPECT_EQ(table->selectedIDs(), QStringList{table->rowIDs().first()});
    EXPECT_EQ(QApplication::focusWidget(), w->searchField());
    QTest::keyClick(w->searchField(), Qt::Key_Down);
    EXPECT_EQ(table->selectedIDs(), QStringList{table->rowIDs().at(1)}) << "the next press moves on";
}

TEST_F(KeyboardNavigationTest, OnlyTheAreaWithTheKeyboardShowsItsSelectionInTheAccent)
{
    auto w = shown();
    PeopleTable* table = w->peopleList();
    auto* headings = qobject_cast<QAbstractItemView*>(w->headingsColumn());
    SidebarView* sidebar = w->sidebar()->view();
    ASSERT_NE(headings, nullptr);
    w->navigation().setSelection(idOf("Bea Brook"));
    const QColor accent = w->palette().color(QPalette::Active, QPalette::Highlight);

    // A point on each area's selected row, clear of text and symbols.
    auto fillOf = [](QAbstractItemView* view) {
        const QModelIndexList selected = view->selectionModel()->selectedIndexes();
        // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda returns a
        // colour. The next line therefore has to cope with an empty selection itself.
        EXPECT_FALSE(selected.isEmpty());
        const QRect row = selected.isEmpty() ? QRect() : view->visualRect(selected.first());
        const QImage shot = view->viewport()->grab().toImage();
        // For a row from x 0 to 199 with its top at 30, this reads the pixel at 187, 34.
        return QColor(shot.pixel(row.right() - 12, row.top() + 4));
    };
    struct Step
    {
        const char* name;
        Qt::Key key;
        QAbstractItemView* focused;
    };
    KeyNav::shared().focus(Area::list, w.get());
    // Key_unknown means no press, and a null view stands for the table. The last step needs two
    // right arrows, sidebar to headings to list, so the loop presses a second one.
    const std::vector<Step> steps = {
        {"list", Qt::Key_unknown, table},
        {"headings", Qt::Key_Left, headings},
        {"sidebar", Qt::Key_Left, sidebar},
        {"back to the list", Qt::Key_Right, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.key != Qt::Key_unknown)
            press(*w, step.key);
        if (step.key == Qt::Key_Right)
            press(*w, Qt::Key_Right);
        QAbstractItemView* focused = step.focused ? step.focused : table;
        ASSERT_EQ(QApplication::focusWidget(), focused);
        for (QAbstractItemView* view :
             {static_cast<QAbstractItemView*>(table), headings, static_cast<QAbstractItemView*>(sidebar)}) {
            const QColor fill = fillOf(view);
            // The focused view must match the accent exactly; the others must differ by more than
            // 60 in hue and saturation together. A grey fill has hue -1 and saturation 0, so
            // against an accent of hue 210 and saturation 200 it scores 411.
            if (view == focused)
                EXPECT_EQ(fill, accent) << view->metaObject()->className();
            else
                EXPECT_GT(std::abs(fill.hue() - accent.hue()) + std::abs(fill.saturation() - accent.saturation()), 60)
                    << view->metaObject()->className() << " shows no accent without the keyboard";
        }
    }
}

// Without the keyboard the chosen row shows the quiet selection alone: the
// list's own ground all around it, no line in the accent at its edges.
TEST_F(KeyboardNavigationTest, TheChosenRowOfAListWithoutTheKeyboardHasNoOutline)
{
    // Declared outside the loop, so it is destroyed only after the windows of both passes are
    // gone.
    const AppearanceGuard restore;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before the window is built, so each pass paints a new window in its own appearance.
        AppearanceGuard::use(dark);
        auto w = shown();
        PeopleTable* table = w->peopleList();
        w->navigation().setSelection(idOf("Bea Brook"));
        KeyNav::shared().focus(Area::list, w.get());
        // Moves the keyboard to the headings while the table keeps both its selection and its
        // current row, the state in which an outline could be drawn.
        press(*w, Qt::Key_Left);
        ASSERT_EQ(focusedArea(), Area::headings);
        const QModelIndexList selected = table->selectionModel()->selectedIndexes();
        ASSERT_EQ(selected.size(), 1);
        ASSERT_EQ(table->currentIndex().row(), selected.first().row()) << "the cursor rests on the chosen row";
        const QRect row = table->visualRect(selected.first());
        const QImage shot = table->viewport()->grab().toImage();
        // Pictures are written only when SOL_SHOTS is set; its value is used as the folder.
        if (qEnvironmentVariableIsSet("SOL_SHOTS"))
            shot.save(qEnvironmentVariable("SOL_SHOTS")
                      + (dark ? "/unfocused-row-dark.png" : "/unfocused-row-light.png"));
        const QColor ground = table->palette().color(QPalette::Base);
        // The middle of each side plus two corners one pixel in. A row of 200 by 30 at the origin
        // gives 0,14; 199,14; 99,0; 99,29; 1,1 and 198,28.
        const QPoint edges[] = {
            {row.left(), row.center().y()},   {row.right(), row.center().y()}, {row.center().x(), row.top()},
            {row.center().x(), row.bottom()}, {row.left() + 1, row.top() + 1}, {row.right() - 1, row.bottom() - 1},
        };
        for (const QPoint& at : edges)
            EXPECT_EQ(QColor(shot.pixel(at)), ground) << at.x() << "," << at.y();
        // The quiet selection itself is there, inside the edges.
        EXPECT_NE(QColor(shot.pixel(row.center().x(), row.top() + 4)), ground);
    }
}

TEST_F(KeyboardNavigationTest, EveryWindowHasItsOwnAreas)
{
    auto first = shown();
    auto second = shown();
    // The first window, built earlier, still answers its arrows.
    first->activateWindow();
    // Activation is asynchronous, and a widget gets the application's focus only in the active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(first.get()));
    KeyNav::shared().focus(Area::list, first.get());
    ASSERT_EQ(QApplication::focusWidget(), first->peopleList());
    press(*first, Qt::Key_Left);
    EXPECT_EQ(focusedArea(), Area::headings);
    // The area alone would not tell the windows apart, since both have a headings column.
    EXPECT_EQ(QApplication::focusWidget()->window(), first.get());
}

} // namespace
