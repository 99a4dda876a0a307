/*
 * Shows each heading of the people list with its count and lets a click set or clear the heading
 * filter. Changes of the headings or the filter start a zero timer, so rebuild() runs once per
 * burst and after the click handler has returned, and clear() does not delete the clicked item
 * under it.
 */
#include "SolContacts/Shell/SimpleHeadings.h"

#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QTimer>

namespace sol {

SimpleHeadings::SimpleHeadings(PeopleList& list, QWidget* parent) : QListWidget(parent), m_list(list)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setViewportMargins(6, 4, 0, 0);
    m_coalesce = new QTimer(this);
    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(0);
    connect(m_coalesce, &QTimer::timeout, this, &SimpleHeadings::rebuild);
    connect(&list, &PeopleList::headingsChanged, m_coalesce, qOverload<>(&QTimer::start));
    connect(&list, &PeopleList::headingFilterChanged, m_coalesce, qOverload<>(&QTimer::start));
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString title = item->data(Qt::UserRole).toString();
        // A click on the heading already filtered by passes nullopt, which lifts the filter.
        m_list.setHeadingFilter(m_list.headingFilter() == title ? std::nullopt : std::optional<QString>(title));
    });
    rebuild();
}

void SimpleHeadings::rebuild()
{
    clear();
    for (const PeopleList::Heading& heading : m_list.headings()) {
        auto* item = new QListWidgetItem(QStringLiteral("%1  (%2)").arg(heading.title).arg(heading.count), this);
        item->setData(Qt::UserRole, heading.title);
        if (m_list.headingFilter() == heading.title)
            setCurrentItem(item);
    }
}

} // namespace sol
