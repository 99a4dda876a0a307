// The main window's rules with numbers and texts: the title, the header, the
// headings column's threshold and width, the sort button and its menu, the
// headings toggle, and the shared "Couldn't Do That" alert.
#include "tests/app/AppFixture.h"
#include "tests/app/Shell/AppearanceGuard.h"
#include "tests/common/Wait.h"

#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/People/Sidebar.h"
#include "SolContacts/People/SidebarModel.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/WindowRules.h"
#include "SolContacts/Widgets/Icons.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QToolButton>

using namespace sol;
using namespace sol::test;
using O = PeopleList::SortOrder;

namespace {

// Drives whole windows over one shared list and one set of app settings, and checks the exact
// texts, widths and enabled states that come out. Changes go in through list setters, actions or
// simulated clicks; results are read from the window's title, header, columns, menus and alert.
// Tests that open two windows prove that the headings setting and the action error are shared.
// Layout and visibility can lag behind a resize, so those tests run the event loop or wait before
// they look.
class MainWindowTest : public AppFixture
{
};

TEST_F(MainWindowTest, TitleFollowsTheFiltersFirstMatchWinning)
{
    auto w = window();
    ASSERT_EQ(list().accounts().size(), 2);
    // Picks the Work account by its name, since the order of the two accounts is not assumed.
    const QString work = list().accounts()[0].name == "Work" ? list().accounts()[0].id : list().accounts()[1].id;

    struct Case
    {
        const char* name;
        std::function<void(PeopleList&)> set;
        QString title;
    };
    // The mixed cases fix the precedence: trash wins over archive, and a circle wins over an
    // account. An account id that matches nothing falls back to "Contacts".
    const std::vector<Case> cases = {
        {"nothing", [](PeopleList&) {}, "Contacts"},
        {"trash and archive",
         [](PeopleList& l) {
             l.setShowingTrash(true);
             l.setShowingHidden(true);
         },
         "Trash"},
        {"archive", [](PeopleList& l) { l.setShowingHidden(true); }, "Archive"},
        {"closest", [](PeopleList& l) { l.setCircleFilter(ContactCircle::closest); }, "Closest \u00B7 5"},
        {"good friends", [](PeopleList& l) { l.setCircleFilter(ContactCircle::goodFriends); },
         "Good Friends \u00B7 15"},
        {"known", [](PeopleList& l) { l.setCircleFilter(ContactCircle::known); }, "Known \u00B7 500"},
        {"acquaintance", [](PeopleList& l) { l.setCircleFilter(ContactCircle::acquaintance); }, "Acquaintance"},
        {"circle beats account",
         [&](PeopleList& l) {
             l.setAccountFilter(work);
             l.setCircleFilter(ContactCircle::friends);
         },
         "Friends \u00B7 50"},
        {"account", [&](PeopleList& l) { l.setAccountFilter(work); }, "Work"},
        {"unknown account", [](PeopleList& l) { l.setAccountFilter(QStringLiteral("gone")); }, "Contacts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the unfiltered list. Without this reset the archive flag or a
        // circle from the case before would still decide the title.
        list().setShowingTrash(false);
        list().showAll();
        c.set(list());
        // The title rule is checked on its own and then in the window, so a failure tells a wrong
        // rule from a window that did not update.
        EXPECT_EQ(window::listTitle(list()), c.title);
        EXPECT_EQ(w->windowTitle(), c.title);
    }
}

TEST_F(MainWindowTest, HeaderShowsTheChosenHeadingWhileTheTitleKeepsTheList)
{
    auto w = window();
    // A heading narrows what the list shows, but it is not one of the title's filters, so only the
    // header changes.
    list().setHeadingFilter(SectionKey::initial("B"));
    EXPECT_EQ(w->headerText(), "B");
    EXPECT_EQ(w->windowTitle(), "Contacts");
    list().setHeadingFilter(std::nullopt);
    EXPECT_EQ(w->headerText(), "Contacts");
}

TEST_F(MainWindowTest, HeadingsColumnNeedsRoomBesideTheThreeColumns)
{
    auto w = window();
    w->show();
    struct Case
    {
        O order;
        int width;
        bool shows;
        int columnWidth;
    };
    // Each pair sits one pixel below and exactly at the threshold, which is 980 plus the column's
    // width: 980 + 150 = 1130 for last names, 980 + 250 = 1230 for area codes.
    const Case cases[] = {
        {O::lastName, 1129, false, 150},
        {O::lastName, 1130, true, 150},
        {O::areaCode, 1229, false, 250},
        {O::areaCode, 1230, true, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(rawValue(c.order)).arg(c.width).toStdString());
        list().setSortOrder(c.order);
        w->resize(c.width, 700);
        QCoreApplication::processEvents();
        // Makes sure the window really took the requested width; otherwise the one-pixel threshold
        // cases would prove nothing.
        EXPECT_EQ(w->width(), c.width);
        EXPECT_EQ(w->showsHeadingsColumn(), c.shows);
        EXPECT_EQ(w->headingsColumn()->isVisible(), c.shows);
        // The width is fixed only while the column shows. For a hidden column the expected value
        // is its own current width, so any width passes.
        EXPECT_EQ(w->headingsColumn()->width(), c.shows ? c.columnWidth : w->headingsColumn()->width());
        // The list column has to hold the headings as well, so its minimum grows from 300 to 450
        // or 550 and falls back when they hide.
        EXPECT_EQ(w->listColumn()->minimumWidth(), 300 + (c.shows ? c.columnWidth : 0));
    }

    // Over the Trash screen the people's headings step aside, and come back.
    w->resize(1600, 700);
    QCoreApplication::processEvents();
    list().setShowingTrash(true);
    // No event loop turn runs between the change and this check, so the column must hide at once,
    // and come back at once below.
    EXPECT_FALSE(w->headingsColumn()->isVisible());
    list().setShowingTrash(false);
    EXPECT_TRUE(w->headingsColumn()->isVisible());

    // Turned off, it never shows; the list column's minimum is back to 300.
    w->headingsAction()->trigger();
    w->resize(1600, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->headingsColumn()->isVisible());
    EXPECT_EQ(w->listColumn()->minimumWidth(), 300);
    EXPECT_EQ(w->headingsAction()->text(), "Show Headings");
    EXPECT_EQ(w->headingsAction()->toolTip(),
              "Show the headings column (it steps aside when the window is too narrow)");
    // Settings are flushed first, so that the separate QSettings object below reads what the app
    // has stored.
    app->flushSettings();
    EXPECT_FALSE(QSettings().value("showHeadings").toBool());
}

TEST_F(MainWindowTest, AChosenHeadingEndsWhenItsColumnGoes)
{
    auto w = window();
    w->resize(1600, 700);
    w->show();
    // The headings are picked with real mouse clicks further down, so the window has to be up and
    // active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* headings = qobject_cast<QListWidget*>(w->headingsColumn());
    ASSERT_TRUE(headings && headings->isVisible());
    struct Case
    {
        const char* name;
        std::function<void()> hide;
    };
    const std::vector<Case> cases = {
        {"the window narrowed", [&] { w->resize(1000, 700); }},
        {"Hide Headings", [&] { w->headingsAction()->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the case before. The headings action is a toggle, so "Hide Headings" hides the
        // column only if the setting is on when it is triggered.
        app->setShowHeadings(true);
        w->resize(1600, 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return headings->isVisible(); }, sol::test::patienceMs));
        const QList<QListWidgetItem*> b = headings->findItems("B", Qt::MatchExactly);
        ASSERT_EQ(b.size(), 1);
        // An item view takes mouse events on its viewport, and the item's rectangle is in viewport
        // coordinates, so the click goes there and not to the widget itself.
        QTest::mouseClick(headings->viewport(), Qt::LeftButton, {}, headings->visualItemRect(b.first()).center());
        ASSERT_EQ(list().headingFilter(), SectionKey::initial("B"));
        c.hide();
        // Hiding may follow the resize only after some events, so the test waits for it. The
        // filter must be gone by then: with no column left, nothing would show which heading is
        // chosen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !headings->isVisible(); }, sol::test::patienceMs));
        EXPECT_EQ(list().headingFilter(), std::nullopt);
        EXPECT_EQ(w->headerText(), "Contacts");
    }
}

TEST_F(MainWindowTest, OverTheTrashSearchSortAndHeadingsAreOff)
{
    auto w = window();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Reads the three states into one list, so a single comparison covers them and a failure
    // prints them together.
    auto enabled = [&] {
        return QList<bool>{w->searchField()->isEnabled(), w->sortButton()->isEnabled(),
                           w->headingsAction()->isEnabled()};
    };
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true}));
    // Trash comes first and All second, so the second pass also proves that the controls are
    // enabled again on the way back.
    for (const QString& key : {sidebar::trashKey, sidebar::allKey}) {
        SidebarView* view = w->sidebar()->view();
        const QModelIndex row = w->sidebar()->model()->index(w->sidebar()->model()->rowOfKey(key));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
        const bool trash = key == sidebar::trashKey;
        ASSERT_EQ(list().showingTrash(), trash);
        EXPECT_EQ(enabled(), (QList<bool>{!trash, !trash, !trash})) << key.toStdString();
    }
}

TEST_F(MainWindowTest, WindowCannotBeNarrowerThan980AndStartsAsIfWide)
{
    // The window is not shown here, so these are the values it holds before any layout.
    auto w = window();
    EXPECT_EQ(w->minimumWidth(), 980);
    // Until the first measurement the rule sees a very wide window.
    EXPECT_EQ(w->windowWidth(), 10000);
    EXPECT_TRUE(w->showsHeadingsColumn());
}

TEST_F(MainWindowTest, HeadingsToggleIsSharedByEveryWindow)
{
    auto a = window();
    auto b = window();
    EXPECT_EQ(a->headingsAction()->text(), "Hide Headings");
    EXPECT_EQ(a->headingsAction()->toolTip(), "Hide the headings column");
    // Only the first window's action is triggered, yet the second one's label and rule must
    // follow. The label names what the next press will do, so it reads "Show Headings" once they
    // are off.
    a->headingsAction()->trigger();
    EXPECT_EQ(b->headingsAction()->text(), "Show Headings");
    EXPECT_FALSE(b->showsHeadingsColumn());
}

TEST_F(MainWindowTest, SortButtonFlipsAndTheMenuPicksTheOrder)
{
    auto w = window();
    QToolButton* button = w->sortButton();
    EXPECT_EQ(button->text(), "Sort: Last Name, A to Z");
    EXPECT_EQ(button->toolTip(), "Click to flip A to Z and Z to A. The small arrow, or a right-click, picks the sort.");

    button->click();
    EXPECT_TRUE(list().descending());
    EXPECT_EQ(button->text(), "Sort: Last Name, Z to A");

    // Looks the item up by its text at each call, because the direction items change their labels
    // with the order. It returns null when no item has that text.
    auto item = [&](const QString& text) -> QAction* {
        for (QAction* a : w->sortMenu()->actions())
            if (a->text() == text && !a->isSeparator())
                return a;
        return nullptr;
    };
    // Choosing the current order flips the direction back.
    ASSERT_TRUE(item("Last Name"));
    item("Last Name")->trigger();
    EXPECT_FALSE(list().descending());
    EXPECT_EQ(button->text(), "Sort: Last Name, A to Z");

    // Another order starts from its ascending direction, whatever the direction was.
    button->click();
    // The click just before left the list descending, so this proves that a new order resets the
    // direction and does not carry it over.
    item("Area Code")->trigger();
    EXPECT_EQ(list().sortOrder(), O::areaCode);
    EXPECT_FALSE(list().descending());
    EXPECT_EQ(button->text(), "Sort: Area Code, Lowest First");
    EXPECT_EQ(w->headingsColumn()->width(), 250);

    // The first trigger chooses the order and the second, now on the current order, flips it.
    // "Pictures First" stays in the label and only the part after it becomes "Z to A".
    item("Picture")->trigger();
    item("Picture")->trigger();
    EXPECT_EQ(button->text(), "Sort: Picture, Pictures First, Z to A");

    // The direction items carry the current order's labels, the chosen one ticked.
    item("Circle")->trigger();
    ASSERT_TRUE(item("Closest First"));
    ASSERT_TRUE(item("Farthest First"));
    EXPECT_TRUE(item("Closest First")->isChecked());
    item("Farthest First")->trigger();
    EXPECT_TRUE(list().descending());
    EXPECT_TRUE(item("Farthest First")->isChecked());

    // Seven orders in menu order after the two directions.
    QStringList orders;
    // The direction items are checkable and the orders are not, so this filter leaves just the
    // orders.
    for (QAction* a : w->sortMenu()->actions())
        if (!a->isSeparator() && !a->isCheckable())
            orders.append(a->text());
    EXPECT_EQ(orders,
              (QStringList{"Last Name", "First Name", "Circle", "Area Code", "Zip Code", "Most Complete", "Picture"}));
}

TEST_F(MainWindowTest, NewContactStartsAnEmptyDraftWithoutAccount)
{
    auto w = window();
    EXPECT_FALSE(w->adding());
    EXPECT_EQ(w->newContactAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    w->newContactAction()->trigger();
    ASSERT_TRUE(w->adding());
    // The draft has no id yet, which sets it apart from an edit of an existing card.
    EXPECT_FALSE(w->adding()->id);
    EXPECT_TRUE(w->adding()->givenName.isEmpty());
}

TEST_F(MainWindowTest, EditAndPosterFollowThePaneAndThePhotoStore)
{
    auto w = window();
    EXPECT_FALSE(w->editAction()->isEnabled());
    EXPECT_FALSE(w->posterButton()->isEnabled());

    // A chosen person is enough for editing, but the poster button also needs the photo store to
    // be ready.
    w->navigation().setSelection(idOf("Ann Abbot"));
    EXPECT_TRUE(w->detailActions().enabled());
    EXPECT_TRUE(w->editAction()->isEnabled());
    EXPECT_FALSE(w->posterButton()->isEnabled()); // no photo store yet

    app->setSidecar(Sidecar::Status::ready(dir.filePath("cloud/Documents")));
    EXPECT_TRUE(w->posterButton()->isEnabled());
    QStringList items;
    for (QAction* a : w->posterButton()->menu()->actions())
        if (!a->isSeparator())
            items.append(a->text());
    EXPECT_EQ(items, (QStringList{"Choose from Pictures\u2026", "Choose File\u2026"}));
    // The extra entry depends on the poster flag and is added at the end, after the two ways to
    // choose a picture.
    w->detailActions().setHasPoster(true);
    EXPECT_EQ(w->posterButton()->menu()->actions().last()->text(), "Remove Poster");

    // Ctrl+E asks the pane once per press.
    w->editAction()->trigger();
    w->editAction()->trigger();
    EXPECT_EQ(w->detailActions().editRequests(), 2);

    // Losing the store turns the button off again, though the person is still selected.
    app->setSidecar(Sidecar::Status::noICloud());
    EXPECT_FALSE(w->posterButton()->isEnabled());
}

TEST_F(MainWindowTest, DetailColumnShowsPickedPersonOrNotice)
{
    auto w = window();
    Navigation& nav = w->navigation();
    DetailColumn* detail = w->detailColumn();
    EXPECT_EQ(detail->shows(), DetailColumn::Shows::notice);

    nav.setSelection(idOf("Cy Cole"));
    EXPECT_EQ(detail->shows(), DetailColumn::Shows::person);
    nav.setPicked({idOf("Ann Abbot"), idOf("Bea Brook")});
    EXPECT_EQ(detail->shows(), DetailColumn::Shows::picked);
    // Two picked people replace the single person, but one does not count as a pick. The column
    // goes back to the selection, so it shows Cy Cole although Ann Abbot is the one picked.
    nav.setPicked({idOf("Ann Abbot")});
    EXPECT_EQ(detail->shows(), DetailColumn::Shows::person);
    EXPECT_EQ(detail->shownPersonID(), idOf("Cy Cole"));

    // A person the list does not hold shows the notice and keeps the selection.
    nav.setSelection(QStringLiteral("no-such-card"));
    EXPECT_EQ(detail->shows(), DetailColumn::Shows::notice);
    EXPECT_EQ(nav.selection(), "no-such-card");
    EXPECT_FALSE(w->detailActions().enabled());
}

TEST_F(MainWindowTest, ActionErrorShowsInEveryWindowAndDismissingClearsIt)
{
    auto a = window();
    auto b = window();
    a->show();
    b->show();
    list().setActionError(QString()); // an empty message still shows the alert
    ASSERT_TRUE(a->actionErrorAlert());
    EXPECT_TRUE(a->actionErrorAlert()->isVisible());
    EXPECT_TRUE(b->actionErrorAlert()->isVisible());
    EXPECT_EQ(a->actionErrorAlert()->text(), "Couldn't Do That");

    // The alert is already open, so the new message has to replace the text in the same box, in
    // the other window too.
    list().setActionError(QStringLiteral("That contact no longer exists."));
    EXPECT_EQ(b->actionErrorAlert()->informativeText(), "That contact no longer exists.");
    // Dismissing the alert in one window clears the error on the shared list, and that closes the
    // alert in the other.
    a->actionErrorAlert()->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(list().actionError());
    EXPECT_FALSE(b->actionErrorAlert()->isVisible());
}

// The alert draws our own warning triangle, as the questions draw their
// symbols, in both appearances and again for a later error in the same box.
TEST_F(MainWindowTest, TheActionAlertShowsOurWarningSymbolInBothAppearances)
{
    // Declared before the windows, so it is destroyed after them, also when a failed ASSERT leaves
    // the test early.
    const AppearanceGuard restore;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppearanceGuard::use(dark);
        // A new window for each pass, created after the appearance is set.
        auto w = window();
        w->show();
        for (const QString& error :
             {QStringLiteral("That contact no longer exists."), QStringLiteral("The disk is full.")}) {
            list().setActionError(error);
            QMessageBox* alert = w->actionErrorAlert();
            ASSERT_TRUE(alert);
            ASSERT_TRUE(alert->isVisible());
            const QImage shown = alert->iconPixmap().toImage();
            ASSERT_FALSE(shown.isNull());
            // Image sizes are in device pixels while the icon calls take logical sizes, hence the
            // division: 96 pixels at a ratio of 2 ask for a 48-point icon.
            const double ratio = alert->devicePixelRatioF();
            // Images in different formats never compare equal, so the stock icon is converted
            // first. Otherwise the check below could pass on the format alone.
            const QImage stock = alert->style()
                                     ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, alert)
                                     .pixmap(shown.size() / ratio, ratio)
                                     .toImage()
                                     .convertToFormat(shown.format());
            EXPECT_NE(shown, stock) << "not the style's own icon";
            const QImage triangle =
                icons::symbol(icons::Glyph::triangle, shown.width() / ratio, QColor(230, 140, 20), ratio).toImage();
            EXPECT_EQ(shown, triangle.convertToFormat(shown.format()));
            // Its ink stands off the alert's ground.
            int ink = 0, inkLightness = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (qAlpha(shown.pixel(x, y)) > 200) {
                        ++ink;
                        inkLightness += QColor(shown.pixel(x, y)).lightness();
                    }
            // Also keeps the division below from dividing by zero when nothing was drawn.
            ASSERT_GT(ink, 30);
            const int ground = alert->palette().color(QPalette::Window).lightness();
            // Lightness runs from 0 to 255. The triangle's colour has (230 + 20) / 2 = 125, so on
            // a light ground of 240 the distance is 115, and on a dark one of 50 it is 75.
            EXPECT_GT(std::abs(inkLightness / ink - ground), 60) << inkLightness / ink << " on " << ground;
            // Saves pictures only when the variable names a folder. The second error writes over
            // the first one's picture, as both use the same file name.
            if (qEnvironmentVariableIsSet("SOL_SHOTS"))
                alert->grab().save(qEnvironmentVariable("SOL_SHOTS") + (dark ? "/alert-dark.png" : "/alert-light.png"));
            // Clears the error, so the next message has to open the alert again and the next
            // window starts without one.
            QTest::keyClick(alert, Qt::Key_Escape);
            EXPECT_FALSE(list().actionError()) << "Escape dismisses the alert";
        }
    }
}

TEST_F(MainWindowTest, SelectionMovesANarrowWindowToTheDetailColumn)
{
    Navigation nav;
    int moves = 0;
    QObject::connect(&nav, &Navigation::columnChanged, [&] { ++moves; });
    nav.setSelection(std::nullopt);
    EXPECT_EQ(nav.column(), Navigation::Column::content);
    nav.setSelection(QStringLiteral("a"));
    EXPECT_EQ(nav.column(), Navigation::Column::detail);
    // Choosing the same person again after the sidebar moved the column still moves it.
    nav.setColumn(Navigation::Column::content);
    nav.setSelection(QStringLiteral("a"));
    EXPECT_EQ(nav.column(), Navigation::Column::detail);
    nav.setColumn(Navigation::Column::content);
    nav.setSelection(std::nullopt);
    EXPECT_EQ(nav.column(), Navigation::Column::content);
    // Only real changes count. The first empty selection finds the column on content already; then
    // come detail, content, detail and content, and the last empty selection moves nothing, which
    // makes 4.
    EXPECT_EQ(moves, 4);
}

TEST_F(MainWindowTest, TableSelectionPicksTwoOrMore)
{
    auto w = window();
    QCoreApplication::processEvents(); // the list's rows are built on the next turn
    PeopleTable* people = w->peopleList();
    // The table's row is looked up from the person's id, so the test does not assume that a place
    // in rowIDs() equals a row in the model.
    const int first = people->rowsModel().rowOf(people->rowIDs().at(0));
    const int third = people->rowsModel().rowOf(people->rowIDs().at(2));
    people->selectionModel()->select(people->model()->index(first, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(w->navigation().selection(), people->rowIDs().at(0));
    // Select adds to the row chosen above, where ClearAndSelect would replace it. Two selected
    // rows become a pick, and the detail column changes with it.
    people->selectionModel()->select(people->model()->index(third, 0), QItemSelectionModel::Select);
    EXPECT_EQ(w->navigation().picked().size(), 2);
    EXPECT_EQ(w->detailColumn()->shows(), DetailColumn::Shows::picked);
}

} // namespace
