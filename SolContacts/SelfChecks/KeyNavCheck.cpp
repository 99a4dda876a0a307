/*
 * Drives the main window with posted arrow keys and logs, after each one, which area holds the
 * focus. A table of steps walks from the sidebar into the contact page and back; the search field
 * and the state with no focus follow. Each key is posted and then given time to be handled, so the
 * result is read only after the wait. The window can close during any wait, so it is held in a
 * QPointer and tested again before further use.
 */
#include "SolContacts/SelfChecks/KeyNavCheck.h"

#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/SelfChecks/BenchClock.h"
#include "SolContacts/SelfChecks/TestLog.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>

namespace sol {

namespace {

using Area = KeyNav::Area;
using namespace std::chrono_literals;

const QString category = QStringLiteral("keynav");

void note(const QString& message, TestLog::Level level = TestLog::Level::standard)
{
    TestLog::log(message, category, level);
}

QString areaName(std::optional<Area> area)
{
    return area ? KeyNav::name(*area) : QStringLiteral("nil");
}

// The first visible main window with its central widget; the active one
// when it qualifies.
MainWindow* findWindow()
{
    // Hidden windows and those without a central widget give null, so the same test serves the
    // active window and the fallback search.
    auto usable = [](QWidget* w) {
        auto* window = qobject_cast<MainWindow*>(w);
        return window && window->isVisible() && window->centralWidget() ? window : nullptr;
    };
    if (MainWindow* active = usable(QApplication::activeWindow()))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (MainWindow* window = usable(w))
            return window;
    return nullptr;
}

int selectedRow(const PeopleTable* table)
{
    if (!table || !table->selectionModel())
        return -1;
    // The current index can stand on a row that is not selected, so it counts only when its row
    // is. Otherwise the last entry of the selected rows is taken, and -1 means no selection.
    const QModelIndex current = table->selectionModel()->currentIndex();
    if (current.isValid() && table->selectionModel()->isRowSelected(current.row(), current.parent()))
        return current.row();
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.last().row();
}

// Where the page's keyboard cursor stands among its visible rows: "2 of 7",
// "none of 7" with no cursor, "none of 0" without a page.
QString fieldText(const ContactPageView* page)
{
    if (!page)
        return QStringLiteral("none of 0");
    const std::optional<int>& cursor = page->rowCursor();
    return QStringLiteral("%1 of %2")
        .arg(cursor ? QString::number(*cursor) : QStringLiteral("none"))
        .arg(page->visibleRows().size());
}

// Posts a key press to the window the way the windowing system hands it
// over: the window passes it on to its focus widget, through the
// application's event filters.
QCoro::Task<void> press(QWidget* window, Qt::Key key)
{
    // The native window is the target so that the key passes through Qt's normal dispatch; a
    // window with no handle yet gets the event itself.
    QObject* target = window->windowHandle() ? static_cast<QObject*>(window->windowHandle()) : window;
    // postEvent() takes ownership of the event, so it must be allocated with new. Delivery waits
    // for the event loop, which the sleep below lets run; a caller has to test its window again
    // afterwards.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    co_await bench::sleepFor(500ms);
}

} // namespace

QLineEdit* findSearchField(QWidget* view)
{
    if (!view)
        return nullptr;
    // A line edit without a clear button is not accepted, but its children are still searched like
    // those of any other widget.
    if (auto* field = qobject_cast<QLineEdit*>(view); field && field->isClearButtonEnabled())
        return field;
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            if (QLineEdit* found = findSearchField(widget))
                return found;
    return nullptr;
}

namespace keynavcheck {

QString verdictLine(const QString& label, std::optional<Area> expected, std::optional<Area> actual, int row,
                    const QString& field)
{
    // The first arg() fills three places at once, and the next ones fill the lowest number left. A
    // label that still held "%1" would therefore swallow the row, so callers must fill it
    // beforehand. Two absent areas compare equal and give PASS.
    return QStringLiteral("%1 %2: in %3 (row %4, field %5)")
        .arg(actual == expected ? QStringLiteral("PASS") : QStringLiteral("FAIL"), label, areaName(actual))
        .arg(row)
        .arg(field);
}

} // namespace keynavcheck

QCoro::Task<void> runKeyNavTest(PeopleList& list)
{
    QPointer<PeopleList> alive(&list);
    // With an empty list this waits up to 120 × 0.5 s = 60 s; a pass that finds people does not
    // sleep. If the list goes away the check ends without its "done" line.
    for (int pass = 0; pass < 120; ++pass) {
        if (!alive)
            co_return;
        if (list.people().isEmpty())
            co_await bench::sleepFor(500ms);
    }
    co_await bench::sleepFor(3s);

    QPointer<MainWindow> window = findWindow();
    if (!window) {
        note(QStringLiteral("no window"), TestLog::Level::error);
        co_return;
    }
    KeyNav& nav = KeyNav::shared();
    QPointer<PeopleTable> table = window->peopleList();
    QPointer<ContactPageView> page = window->detailColumn() ? window->detailColumn()->personPane()->page() : nullptr;

    auto verdict = [&](const QString& label, std::optional<Area> expected) {
        // The window's own focus widget is asked, not the application's, so the answer does not
        // depend on the window being active. No focus widget gives an absent area.
        QWidget* responder = window ? window->focusWidget() : nullptr;
        const std::optional<Area> actual = responder ? nav.area(responder) : std::nullopt;
        note(keynavcheck::verdictLine(label, expected, actual, selectedRow(table), fieldText(page)));
    };

    note(QStringLiteral("layout: ") + nav.describe(window));
    // The walk needs a known start, since each step's expectation builds on the one before it.
    nav.focus(Area::sidebar, window);
    co_await bench::sleepFor(500ms);
    if (!window)
        co_return;
    note(QStringLiteral("after focusing sidebar: ") + nav.describe(window));

    struct Step
    {
        const char* label;
        std::optional<Area> expected;
        // The key to post after this step's verdict. Its effect is judged by the next entry, so
        // the last entry has none.
        std::optional<Qt::Key> then;
    };
    const Step steps[] = {
        {"start in sidebar", Area::sidebar, Qt::Key_Right},
        {"\u2192", Area::headings, Qt::Key_Right},
        {"\u2192 again", Area::list, Qt::Key_Down},
        {"\u2193 in list (row was %1)", Area::list, Qt::Key_Right},
        {"\u2192 into the contact", Area::page, Qt::Key_Down},
        {"\u2193 in the contact", Area::page, Qt::Key_Up},
        {"\u2191 in the contact", Area::page, Qt::Key_Left},
        {"\u2190 back to the list", Area::list, Qt::Key_Left},
        {"\u2190 back to headings", Area::headings, Qt::Key_Left},
        {"\u2190 back to sidebar", Area::sidebar, std::nullopt},
    };
    int rowBefore = -1;
    for (const Step& step : steps) {
        QString label = QString::fromUtf8(step.label);
        // The placeholder takes the row noted at the previous verdict, before the key was posted.
        // If row 4 was selected then and Down moves on by one, the line reads "row was 4" and
        // reports row 5.
        if (label.contains(QLatin1String("%1")))
            label = label.arg(rowBefore);
        verdict(label, step.expected);
        // Noted after the label was built and before the key is posted, so the next label shows
        // the row from before the move.
        rowBefore = selectedRow(table);
        if (step.then) {
            co_await press(window, *step.then);
            if (!window)
                co_return;
        }
    }

    // The search field sits in the toolbar, outside the central widget.
    if (QPointer<QLineEdit> search = findSearchField(window)) {
        search->setFocus(Qt::OtherFocusReason);
        co_await bench::sleepFor(400ms);
        if (!window || !search)
            co_return;
        // Both conditions must hold for PASS: the selected row changed and the field kept the
        // focus. A selection that stays put, for instance because there is no other row, is logged
        // as FAIL.
        const int before = selectedRow(table);
        co_await press(window, Qt::Key_Down);
        if (!window || !search)
            co_return;
        const int after = selectedRow(table);
        const bool inField = window->focusWidget() == search;
        note(QStringLiteral("%1 \u2193 in search: row %2 \u2192 %3, still in the field: %4")
                 .arg(inField && after != before ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
                 .arg(before)
                 .arg(after)
                 .arg(inField ? QStringLiteral("true") : QStringLiteral("false")));
        // Leaving the field the way Esc does: nothing keeps the focus.
        if (QWidget* focused = window->focusWidget())
            focused->clearFocus();
        co_await press(window, Qt::Key_Down);
        if (!window)
            co_return;
        verdict(QStringLiteral("\u2193 after Esc"), Area::list);
    } else {
        note(QStringLiteral("FAIL no search field found"), TestLog::Level::error);
    }

    // Ends with the focus in the contact page and one more Down; no verdict is logged for this
    // key.
    nav.focus(Area::page, window);
    co_await press(window, Qt::Key_Down);
    note(QStringLiteral("keynav test: done"));
}

} // namespace sol
