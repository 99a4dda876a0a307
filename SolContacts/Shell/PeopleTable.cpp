#include "SolContacts/Shell/PeopleTable.h"

#include "SolContacts/Shell/CardText.h"
#include "SolContacts/Shell/Navigation.h"
#include "SolContacts/Shell/PeopleTableDelegate.h"
#include "SolContacts/Shell/PeopleTableModel.h"
#include "SolContacts/Shell/RowThumbnails.h"
#include "SolContacts/Shell/ListAction.h"
#include "SolContacts/SelfChecks/ScrollBench.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSet>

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
    applyRowHeights();
    syncSelection(false);
    // A list read from the snapshot has its rows before the table exists.
    startScrollBench();
}

void PeopleTable::applyRowHeights()
{
    // People rows take the default height; only headings need their own.
    if (!m_model->hasHeaders())
        return;
    const auto& rows = m_model->rows();
    for (int row = 0; row < rows.size(); ++row)
        if (rows[row].isHeader())
            setRowHeight(row, PeopleTableDelegate::headerHeight);
}

void PeopleTable::rowsRebuilt(bool reset)
{
    m_updating = true;
    if (reset)
        applyRowHeights();
    m_updating = false;
    followPicked();
    syncSelection(false);
    startScrollBench();
}

void PeopleTable::startScrollBench()
{
    if (m_benchStarted || m_model->rowCount() == 0 ||
        !QCoreApplication::arguments().contains(QStringLiteral("-SolScrollBench")))
        return;
    m_benchStarted = true;
    runScrollBench(this, QStringLiteral("scrollbench"), 120);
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

void PeopleTable::trash(const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    PeopleList* list = &m_list;
    startListAction(m_list, [list, ids] { return list->moveToTrash(ids); });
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
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        trashSelection();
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
    const QSize size(std::min(metrics.horizontalAdvance(label) + 20, 260), metrics.height() + 10);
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
        p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, cardtext::shown(metrics.elidedText(label, Qt::ElideRight, 240)));
    }
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(-8, -8));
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

void PeopleTable::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!m_paintedPeople && m_model->rowCount() > 0) {
        m_paintedPeople = true;
        emit firstPeoplePainted();
    }
}

} // namespace sol
