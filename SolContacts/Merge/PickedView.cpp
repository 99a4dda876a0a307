#include "SolContacts/Merge/PickedView.h"

#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Icons.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sol {

namespace {

// One picked person's line, cut with an ellipsis where the panel ends; the
// whole line shows on hover.
class NameLine : public QLabel
{
public:
    explicit NameLine(QString line) : m_full(std::move(line))
    {
        setTextFormat(Qt::PlainText);
        setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(m_full.toHtmlEscaped()));
        setText(m_full);
    }

    QSize sizeHint() const override
    {
        return QSize(fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height());
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width()));
    }

private:
    QString m_full;
};

} // namespace

PickedView::PickedView(PeopleList& list, MergeModel::PhotoStore store, MergeModel::OnMerged onMerged, QWidget* parent)
    : QWidget(parent), m_list(list), m_store(std::move(store)), m_onMerged(std::move(onMerged))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addStretch(1);

    auto* symbol = new QLabel;
    symbol->setPixmap(icons::icon(icons::Glyph::person).pixmap(48, 48));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);

    m_title = new QLabel;
    m_title->setFont(fonts::ofSize(20, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);

    m_area = new QScrollArea;
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setMaximumSize(480, 260);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* names = new QWidget;
    m_names = new QVBoxLayout(names);
    m_names->setContentsMargins(12, 0, 12, 0);
    m_names->setSpacing(4);
    m_area->setWidget(names);
    layout->addWidget(m_area, 0, Qt::AlignHCenter);

    m_merge = new QPushButton;
    m_merge->setDefault(true);
    connect(m_merge, &QPushButton::clicked, this, &PickedView::merge);
    layout->addWidget(m_merge, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(&list, &PeopleList::peopleChanged, this, &PickedView::refresh);
    refresh();
}

void PickedView::setIDs(const QStringList& ids)
{
    m_ids = ids;
    refresh();
}

QList<Person> PickedView::people() const
{
    QList<Person> out;
    for (const QString& id : m_ids)
        if (std::optional<Person> p = m_list.person(id))
            out << *p;
    return out;
}

QStringList PickedView::lines() const
{
    QStringList out;
    for (const Person& p : people()) {
        QStringList accounts;
        for (const QString& account : m_list.accountNames(p))
            accounts << cardtext::shown(account);
        out << cardtext::shown(p.displayName()) + QStringLiteral("  \u00B7  ") + accounts.join(QStringLiteral(", "));
    }
    return out;
}

void PickedView::refresh()
{
    const QList<Person> picked = people();
    const qsizetype n = picked.size();
    m_title->setText(QStringLiteral("%1 Contacts Selected").arg(n));
    m_merge->setText(QStringLiteral("Merge %1 Contacts\u2026").arg(n));
    m_merge->setEnabled(n >= 2);
    while (QLayoutItem* item = m_names->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int height = 0;
    for (const QString& line : lines()) {
        auto* label = new NameLine(line);
        label->setFont(fonts::ofSize(12));
        m_names->addWidget(label);
        height += label->sizeHint().height() + m_names->spacing();
    }
    m_names->addStretch(1);
    m_area->setFixedHeight(std::min(260, std::max(height, 20)));
    m_area->setMinimumWidth(std::min(480, m_area->widget()->sizeHint().width() + 24));
}

MergeSheet* PickedView::merge()
{
    const QList<Person> picked = people();
    if (picked.size() < 2 || m_sheet)
        return nullptr;
    DuplicateGroup group{picked, {QStringLiteral("picked")}};
    auto* model = new MergeModel(m_list, m_store, group, m_onMerged, window());
    m_sheet = MergeSheet::present(model, window());
    return m_sheet;
}

} // namespace sol
