#include "SolContacts/People/PeopleTable.h"

#include "SolContacts/Actions/CheckHooks.h"
#include "SolContacts/Actions/ListAction.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/People/PeopleMetrics.h"
#include "SolContacts/People/PeopleTableDelegate.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/People/RowThumbnails.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QToolTip>

namespace sol {

PeopleTable::PeopleTable(PeopleList& list, Navigation& nav, QWidget* parent)
    : QTableView(parent), m_list(list), m_nav(nav), m_model(new PeopleTableModel(list, this)),
      m_thumbnails(new RowThumbnails(list, this)), m_topToken(list.scrollToTopToken())
{
    setModel(m_model);
    setItemDelegate(new PeopleTableDelegate(*m_thumbnails, this));
    horizontalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(PeopleTableDelegate::personHeight);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::MoveAction);
    setMouseTracking(false);

    connect(m_model, &PeopleTableModel::rowsRebuilt, this, &PeopleTable::rowsRebuilt);
    connect(m_thumbnails, &RowThumbnails::arrived, m_model, &PeopleTableModel::refreshPerson);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &PeopleTable::selectionMoved);
    connect(&nav, &Navigation::selectionChanged, this, [this] { syncSelection(true); });
    connect(&list, &PeopleList::scrollToTopTokenChanged, this, [this] {
        if (m_topToken == m_list.scrollToTopToken())
            return;
        m_topToken = m_list.scrollToTopToken();
        scrollToTop();
    });
    for (auto signal :
         {&PeopleList::sortOrderChanged, &PeopleList::descendingChanged, &PeopleList::headingFilterChanged,
          &PeopleList::searchTextChanged, &PeopleList::accountFilterChanged, &PeopleList::circleFilterChanged,
          &PeopleList::showingHiddenChanged})
        connect(&list, signal, this, [this] {
            m_toTop = true;
            // The rows that come are another list: nobody there follows anybody.
            m_successors.clear();
        });
    applyRowHeights();
    syncSelection(false);
    // A list read from the snapshot has its rows before the table exists.
    startScrollBench();
}

void PeopleTable::applyRowHeights()
{
    // People rows take the default height; only headings need their own.
    // The header keeps a row's size across a model reset, so the rows that
    // were headings before go back to a person's height first: a flat list
    // would otherwise squeeze the people who now stand there.
    for (const int row : std::as_const(m_headingRows))
        if (row < m_model->rowCount())
            setRowHeight(row, PeopleTableDelegate::personHeight);
    m_headingRows.clear();
    if (!m_model->hasHeaders())
        return;
    const auto& rows = m_model->rows();
    for (int row = 0; row < rows.size(); ++row)
        if (rows[row].isHeader()) {
            setRowHeight(row, PeopleTableDelegate::headerHeight);
            m_headingRows.append(row);
        }
}

void PeopleTable::rowsRebuilt(bool reset)
{
    m_updating = true;
    if (reset)
        applyRowHeights();
    m_updating = false;
    followPicked();
    chooseSuccessor();
    syncSelection(false);
    // Choosing the person's row brings it into sight; a new order or filter
    // starts at the top all the same.
    if (std::exchange(m_toTop, false))
        scrollToTop();
    startScrollBench();
}

void PeopleTable::startScrollBench()
{
    if (m_benchStarted || m_model->rowCount() == 0
        || !QCoreApplication::arguments().contains(QStringLiteral("-SolScrollBench")))
        return;
    m_benchStarted = true;
    if (checkHooks().scrollBench)
        checkHooks().scrollBench(this);
}

void PeopleTable::followPicked()
{
    // New rows leave the selection on row numbers that may now be other
    // people (or on nothing after a reset). The picked people who still have
    // rows stay picked, on their rows; the others drop out, and with fewer
    // than two left the pick ends, the one remaining becoming the selection.
    const QStringList picked = m_nav.picked();
    if (picked.size() < 2)
        return;
    // One walk over the rows: a pick may hold the whole list.
    const QSet<QString> wanted(picked.begin(), picked.end());
    QSet<QString> found;
    QItemSelection rows;
    const auto& all = m_model->rows();
    int runStart = -1;
    for (int row = 0; row <= all.size(); ++row) {
        const bool take = row < all.size() && !all[row].isHeader() && wanted.contains(all[row].person->id());
        if (take) {
            found.insert(all[row].person->id());
            if (runStart < 0)
                runStart = row;
        } else if (runStart >= 0) {
            rows.append(QItemSelectionRange(m_model->index(runStart, 0), m_model->index(row - 1, 0)));
            runStart = -1;
        }
    }
    QStringList kept;
    for (const QString& id : picked)
        if (found.contains(id))
            kept.append(id);
    m_updating = true;
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_updating = false;
    if (kept.size() >= 2) {
        if (kept != picked)
            m_nav.setPicked(kept);
        return;
    }
    m_nav.setPicked({});
    if (kept.size() == 1)
        m_nav.setSelection(kept.first());
}

QStringList PeopleTable::rowIDs() const
{
    QStringList ids;
    for (const PeopleTableModel::Row& row : m_model->rows())
        if (!row.isHeader())
            ids.append(row.person->id());
    return ids;
}

QStringList PeopleTable::selectedIDs() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    return m_model->idsOfRows(rows);
}

void PeopleTable::syncSelection(bool scroll)
{
    // A multiple selection is left as the user made it.
    if (m_nav.picked().size() >= 2)
        return;
    const std::optional<QString>& id = m_nav.selection();
    const int row = id ? m_model->rowOf(*id) : -1;
    if (row >= 0) {
        const QModelIndexList selected = selectionModel()->selectedRows();
        if (selected.size() == 1 && selected.first().row() == row)
            return;
        m_updating = true;
        const QModelIndex index = m_model->index(row, 0);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_updating = false;
        if (scroll)
            scrollTo(index);
        return;
    }
    if (!selectionModel()->hasSelection())
        return;
    m_updating = true;
    selectionModel()->clearSelection();
    m_updating = false;
}

void PeopleTable::selectionMoved()
{
    // Selections the model's own row changes make are settled once the rows are in.
    if (m_updating || m_model->rebuilding())
        return;
    const QStringList ids = selectedIDs();
    if (ids.size() >= 2) {
        m_nav.setPicked(ids);
        return;
    }
    if (!m_nav.picked().isEmpty())
        m_nav.setPicked({});
    // A choice of the user's own replaces the one planned for after a removal.
    m_successors.clear();
    if (ids.size() == 1) {
        showMovedSelection();
        m_nav.setSelection(ids.first());
    }
}

void PeopleTable::showMovedSelection()
{
    // Choosing a person loads the detail column, which takes longer than
    // painting the rows; stepping through the list with the keys shows each
    // row's highlight only after that load unless the rows are painted
    // first. The view would bring the current row into sight right after
    // this; it is done here so that the one paint shows the row in place.
    // Only what changed is painted: the rows whose selection changed and,
    // after a scroll, the strip that came into sight.
    if (!isVisible())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && hasAutoScroll())
        scrollTo(current);
    QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
}

bool PeopleTable::selectFirstIfNone()
{
    if (selectionModel()->hasSelection())
        return false;
    const auto& rows = m_model->rows();
    for (int row = 0; row < rows.size(); ++row) {
        if (rows[row].isHeader())
            continue;
        const QModelIndex index = m_model->index(row, 0);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
        return true;
    }
    return false;
}

void PeopleTable::chooseNextAfter(const QStringList& leaving)
{
    m_successors.clear();
    if (leaving.isEmpty())
        return;
    const QSet<QString> gone(leaving.cbegin(), leaving.cend());
    const QStringList ids = rowIDs();
    qsizetype first = ids.size(), last = -1;
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (gone.contains(ids[i])) {
            first = std::min(first, i);
            last = i;
        }
    if (last < 0)
        return;
    // A few on each side: the next ones may be leaving too, or be gone by then.
    constexpr qsizetype spare = 8;
    for (qsizetype i = last + 1; i < ids.size() && m_successors.size() < spare; ++i)
        if (!gone.contains(ids[i]))
            m_successors.append(ids[i]);
    for (qsizetype i = first - 1, taken = 0; i >= 0 && taken < spare; --i)
        if (!gone.contains(ids[i])) {
            m_successors.append(ids[i]);
            ++taken;
        }
}

void PeopleTable::chooseSuccessor()
{
    if (m_successors.isEmpty())
        return;
    // Still picking, or the chosen person still here (not gone yet, or not
    // among those leaving): nothing to do yet.
    const std::optional<QString>& chosen = m_nav.selection();
    if (m_nav.picked().size() >= 2 || (chosen && m_model->rowOf(*chosen) >= 0))
        return;
    for (const QString& id : std::as_const(m_successors))
        if (m_model->rowOf(id) >= 0) {
            m_successors.clear();
            m_nav.setSelection(id);
            return;
        }
}

void PeopleTable::trash(const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    chooseNextAfter(ids);
    PeopleList* list = &m_list;
    startListAction(m_list, [list, ids] { return list->edits().moveToTrash(ids); });
}

void PeopleTable::trashSelection()
{
    trash(selectedIDs());
}

void PeopleTable::trashClicked(int row)
{
    if (row < 0)
        return;
    if (selectionModel()->isRowSelected(row, {}))
        trash(selectedIDs());
    else
        trash(m_model->idsOfRows({row}));
}

void PeopleTable::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        trashSelection();
        event->accept();
        return;
    }
    // With nobody chosen the cursor may still rest on a row (focus puts it on
    // the first, a let-go selection leaves it where it was): the first step
    // down chooses the first person, not the one after the cursor.
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && selectFirstIfNone()) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void PeopleTable::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = rowAt(event->pos().y());
    if (row < 0 || !m_model->personAt(row))
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<PeopleTable> self(this);
    menu->addAction(QStringLiteral("Move to Trash"), this, [self, row] {
        if (self)
            self->trashClicked(row);
    });
    menu->popup(event->globalPos());
}

void PeopleTable::startDrag(Qt::DropActions supportedActions)
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    const QStringList ids = m_model->idsOfRows(rows);
    if (ids.isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(m_model->mimeData(selectionModel()->selectedRows()));
    // A small badge with the count under the pointer.
    const double dpr = devicePixelRatioF();
    const QString label = ids.size() == 1 ? m_model->personAt(rows.first())->displayName()
                                          : QStringLiteral("%1 people").arg(ids.size());
    const QFontMetrics metrics(font());
    const QSize size(std::min(metrics.horizontalAdvance(label), peoplemetrics::dragLabelMaxWidth)
                         + peoplemetrics::dragLabelExtraWidth,
                     metrics.height() + peoplemetrics::dragLabelExtraHeight);
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Highlight));
        p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), size.height() / 2.0, size.height() / 2.0);
        p.setPen(palette().color(QPalette::HighlightedText));
        p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter,
                   cardtext::shown(metrics.elidedText(label, Qt::ElideRight, peoplemetrics::dragLabelMaxWidth)));
    }
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(-peoplemetrics::dragHotSpotOffset, -peoplemetrics::dragHotSpotOffset));
    drag->exec(supportedActions, Qt::MoveAction);
}

QModelIndex PeopleTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    if (!next.isValid() || m_model->personAt(next.row()))
        return next;
    const int step = action == MoveUp || action == MovePageUp || action == MovePrevious ? -1 : 1;
    for (int row = next.row(); row >= 0 && row < m_model->rowCount(); row += step)
        if (m_model->personAt(row))
            return m_model->index(row, 0);
    // Nobody that way (a heading at the top): stay.
    return currentIndex();
}

PeopleTable::Floating PeopleTable::floatingHeading() const
{
    if (m_headingRows.isEmpty())
        return {};
    const int top = rowAt(0);
    if (top < 0)
        return {};
    // The last heading at or above the top row.
    auto after = std::upper_bound(m_headingRows.cbegin(), m_headingRows.cend(), top);
    if (after == m_headingRows.cbegin())
        return {};
    const int heading = *(after - 1);
    // Its own row still in sight at the very top needs no copy.
    if (heading == top && rowViewportPosition(heading) >= 0)
        return {};
    Floating floating{heading, QRect(0, 0, viewport()->width(), PeopleTableDelegate::headerHeight)};
    if (after != m_headingRows.cend()) {
        const int next = rowViewportPosition(*after);
        if (next >= 0 && next < PeopleTableDelegate::headerHeight)
            floating.rect.moveTop(next - PeopleTableDelegate::headerHeight);
    }
    return floating;
}

void PeopleTable::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The scrolled pixels carry the floating heading along; it is drawn
    // again in its place.
    if (dy != 0 && !m_headingRows.isEmpty())
        viewport()->update(0, 0, viewport()->width(), PeopleTableDelegate::headerHeight + std::abs(dy));
}

void PeopleTable::mousePressEvent(QMouseEvent* event)
{
    // The floating heading covers the top of a row; a click on it is a click
    // on the heading, which chooses nobody.
    const Floating floating = floatingHeading();
    m_pressOnHeading = floating.row >= 0 && floating.rect.contains(event->position().toPoint());
    if (m_pressOnHeading) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void PeopleTable::mouseReleaseEvent(QMouseEvent* event)
{
    if (std::exchange(m_pressOnHeading, false)) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

bool PeopleTable::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowAt(help->pos().y());
    const Person* person = row >= 0 ? m_model->personAt(row) : nullptr;
    const Floating floating = floatingHeading();
    const bool underHeading = floating.row >= 0 && floating.rect.contains(help->pos());
    if (person && person->circle() && !underHeading) {
        const bool detail = !PeopleTableDelegate::detailText(person->displayName(), person->organization()).isEmpty();
        const QRect badge =
            PeopleTableDelegate::layout(QRectF(visualRect(m_model->index(row, 0))), true, detail).badge.toAlignedRect();
        if (badge.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), title(*person->circle()), viewport(), badge);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

void PeopleTable::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    const Floating floating = floatingHeading();
    if (floating.row >= 0) {
        QPainter painter(viewport());
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = floating.rect;
        option.state &= ~QStyle::State_Selected;
        itemDelegate()->paint(&painter, option, m_model->index(floating.row, 0));
        // A hairline parts it from the rows sliding under it.
        QColor line = palette().color(QPalette::Text);
        line.setAlphaF(0.12f);
        painter.fillRect(QRect(0, floating.rect.bottom(), floating.rect.width(), 1), line);
    }
    if (!m_paintedPeople && m_model->rowCount() > 0) {
        m_paintedPeople = true;
        emit firstPeoplePainted();
    }
}

} // namespace sol
