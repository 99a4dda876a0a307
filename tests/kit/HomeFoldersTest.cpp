// The address book, the cloud folder and the log go by one home: with HOME pointing elsewhere
// they all move there, and the XDG variables move them together. The log's folder is chosen once
// a process, so each case runs in a child process of its own.
#include "Platform/ContactStore/ContactStore.h"
#include "SolContactsKit/Sidecar/Sidecar.h"
#include "SolContactsKit/SolLog.h"
#include "tests/common/TempDir.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUrl>
#include <cstdio>
#include <gtest/gtest.h>

using namespace sol;

namespace {

const char* childVariable = "SOL_HOME_FOLDERS_CHILD";
const char* childXdgVariable = "SOL_HOME_FOLDERS_CHILD_XDG";

} // namespace

// Runs only as the child of the test below: sets its home (and, when asked, the XDG folders)
// under the folder it is given, since the test main points the XDG folders elsewhere, and
// prints where the three folders are.
TEST(HomeFoldersChild, PrintsItsFolders)
{
    const QByteArray base = qgetenv(childVariable);
    if (base.isEmpty())
        GTEST_SKIP() << "runs only as the child of HomeFolders.TheBookTheCloudAndTheLogShareOneHome";
    for (const char* variable :
         {"SOLCONTACTS_ADDRESSBOOK", "SOLCONTACTS_CLOUD", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qunsetenv(variable);
    qputenv("HOME", base + "/home");
    if (!qEnvironmentVariableIsEmpty(childXdgVariable)) {
        qputenv("XDG_DATA_HOME", base + "/data");
        qputenv("XDG_STATE_HOME", base + "/state");
    }
    const QString lines = QStringLiteral("book=%1\ncloud=%2\nlog=%3\n")
                              .arg(ContactStore::defaultRootPath(), Sidecar::cloudFolder(),
                                   AppLog::fileURL().toLocalFile());
    std::fputs(lines.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

TEST(HomeFolders, TheBookTheCloudAndTheLogShareOneHome)
{
    if (!qEnvironmentVariableIsEmpty(childVariable))
        GTEST_SKIP();
    struct Case
    {
        const char* name;
        bool xdg;
        const char* book;
        const char* cloud;
        const char* log;
    };
    const Case cases[] = {
        {"HOME alone", false, "/home/.local/share/contacts", "/home/.local/share/SolContacts/Cloud",
         "/home/.local/state/SolContacts/app.log"},
        {"HOME and the XDG folders", true, "/data/contacts", "/data/SolContacts/Cloud", "/state/SolContacts/app.log"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::TempDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVariable), dir.path());
        if (tc.xdg)
            env.insert(QString::fromLatin1(childXdgVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=HomeFoldersChild.PrintsItsFolders")});
        ASSERT_TRUE(child.waitForFinished(60'000));
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        for (const auto& [key, expected] :
             {std::pair{"book=", tc.book}, std::pair{"cloud=", tc.cloud}, std::pair{"log=", tc.log}}) {
            const QString line = QLatin1String(key) + dir.path() + QLatin1String(expected) + QLatin1Char('\n');
            EXPECT_TRUE(out.contains(line)) << line.toStdString() << " not in:\n" << out.toStdString();
        }
    }
}
