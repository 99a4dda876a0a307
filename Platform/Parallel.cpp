#include "Platform/Parallel.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace sol {

namespace {

std::atomic<bool> stopping{false};

} // namespace

QThreadPool& parallelPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        p->setObjectName(QStringLiteral("parallel"));
        // The pool itself is never destroyed, so that nothing at exit can
        // reach a deleted pool; its work ends with the application object.
        qAddPostRoutine([] {
            QThreadPool* const pools[] = {&parallelPool()};
            drainPools(pools);
        });
        return p;
    }();
    return *pool;
}

bool stopRequested() noexcept
{
    return stopping.load(std::memory_order_relaxed);
}

void requestStop() noexcept
{
    stopping.store(true, std::memory_order_relaxed);
}

void drainPools(std::span<QThreadPool* const> pools)
{
    stopping.store(true, std::memory_order_relaxed);
    for (;;) {
        for (QThreadPool* pool : pools)
            pool->waitForDone();
        if (std::all_of(pools.begin(), pools.end(), [](QThreadPool* p) { return p->activeThreadCount() == 0; }))
            return;
    }
}

} // namespace sol
