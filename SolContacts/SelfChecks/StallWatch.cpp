#include "SolContacts/SelfChecks/StallWatch.h"

#include "SolContactsKit/Activity.h"
#include "SolContactsKit/SolLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace sol {
namespace {

const SolLog& stallLog()
{
    static const SolLog log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("stall"));
    return log;
}

class Watcher : public QThread
{
public:
    std::atomic_bool stopping{false};

protected:
    void run() override
    {
        using namespace std::chrono;
        while (!stopping) {
            QObject* app = QCoreApplication::instance();
            if (!app)
                return;
            QElapsedTimer clock; // monotonic
            clock.start();
            auto ran = std::make_shared<QSemaphore>(0);
            QMetaObject::invokeMethod(
                app, [ran] { ran->release(); }, Qt::QueuedConnection);
            // Waits for the probe without a limit, looking up now and then so
            // that stop() is never kept waiting by a GUI thread that has quit.
            // What the GUI thread is busy with is read while it is busy: by
            // the time the probe runs, the work that held it up is over.
            QStringList seen;
            while (!ran->tryAcquire(1, 50)) {
                if (stopping)
                    return;
                seen << ActivityScope::current();
            }
            if (const std::optional<QString> line = StallWatch::stallLine(clock.nsecsElapsed(),
                                                                          StallWatch::activityOf(seen)))
                stallLog().log(*line);
            QThread::msleep(quint64(StallWatch::interval.count()));
        }
    }
};

QMutex& watcherMutex()
{
    static QMutex mutex;
    return mutex;
}

std::unique_ptr<Watcher>& watcher()
{
    static std::unique_ptr<Watcher> thread;
    return thread;
}

} // namespace

void StallWatch::start()
{
    QMutexLocker lock(&watcherMutex());
    if (watcher() || !QCoreApplication::instance())
        return;
    watcher() = std::make_unique<Watcher>();
    watcher()->start(QThread::LowPriority);
}

void StallWatch::stop()
{
    std::unique_ptr<Watcher> thread;
    {
        QMutexLocker lock(&watcherMutex());
        thread = std::move(watcher());
    }
    if (!thread)
        return;
    thread->stopping = true;
    thread->wait();
}

bool StallWatch::isRunning()
{
    QMutexLocker lock(&watcherMutex());
    return watcher() != nullptr;
}

QString StallWatch::activityOf(const QStringList& seen)
{
    if (seen.isEmpty())
        return ActivityScope::current();
    QStringList names = seen;
    names.removeDuplicates();
    // Busy outside every scope reads "idle"; beside a named stretch it adds nothing.
    if (names.size() > 1)
        names.removeAll(QStringLiteral("idle"));
    return names.join(QStringLiteral(", "));
}

std::optional<QString> StallWatch::stallLine(qint64 nanoseconds, const QString& activity)
{
    const qint64 limit = std::chrono::nanoseconds(threshold).count();
    if (nanoseconds < limit)
        return std::nullopt;
    return QStringLiteral("main thread stalled %1 ms during: %2").arg(nanoseconds / 1'000'000).arg(activity);
}

} // namespace sol
