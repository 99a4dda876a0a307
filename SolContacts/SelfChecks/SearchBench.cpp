/*
 * Times typing in the people list's search from a coroutine. Each key goes in through
 * setSearchInput(), and a short sleep then lets the event loop run before the clock is read. A
 * query counts as answered when searchText() equals the typed text. Its figures make one log line
 * and also join the totals behind the closing summary. The list can go away during a sleep, so a
 * QPointer is checked before the list is used again.
 */
#include "SolContacts/SelfChecks/SearchBench.h"

#include "SolContacts/SelfChecks/BenchClock.h"
#include "SolContacts/SelfChecks/TestLog.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QPointer>
#include <algorithm>

namespace sol {

namespace searchbench {

namespace {

// Milliseconds in the lines are whole numbers, cut toward zero.
QString whole(double ms)
{
    return QString::number(static_cast<qint64>(ms));
}

void note(const QString& message)
{
    TestLog::log(message, QStringLiteral("searchbench"));
}

// The list is ready once it has people and their detailed read is in.
bool fullyRead(const PeopleList& list)
{
    // The order matters: first() may only be called once the list is known to have people. Only
    // the first person is looked at for the detailed read.
    return !list.people().isEmpty() && !list.sortAwaitsFullRead() && list.people().first().detailed();
}

} // namespace

const QStringList& queries()
{
    static const QStringList all{
        QStringLiteral("vemi"),         QStringLiteral("brevell"),  QStringLiteral("brevell vemi"),
        QStringLiteral("818"),          QStringLiteral("90210"),    QStringLiteral("los angeles"),
        QStringLiteral("santa monica"), QStringLiteral("tandrill"), QStringLiteral("gmail.com"),
        QStringLiteral("310 555"),
    };
    return all;
}

// The values come as a copy, so sorting them leaves the caller's list in its order.
Spread spread(QList<double> values)
{
    if (values.isEmpty())
        return {};
    std::sort(values.begin(), values.end());
    // For 40, 5, 12 and 9 the sorted list is 5, 9, 12, 40; index 4 / 2 = 2 gives the median 12,
    // and the worst is 40.
    return {values[values.size() / 2], values.last()};
}

QString queryLine(const QString& query, qint64 matches, const QList<double>& keys, double results, bool gaveUp)
{
    double sum = 0;
    double worst = 0;
    for (const double key : keys) {
        sum += key;
        worst = std::max(worst, key);
    }
    // Without keys the average is 0; dividing would give NaN, which whole() cannot cast to an
    // integer.
    const double average = keys.isEmpty() ? 0 : sum / keys.size();
    // All values go into one arg() call, which fills the markers in a single pass, so a "%1"
    // inside the query text would stay as typed.
    QString line = QStringLiteral("search bench: \"%1\" %2 matches, key avg %3 ms, worst %4 ms, results %5 ms after "
                                  "the last key")
                       .arg(query, QString::number(matches), whole(average), whole(worst), whole(results));
    if (gaveUp)
        line += QStringLiteral(", gave up waiting");
    return line;
}

QString doneLine(const QList<double>& keys, const QList<double>& results)
{
    const Spread k = spread(keys);
    const Spread r = spread(results);
    return QStringLiteral(
               "search bench: done, %1 keys, key median %2 ms, worst %3 ms; results median %4 ms, worst %5 ms")
        .arg(QString::number(keys.size()), whole(k.median), whole(k.worst), whole(r.median), whole(r.worst));
}

} // namespace searchbench

QCoro::Task<void> runSearchBench(PeopleList& list)
{
    using namespace std::chrono_literals;
    using bench::Clock;
    QPointer<PeopleList> alive(&list);

    // Waits for the full read: a look that finds the list ready costs nothing,
    // so the bench starts about 2 s after the list is ready.
    for (int look = 0; look < 240; ++look) {
        if (!alive)
            co_return;
        // With 240 looks of 500 ms the wait ends after about 120 s, and the bench then goes on
        // even if the list is still not ready.
        if (!searchbench::fullyRead(list))
            co_await bench::sleepFor(500ms);
    }
    co_await bench::sleepFor(2s);
    if (!alive)
        co_return;
    searchbench::note(QStringLiteral("search bench: start, %1 people").arg(list.people().size()));

    QList<double> allKeys;
    QList<double> allResults;
    for (const QString& query : searchbench::queries()) {
        list.setSearchText(QString());
        co_await bench::sleepFor(300ms);
        if (!alive)
            co_return;
        QString typed;
        QList<double> keys;
        // The results are timed from the last key, so the debounce counts.
        Clock::time_point end = Clock::now();
        for (qsizetype i = 0; i < query.size(); ++i) {
            typed += query.at(i);
            // Set anew for every key, so after the loop it holds the time of the last one, from
            // which the results are timed.
            end = Clock::now();
            list.setSearchInput(typed);
            // The key's figure includes this sleep, and with it whatever the event loop does
            // before the coroutine resumes.
            co_await bench::sleepFor(1ms);
            keys.append(bench::milliseconds(Clock::now() - end));
            if (!alive)
                co_return;
            if (i + 1 < query.size()) {
                co_await bench::sleepFor(80ms);
                if (!alive)
                    co_return;
            }
        }
        bool gaveUp = false;
        while (list.searchText() != typed) {
            // The limit counts from the last key. A query that gives up still adds its roughly
            // 10,000 ms to the summary.
            if (Clock::now() - end >= searchbench::resultsLimit) {
                gaveUp = true;
                break;
            }
            co_await bench::sleepFor(2ms);
            if (!alive)
                co_return;
        }
        co_await bench::sleepFor(1ms);
        if (!alive)
            co_return;
        const double results = bench::milliseconds(Clock::now() - end);
        allKeys += keys;
        allResults.append(results);
        searchbench::note(searchbench::queryLine(query, list.matchCount(), keys, results, gaveUp));
    }
    // Nothing is awaited since the last check of alive, so the list is still there.
    list.setSearchText(QString());
    searchbench::note(searchbench::doneLine(allKeys, allResults));
}

} // namespace sol
