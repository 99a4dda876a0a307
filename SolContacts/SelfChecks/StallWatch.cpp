#include "SolContacts/SelfChecks/StallWatch.h"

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

struct Label
{
    QMutex mutex;
    QString text = QStringLiteral("idle");
};

Label& label()
{
    static Label* shared = new Label; // lives as long as the process
    return *shared;
}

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
            QMetaObject::invokeMethod(app, [ran] { ran->release(); }, Qt::QueuedConnection);
            // Waits for the probe without a limit, looking up now and then so
            // that stop() is never kept waiting by a GUI thread that has quit.
            while (!ran->tryAcquire(1, 50))
                if (stopping)
                    return;
            if (const std::optional<QString> line = StallWatch::stallLine(clock.nsecsElapsed(), StallWatch::activity()))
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

QString StallWatch::activity()
{
    Label& l = label();
    QMutexLocker lock(&l.mutex);
    return l.text;
}

void StallWatch::setActivity(const QString& activity)
{
    Label& l = label();
    QMutexLocker lock(&l.mutex);
    l.text = activity;
}

std::optional<QString> StallWatch::stallLine(qint64 nanoseconds, const QString& activity)
{
    const qint64 limit = std::chrono::nanoseconds(threshold).count();
    if (nanoseconds < limit)
        return std::nullopt;
    return QStringLiteral("main thread stalled %1 ms during: %2").arg(nanoseconds / 1'000'000).arg(activity);
}

} // namespace sol
