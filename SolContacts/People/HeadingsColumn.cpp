/*
 * Keeps a list widget's rows and current row in step with the headings and heading filter of
 * PeopleList, in both directions. Changed headings start a timer that leads to rebuild, which
 * refills the rows and then has followFilter select the one matching the filter. A row the user
 * chooses goes the other way, its stored key turned back into a filter for the list. m_building is
 * set while code changes the rows, so those changes are not taken for the user's choice. A
 * delegate paints each title with its count.
 */
#include "SolContacts/People/HeadingsColumn.h"

#include "SolContacts/People/PeopleMetrics.h"
#include "SolContacts/Widgets/Appearance.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

namespace sol {

namespace {

constexpr int keyRole = Qt::UserRole;
// Holds the count already turned into text, so the delegate can measure and draw it as it is.
constexpr int countRole = Qt::UserRole + 1;

class HeadingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(peoplemetrics::headingRowWidth, peoplemetrics::headingRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF rect =
            QRectF(option.rect).adjusted(peoplemetrics::headingInsetX, 1, -peoplemetrics::headingInsetX, -1);
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = appearance::hasKeyboard(option.widget);
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(appearance::selectionFill(option.palette, focused));
            painter->drawRoundedRect(rect, peoplemetrics::headingFillRadius, peoplemetrics::headingFillRadius);
        }
        QFont font = fonts::ofSize(peoplemetrics::headingFontSize);
        painter->setFont(font);
        const QFontMetricsF metrics(font);
        const QString count = index.data(countRole).toString();
        // The count is measured first because the title gets what room it leaves; a long title is
        // elided and the count stays whole.
        const double countWidth = metrics.horizontalAdvance(count);
        const QColor ink = selected ? appearance::selectionText(option.palette, focused)
                                    : option.palette.color(QPalette::WindowText);
        // The count is dimmer than the title, except on a focused selection, where it takes the
        // selection's own text colour.
        painter->setPen(selected && focused ? ink : option.palette.color(QPalette::PlaceholderText));
        painter->drawText(rect.adjusted(0, 0, -peoplemetrics::headingTextIndent, 0), Qt::AlignRight | Qt::AlignVCenter,
                          count);
        painter->setPen(ink);
        const QRectF text = rect.adjusted(
            peoplemetrics::headingTextIndent, 0,
            -peoplemetrics::headingTextIndent - countWidth - peoplemetrics::headingCountGap, 0);
        painter->drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            cardtext::shown(metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width())));
        painter->restore();
    }
};

} // namespace

HeadingsColumn::HeadingsColumn(PeopleList& list, QWidget* parent)
    : QListWidget(parent), m_list(list), m_coalesce(new QTimer(this))
{
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new HeadingDelegate(this));
    viewport()->setBackgroundRole(QPalette::Window);
    m_coalesce->setSingleShot(true);
    // A zero interval fires once control is back in the event loop, so several heading changes in
    // a row end in one rebuild.
    m_coalesce->setInterval(0);
    connect(m_coalesce, &QTimer::timeout, this, &HeadingsColumn::rebuild);
    connect(&list, &PeopleList::headingsChanged, m_coalesce, qOverload<>(&QTimer::start));
    connect(&list, &PeopleList::headingFilterChanged, this, &HeadingsColumn::followFilter);
    // A new sort starts the column afresh, at the top.
    connect(&list, &PeopleList::sortOrderChanged, this, [this] {
        // Rebuilt at once and not through the timer, or the scroll would act on the old rows and
        // the refill would come after it.
        rebuild();
        scrollToTop();
    });
    connect(this, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Clearing the list reports a null current item, and refilling or following the filter
        // moves the current row; neither may reach the list as a new filter.
        if (m_building || !item)
            return;
        const QString key = item->data(keyRole).toString();
        // The "All" row stands for no filter, so its key becomes nullopt and is not parsed as a
        // section.
        const std::optional<SectionKey> filter = key == allKey ? std::nullopt : SectionKey::fromStored(key);
        if (m_list.headingFilter() != filter)
            m_list.setHeadingFilter(filter);
    });
    rebuild();
}

void HeadingsColumn::rebuild()
{
    // This rebuild reads the latest headings, so one still waiting on the timer would repeat the
    // work.
    m_coalesce->stop();
    m_building = true;
    clear();
    // "All" comes before the headings, so its total is summed ahead of adding rows: headings of 3
    // and 5 people give 8.
    qint64 all = 0;
    for (const PeopleList::Heading& heading : m_list.headings())
        all += heading.count;
    auto add = [this](const QString& title, const QString& key, qint64 count) {
        auto* item = new QListWidgetItem(title, this);
        item->setData(keyRole, key);
        item->setData(countRole, tr("%n", nullptr, int(count)));
        item->setToolTip(cardtext::toolTip(title));
    };
    add(QStringLiteral("All"), allKey, all);
    for (const PeopleList::Heading& heading : m_list.headings())
        add(heading.title(), heading.key.stored(), heading.count);
    m_building = false;
    // Clearing dropped the current row, so the selection is restored from the filter, which the
    // rebuild leaves untouched.
    followFilter();
}

void HeadingsColumn::followFilter()
{
    const std::optional<SectionKey>& filter = m_list.headingFilter();
    const QString key = filter ? filter->stored() : allKey;
    m_building = true;
    // When no row has the filter's key, the current row stays as it is and the filter is kept.
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(keyRole).toString() == key)
            setCurrentRow(i);
    m_building = false;
}

} // namespace sol
