#include "SolContactsKit/Tasks.h"

#include "Platform/Error.h"
#include "Platform/Parallel.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

namespace sol::tasks {

namespace {

// The serial queues alive now. An object that owns a queue can outlive the
// application object (a listing still awaited holds its store), and work on
// its queue would then run on into the exit.
struct QueueRegistry
{
    std::mutex mutex;
    std::vector<std::weak_ptr<QThreadPool>> pools;
};

QueueRegistry& queues()
{
    static auto* registry = new QueueRegistry; // never destroyed: queues may go after static destructors
    return *registry;
}

void drainAtExit()
{
    static const bool registered = [] {
        qAddPostRoutine(drainAll);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// Work on one pool may wait for the parallel pool or queue work on another,
// so all are drained together, until none has anything left.
void drainAll()
{
    std::vector<std::shared_ptr<QThreadPool>> serial;
    {
        QueueRegistry& r = queues();
        const std::scoped_lock lock(r.mutex);
        for (const std::weak_ptr<QThreadPool>& weak : r.pools)
            if (std::shared_ptr<QThreadPool> pool = weak.lock())
                serial.push_back(std::move(pool));
    }
    std::vector<QThreadPool*> pools{&userInitiated(), &utility(), &parallelPool()};
    for (const auto& pool : serial)
        pools.push_back(pool.get());
    drainPools(pools);
}

QThreadPool& userInitiated()
{
    static QThreadPool* pool = [] {
        drainAtExit();
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("user-initiated"));
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

QThreadPool& utility()
{
    static QThreadPool* pool = [] {
        drainAtExit();
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("utility"));
        p->setThreadPriority(QThread::LowPriority);
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount() / 2));
        return p;
    }();
    return *pool;
}

namespace detail {

QCoro::Task<void> awaitVoid(QFuture<std::exception_ptr> future)
{
    const std::exception_ptr error = co_await future;
    if (error)
        std::rethrow_exception(error);
}

void logDetachedFailure(const SolLog& log, const QString& what, std::exception_ptr error)
{
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("an exception of unknown type");
    }
    log.error(QStringLiteral("%1 failed: %2").arg(what, message));
}

} // namespace detail

SerialQueue::SerialQueue(const QString& name) : m_pool(std::make_shared<QThreadPool>())
{
    m_pool->setObjectName(name);
    m_pool->setMaxThreadCount(1);
    drainAtExit();
    QueueRegistry& r = queues();
    const std::scoped_lock lock(r.mutex);
    std::erase_if(r.pools, [](const std::weak_ptr<QThreadPool>& p) { return p.expired(); });
    r.pools.push_back(m_pool);
}

SerialQueue::~SerialQueue()
{
    m_pool->waitForDone();
}

} // namespace sol::tasks
