// The stall watchdog: the line it writes, and a stall of the GUI thread
// made on purpose.
#include "SolContacts/SelfChecks/StallWatch.h"
#include "SolContactsKit/SolLog.h"
#include "tests/common/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTest>
#include <gtest/gtest.h>

namespace sol::test {
namespace {

TEST(StallWatch, ALineFromTheThresholdOn)
{
    struct Case
    {
        qint64 nanoseconds;
        std::optional<QString> line;
    };
    const Case cases[] = {
        {99'900'000, std::nullopt},
        {100'000'000, QStringLiteral("main thread stalled 100 ms during: idle")},
        {2'500'999'999, QStringLiteral("main thread stalled 2500 ms during: idle")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StallWatch::stallLine(c.nanoseconds, QStringLiteral("idle")), c.line) << c.nanoseconds;
}

TEST(StallWatch, ABlockedGuiThreadIsLoggedWithTheActivity)
{
    TempDir dir;
    AppLog::setFolder(dir.path());
    StallWatch::setActivity(QStringLiteral("scroll bench"));
    StallWatch::start();
    QTest::qWait(120); // a probe or two go round
    QThread::msleep(400);
    QElapsedTimer waited;
    waited.start();
    QByteArray log;
    while (waited.elapsed() < 5000 && !log.contains("main thread stalled")) {
        QTest::qWait(50);
        AppLog::flush();
        QFile file(dir.filePath(QStringLiteral("app.log")));
        if (file.open(QIODevice::ReadOnly))
            log = file.readAll();
    }
    StallWatch::stop();
    StallWatch::setActivity(QStringLiteral("idle"));
    EXPECT_FALSE(StallWatch::isRunning());
    EXPECT_TRUE(log.contains("[stall] main thread stalled ")) << log.toStdString();
    EXPECT_TRUE(log.contains(" ms during: scroll bench")) << log.toStdString();
    AppLog::setFolder({});
}

} // namespace
} // namespace sol::test
