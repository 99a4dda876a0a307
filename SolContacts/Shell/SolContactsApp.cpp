/*
 * Owns what the app's windows share: the people list, the photo store, the settings and the record
 * of open windows. newWindow() drives the start: startTask() starts the list, the window is built
 * and shown, and sidecarTask() prepares the sidecar, then loads past jobs and installs the trash.
 * Both tasks run again for each new window, but their checks run once per app object. After each
 * wait the tasks make sure that object still exists before they touch it.
 */
#include "SolContacts/Shell/SolContactsApp.h"

#include "SolContacts/Actions/CheckHooks.h"
#include "SolContacts/Editor/CirclesHelp.h"
#include "SolContacts/Shell/AppLeaving.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Shell/Resources.h"
#include "SolContacts/Shell/ShellMetrics.h"
#include "SolContacts/Widgets/DropTargetGuard.h"
#include "SolContactsKit/AddressBook/SnapshotCache.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "SolContactsKit/Tasks.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QSettings>

namespace sol {

namespace {
const QString showHeadingsKey = QStringLiteral("showHeadings");
}

// Passing no address book makes list() use the system one with the shared snapshot cache.
SolContactsApp::SolContactsApp(QObject* parent) : SolContactsApp(nullptr, parent)
{
    // The app on the real address book watches its GUI thread for stalls.
    if (checkHooks().startStallWatch) {
        checkHooks().startStallWatch();
        m_watchesStalls = true;
    }
}

SolContactsApp::SolContactsApp(std::shared_ptr<AddressBook> addressBook, QObject* parent)
    : QObject(parent), m_addressBook(std::move(addressBook)),
      m_settingsWriter(std::make_unique<tasks::SerialQueue>(QStringLiteral("com.tirnakel.solcontacts.settings"))),
      m_selfChecks(checkHooks().makeChecks ? checkHooks().makeChecks(this) : nullptr)
{
    loadResources();
    // Drags from outside reach every window the app opens.
    new DropTargetGuard(this);
    m_leaving = new AppLeaving(*this);
    m_showHeadings = QSettings().value(showHeadingsKey, true).toBool();
}

SolContactsApp::~SolContactsApp()
{
    if (m_watchesStalls)
        checkHooks().stopStallWatch();
    // The windows were built with a reference to this object, so they go before its members do. A
    // window already closed has left a null pointer, which delete ignores.
    for (const QPointer<MainWindow>& window : std::as_const(m_windows))
        delete window.data();
    delete m_circles.data();
}

PeopleList& SolContactsApp::list()
{
    if (!m_list) {
        if (m_addressBook)
            m_list = std::make_unique<PeopleList>(m_addressBook);
        else
            m_list = std::make_unique<PeopleList>(std::make_shared<SystemAddressBook>(), SnapshotCache::shared());
    }
    return *m_list;
}

void SolContactsApp::setShowHeadings(bool show)
{
    if (m_showHeadings == show)
        return;
    m_showHeadings = show;
    // The write happens off the calling thread, so the lambda copies the value and touches no
    // member. flushSettings() waits for it.
    m_settingsWriter->pool().start([show] {
        QSettings settings;
        settings.setValue(showHeadingsKey, show);
    });
    emit showHeadingsChanged();
}

void SolContactsApp::flushSettings()
{
    m_settingsWriter->pool().waitForDone();
}

MainWindow* SolContactsApp::newWindow()
{
    // The list starts first: the snapshot's first screen is read on a worker
    // while this thread builds the widgets, and is there for the first paint.
    startTask();
    auto* window = new MainWindow(*this);
    // Closing deletes the window, which turns its QPointer in m_windows null; windows() skips such
    // entries.
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_windows.append(window);
    window->show();
    sidecarTask();
    window->startLaunchHooks();
    return window;
}

void SolContactsApp::quit()
{
    m_leaving->quit();
}

QList<MainWindow*> SolContactsApp::windows() const
{
    QList<MainWindow*> open;
    for (const QPointer<MainWindow>& window : m_windows)
        if (window)
            open.append(window);
    return open;
}

CirclesHelp* SolContactsApp::showCirclesHelp()
{
    // The help window is deleted when it closes, so a null pointer means none is open; an open one
    // is only brought forward.
    if (!m_circles) {
        m_circles = new CirclesHelp;
        m_circles->setAttribute(Qt::WA_DeleteOnClose);
        m_circles->resize(CirclesHelp::minimumWidth + shellmetrics::circlesExtraWidth,
                          CirclesHelp::minimumHeight + shellmetrics::circlesExtraHeight);
        connect(m_circles, &CirclesHelp::done, m_circles, &QWidget::close);
    }
    m_circles->show();
    m_circles->raise();
    m_circles->activateWindow();
    return m_circles;
}

void SolContactsApp::showAppLog()
{
    QDesktopServices::openUrl(AppLog::fileURL());
}

QCoro::Task<void> SolContactsApp::startTask()
{
    QPointer<SolContactsApp> self(this);
    co_await list().start();
    // Each new window starts this task, and several may be waiting at once; the first to get here
    // runs the checks.
    if (!self || m_launchChecksDone)
        co_return;
    m_launchChecksDone = true;
    runLaunchChecks();
}

QCoro::Task<void> SolContactsApp::sidecarTask()
{
    QPointer<SolContactsApp> self(this);
    const Sidecar::Status status = co_await Sidecar::prepare();
    if (!self)
        co_return;
    setSidecar(status);
    if (m_photos) {
        // The local pointer keeps this store alive during the wait, even if setSidecar() replaces
        // or drops m_photos meanwhile.
        std::shared_ptr<ContactPhotos> photos = m_photos;
        const QHash<QString, QList<PastJob>> jobs = co_await photos->allPastJobs();
        if (!self)
            co_return;
        list().setPastJobs(jobs);
    }
    if (m_sidecar && m_sidecar->isReady())
        installTrash();
    if (m_sidecarChecksDone)
        co_return;
    m_sidecarChecksDone = true;
    runSidecarChecks();
}

void SolContactsApp::setSidecar(const Sidecar::Status& status)
{
    // Compared before the assignment overwrites the old status: an unchanged one keeps the photo
    // store and sends no signal.
    const bool same = m_sidecar == status;
    m_sidecar = status;
    // One photo store per cloud folder; a window opened later shares it.
    if (!status.isReady())
        m_photos.reset();
    else if (!m_photos || !same)
        m_photos = std::make_shared<ContactPhotos>(status.documents, ContactPhotos::Root::documents);
    if (!same)
        emit sidecarChanged();
}

void SolContactsApp::runLaunchChecks()
{
    ++m_launchChecksRuns;
    emit launchChecksStarted();
    if (m_selfChecks)
        m_selfChecks->runLaunchTable(list());
}

void SolContactsApp::runSidecarChecks()
{
    ++m_sidecarChecksRuns;
    emit sidecarChecksStarted();
    QPointer<SolContactsApp> self(this);
    // photos() is asked for at each call, not now, so the checks get the current store, or null
    // once the app object is gone.
    if (m_selfChecks)
        m_selfChecks->runSidecarTable(list(), [self] { return self ? self->photos() : nullptr; });
}

// The caller must have seen a ready sidecar, since its documents folder is where the trash is
// placed.
void SolContactsApp::installTrash()
{
    list().edits().setTrash(
        std::make_shared<ContactTrash>(QDir(m_sidecar->documents).filePath(QStringLiteral("Trash"))));
}

} // namespace sol
