#pragma once
// The self-checks of one app: runs the two launch tables (once each) and
// knows when they, and any bench they left running, have finished.
//
// With "-SolQuitWhenDone" (for CI, not meant for people) the app then stops
// the stall watchdog, writes the queued app-log lines and quits with status
// 0; the verdicts are in the check log. Without it the app goes on.
#include "SolContacts/Actions/CheckHooks.h"
#include "SolContacts/SelfChecks/LaunchTables.h"

#include <QObject>

namespace sol {

class PeopleList;

class SelfCheckRun : public QObject, public AppChecks
{
    Q_OBJECT

public:
    static inline const QString quitWhenDoneArgument = QStringLiteral("-SolQuitWhenDone");

    explicit SelfCheckRun(checks::Arguments arguments = checks::processArguments, QObject* parent = nullptr);
    ~SelfCheckRun() override;

    void runLaunchTable(PeopleList& list) override;
    void runSidecarTable(PeopleList& list, checks::Photos photos) override;

    bool launchTableDone() const { return m_launchDone; }
    bool sidecarTableDone() const { return m_sidecarDone; }
    bool isFinished() const { return m_launchDone && m_sidecarDone && m_holds == 0; }

    // Work the tables started but do not await (a bench of the people table)
    // holds the end back while it runs: hold() on start, release() at its end.
    // Both act on the first run whose launch table started.
    static void hold();
    static void release();

signals:
    void finished();

private:
    QCoro::Task<void> launch(PeopleList& list);
    QCoro::Task<void> sidecar(PeopleList& list, checks::Photos photos);
    void maybeFinish();

    checks::Arguments m_arguments;
    bool m_launchDone = false;
    bool m_sidecarDone = false;
    bool m_finishedSent = false;
    int m_holds = 0;
};

} // namespace sol
