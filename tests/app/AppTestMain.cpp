// The app's widget tests need a QApplication; otherwise the same isolation as
// every other test area: nothing touches the user's own folders. The app
// object gets the self-checks' hooks as the program gives them.
#include "SolContacts/SelfChecks/ShellHooks.h"
#include "SolContacts/Shell/Resources.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    for (const char* var : {"XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        qputenv(var, home.filePath(QString::fromLatin1(var)).toLocal8Bit());
    qputenv("SOLCONTACTS_ADDRESSBOOK", home.filePath(QStringLiteral("contacts")).toLocal8Bit());
    qputenv("SOLCONTACTS_CLOUD", home.filePath(QStringLiteral("cloud")).toLocal8Bit());
    // Test mode keeps settings in one folder under the home that every test
    // process shares; tests run side by side would take each other's choices
    // (a hidden headings column, a sort order) as their own.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, home.filePath(QStringLiteral("XDG_CONFIG_HOME")));
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("SolContactsTests"));
    QApplication::setApplicationName(QStringLiteral("test_app"));
    sol::loadResources();
    sol::checks::installShellHooks();
    return RUN_ALL_TESTS();
}
