// solcontacts: the contacts manager's window on the user's address book.
#include "SolContacts/SelfChecks/ShellHooks.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Shell/Resources.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContacts/Shell/StartupProbe.h"
#include "SolContacts/Shell/Translations.h"
#include "SolContacts/Widgets/Appearance.h"

#include "Platform/Parallel.h"
#include "SolContactsKit/FreedMemory.h"
#include "SolContactsKit/Model/PhoneReading.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/SolLog.h"
#include "SolContactsKit/Tasks.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageReader>
#include <QSemaphore>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace {

// A launch reads a whole book on worker threads and lets go of a read's
// records when the next, fuller one takes their place: once the load ends,
// what it freed goes back.
void returnFreedMemoryAfterLoading(sol::PeopleList& list)
{
    QObject::connect(&list, &sol::PeopleList::isLoadingChanged, &list, [&list] {
        if (!list.isLoading())
            sol::returnFreedMemory();
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Freed memory goes back to the system as it is freed where it can; see
    // FreedMemory.h.
    sol::setUpAllocator();
    QApplication app(argc, argv);
    sol::translations::start();
    // Reading the system's font configuration (tens of files, some through
    // links), choosing the default font's fallbacks and finding the image
    // format plugins (a scan of the plugin folders, a link resolved per file)
    // cost tens of milliseconds; a worker does them while this thread loads
    // the resources and builds the window, which then finds them ready or
    // waits only for what is left.
    sol::tasks::userInitiated().start([] {
        (void)QFontDatabase::families();
        (void)QFontMetricsF(QFont()).horizontalAdvance(QStringLiteral("Ag"));
    });
    sol::tasks::userInitiated().start([] { (void)QImageReader::supportedImageFormats(); });
    // The phone-number tables load in tens of milliseconds: here, not in
    // the first save that compares numbers.
    sol::tasks::utility().start([] { sol::PhoneReading::warmUp(); });
    // The painter splits a fill of many lines (a long line, a tall frame)
    // across the global pool and waits for it; the first paint would start
    // the pool's threads itself, each stack a change of the memory map that
    // waits on the readers' page faults. A worker starts them all now, and
    // they stay for the pool's expiry time.
    sol::tasks::userInitiated().start([] {
        QThreadPool& pool = *QThreadPool::globalInstance();
        const int n = pool.maxThreadCount();
        QSemaphore started, go, done;
        for (int i = 0; i < n; ++i)
            pool.start([&] {
                started.release();
                go.acquire();
                done.release();
            });
        started.acquire(n);
        go.release(n);
        done.acquire(n);
    });
    QApplication::setOrganizationName(QStringLiteral("SolContacts"));
    QApplication::setOrganizationDomain(QStringLiteral("tirnakel.com"));
    QApplication::setApplicationName(QStringLiteral("SolContacts"));
    QApplication::setApplicationDisplayName(QStringLiteral("Solmira Contacts"));
    QApplication::setApplicationVersion(QStringLiteral(SOL_APP_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("solcontacts"));
    sol::loadResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/AppLogo.svg")));
    sol::appearance::applyLight(app);

    sol::checks::installShellHooks();
    sol::translations::install();
    sol::SolContactsApp solApp;
    returnFreedMemoryAfterLoading(solApp.list());
    sol::MainWindow* window = solApp.newWindow();
    sol::StartupProbe::install(solApp, window);
    const int code = app.exec();
    // Nobody waits any more for the work still under way: it stops at its
    // next check, so the exit does not wait for a whole read or sort.
    sol::requestStop();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build tears everything down, so that its leak check sees
    // what the objects free.
    return code;
#else
    // Once the work under way has stopped or landed (a save either commits
    // or leaves the previous file whole) and the log is written, nothing can
    // be left half-done: the process ends without freeing one by one what
    // the system frees at once, a large book's people and lookups.
    sol::tasks::drainAll();
    sol::AppLog::flush();
    std::fflush(nullptr);
    std::_Exit(code);
#endif
}
