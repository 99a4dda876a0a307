#include "SolContactsKit/FreedMemory.h"

#include "SolContactsKit/Activity.h"
#include "SolContactsKit/Tasks.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <malloc.h>
#include <memory>

namespace sol {

namespace {

// One trim at a time: two at once would only wait for each other's arenas.
// A call while one is queued shares it; a call while one runs (something
// was freed after its walk began) has it run once more.
enum class Trim { idle, queued, running, runningAgain };

QMutex& trimMutex()
{
    static QMutex mutex;
    return mutex;
}

Trim& trimState()
{
    static Trim state = Trim::idle;
    return state;
}

// Trims until no call came during the last trim; the name, if any, goes
// with the last one.
void trimAll(std::shared_ptr<ActivityScope> naming)
{
    tasks::utility().start([naming = std::move(naming)]() mutable {
        {
            const QMutexLocker lock(&trimMutex());
            trimState() = Trim::running;
        }
        while (true) {
            malloc_trim(0);
            const QMutexLocker lock(&trimMutex());
            if (trimState() != Trim::runningAgain) {
                trimState() = Trim::idle;
                break;
            }
            trimState() = Trim::running;
        }
        // The scope closes on the GUI thread; an application already gone
        // takes it with its queue.
        if (naming)
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [naming = std::move(naming)] {}, Qt::QueuedConnection);
    });
}

// On the GUI thread: names its activity for as long as the trims run.
void trimNamed()
{
    trimAll(std::make_shared<ActivityScope>(QStringLiteral("return freed memory")));
}

} // namespace

void returnFreedMemory()
{
    {
        const QMutexLocker lock(&trimMutex());
        switch (trimState()) {
        case Trim::queued:
        case Trim::runningAgain: return;
        case Trim::running: trimState() = Trim::runningAgain; return;
        case Trim::idle: trimState() = Trim::queued; break;
        }
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        trimAll(nullptr);
    else if (QThread::currentThread() == app->thread())
        trimNamed();
    else
        QMetaObject::invokeMethod(app, &trimNamed, Qt::QueuedConnection);
}

} // namespace sol
