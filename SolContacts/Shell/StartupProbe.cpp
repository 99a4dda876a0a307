#include "SolContacts/Shell/StartupProbe.h"

#include "SolContacts/Editor/CirclesHelp.h"
#include "SolContacts/Shell/LaunchHooks.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContactsKit/AddressBook/SnapshotCache.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace sol {

namespace {

// The probe timer's period: a tick later than this is time the GUI thread
// was busy.
constexpr int probeIntervalMs = 5;
// How often the quit waits look for this launch's snapshot file, and how
// long they wait for it at the most.
constexpr int snapshotPollMs = 50;
constexpr int snapshotWaitMs = 60000;
// Long enough for the width hook (1 s) and the selection hook (1 s after
// the load) before the pictures are taken.
constexpr int grabDelayMs = 2600;

// Started before main() runs, once the libraries are loaded: the start-up
// marks are measured from here.
const QElapsedTimer& sinceLoaded()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}
[[maybe_unused]] const QElapsedTimer& startedWithTheProgram = sinceLoaded();

double millisSinceLoaded()
{
    return double(sinceLoaded().nsecsElapsed()) / 1e6;
}

// A figure of /proc/self/status in KiB ("VmRSS:" now, "VmHWM:" the peak
// so far), or -1 where there is none.
qint64 statusKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

StartupProbe::StartupProbe(SolContactsApp& app, MainWindow* window)
    : QObject(window), m_app(app), m_window(window), m_startedAt(QDateTime::currentDateTime())
{
}

void StartupProbe::install(SolContactsApp& app, MainWindow* window)
{
    const QStringList args = QCoreApplication::arguments();
    const QString reportMode = qEnvironmentVariable("SOLCONTACTS_STARTUP_REPORT");
    const bool report = reportMode == QStringLiteral("1");
    if (reportMode == QStringLiteral("quit")) {
        // The worst moment to quit: the window has just shown people and the
        // rest of the book is still being read, sorted and saved.
        connect(window, &MainWindow::firstPeoplePainted, window, [window] {
            std::printf("closing\n");
            std::fflush(stdout);
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        });
        return;
    }
    const bool grabbing = args.contains(QStringLiteral("-SolGrab")) || args.contains(QStringLiteral("-SolGrabCircles"))
                          || args.contains(QStringLiteral("-SolGrabSheet"));
    if (!report && !grabbing)
        return;
    auto* probe = new StartupProbe(app, window);
    if (report) {
        // A timer that should fire every few ms: a late tick is time the GUI thread was busy.
        probe->m_probe = new QTimer(probe);
        probe->m_probe->setInterval(probeIntervalMs);
        probe->m_probe->setTimerType(Qt::PreciseTimer);
        connect(probe->m_probe, &QTimer::timeout, probe, &StartupProbe::tick);
        probe->m_sinceTick.start();
        probe->m_probe->start();
        // Where the time before the first paint went: building and showing
        // the window, then waiting for the people and painting them.
        const double windowReady = millisSinceLoaded();
        connect(window, &MainWindow::firstPeoplePainted, probe, [windowReady] {
            std::printf("painted\nmarks window-shown-ms %.1f people-painted-ms %.1f\n", windowReady,
                        millisSinceLoaded());
            std::fflush(stdout);
        });
        connect(&app, &SolContactsApp::launchChecksStarted, probe, &StartupProbe::report);
    }
    if (grabbing)
        connect(&app, &SolContactsApp::launchChecksStarted, probe, &StartupProbe::grab);
}

void StartupProbe::tick()
{
    m_longestBusy = std::max(m_longestBusy, m_sinceTick.restart() - probeIntervalMs);
}

void StartupProbe::report()
{
    // The resident memory now and at its highest so far: a load's transient
    // buffers are gone by now, and only the peak shows them.
    std::printf("loaded longest-busy-ms %lld rss-kib %lld peak-rss-kib %lld\n", static_cast<long long>(m_longestBusy),
                static_cast<long long>(statusKiB("VmRSS:")), static_cast<long long>(statusKiB("VmHWM:")));
    std::fflush(stdout);
    // The app goes once the snapshot file of this launch is on disk, or the
    // list found the one on disk current: a quit stops a save still under
    // way, and the next launch would find none.
    auto* poll = new QTimer(this);
    poll->setInterval(snapshotPollMs);
    QElapsedTimer waited;
    waited.start();
    connect(poll, &QTimer::timeout, this, [this, waited] {
        SnapshotCache* cache = SnapshotCache::shared();
        const QFileInfo file(cache ? cache->url() : QString());
        const bool written = file.exists() && (file.lastModified() >= m_startedAt || m_app.list().snapshotCurrent());
        if (!cache || written || waited.elapsed() > snapshotWaitMs) {
            // The peak of the whole launch, the snapshot's save included.
            std::printf("quitting peak-rss-kib %lld\n", static_cast<long long>(statusKiB("VmHWM:")));
            std::fflush(stdout);
            QCoreApplication::quit();
        }
    });
    poll->start();
}

void StartupProbe::grab()
{
    const QStringList args = QCoreApplication::arguments();
    const std::optional<QString> mainFile = LaunchHooks::value(args, QStringLiteral("-SolGrab"));
    const std::optional<QString> circlesFile = LaunchHooks::value(args, QStringLiteral("-SolGrabCircles"));
    const std::optional<QString> sheetFile = LaunchHooks::value(args, QStringLiteral("-SolGrabSheet"));
    if (circlesFile)
        m_app.showCirclesHelp();
    QTimer::singleShot(grabDelayMs, this, [this, mainFile, circlesFile, sheetFile] {
        if (mainFile && !m_window->grab().save(*mainFile))
            std::fprintf(stderr, "could not save %s\n", qPrintable(*mainFile));
        if (circlesFile) {
            CirclesHelp* help = m_app.showCirclesHelp();
            if (!help->grab().save(*circlesFile))
                std::fprintf(stderr, "could not save %s\n", qPrintable(*circlesFile));
        }
        if (sheetFile) {
            // The sheet opened last (a merge sheet over the finder, say).
            QDialog* sheet = nullptr;
            for (QDialog* dialog : m_window->findChildren<QDialog*>())
                if (dialog->isVisible())
                    sheet = dialog;
            if (!sheet || !sheet->grab().save(*sheetFile))
                std::fprintf(stderr, "could not save %s\n", qPrintable(*sheetFile));
        }
        QCoreApplication::quit();
    });
}

} // namespace sol
