#include "SolContactsKit/Tasks.h"

#include "Platform/Error.h"
#include "Platform/Parallel.h"

#include <QCoreApplication>
#include <QThread>

namespace sol::tasks {

namespace {

// Work on one pool may wait for the parallel pool or queue work on the
// other, so all three are drained together, until none has anything left.
void drainAll()
{
    drainPools({&userInitiated(), &utility(), &parallelPool()});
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

SerialQueue::SerialQueue(const QString& name)
{
    m_pool.setObjectName(name);
    m_pool.setMaxThreadCount(1);
}

SerialQueue::~SerialQueue()
{
    m_pool.waitForDone();
}

} // namespace sol::tasks
