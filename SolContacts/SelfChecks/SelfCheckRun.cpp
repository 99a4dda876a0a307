#include "SolContacts/SelfChecks/SelfCheckRun.h"

#include "SolContacts/SelfChecks/StallWatch.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/SolLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <utility>

namespace sol {
namespace {

QPointer<SelfCheckRun>& current()
{
    static QPointer<SelfCheckRun> run;
    return run;
}

// Holds taken before any app ran its checks: the scroll bench starts as soon
// as the people table has rows, which a list read from the snapshot has
// before its start-up ends. The first run to start takes them over.
int& earlyHolds()
{
    static int holds = 0;
    return holds;
}

} // namespace

SelfCheckRun::SelfCheckRun(checks::Arguments arguments, QObject* parent)
    : QObject(parent), m_arguments(std::move(arguments))
{
}

SelfCheckRun::~SelfCheckRun() = default;

void SelfCheckRun::hold()
{
    if (SelfCheckRun* run = current())
        ++run->m_holds;
    else
        ++earlyHolds();
}

void SelfCheckRun::release()
{
    if (SelfCheckRun* run = current(); run && run->m_holds > 0) {
        --run->m_holds;
        run->maybeFinish();
    } else if (!run && earlyHolds() > 0) {
        --earlyHolds();
    }
}

void SelfCheckRun::runLaunchTable(PeopleList& list)
{
    if (!current()) {
        current() = this;
        m_holds += std::exchange(earlyHolds(), 0);
    }
    launch(list);
}

void SelfCheckRun::runSidecarTable(PeopleList& list, checks::Photos photos)
{
    sidecar(list, std::move(photos));
}

QCoro::Task<void> SelfCheckRun::launch(PeopleList& list)
{
    QPointer<SelfCheckRun> self(this);
    auto table = checks::runLaunchTable(list, m_arguments);
    co_await std::move(table);
    if (!self)
        co_return;
    m_launchDone = true;
    maybeFinish();
}

QCoro::Task<void> SelfCheckRun::sidecar(PeopleList& list, checks::Photos photos)
{
    QPointer<SelfCheckRun> self(this);
    auto table = checks::runSidecarTable(list, std::move(photos), m_arguments);
    co_await std::move(table);
    if (!self)
        co_return;
    m_sidecarDone = true;
    maybeFinish();
}

void SelfCheckRun::maybeFinish()
{
    if (!isFinished() || m_finishedSent)
        return;
    m_finishedSent = true;
    emit finished();
    if (!m_arguments().contains(quitWhenDoneArgument))
        return;
    StallWatch::stop();
    AppLog::flush();
    // After the current event: the coroutine that got here ends first.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

} // namespace sol
