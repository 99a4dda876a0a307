#include "SolContacts/Merge/MergeEntryRow.h"

#include "SolContacts/Merge/MergeMetrics.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/CheckRow.h"
#include "SolContacts/Widgets/LabelMenu.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

namespace sol {

namespace {

const QString entryMime = QStringLiteral("application/x-solcontacts-merge-entry");

// The model's change rebuilds this row: let the click that caused it finish
// first, and change the model only if it is still there by then.
void later(QObject* context, QPointer<MergeModel> model, std::function<void(MergeModel&)> f)
{
    QTimer::singleShot(0, context, [model = std::move(model), f = std::move(f)] {
        if (model)
            f(*model);
    });
}

class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(QString text) : m_full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(cardtext::toolTip(m_full));
        setMinimumWidth(mergemetrics::minEntryValueWidth);
        setText(m_full);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

} // namespace

QMenu* MergeEntryRow::labelMenu() const
{
    return m_labelButton->labelMenu();
}

MergeEntryRow::MergeEntryRow(MergeModel& model, MergeModel::EntryList list, qsizetype index, qsizetype count,
                             const QString& id, const QString& label, const QString& value, const QStringList& labels,
                             QWidget* parent)
    : QWidget(parent), m_model(&model), m_list(list), m_index(index), m_id(id), m_former(ExLabel::isFormer(label))
{
    setAcceptDrops(true);
    QPointer<MergeModel> m = &model;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(mergemetrics::itemSpacing);
    const bool kept = !model.dropped().contains(id);

    m_tick = new CheckRow(
        kept, false, [this, m, id](bool keep) { later(this, m, [id, keep](MergeModel& mm) { mm.setKept(keep, id); }); },
        nullptr);
    m_tick->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tick->setFixedWidth(mergemetrics::entryTickWidth);
    row->addWidget(m_tick);

    // The shared label pop-up: the list's labels, the entry's own one and
    // the former or current form of it.
    m_labelButton = new LabelMenu(labels);
    m_labelButton->setLabel(label);
    // One width for every row, so the values line up.
    m_labelButton->setFixedWidth(mergemetrics::entryLabelWidth);
    m_labelButton->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding-left: 2px; }"
                                                "QToolButton::menu-indicator { subcontrol-position: right center; }"));
    connect(m_labelButton, &LabelMenu::labelChanged, this, [this, m, list, index](const QString& newLabel) {
        later(this, m, [list, index, newLabel](MergeModel& mm) { mm.setLabel(list, index, newLabel); });
    });
    row->addWidget(m_labelButton);

    m_value = new ElidedLabel(cardtext::shown(
        value, list == MergeModel::EntryList::addresses ? cardtext::Kind::words : cardtext::Kind::address));
    QFont f = m_value->font();
    f.setStrikeOut(!kept);
    m_value->setFont(f);
    if (!kept || m_former)
        m_value->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_value, 1);

    m_up = new QToolButton;
    m_up->setArrowType(Qt::UpArrow);
    m_up->setAutoRaise(true);
    m_up->setToolTip(QStringLiteral("Move up"));
    m_up->setEnabled(index > 0);
    connect(m_up, &QToolButton::clicked, this, [this, m, list, index] {
        later(this, m, [list, index](MergeModel& mm) { mm.moveEntry(list, index, index - 1); });
    });
    m_down = new QToolButton;
    m_down->setArrowType(Qt::DownArrow);
    m_down->setAutoRaise(true);
    m_down->setToolTip(QStringLiteral("Move down"));
    m_down->setEnabled(index < count - 1);
    connect(m_down, &QToolButton::clicked, this, [this, m, list, index] {
        later(this, m, [list, index](MergeModel& mm) { mm.moveEntry(list, index, index + 1); });
    });
    row->addWidget(m_up);
    row->addWidget(m_down);
}

void MergeEntryRow::showKept(bool kept)
{
    m_tick->setOn(kept);
    if (m_value->font().strikeOut() == !kept)
        return;
    QFont f = m_value->font();
    f.setStrikeOut(!kept);
    m_value->setFont(f);
    m_value->setForegroundRole(!kept || m_former ? QPalette::PlaceholderText : QPalette::NoRole);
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
    if (!m_pressed || !m_model || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_pressed = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(*m_model, m_list, m_index));
    drag->setPixmap(grab());
    drag->setHotSpot(m_pressAt);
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
    const qsizetype to = event->position().y() < height() / 2.0 ? m_index : m_index + 1;
    if (to == *from || to == *from + 1)
        return; // it would stand where it stands
    const MergeModel::EntryList list = m_list;
    later(this, m_model, [list, from = *from, to](MergeModel& m) { m.moveEntries(list, {from}, to); });
}

QWidget* mergeLinkRow(MergeModel& model, const QString& id, const QString& service, const QString& handle)
{
    auto* label = new QWidget;
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(mergemetrics::itemSpacing);
    auto* name = new QLabel(service);
    name->setTextFormat(Qt::PlainText);
    name->setForegroundRole(QPalette::PlaceholderText);
    name->setFixedWidth(mergemetrics::serviceNameWidth);
    layout->addWidget(name);
    auto* value = new QLabel(cardtext::shown(handle));
    value->setTextFormat(Qt::PlainText);
    layout->addWidget(value, 1);
    QPointer<MergeModel> m = &model;
    auto* row = new CheckRow(
        !model.dropped().contains(id), false,
        [label, m, id](bool keep) { later(label, m, [id, keep](MergeModel& mm) { mm.setKept(keep, id); }); }, label);
    row->setProperty(mergeLinkIDProperty, id);
    return row;
}

} // namespace sol
