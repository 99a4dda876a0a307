/*
 * Draws the rows of a merge: one kind for phones, emails, web addresses and postal addresses, one
 * for linked accounts. bind() reads the entry at an index from the model's result and remembers
 * its id. The controls change no data themselves: they hand mergeform::later a function holding
 * copies of the id or index, which then acts on the model. Entry rows can also be dragged; the
 * drag carries model, list and index as text, and the row dropped on checks them before asking for
 * the move.
 */
#include "SolContacts/Merge/MergeEntryRow.h"

#include "SolContacts/Merge/MergeForm.h"
#include "SolContacts/Merge/MergeMetrics.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/LabelMenu.h"
#include "SolContactsKit/Model/ExLabel.h"
#include "SolContactsKit/Model/LinkService.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>

namespace sol {

namespace {

// Written by dragData() and looked for by draggedIndex(), so drags of any other kind are turned
// away.
const QString entryMime = QStringLiteral("application/x-solcontacts-merge-entry");

// One line of plain text cut with an ellipsis to the room the row leaves
// it; the whole text in its tooltip. It asks for the whole text's width and
// makes do with little, so a long value never widens the row.
class ElidedLabel : public QLabel
{
public:
    // Plain text, so that a value with angle brackets in it shows as typed and is not read as
    // markup.
    explicit ElidedLabel(Qt::TextElideMode mode) : m_mode(mode) { setTextFormat(Qt::PlainText); }

    QSize sizeHint() const override
    {
        // Measured on the whole text, not the cut one: a label that has been cut would otherwise
        // ask for no more than its cut width and not grow back.
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(m_whole) + m.left() + m.right(), QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override
    {
        // QLabel's own minimum would be the width of the text it shows now, which would keep the
        // row from shrinking further.
        return {mergemetrics::minEntryValueWidth, QLabel::minimumSizeHint().height()};
    }

    void setWhole(const QString& text)
    {
        // The same value again costs nothing. A label that has never been set has a null text, so
        // the first call goes through even for an empty value.
        if (text == m_whole && !QLabel::text().isNull())
            return;
        m_whole = text;
        setToolTip(cardtext::toolTip(m_whole));
        // The size hint depends on m_whole, so the layout has to be told.
        updateGeometry();
        cut();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Cutting sets a new text during a resize, but the width hints do not depend on the cut
        // text, so the layout is not sent round in circles.
        QLabel::resizeEvent(event);
        cut();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            cut();
    }

private:
    void cut() { setText(fontMetrics().elidedText(m_whole, m_mode, std::max(width(), 1))); }

    Qt::TextElideMode m_mode;
    QString m_whole;
};

} // namespace

QMenu* MergeEntryRow::labelMenu() const
{
    return m_labelButton->labelMenu();
}

// Builds the controls only; bind() must be called before the row stands for an entry. It can be
// called again with another index, as the handlers read m_index and m_id when they are used, not
// here.
MergeEntryRow::MergeEntryRow(MergeModel& model, MergeModel::EntryList list, const QStringList& labels, QWidget* parent)
    : QWidget(parent), m_model(&model), m_list(list)
{
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(mergemetrics::itemSpacing);

    m_tick = new CheckRow(
        true, false,
        [this](bool keep) {
            // Keeping goes by id, which stays with the entry when the list is reordered. The copy
            // means the change reaches the entry that was ticked even if this row is bound to
            // another one first.
            mergeform::later(this, m_model, [id = m_id, keep](MergeModel& m) { m.setKept(keep, id); });
        },
        nullptr);
    m_tick->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tick->setFixedWidth(mergemetrics::entryTickWidth);
    row->addWidget(m_tick);

    // The shared label pop-up: the list's labels, the entry's own one and
    // the former or current form of it.
    m_labelButton = new LabelMenu(labels);
    // One width for every row, so the values line up.
    m_labelButton->setFixedWidth(mergemetrics::entryLabelWidth);
    m_labelButton->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding-left: 2px; }"
                                                "QToolButton::menu-indicator { subcontrol-position: right center; }"));
    connect(m_labelButton, &LabelMenu::labelChanged, this, [this](const QString& newLabel) {
        mergeform::later(this, m_model, [list = m_list, index = m_index, newLabel](MergeModel& m) {
            m.setLabel(list, index, newLabel);
        });
    });
    row->addWidget(m_labelButton);

    m_value = new ElidedLabel(Qt::ElideMiddle);
    // With Ignored the label's hint has no say: it takes all the width left over, down to the
    // minimum set next.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_value->setMinimumWidth(mergemetrics::minEntryValueWidth);
    row->addWidget(m_value, 1);

    m_up = new QToolButton;
    m_up->setArrowType(Qt::UpArrow);
    m_up->setAutoRaise(true);
    m_up->setToolTip(QStringLiteral("Move up"));
    // bind() turns this button off for the first entry, and the other one for the last, so neither
    // asks for a place outside the list.
    connect(m_up, &QToolButton::clicked, this, [this] {
        mergeform::later(this, m_model,
                         [list = m_list, index = m_index](MergeModel& m) { m.moveEntry(list, index, index - 1); });
    });
    m_down = new QToolButton;
    m_down->setArrowType(Qt::DownArrow);
    m_down->setAutoRaise(true);
    m_down->setToolTip(QStringLiteral("Move down"));
    connect(m_down, &QToolButton::clicked, this, [this] {
        mergeform::later(this, m_model,
                         [list = m_list, index = m_index](MergeModel& m) { m.moveEntry(list, index, index + 1); });
    });
    row->addWidget(m_up);
    row->addWidget(m_down);
}

// Fills the row from the model as it is now. An index outside the list leaves id, label and value
// empty instead of reading past the end.
void MergeEntryRow::bind(qsizetype index)
{
    if (!m_model)
        return;
    const ContactDraft& result = m_model->result();
    QString id, label, value;
    qsizetype count = 0;
    // Postal addresses have their own type and are summed up in one line; the other three lists
    // share one field type.
    if (m_list == MergeModel::EntryList::addresses) {
        count = result.addresses.size();
        if (index >= 0 && index < count) {
            const ContactDraft::Address& a = result.addresses[index];
            id = a.id;
            label = a.label;
            value = cardtext::shown(MergeModel::addressSummary(a));
        }
    } else {
        // Whatever is neither phones nor emails is read as urls, so a new kind of list needs a
        // branch of its own.
        const QList<ContactDraft::Field>& fields = m_list == MergeModel::EntryList::phones   ? result.phones
                                                   : m_list == MergeModel::EntryList::emails ? result.emails
                                                                                             : result.urls;
        count = fields.size();
        if (index >= 0 && index < count) {
            id = fields[index].id;
            label = fields[index].label;
            value = cardtext::shown(fields[index].value, cardtext::Kind::address);
        }
    }
    m_index = index;
    m_id = id;
    // A dropped entry keeps its place and its row; it is shown unticked, struck through and gray,
    // and can be ticked again.
    const bool kept = !m_model->dropped().contains(id);
    const bool former = ExLabel::isFormer(label);
    m_tick->setOn(kept);
    m_labelButton->setLabel(label);
    static_cast<ElidedLabel*>(m_value)->setWhole(value);
    // The font is set only when the strike-out has to change, as each change makes the label cut
    // its text again. Starting from the label's own font keeps its size and weight.
    if (m_value->font().strikeOut() != !kept) {
        QFont f = m_value->font();
        f.setStrikeOut(!kept);
        m_value->setFont(f);
    }
    // An entry with a former label is gray too, but not struck through. NoRole gives the label its
    // usual color back.
    m_value->setForegroundRole(!kept || former ? QPalette::PlaceholderText : QPalette::NoRole);
    m_up->setEnabled(index > 0);
    m_down->setEnabled(index < count - 1);
}

QMimeData* MergeEntryRow::dragData(const MergeModel& model, MergeModel::EntryList list, qsizetype index)
{
    // The sheet's model, the list and the index: a drag is only ever
    // dropped within the list it came from, in the sheet it came from.
    const QString text = QStringLiteral("%1:%2:%3").arg(quintptr(&model)).arg(int(list)).arg(index);
    auto* data = new QMimeData;
    data->setData(entryMime, text.toLatin1());
    return data;
}

std::optional<qsizetype> MergeEntryRow::draggedIndex(const QMimeData* data) const
{
    if (!m_model || !data || !data->hasFormat(entryMime))
        return std::nullopt;
    const QList<QByteArray> parts = data->data(entryMime).split(':');
    // Each step runs only if the one before it worked, so one bad part fails the whole. A drag
    // from another sheet or another list gives nothing, even if its index would fit here.
    bool ok = parts.size() == 3;
    const quintptr model = ok ? parts[0].toULongLong(&ok) : 0;
    const int list = ok ? parts[1].toInt(&ok) : -1;
    const qsizetype index = ok ? parts[2].toLongLong(&ok) : -1;
    if (!ok || model != quintptr(m_model.data()) || list != int(m_list) || index < 0)
        return std::nullopt;
    return index;
}

void MergeEntryRow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void MergeEntryRow::mouseMoveEvent(QMouseEvent* event)
{
    // A small movement is still a click. With a drag distance of 10, moving 6 across and 5 down
    // makes 11 and starts the drag.
    if (!m_pressed || !m_model || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Cleared first, because exec() runs its own event loop and the button's release goes to the
    // drag, not to this row.
    m_pressed = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(*m_model, m_list, m_index));
    drag->setPixmap(grab());
    // The picture is the whole row, so the press point keeps it under the pointer where it was
    // taken.
    drag->setHotSpot(m_pressAt);
    // The result is not needed, as dropEvent() asks for the move. The row may be changed or gone
    // by the time this returns, so nothing may follow that uses it.
    drag->exec(Qt::MoveAction);
}

void MergeEntryRow::dragEnterEvent(QDragEnterEvent* event)
{
    if (draggedIndex(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MergeEntryRow::dragMoveEvent(QDragMoveEvent* event)
{
    if (draggedIndex(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MergeEntryRow::dropEvent(QDropEvent* event)
{
    const std::optional<qsizetype> from = draggedIndex(event->mimeData());
    if (!from) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The gap to insert at, counted with the dragged entry still in place. On row 2 with height
    // 30, a drop at 10 gives 2 and at 20 gives 3. For entry 2 both gaps are where it already
    // stands; entry 0 would go to gap 3, after row 2.
    const qsizetype to = event->position().y() < height() / 2.0 ? m_index : m_index + 1;
    if (to == *from || to == *from + 1)
        return; // it would stand where it stands
    mergeform::later(this, m_model,
                     [list = m_list, from = *from, to](MergeModel& m) { m.moveEntries(list, {from}, to); });
}

namespace {

// The service's name in a column of one width, then the handle.
QWidget* linkLabel()
{
    auto* label = new QWidget;
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(mergemetrics::itemSpacing);
    auto* name = new QLabel;
    // MergeLinkRow finds both labels by these names, so they must match those in its constructor.
    name->setObjectName(QStringLiteral("service"));
    name->setTextFormat(Qt::PlainText);
    name->setForegroundRole(QPalette::PlaceholderText);
    name->setFixedWidth(mergemetrics::serviceNameWidth);
    layout->addWidget(name);
    auto* handle = new ElidedLabel(Qt::ElideMiddle);
    handle->setObjectName(QStringLiteral("handle"));
    layout->addWidget(handle, 1);
    return label;
}

} // namespace

// The base is built before m_id and m_model, so the callback may read them only once a tick comes,
// not during construction.
MergeLinkRow::MergeLinkRow(MergeModel& model, QWidget* parent)
    : CheckRow(
        true, false,
        [this](bool keep) {
            mergeform::later(this, m_model, [id = m_id, keep](MergeModel& m) { m.setKept(keep, id); });
        },
        linkLabel(), parent),
      m_model(&model)
{
    m_service = label()->findChild<QLabel*>(QStringLiteral("service"));
    m_handle = label()->findChild<QLabel*>(QStringLiteral("handle"));
}

// Unlike an entry row, this one keeps what it showed before when the index is outside the list.
void MergeLinkRow::bind(qsizetype index)
{
    if (!m_model)
        return;
    const QList<LinkedAccount>& links = m_model->result().links;
    if (index < 0 || index >= links.size())
        return;
    const LinkedAccount& link = links[index];
    m_id = link.id;
    m_service->setText(displayName(link.service));
    // The cast holds because linkLabel() makes the handle an ElidedLabel.
    static_cast<ElidedLabel*>(m_handle)->setWhole(cardtext::shown(link.cleanHandle()));
    setOn(!m_model->dropped().contains(link.id));
}

} // namespace sol
