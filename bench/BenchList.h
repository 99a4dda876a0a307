#pragma once
// What the people list's benchmarks share: a task of the list timed from the
// event loop, with the longest time the GUI thread stays busy meanwhile.
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <utility>

namespace sol::benchtools {

// Runs the list's task from the event loop, with the probe on, until it and
// the background sort are done: (wall ms to the task's end, longest
// GUI-thread block ms).
inline std::pair<double, double> timedListTask(PeopleList& list, BlockProbe& probe,
                                               const std::function<QCoro::Task<void>()>& work)
{
    bool done = false;
    QElapsedTimer t;
    probe.start();
    QTimer::singleShot(0, [&] {
        t.start();
        [](const std::function<QCoro::Task<void>()>& w, bool& flag) -> QCoro::Task<void> {
            co_await w();
            flag = true;
        }(work, done);
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double wall = ms(t);
    while (list.index().size() < qsizetype(allSortOrders().size()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return {wall, probe.stopWorstMs()};
}

} // namespace sol::benchtools
