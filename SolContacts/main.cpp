// solcontacts: the contacts manager's window on the user's address book.
#include "SolContacts/SelfChecks/ShellHooks.h"
#include "SolContacts/Shell/Appearance.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Shell/Resources.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContacts/Shell/StartupProbe.h"

#include "Platform/Parallel.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
    sol::SolContactsApp solApp;
    sol::MainWindow* window = solApp.newWindow();
    sol::StartupProbe::install(solApp, window);
    const int code = app.exec();
    // Nobody waits any more for the work still under way: it stops at its
    // next check, so the exit does not wait for a whole read or sort.
    sol::requestStop();
    return code;
}
