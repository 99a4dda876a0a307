#include "SolContacts/Shell/KeyboardNavigation.h"

#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/Shell/ShellMetrics.h"
#include "SolContactsKit/SolLog.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <utility>

namespace sol {

namespace {

const SolLog& keysLog()
{
    static const SolLog log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("keys"));
    return log;
}

bool editsText(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// Each number in its shortest exact form, always with a digit after the
// point: (0.0, 52.0, 220.0, 700.5).
QString rectText(const QRectF& r)
{
    const auto number = [](qreal v) {
        QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
        return text;
    };
    return QStringLiteral("(%1, %2, %3, %4)").arg(number(r.x()), number(r.y()), number(r.width()), number(r.height()));
}

// The class name without its namespace: PeopleTable, not sol::PeopleTable.
QString className(const QObject* object)
{
    const QString name = QString::fromLatin1(object->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// Every list-like view under the widget, depth first in child order: the
// people table and the lists of the sidebar and the headings column.
void collectTables(QWidget* widget, QWidget* window, QList<QAbstractItemView*>& out)
{
    if (!widget->isVisibleTo(window))
        return;
    if (auto* view = qobject_cast<QAbstractItemView*>(widget))
        out.append(view);
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            collectTables(w, window, out);
}

} // namespace

QString KeyNav::name(Area area)
{
    switch (area) {
    case Area::sidebar: return QStringLiteral("sidebar");
    case Area::headings: return QStringLiteral("headings");
    case Area::list: return QStringLiteral("list");
    case Area::page: return QStringLiteral("page");
    }
    return {};
}

KeyNav& KeyNav::shared()
{
    static KeyNav* nav = new KeyNav;
    return *nav;
}

void KeyNav::install()
{
    if (m_installed || !qApp)
        return;
    m_installed = true;
    qApp->installEventFilter(this);
}

void KeyNav::registerWindow(QWidget* window, const Areas& areas)
{
    if (!m_windows.contains(window))
        connect(window, &QObject::destroyed, this, [this, window] { m_windows.remove(window); });
    m_windows.insert(window, areas);
}

const KeyNav::Areas* KeyNav::areasOf(const QWidget* window) const
{
    const auto it = m_windows.constFind(window);
    return it == m_windows.constEnd() ? nullptr : &*it;
}

QWidget* KeyNav::widgetOf(const Areas& areas, Area area) const
{
    switch (area) {
    case Area::sidebar: return areas.sidebar;
    case Area::headings: return areas.headings;
    case Area::list: return areas.table;
    case Area::page: return areas.page;
    }
    return nullptr;
}

QList<KeyNav::Area> KeyNav::areas(QWidget* window) const
{
    QList<Area> present;
    const Areas* registered = areasOf(window);
    if (!registered)
        return present;
    for (const Area area : {Area::sidebar, Area::headings, Area::list, Area::page}) {
        QWidget* widget = widgetOf(*registered, area);
        // A collapsed column counts as absent.
        if (!widget || !widget->isVisibleTo(window) || widget->width() <= shellmetrics::collapsedColumnWidth)
            continue;
        if (area == Area::page && !(registered->pageReady && registered->pageReady()))
            continue;
        present.append(area);
    }
    return present;
}

std::optional<KeyNav::Area> KeyNav::area(const QWidget* widget) const
{
    if (!widget)
        return std::nullopt;
    const Areas* registered = areasOf(widget->window());
    if (!registered)
        return std::nullopt;
    for (const Area area : {Area::list, Area::page, Area::sidebar, Area::headings}) {
        const QWidget* owner = widgetOf(*registered, area);
        if (owner && (owner == widget || owner->isAncestorOf(widget)))
            return area;
    }
    return std::nullopt;
}

void KeyNav::focus(Area area, QWidget* window)
{
    keysLog().log(QStringLiteral("keyboard to ") + name(area));
    const Areas* registered = areasOf(window);
    if (!registered)
        return;
    QWidget* widget = widgetOf(*registered, area);
    if (!widget)
        return;
    if (area == Area::page && !(registered->pageReady && registered->pageReady()))
        return;
    // The page's cursor starts on its first row whenever the keys bring focus there.
    auto* page = area == Area::page ? qobject_cast<ContactPageView*>(widget) : nullptr;
    if (page)
        page->setRowCursor(0);
    widget->setFocus(Qt::OtherFocusReason);
    if (area == Area::list)
        registered->table->selectFirstIfNone();
    if (page)
        page->showCursor();
}

bool KeyNav::handle(QKeyEvent* event, QWidget* window)
{
    constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event->modifiers() & held)
        return false;
    const int key = event->key();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    if (!vertical && !horizontal)
        return false;
    const Areas* registered = window ? areasOf(window) : nullptr;
    if (!registered || !registered->table)
        return false;
    PeopleTable* table = registered->table;
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() != window)
        focused = nullptr;

    auto neighbour = [&](Area of) -> std::optional<Area> {
        const QList<Area> present = areas(window);
        const qsizetype at = present.indexOf(of);
        if (at < 0)
            return std::nullopt;
        const qsizetype next = at + (key == Qt::Key_Right ? 1 : -1);
        if (next < 0 || next >= present.size())
            return std::nullopt;
        return present[next];
    };
    // The table gets a copy of the key. One it ignores (Up on its first row,
    // Down on its last or in an empty list) travels back up to the window;
    // the filter lets that copy pass untouched, so a key is handed on once.
    auto handOn = [&] {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QKeyEvent* const outer = std::exchange(m_handedOn, &copy);
        QCoreApplication::sendEvent(table, &copy);
        m_handedOn = outer;
        return copy.isAccepted();
    };

    if (focused && focused == registered->search) {
        if (vertical) {
            handOn();
            return true;
        }
        const QLineEdit* search = registered->search;
        if (search->hasSelectedText())
            return false;
        if (key == Qt::Key_Right ? search->cursorPosition() < search->text().size() : search->cursorPosition() != 0)
            return false;
        if (const std::optional<Area> next = neighbour(Area::list)) {
            focus(*next, window);
            return true;
        }
        return false;
    }

    if (!focused || focused == window) {
        const bool hadSelection = table->selectionModel()->hasSelection();
        focus(Area::list, window);
        // Focusing the list already chose its first person; the same press
        // must not move on to the second. A key the list ignores at its
        // edge stays ignored.
        if (vertical && hadSelection)
            return handOn();
        return true;
    }
    if (vertical)
        return false;
    if (editsText(focused))
        return false;
    const std::optional<Area> current = area(focused);
    if (!current || !areas(window).contains(*current))
        return false;
    if (const std::optional<Area> next = neighbour(*current)) {
        focus(*next, window);
        return true;
    }
    // The right arrow on the last area is swallowed; the left arrow in the
    // sidebar stays the sidebar's own.
    return *current == Area::page;
}

bool KeyNav::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || event == m_handedOn)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // Key events travel from the focus widget up to its parents; act once,
    // where they start.
    QWidget* focused = QApplication::focusWidget();
    if (focused ? widget != focused : !widget->isWindow())
        return false;
    return handle(static_cast<QKeyEvent*>(event), widget->window());
}

QString KeyNav::describe(QWidget* window) const
{
    QStringList parts;
    if (!window)
        return {};
    const Areas* registered = areasOf(window);
    const auto inWindow = [window](const QWidget* w, const QRect& rect) {
        return QRectF(QRect(w->mapTo(window, rect.topLeft()), rect.size()));
    };
    // The sidebar and the headings column: their frames, or nil while they
    // are hidden or collapsed.
    for (const Area area : {Area::sidebar, Area::headings}) {
        QWidget* widget = registered ? widgetOf(*registered, area) : nullptr;
        const bool shown = widget && widget->isVisibleTo(window)
                           && widget->width() > shellmetrics::collapsedColumnWidth;
        parts.append(name(area) + QStringLiteral(" probe ")
                     + (shown ? rectText(inWindow(widget, widget->rect())) : QStringLiteral("nil")));
    }
    QList<QAbstractItemView*> tables;
    collectTables(window, window, tables);
    const QWidget* people = registered ? registered->table.data() : nullptr;
    for (const QAbstractItemView* table : std::as_const(tables))
        parts.append(QStringLiteral("table ") + className(table) + QLatin1Char(' ')
                     + rectText(inWindow(table, table->visibleRegion().boundingRect()))
                     + (table == people ? QStringLiteral(" (people)") : QString()));
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == window)
        parts.append(QStringLiteral("responder ") + className(focused) + QLatin1Char(' ')
                     + rectText(inWindow(focused, focused->rect())));
    return parts.join(QStringLiteral(" | "));
}

} // namespace sol
