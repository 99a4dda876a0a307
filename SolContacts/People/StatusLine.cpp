#include "SolContacts/People/StatusLine.h"

#include "SolContacts/People/PeopleMetrics.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QTimer>

namespace sol {

QString StatusLine::text(const PeopleList& list)
{
    QStringList parts;
    // English has one form for one and another for every other number; a
    // translation gives each text the plural forms of its language.
    const int matches = int(list.matchCount());
    parts.append(matches == 1 ? tr("%n contact", nullptr, matches) : tr("%n contacts", nullptr, matches));
    const PeopleList::Timings& timings = list.timings();
    // While the app waits to quit, what it waits for tells best how far it is.
    if (const QString waiting = list.work().waitingText(); !waiting.isEmpty()) {
        parts.append(QStringLiteral("\u00B7 ") + waiting);
    } else if (const auto& trash = list.trashProgress()) {
        parts.append(tr("\u00B7 moving %1 of %2 to Trash\u2026").arg(trash->done + 1).arg(trash->total));
    } else if (const auto& bulk = list.bulkProgress()) {
        parts.append(tr("\u00B7 %1: %2 of %3\u2026")
                         .arg(bulk->label)
                         .arg(std::min(bulk->done + 1, bulk->total))
                         .arg(bulk->total));
    } else if (list.isLoading()) {
        parts.append(tr("\u00B7 refreshing"));
    } else if (timings.fetchMs) {
        parts.append(timings.refreshKind == QStringLiteral("changes")
                         ? tr("\u00B7 changes in %n ms", nullptr, int(*timings.fetchMs))
                         : tr("\u00B7 full read in %n ms", nullptr, int(*timings.fetchMs)));
    }
    if (timings.cacheMs)
        parts.append(tr("\u00B7 cache %n ms", nullptr, int(*timings.cacheMs)));
    // What a write did beside what was asked, such as keeping a card's
    // earlier version in the Trash.
    if (const auto& notice = list.statusNotice())
        parts.append(QStringLiteral("\u00B7 ") + *notice);
    return parts.join(QLatin1Char(' '));
}

StatusLine::StatusLine(PeopleList& list, QWidget* parent) : QLabel(parent), m_list(list), m_coalesce(new QTimer(this))
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    QFont font = fonts::ofSize(peoplemetrics::statusFontSize);
    setFont(font);
    setForegroundRole(QPalette::PlaceholderText);
    setContentsMargins(peoplemetrics::statusPadding, peoplemetrics::statusPadding, peoplemetrics::statusPadding,
                       peoplemetrics::statusPadding);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(0);
    connect(m_coalesce, &QTimer::timeout, this, &StatusLine::refresh);
    for (auto signal :
         {&PeopleList::matchCountChanged, &PeopleList::trashProgressChanged, &PeopleList::bulkProgressChanged,
          &PeopleList::isLoadingChanged, &PeopleList::timingsChanged, &PeopleList::statusNoticeChanged})
        connect(&list, signal, m_coalesce, qOverload<>(&QTimer::start));
    connect(&list.work(), &WorkUnderWay::changed, m_coalesce, qOverload<>(&QTimer::start));
    refresh();
}

void StatusLine::refresh()
{
    setText(text(m_list));
}

} // namespace sol
