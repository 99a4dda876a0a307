#include "SolContacts/Merge/MergeRows.h"

#include "SolContacts/Merge/MergeForm.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScrollArea>

#include <algorithm>

namespace sol {

namespace {

// How many rows on from the focused one Tab looks for a control before it
// leaves the list: a row of the list has its controls, or none has.
constexpr int rowsLookedAhead = 4;

bool fromKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
}

} // namespace

MergeRows::MergeRows(qsizetype count, int spacing, Kind kind, QWidget* parent)
    : QWidget(parent), m_kind(std::move(kind)), m_count(std::max<qsizetype>(count, 0)), m_spacing(spacing)
{
    // The views are placed here, not by a layout: they give the form no
    // width of their own, so a long value never widens the sheet.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setHeightForCount();
}

MergeRows::~MergeRows() = default;

int MergeRows::pitch() const
{
    return m_rowHeight + m_spacing;
}

MergeRows::Row* MergeRows::makeRow()
{
    auto owned = std::make_unique<Row>();
    Row* row = owned.get();
    row->view = m_kind.make();
    row->view->setParent(this);
    // Tab stops at these controls through the list itself, in row order.
    QList<QWidget*> controls{row->view};
    controls += row->view->findChildren<QWidget*>();
    for (QWidget* w : std::as_const(controls)) {
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        row->stops << w;
        w->setFocusPolicy(w->focusPolicy() & Qt::ClickFocus ? Qt::ClickFocus : Qt::NoFocus);
        w->installEventFilter(this);
    }
    row->view->hide();
    m_pool.push_back(std::move(owned));
    return row;
}

void MergeRows::setHeightForCount()
{
    if (m_count > 0 && m_rowHeight == 0) {
        // One row, shown once, measures them all.
        Row* row = m_pool.empty() ? makeRow() : m_pool.front().get();
        m_kind.bind(row->view, 0);
        m_rowHeight = std::max(1, row->view->sizeHint().height());
        if (m_kind.release)
            m_kind.release(row->view);
    }
    const bool stops = !m_pool.empty() && !m_pool.front()->stops.isEmpty();
    setFocusPolicy(m_count > 0 && stops ? Qt::TabFocus : Qt::NoFocus);
    setFixedHeight(m_count > 0 ? int(std::min<qint64>(qint64(m_count) * pitch() - m_spacing, QWIDGETSIZE_MAX)) : 0);
}

void MergeRows::place(const Row& row) const
{
    row.view->setGeometry(0, int(row.row * pitch()), width(), m_rowHeight);
}

void MergeRows::bind(Row& row, qsizetype index)
{
    row.row = index;
    // Placed first: what the row shows is cut to its width.
    place(row);
    m_kind.bind(row.view, index);
    row.view->show();
}

void MergeRows::release(Row& row)
{
    row.row = -1;
    row.view->hide();
    if (m_kind.release)
        m_kind.release(row.view);
}

MergeRows::Row* MergeRows::rowShowing(qsizetype index) const
{
    for (const auto& row : m_pool)
        if (row->row == index)
            return row.get();
    return nullptr;
}

MergeRows::Row* MergeRows::rowHolding(const QWidget* widget) const
{
    for (const auto& row : m_pool)
        if (row->row >= 0 && (row->view == widget || row->view->isAncestorOf(widget)))
            return row.get();
    return nullptr;
}

bool MergeRows::busy(const Row& row) const
{
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == row.view || row.view->isAncestorOf(focus)))
        return true;
    // A menu opened from the row is a window of its own, parented to a
    // control of the row.
    for (const QWidget* w = QApplication::activePopupWidget(); w; w = w->parentWidget())
        if (w == row.view)
            return true;
    return false;
}

void MergeRows::setCount(qsizetype count)
{
    count = std::max<qsizetype>(count, 0);
    for (const auto& row : m_pool)
        if (row->row >= count)
            release(*row);
    m_count = count;
    setHeightForCount();
    refresh();
    bindRows();
}

void MergeRows::refresh()
{
    for (const auto& row : m_pool)
        if (row->row >= 0)
            m_kind.bind(row->view, row->row);
}

QWidget* MergeRows::rowView(qsizetype index)
{
    if (index < 0 || index >= m_count)
        return nullptr;
    if (Row* row = rowShowing(index))
        return row->view;
    const auto free = std::find_if(m_pool.begin(), m_pool.end(), [](const auto& r) { return r->row < 0; });
    Row* row = free != m_pool.end() ? free->get() : makeRow();
    bind(*row, index);
    return row->view;
}

QList<QWidget*> MergeRows::shownViews() const
{
    QList<const Row*> rows;
    for (const auto& row : m_pool)
        if (row->row >= 0)
            rows << row.get();
    std::sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) { return a->row < b->row; });
    QList<QWidget*> views;
    for (const Row* row : std::as_const(rows))
        views << row->view;
    return views;
}

qsizetype MergeRows::rowOf(const QWidget* view) const
{
    for (const auto& row : m_pool)
        if (row->view == view)
            return row->row;
    return -1;
}

void MergeRows::bindRows()
{
    if (!isVisible())
        return;
    const mergeform::Activity scrolling;
    // The rows within a screen above and below what is shown: the form
    // scrolls through them before the next pass gives views to what follows.
    QWidget* frame = m_scroll.viewport ? m_scroll.viewport.data() : window();
    const qint64 top = mapFrom(frame, QPoint(0, 0)).y();
    const qint64 screen = std::max(frame->height(), 1);
    const qint64 from = top - screen;
    const qint64 to = top + 2 * screen;
    const bool near = m_count > 0 && to >= 0 && from < height();
    const qsizetype first = near ? qsizetype(std::clamp<qint64>(from / pitch(), 0, m_count - 1)) : 0;
    const qsizetype last = near ? qsizetype(std::clamp<qint64>(to / pitch(), 0, m_count - 1)) : -1;

    QList<bool> shown(std::max<qsizetype>(last - first + 1, 0), false);
    for (const auto& row : m_pool) {
        if (row->row < 0)
            continue;
        if (row->row >= first && row->row <= last)
            shown[row->row - first] = true;
        else if (!busy(*row))
            release(*row);
    }
    if (!near) {
        // Out of sight as a whole: the free views go, all but the one that
        // measures the rows, and the next list's views take their place.
        for (size_t i = m_pool.size(); i-- > 1;)
            if (m_pool[i]->row < 0) {
                delete m_pool[i]->view;
                m_pool.erase(m_pool.begin() + qsizetype(i));
            }
        return;
    }
    size_t next = 0; // where the search for a free view goes on
    for (qsizetype index = first; index <= last; ++index) {
        if (shown[index - first])
            continue;
        while (next < m_pool.size() && m_pool[next]->row >= 0)
            ++next;
        bind(next < m_pool.size() ? *m_pool[next] : *makeRow(), index);
    }
}

void MergeRows::watchScrollArea()
{
    m_scroll.watch(this, this);
}

void MergeRows::bringIntoView(QWidget* widget) const
{
    auto* area = qobject_cast<QScrollArea*>(m_scroll.area);
    if (area && m_scroll.moved && m_scroll.moved->isAncestorOf(widget))
        area->ensureWidgetVisible(widget, 0, pitch());
}

void MergeRows::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchScrollArea();
    bindRows();
}

void MergeRows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const auto& row : m_pool)
        if (row->row >= 0)
            place(*row);
    // What a row shows is cut to its width.
    refresh();
    bindRows();
}

bool MergeRows::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Resize || type == QEvent::Move) && m_scroll.watches(watched)) {
        bindRows();
    } else if (type == QEvent::FocusIn && fromKeyboard(static_cast<QFocusEvent*>(event)->reason())) {
        // A control reached with Tab or an arrow key comes into view, and
        // the rows around it with it.
        if (auto* w = qobject_cast<QWidget*>(watched); w && isAncestorOf(w))
            bringIntoView(w);
    }
    return QWidget::eventFilter(watched, event);
}

void MergeRows::focusStop(qsizetype index, qsizetype stop, Qt::FocusReason reason)
{
    const bool forward = reason != Qt::BacktabFocusReason;
    for (int looked = 0; looked <= rowsLookedAhead && index >= 0 && index < m_count; ++looked) {
        rowView(index);
        const Row* row = rowShowing(index);
        QList<QWidget*> usable;
        for (const QPointer<QWidget>& w : row->stops)
            if (w && w->isEnabled() && w->isVisibleTo(row->view) && !w->isHidden())
                usable << w;
        if (!usable.isEmpty()) {
            const qsizetype at = stop < 0 ? usable.size() - 1 : std::min(stop, usable.size() - 1);
            usable[at]->setFocus(reason);
            return;
        }
        index += forward ? 1 : -1;
        stop = forward ? 0 : -1;
    }
    leave(forward);
}

void MergeRows::leave(bool next)
{
    // The next control of the window's Tab order outside the list.
    QWidget* w = this;
    while (true) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this)
            return;
        if (isAncestorOf(w) || w->window() != window() || w->focusProxy())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window())) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            bringIntoView(w);
            return;
        }
    }
}

void MergeRows::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The list hands the focus on at once: to its first row from before
    // it, to its last from after it, else to the first row in sight.
    if (event->reason() == Qt::BacktabFocusReason) {
        focusStop(m_count - 1, -1, Qt::BacktabFocusReason);
    } else if (event->reason() == Qt::TabFocusReason) {
        focusStop(0, 0, Qt::TabFocusReason);
    } else {
        const QList<QWidget*> views = shownViews();
        focusStop(views.isEmpty() ? 0 : rowOf(views.first()), 0, Qt::OtherFocusReason);
    }
}

bool MergeRows::focusNextPrevChild(bool next)
{
    const QWidget* focus = QApplication::focusWidget();
    const Row* row = focus ? rowHolding(focus) : nullptr;
    if (!row)
        return QWidget::focusNextPrevChild(next);
    qsizetype at = -1;
    for (qsizetype i = 0; i < row->stops.size(); ++i)
        if (row->stops[i] && (row->stops[i] == focus || row->stops[i]->isAncestorOf(focus)))
            at = i;
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    // The next usable control of this row, else of the rows after it.
    for (qsizetype i = at < 0 ? (next ? 0 : row->stops.size() - 1) : at + (next ? 1 : -1);
         i >= 0 && i < row->stops.size(); i += next ? 1 : -1) {
        QWidget* w = row->stops[i];
        if (w && w->isEnabled() && w->isVisibleTo(row->view) && !w->isHidden()) {
            w->setFocus(reason);
            return true;
        }
    }
    const qsizetype index = row->row + (next ? 1 : -1);
    if (index < 0 || index >= m_count)
        leave(next);
    else
        focusStop(index, next ? 0 : -1, reason);
    return true;
}

} // namespace sol
