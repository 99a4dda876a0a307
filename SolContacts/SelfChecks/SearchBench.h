#pragma once
// The search bench, started by "-SolSearchBench": types ten fixed queries
// into the list's search input one character every 80 ms and writes to the
// check log, under "searchbench", how long the GUI thread took to come back
// after each key and how long after the last key (the search's debounce
// included) the list showed the results for the whole text. It gives no
// verdicts and writes nothing to the address book; it leaves the search
// empty.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>

namespace sol {

class PeopleList;

QCoro::Task<void> runSearchBench(PeopleList& list);

namespace searchbench {

// The queries in the order typed.
const QStringList& queries();

// How long the bench waits for the list to commit the typed text before it
// gives up on that query and goes on; a search that never commits must not
// hold up the checks that run after the bench.
inline constexpr std::chrono::seconds resultsLimit{10};

// The median of the values (the upper of the two middle ones for an even
// count) and the largest; both 0 when there are none.
struct Spread
{
    double median = 0;
    double worst = 0;
};
Spread spread(QList<double> values);

// One query's line. gaveUp: the wait for the results hit resultsLimit.
QString queryLine(const QString& query, qint64 matches, const QList<double>& keys, double results, bool gaveUp);
// The summary over all keys and all queries.
QString doneLine(const QList<double>& keys, const QList<double>& results);

} // namespace searchbench
} // namespace sol
