#include "SolContacts/Merge/MergeEntryRow.h"

#include "SolContacts/Editor/LabelMenu.h"
#include "SolContacts/Merge/CheckRow.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace sol {

namespace {

// The model's change rebuilds this row: let the click that caused it finish first.
void later(QObject* context, std::function<void()> f)
{
    QTimer::singleShot(0, context, std::move(f));
}

class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(QString text) : m_full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(m_full);
        setMinimumWidth(40);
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

QMenu* MergeEntryRow::labelMenu() const { return m_labelButton->labelMenu(); }

MergeEntryRow::MergeEntryRow(MergeModel& model, MergeModel::EntryList list, qsizetype index, qsizetype count,
                             const QString& id, const QString& label, const QString& value, const QStringList& labels,
                             QWidget* parent)
    : QWidget(parent)
{
    MergeModel* m = &model;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const bool kept = !model.dropped().contains(id);

    m_tick = new CheckRow(kept, false, [this, m, id](bool keep) { later(this, [m, id, keep] { m->setKept(keep, id); }); },
                          nullptr);
    m_tick->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tick->setFixedWidth(18);
    row->addWidget(m_tick);

    // The shared label pop-up: the list's labels, the entry's own one and
    // the former or current form of it.
    m_labelButton = new LabelMenu(labels);
    m_labelButton->setLabel(label);
    // One width for every row, so the values line up.
    m_labelButton->setFixedWidth(90);
    m_labelButton->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding-left: 2px; }"
                                                "QToolButton::menu-indicator { subcontrol-position: right center; }"));
    connect(m_labelButton, &LabelMenu::labelChanged, this, [this, m, list, index](const QString& newLabel) {
        later(this, [m, list, index, newLabel] { m->setLabel(list, index, newLabel); });
    });
    row->addWidget(m_labelButton);

    m_value = new ElidedLabel(value);
    QFont f = m_value->font();
    f.setStrikeOut(!kept);
    m_value->setFont(f);
    if (!kept || ExLabel::isFormer(label))
        m_value->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_value, 1);

    m_up = new QToolButton;
    m_up->setArrowType(Qt::UpArrow);
    m_up->setAutoRaise(true);
    m_up->setToolTip(QStringLiteral("Move up"));
    m_up->setEnabled(index > 0);
    connect(m_up, &QToolButton::clicked, this,
            [this, m, list, index] { later(this, [m, list, index] { m->moveEntry(list, index, index - 1); }); });
    m_down = new QToolButton;
    m_down->setArrowType(Qt::DownArrow);
    m_down->setAutoRaise(true);
    m_down->setToolTip(QStringLiteral("Move down"));
    m_down->setEnabled(index < count - 1);
    connect(m_down, &QToolButton::clicked, this,
            [this, m, list, index] { later(this, [m, list, index] { m->moveEntry(list, index, index + 1); }); });
    row->addWidget(m_up);
    row->addWidget(m_down);
}

QWidget* mergeLinkRow(MergeModel& model, const QString& id, const QString& service, const QString& handle)
{
    auto* label = new QWidget;
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* name = new QLabel(service);
    name->setTextFormat(Qt::PlainText);
    name->setForegroundRole(QPalette::PlaceholderText);
    name->setFixedWidth(80);
    layout->addWidget(name);
    auto* value = new QLabel(handle);
    value->setTextFormat(Qt::PlainText);
    layout->addWidget(value, 1);
    MergeModel* m = &model;
    return new CheckRow(!model.dropped().contains(id), false,
                        [m, id](bool keep) { later(m, [m, id, keep] { m->setKept(keep, id); }); }, label);
}

} // namespace sol
