// Runs every GoogleTest case inside a Qt application object, so tests can use
// event loops, timers, QCoro's waitFor and offscreen widgets.
#include "tests/common/TestMain.h"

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
    // Nothing a test does may touch the user's own logs, caches or data.
    QTemporaryDir home;
    for (const char* var : {"XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        const QString dir = home.filePath(QString::fromLatin1(var));
        qputenv(var, dir.toLocal8Bit());
    }
    // The fonts of the tests are their own, the same on every machine: a
    // desktop's extra faces would change how text lays out. A run may ask for
    // the machine's fonts to see how the layout fares with them.
    if (qgetenv("SOL_TEST_FONTS") != "system")
        qputenv("FONTCONFIG_FILE", SOL_SOURCE_DIR "/tests/common/fonts.conf");
    qputenv("SOLCONTACTS_ADDRESSBOOK", home.filePath(QStringLiteral("contacts")).toLocal8Bit());
    qputenv("SOLCONTACTS_CLOUD", home.filePath(QStringLiteral("cloud")).toLocal8Bit());
    // Test mode keeps settings in one folder under the home that every test
    // process shares; tests run side by side would take each other's choices
    // (a hidden headings column, a sort order) as their own.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, home.filePath(QStringLiteral("XDG_CONFIG_HOME")));
    const std::unique_ptr<QGuiApplication> app = sol::test::makeTestApplication(argc, argv);
    return RUN_ALL_TESTS();
}
