#include "SolContacts/SelfChecks/ScrollBench.h"

#include "SolContacts/SelfChecks/BenchClock.h"
#include "SolContacts/SelfChecks/SelfCheckRun.h"
#include "SolContacts/SelfChecks/TestLog.h"
#include "SolContactsKit/Activity.h"

#include <QCoreApplication>
#include <QEvent>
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
    const QString asked =
        QStringLiteral("scroll bench: %1 steps asked at %2/s").arg(run.asked).arg(static_cast<qint64>(run.rate));
    if (run.done == 0)
        return asked + QStringLiteral(", no step done: no selectable row left");
    const double got = run.elapsedSeconds > 0 ? run.done / run.elapsedSeconds : 0;
    QString line = asked + QStringLiteral(", got ") + QString::asprintf("%.1f", got)
                   + QStringLiteral("/s, average lateness %1 ms, worst %2 ms")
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

// Notes when each paint of the table's rows ends: a step is seen once the
// rows are painted with its selection, so that is where its lateness ends,
// not at the moment the step began.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget* viewport) : m_viewport(viewport) { viewport->installEventFilter(this); }
    ~PaintWatch() override
    {
        if (m_viewport)
            m_viewport->removeEventFilter(this);
    }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // The end of the latest paint (the epoch before the first).
    bench::Clock::time_point painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_viewport || event->type() != QEvent::Paint || m_painting)
            return false;
        // The paint is delivered from here, so that its end can be read.
        m_painting = true;
        QCoreApplication::sendEvent(watched, event);
        m_painting = false;
        painted = bench::Clock::now();
        return true;
    }

private:
    QPointer<QWidget> m_viewport;
    bool m_painting = false;
};

// How long a step waits for the paint that shows it before it counts as
// seen (a table that is not on screen is never painted).
constexpr std::chrono::milliseconds paintLimit{250};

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

    PaintWatch watch(table->viewport());
    bool painting = true;
    const ActivityScope scrolling(QStringLiteral("scroll bench"));
    for (const double rate : {30.0, 60.0}) {
        if (!table)
            break;
        TestLog::log(scrollbench::startLine(count, rate), category);
        scrollbench::RateRun run{rate, count};
        const Clock::time_point t0 = Clock::now();
        int row = scrollbench::nextSelectableRow(*table, last);
        for (int k = 0; row >= 0 && k < count; ++k) {
            const Clock::time_point due = t0
                                          + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(k / rate));
            if (due > Clock::now()) {
                co_await bench::sleepUntil(due);
                if (!table)
                    break;
            }
            const Clock::time_point selected = Clock::now();
            select(*table, row, true);
            last = row;
            // The step's lateness runs from its due time to the paint that
            // shows it; a table never painted has it end at the step.
            while (painting && watch.painted < selected) {
                if (Clock::now() - selected >= paintLimit) {
                    painting = false;
                    break;
                }
                co_await bench::sleepFor(Clock::duration::zero());
                if (!table)
                    break;
            }
            if (!table)
                break;
            run.step(bench::milliseconds(std::max(watch.painted, selected) - due));
            if (k + 1 < count)
                row = scrollbench::nextSelectableRow(*table, row);
        }
        co_await bench::sleepFor(1ms);
        run.elapsedSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        TestLog::log(scrollbench::resultLine(run), category);
        co_await bench::sleepFor(1s);
    }
}

} // namespace sol
