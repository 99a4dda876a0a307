// The app's widget tests run in a QApplication with the app's resources, and
// the app object gets the self-checks' hooks as the program gives them.
#include "SolContacts/SelfChecks/ShellHooks.h"
#include "SolContacts/Shell/Resources.h"
#include "tests/common/TestMain.h"

#include <QApplication>

namespace sol::test {

std::unique_ptr<QGuiApplication> makeTestApplication(int& argc, char** argv)
{
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("SolContactsTests"));
    QApplication::setApplicationName(QStringLiteral("test_app"));
    loadResources();
    checks::installShellHooks();
    return app;
}

} // namespace sol::test
