// The stall watchdog: the line it writes, and a stall of the GUI thread
// made on purpose inside named activities.
#include "SolContacts/SelfChecks/StallWatch.h"
#include "SolContactsKit/Activity.h"
#include "SolContactsKit/SolLog.h"
#include "tests/common/TempDir.h"
#include "tests/common/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

TEST(StallWatch, TheActivityIsEachNameSeenWhileTheProbeWaited)
{
    const std::pair<QStringList, QString> cases[] = {
        {{}, QStringLiteral("idle")}, // nothing seen: what is open now
        {{"idle", "idle"}, QStringLiteral("idle")},
        {{"sort", "sort", "sort"}, QStringLiteral("sort")},
        {{"idle", "sort", "idle", "page shown", "sort"}, QStringLiteral("sort, page shown")},
    };
    for (const auto& [seen, activity] : cases)
        EXPECT_EQ(StallWatch::activityOf(seen), activity) << seen.join('|').toStdString();
}

// The work that holds the GUI thread up names itself in a scope that is
// over by the time the probe runs: the line still names it, inside the
// activity still open around it.
TEST(StallWatch, AStallInsideAnActivityIsLoggedWithIt)
{
    TempDir dir;
    AppLog::setFolder(dir.path());
    const auto log = [&] {
        AppLog::flush();
        QFile file(dir.filePath(QStringLiteral("app.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const ActivityScope saving(QStringLiteral("save"));
    StallWatch::start();
    // A busy machine may start the watch late, after a first stall: stall
    // again until a probe has waited through one.
    for (int attempt = 0; attempt < 10 && !log().contains("main thread stalled"); ++attempt) {
        {
            const ActivityScope showing(QStringLiteral("page shown"));
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 300) {
            }
        }
        (void)QTest::qWaitFor([&] { return log().contains("main thread stalled"); }, sol::test::patienceMs);
    }
    StallWatch::stop();
    EXPECT_FALSE(StallWatch::isRunning());
    const QByteArray lines = log();
    EXPECT_TRUE(lines.contains("[stall] main thread stalled ")) << lines.toStdString();
    EXPECT_TRUE(lines.contains(" ms during: save > page shown\n")) << lines.toStdString();
    AppLog::setFolder({});
}

} // namespace
} // namespace sol::test
