/*
 * Shows one list of the draft's entries as editable rows, with views only for those near the
 * visible part. rebuild() takes the entry count, sizes the host for all rows and calls bindRows(),
 * which hands pooled views to the entries in range. Scrolling, resizing and showing call
 * bindRows() again. Edits go the other way: a row's callbacks find their entry by id, change it in
 * the draft and report draftEdited(). Code that adds or removes entries must call rebuild(), since
 * positions and count are kept from the last pass.
 */
#include "SolContacts/Editor/FieldSection.h"

#include "SolContacts/Editor/AddLinkButton.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorRows.h"
#include "SolContacts/Editor/EditorMetrics.h"
#include "SolContacts/Widgets/LabelMenu.h"
#include "SolContacts/Widgets/ValueLineEdit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace sol {

using namespace editorRows;

FieldSection::FieldSection(std::shared_ptr<ContactEditor> editor, Member list, QStringList labels, QString rowTitle,
                           QString addTitle, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor)), m_list(list), m_labels(std::move(labels)),
      m_rowTitle(std::move(rowTitle))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The rows stand on a surface of their own, placed by the section.
    m_host = new QWidget;
    // No layout places the rows inside the host, so its resizes are caught here and passed on to
    // them by hand.
    m_host->installEventFilter(this);
    layout->addWidget(m_host);
    m_add = new AddLinkButton(addTitle);
    layout->addWidget(m_add, 0, Qt::AlignLeft);
    connect(m_add, &QPushButton::clicked, this, [this] {
        ContactEditor::addField(entries(), m_labels);
        m_editor->draftEdited();
        rebuild();
    });
    rebuild();
}

FieldSection::~FieldSection() = default;

// The member pointer picks the list, so the same class serves any list of fields in the draft.
QList<ContactDraft::Field>& FieldSection::entries() const
{
    return m_editor->draft().*m_list;
}

// The result points into the list and is good only until the list changes. It is null when the
// entry is gone, and callers then drop the edit.
ContactDraft::Field* FieldSection::entryWithID(const QString& id) const
{
    for (ContactDraft::Field& f : entries())
        if (f.id == id)
            return &f;
    return nullptr;
}

// The distance from one row's top to the next. A style without a fixed spacing returns a negative
// number, and the fallback steps in: a row 24 high then gives 24 + 6 = 30.
int FieldSection::pitch() const
{
    const int gap = style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, this);
    return m_rowHeight + (gap >= 0 ? gap : editormetrics::fallbackRowGap);
}

// Makes a free, hidden row and adds it to the pool. The callbacks keep the Row pointer, which
// stays good when the vector grows because each Row is allocated on its own. They read row->id
// when they run, so one view can serve many entries in turn.
FieldSection::Row* FieldSection::makeRow()
{
    auto owned = std::make_unique<Row>();
    Row* row = owned.get();
    row->view = new QWidget(m_host);
    auto* h = new QHBoxLayout(row->view);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(columnGap);
    // The menus stand in a column of one width, so the values line up.
    row->menuColumn = new QWidget;
    row->menuColumn->setObjectName(QStringLiteral("labelColumn"));
    auto* menuLayout = new QHBoxLayout(row->menuColumn);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    row->menu = labelMenu(QString(), m_labels, [this, row](const QString& label) {
        if (ContactDraft::Field* f = entryWithID(row->id)) {
            f->label = label;
            m_editor->draftEdited();
        }
    });
    menuLayout->addWidget(row->menu);
    menuLayout->addStretch(1);
    row->menuColumn->setFixedWidth(m_column);
    h->addWidget(row->menuColumn);
    row->value = valueEdit(m_rowTitle, QString(), [this, row](const QString& value) {
        if (ContactDraft::Field* f = entryWithID(row->id)) {
            f->value = value;
            m_editor->draftEdited();
        }
    });
    h->addWidget(row->value, 1);
    // rebuild() hides and reuses views but deletes none, so the button whose click is being
    // handled survives it.
    row->remove = removeButton([this, row] {
        ContactEditor::removeField(entries(), row->id);
        m_editor->draftEdited();
        rebuild();
    });
    h->addWidget(row->remove);
    // The first row made sets the height for all of them; positions are computed from it, so rows
    // can't differ in height.
    if (m_rowHeight == 0)
        m_rowHeight = row->view->sizeHint().height();
    row->view->hide();
    m_pool.push_back(std::move(owned));
    return row;
}

void FieldSection::bind(Row* row, int entry)
{
    const ContactDraft::Field& f = entries()[entry];
    row->entry = entry;
    // The id is set before label and value, so a callback set off by filling them would reach the
    // new entry and not the one shown before.
    row->id = f.id;
    row->view->setProperty("entryID", f.id);
    row->menu->setLabel(f.label);
    row->value->setValue(f.value);
    placeRow(row);
    row->view->show();
}

void FieldSection::release(Row* row)
{
    row->entry = -1;
    row->id.clear();
    row->view->hide();
}

void FieldSection::placeRow(Row* row) const
{
    row->view->setGeometry(0, row->entry * pitch(), m_host->width(), m_rowHeight);
}

void FieldSection::rebuild()
{
    for (const auto& row : m_pool)
        release(row.get());
    m_count = int(entries().size());
    m_column = labelColumnWidth();
    if (m_count > 0 && m_pool.empty())
        makeRow(); // measures a row
    // The gap after the last row is left off: 3 rows of 24 with a gap of 6 give 3 * 30 - 6 = 84.
    // The row measured above must exist by now, or the height would be 0.
    m_host->setFixedHeight(m_count > 0 ? m_count * pitch() - (pitch() - m_rowHeight) : 0);
    // Without entries the Add button stands alone, without a gap above it.
    m_host->setVisible(m_count > 0);
    bindRows();
}

void FieldSection::bindRows()
{
    // Also protects the clamps below, whose upper bound would be -1 for an empty list.
    if (m_count == 0)
        return;
    // The entries within a screen above and below what is shown: the view
    // scrolls through them before the next pass gives views to what follows.
    QWidget* frame = m_scroll.viewport ? m_scroll.viewport.data() : window();
    // The top edge of the visible frame in the host's coordinates, negative while the rows start
    // below it. With top 3000, a frame 600 high and a pitch of 30, entries 2400 / 30 = 80 to 4200
    // / 30 = 140 get views.
    const int top = m_host->mapFrom(frame, QPoint(0, 0)).y();
    const int screen = std::max(frame->height(), 1);
    const int first = std::clamp((top - screen) / pitch(), 0, m_count - 1);
    const int last = std::clamp((top + 2 * screen) / pitch(), 0, m_count - 1);

    const QWidget* focus = QApplication::focusWidget();
    bool changed = false;
    QSet<int> bound;
    for (const auto& row : m_pool) {
        if (row->entry < 0)
            continue;
        // A row with the focus or an open menu keeps its view even out of range; hiding it would
        // take the focus away or close the menu under the user's hand.
        const bool busy = (focus && row->view->isAncestorOf(focus)) || row->menu->menu()->isVisible();
        if ((row->entry < first || row->entry > last) && !busy) {
            release(row.get());
            changed = true;
        } else {
            bound.insert(row->entry);
        }
    }
    size_t next = 0; // where the search for a free view goes on
    for (int entry = first; entry <= last; ++entry) {
        if (bound.contains(entry))
            continue;
        // The search only moves forward, as views before next are in use. It goes by index because
        // makeRow() can grow the pool and would invalidate an iterator.
        while (next < m_pool.size() && m_pool[next]->entry >= 0)
            ++next;
        bind(next < m_pool.size() ? m_pool[next].get() : makeRow(), entry);
        changed = true;
    }
    if (changed)
        orderTabs();
}

QList<FieldSection::Row*> FieldSection::boundRows() const
{
    QList<Row*> rows;
    for (const auto& row : m_pool)
        if (row->entry >= 0)
            rows << row.get();
    // Reuse leaves the pool in no useful order, so the rows are sorted by entry.
    std::sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) { return a->entry < b->entry; });
    return rows;
}

void FieldSection::orderTabs()
{
    // Tab goes down the rows in list order, however the views were handed out.
    QWidget* before = m_host;
    for (Row* row : boundRows())
        for (QWidget* w : {static_cast<QWidget*>(row->menu), static_cast<QWidget*>(row->value),
                           static_cast<QWidget*>(row->remove)}) {
            QWidget::setTabOrder(before, w);
            before = w;
        }
    QWidget::setTabOrder(before, m_add);
}

// Gives an entry a view even far from the visible part. The next bindRows() takes it away again if
// it is out of range, unless the row has got the focus or an open menu.
ValueLineEdit* FieldSection::valueField(int entry)
{
    if (entry < 0 || entry >= m_count)
        return nullptr;
    for (const auto& row : m_pool)
        if (row->entry == entry)
            return row->value;
    const auto free = std::find_if(m_pool.begin(), m_pool.end(), [](const auto& r) { return r->entry < 0; });
    Row* row = free != m_pool.end() ? free->get() : makeRow();
    bind(row, entry);
    orderTabs();
    return row->value;
}

void FieldSection::watchScrollArea()
{
    m_scroll.watch(this, this);
}

void FieldSection::showEvent(QShowEvent* event)
{
    // The rows bound while the section was being built were chosen before it had its place on
    // screen, so the scroll area is looked up and the range worked out again.
    QWidget::showEvent(event);
    watchScrollArea();
    bindRows();
}

bool FieldSection::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A new host width reaches the bound rows here; free ones get their geometry when they are
    // bound.
    if (watched == m_host && type == QEvent::Resize) {
        for (const auto& row : m_pool)
            if (row->entry >= 0)
                placeRow(row.get());
        bindRows();
    } else if ((type == QEvent::Resize || type == QEvent::Move) && m_scroll.watches(watched)) {
        bindRows();
    }
    return QWidget::eventFilter(watched, event);
}

int FieldSection::labelColumnWidth() const
{
    // Measures the labels of all entries, not just those with views, so the column doesn't jump
    // while scrolling. The floor beats the cap: a widest label of 180 gives 212, cut to 200, but a
    // floor of 210 makes it 210.
    const QFontMetrics metrics(font());
    QSet<QString> labels(m_labels.cbegin(), m_labels.cend());
    for (const ContactDraft::Field& f : std::as_const(entries()))
        labels.insert(f.label);
    int widest = 0;
    for (const QString& label : std::as_const(labels))
        widest = std::max(widest, metrics.horizontalAdvance(ContactDraft::labelName(label)));
    // Room for the menu's own arrow and margins.
    return std::max(std::min(widest + editormetrics::labelMenuRoom, editormetrics::maxLabelMenuWidth), m_labelFloor);
}

void FieldSection::setLabelColumnFloor(int width)
{
    m_labelFloor = width;
    m_column = labelColumnWidth();
    // Free rows are widened too, since bind() doesn't set the column's width when it reuses them.
    for (const auto& row : m_pool)
        row->menuColumn->setFixedWidth(m_column);
}

QList<QLineEdit*> FieldSection::valueFields() const
{
    QList<QLineEdit*> out;
    for (const Row* row : boundRows())
        out << row->value;
    return out;
}

// In the same order as valueFields(), so equal positions in the two lists belong to one row until
// rows are bound again.
QList<QToolButton*> FieldSection::removeButtons() const
{
    QList<QToolButton*> out;
    for (const Row* row : boundRows())
        out << row->remove;
    return out;
}

} // namespace sol
