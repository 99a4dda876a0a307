#include "SolContacts/SelfChecks/ScrollBench.h"

#include "SolContacts/SelfChecks/BenchClock.h"
#include "SolContacts/SelfChecks/SelfCheckRun.h"
#include "SolContacts/SelfChecks/StallWatch.h"
#include "SolContacts/SelfChecks/TestLog.h"

#include <QPointer>
#include <QTableView>
#include <algorithm>

namespace sol {

namespace scrollbench {

int nextSelectableRow(const QAbstractItemView& table, int after)
{
    const QAbstractItemModel* model = table.model();
    if (!model)
        return -1;
    for (int row = std::max(after + 1, 0); row < model->rowCount(table.rootIndex()); ++row)
        if (model->flags(model->index(row, 0, table.rootIndex())) & Qt::ItemIsSelectable)
            return row;
    return -1;
}

void RateRun::step(double latenessMs)
{
    ++done;
    latenessSum += latenessMs;
    worst = std::max(worst, latenessMs);
}

QString startLine(int count, double rate)
{
    return QStringLiteral("scroll bench: start, %1 steps at %2/s").arg(count).arg(static_cast<qint64>(rate));
}

QString resultLine(const RateRun& run)
{
    const QString asked = QStringLiteral("scroll bench: %1 steps asked at %2/s")
                              .arg(run.asked)
                              .arg(static_cast<qint64>(run.rate));
    if (run.done == 0)
        return asked + QStringLiteral(", no step done: no selectable row left");
    const double got = run.elapsedSeconds > 0 ? run.done / run.elapsedSeconds : 0;
    QString line = asked + QStringLiteral(", got ") + QString::asprintf("%.1f", got) +
                   QStringLiteral("/s, average lateness %1 ms, worst %2 ms")
                       .arg(static_cast<qint64>(run.latenessSum / run.done))
                       .arg(static_cast<qint64>(run.worst));
    if (run.done < run.asked)
        line += QStringLiteral(", only %1 steps done: no selectable row left").arg(run.done);
    return line;
}

} // namespace scrollbench

namespace {

void select(QTableView& table, int row, bool scroll)
{
    const QModelIndex index = table.model()->index(row, 0, table.rootIndex());
    table.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (scroll)
        table.scrollTo(index);
}

} // namespace

QCoro::Task<void> runScrollBench(QTableView* tableView, QString category, int count)
{
    using namespace std::chrono_literals;
    using bench::Clock;
    QPointer<QTableView> table(tableView);
    // A run that quits when its checks are done waits for the bench too.
    struct Hold
    {
        Hold() { SelfCheckRun::hold(); }
        ~Hold() { SelfCheckRun::release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    } hold;

    co_await bench::sleepFor(4s);
    if (!table)
        co_return;
    int last = scrollbench::nextSelectableRow(*table, -1);
    if (last < 0)
        co_return;
    if (!table->isWindow())
        table->setFocus(Qt::OtherFocusReason);
    select(*table, last, false);
    co_await bench::sleepFor(1500ms);

    StallWatch::setActivity(QStringLiteral("scroll bench"));
    for (const double rate : {30.0, 60.0}) {
        if (!table)
            break;
        TestLog::log(scrollbench::startLine(count, rate), category);
        scrollbench::RateRun run{rate, count};
        const Clock::time_point t0 = Clock::now();
        int row = scrollbench::nextSelectableRow(*table, last);
        for (int k = 0; row >= 0 && k < count; ++k) {
            const Clock::time_point due =
                t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(k / rate));
            if (due > Clock::now()) {
                co_await bench::sleepUntil(due);
                if (!table)
                    break;
            }
            run.step(bench::milliseconds(Clock::now() - due));
            select(*table, row, true);
            last = row;
            if (k + 1 < count)
                row = scrollbench::nextSelectableRow(*table, row);
        }
        co_await bench::sleepFor(1ms);
        run.elapsedSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        TestLog::log(scrollbench::resultLine(run), category);
        co_await bench::sleepFor(1s);
    }
    StallWatch::setActivity(QStringLiteral("idle"));
}

} // namespace sol
