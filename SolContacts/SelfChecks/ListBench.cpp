/*
 * Steps the people list through its sort orders, each without and then with an account filter, and
 * logs the section count before a change and the section and match counts after it. The account is
 * picked once, before the loop. The list may be destroyed during a wait, so the guarded pointer is
 * tested after each sleep before the list is touched again.
 */
#include "SolContacts/SelfChecks/ListBench.h"

#include "SolContacts/SelfChecks/BenchClock.h"
#include "SolContactsKit/Activity.h"

#include <QPointer>

namespace sol {

namespace listbench {

namespace {

// The bench's lines sit in the app log beside the watchdog's stall lines,
// under the same category, so each stall falls between the lines of its step.
const SolLog& stallLog()
{
    static const SolLog log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("stall"));
    return log;
}

} // namespace

QString stepName(PeopleList::SortOrder order, bool account)
{
    return QStringLiteral("sort ") + rawValue(order)
           + (account ? QStringLiteral(", account") : QStringLiteral(", all"));
}

std::optional<QString> biggestAccount(PeopleList& list)
{
    std::optional<QString> biggest;
    qint64 most = 0;
    for (const Account& account : list.accounts()) {
        const qint64 n = list.count(account.id);
        // The first account is taken even with a count of zero. The strict comparison keeps the
        // earlier of equals: counts of 5, 8 and 8 pick the second account.
        if (!biggest || n > most) {
            biggest = account.id;
            most = n;
        }
    }
    return biggest;
}

} // namespace listbench

QCoro::Task<void> runBench(PeopleList& list)
{
    using namespace std::chrono_literals;
    QPointer<PeopleList> alive(&list);
    const SolLog& log = listbench::stallLog();

    co_await bench::sleepFor(3s);
    if (!alive)
        co_return;
    const std::optional<QString> biggest = listbench::biggestAccount(list);
    for (const PeopleList::SortOrder order : allSortOrders()) {
        for (const bool account : {false, true}) {
            // Without accounts the filtered step is named "all" too, since its filter is then
            // empty.
            const QString name = listbench::stepName(order, account && biggest);
            // Lives until the end of the loop body, so the name also covers the sleep.
            const ActivityScope step(name);
            log.log(QStringLiteral("bench: %1, %2 sections before").arg(name).arg(list.sections().size()));
            list.setSortOrder(order);
            list.setAccountFilter(account ? biggest : std::nullopt);
            co_await bench::sleepFor(1500ms);
            if (!alive)
                co_return;
            log.log(
                QStringLiteral("bench: now %1 sections, %2 people").arg(list.sections().size()).arg(list.matchCount()));
        }
    }
    list.setSortOrder(PeopleList::SortOrder::lastName);
    list.setAccountFilter(std::nullopt);
    log.log(QStringLiteral("bench: done"));
}

} // namespace sol
