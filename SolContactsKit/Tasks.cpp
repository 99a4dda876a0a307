#include "SolContactsKit/Tasks.h"

#include <QThread>

namespace sol::tasks {

QThreadPool& userInitiated()
{
    static QThreadPool* pool = [] {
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
