#include "SolContactsKit/Activity.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QStringList>
#include <QThread>

namespace sol {
namespace {

struct Open
{
    QMutex mutex;
    QList<QPair<const ActivityScope*, QString>> scopes; // oldest first
};

Open& open()
{
    static Open* shared = new Open; // lives as long as the process: scopes may close at its end
    return *shared;
}

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

ActivityScope::ActivityScope(QString name)
{
    if (!onGuiThread())
        return;
    Open& o = open();
    QMutexLocker lock(&o.mutex);
    o.scopes.append({this, std::move(name)});
    m_open = true;
}

ActivityScope::~ActivityScope()
{
    if (!m_open)
        return;
    Open& o = open();
    QMutexLocker lock(&o.mutex);
    // Nearly always the newest; a coroutine's scope may close under a newer one.
    for (qsizetype i = o.scopes.size() - 1; i >= 0; --i)
        if (o.scopes[i].first == this) {
            o.scopes.remove(i);
            break;
        }
}

QString ActivityScope::current()
{
    Open& o = open();
    QMutexLocker lock(&o.mutex);
    if (o.scopes.isEmpty())
        return QStringLiteral("idle");
    if (o.scopes.size() == 1)
        return o.scopes.first().second;
    // Several runs of one activity at once (three people moved to the Trash,
    // each a coroutine holding its scope) are one activity, named once, at
    // the place it first came.
    QStringList names;
    names.reserve(o.scopes.size());
    for (const auto& [scope, name] : std::as_const(o.scopes))
        if (!names.contains(name))
            names << name;
    return names.join(QStringLiteral(" > "));
}

} // namespace sol
