#pragma once
// The process-wide state of the app: the one people list, the sidecar status
// with the photo store on the cloud folder, the "showHeadings" setting that
// every window follows, the main windows and the single "Circles" window.
//
// Each main window runs two start-up tasks: one starts the list (every
// window calls start(); the list itself skips what is already done) and one
// prepares the sidecar folder and feeds the list from it. The checks named
// by launch arguments run once per process, after the first window's tasks,
// so a second window never runs them against the real address book again.
#include "SolContactsKit/Sidecar/Sidecar.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace sol {

class AddressBook;
class AppLeaving;
namespace tasks {
class SerialQueue;
}
class CirclesHelp;
class ContactPhotos;
class MainWindow;
class PeopleList;
class AppChecks;

class SolContactsApp : public QObject
{
    Q_OBJECT

public:
    // The list is made on first use from the system address book and the
    // shared snapshot cache.
    explicit SolContactsApp(QObject* parent = nullptr);
    // For tests: the list on this address book, without a snapshot file.
    explicit SolContactsApp(std::shared_ptr<AddressBook> addressBook, QObject* parent = nullptr);
    ~SolContactsApp() override;

    PeopleList& list();
    const std::optional<Sidecar::Status>& sidecar() const { return m_sidecar; }
    // The photo store on "<Documents>/People" once the sidecar is ready; absent otherwise.
    std::shared_ptr<ContactPhotos> photos() const { return m_photos; }

    bool showHeadings() const { return m_showHeadings; }
    void setShowHeadings(bool show);
    // Waits for the settings written so far (tests; the app waits when it ends).
    void flushSettings();

    // Quit (the menu, its shortcut): typing is finished in every window and
    // the work under way is waited for before the app quits (see AppLeaving).
    // An edit that can't be saved, or a write that fails, keeps the app, with
    // its alert.
    void quit();
    // How the app goes away: Quit and the last window's close.
    AppLeaving& leaving() { return *m_leaving; }

    // A new main window, shown, with its start-up tasks running.
    MainWindow* newWindow();
    QList<MainWindow*> windows() const;
    // Shows the single "Circles" window, bringing it up when already open.
    CirclesHelp* showCirclesHelp();
    static void showAppLog();

    int launchChecksRuns() const { return m_launchChecksRuns; }
    int sidecarChecksRuns() const { return m_sidecarChecksRuns; }

    QCoro::Task<void> startTask();
    QCoro::Task<void> sidecarTask();
    // The sidecar steps after the folder was looked for.
    void setSidecar(const Sidecar::Status& status);

signals:
    void sidecarChanged();
    void showHeadingsChanged();
    void launchChecksStarted();
    void sidecarChecksStarted();

private slots:
    // The launch-argument checks and benchmarks (table A).
    void runLaunchChecks();
    // The checks that need the sidecar (table B).
    void runSidecarChecks();
    // Hands the Trash store on "<Documents>/Trash" to the list.
    void installTrash();

private:

    std::shared_ptr<AddressBook> m_addressBook;
    std::unique_ptr<PeopleList> m_list;
    std::optional<Sidecar::Status> m_sidecar;
    std::shared_ptr<ContactPhotos> m_photos;
    bool m_showHeadings = true;
    // Settings are written here, one at a time, never on the GUI thread.
    std::unique_ptr<tasks::SerialQueue> m_settingsWriter;
    QList<QPointer<MainWindow>> m_windows;
    QPointer<CirclesHelp> m_circles;
    // The launch-argument checks of this app (run once, by the first window);
    // null when the program offers none.
    AppChecks* m_selfChecks = nullptr;
    bool m_watchesStalls = false;
    AppLeaving* m_leaving = nullptr;
    bool m_launchChecksDone = false;
    bool m_sidecarChecksDone = false;
    int m_launchChecksRuns = 0;
    int m_sidecarChecksRuns = 0;
};

} // namespace sol
