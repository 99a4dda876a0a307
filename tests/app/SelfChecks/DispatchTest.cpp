// The launch tables: which rows run, in which order, how often; the inspect
// query; and when a run of both tables counts as finished.
#include "SolContacts/SelfChecks/LaunchTables.h"
#include "SolContacts/SelfChecks/SelfCheckRun.h"
#include "tests/app/SelfChecks/SelfCheckFixture.h"

#include <QCoroTimer>

namespace sol::test {
namespace {

using checks::CheckContext;
using checks::CheckEntry;

// Runs a small made-up table through the dispatcher and notes which rows were called, then checks
// the real tables and the end of a whole run. The check functions are plain functions without
// state of their own, so they report through the two lists here, which outlive a single test and
// must be cleared. Each row appends before it first suspends, so the order of entries is the order
// in which rows started.
QStringList ran;
QList<bool> sawPhotos;

// The number is a template argument so that each row gets its own plain function and can still be
// told apart.
template<int N>
QCoro::Task<void> record(const CheckContext& context)
{
    ran.append(QString::number(N));
    sawPhotos.append(context.photos != nullptr);
    // Each check gives up the GUI thread once, as real ones do.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
}

QCoro::Task<void> throws(const CheckContext&)
{
    ran.append(QStringLiteral("throws"));
    throw std::runtime_error("broken check");
    // Never reached, but the keyword makes this a coroutine: the exception then lands in the
    // returned task instead of leaving the call itself.
    co_return;
}

// The order here differs from that of the arguments in the tests, and the null function stands for
// a row that has nothing to run.
const QList<CheckEntry> table = {
    {"-One", "", record<1>},    {"-Two", "", record<2>},   {"-Broken", "", throws},
    {"-NotBuilt", "", nullptr}, {"-Three", "", record<3>},
};

class DispatchTest : public SelfCheckFixture
{
protected:
    DispatchTest()
    {
        ran.clear();
        sawPhotos.clear();
    }

    QStringList runWith(const QStringList& arguments, checks::Photos photos = nullptr)
    {
        ran.clear();
        // Waits for the whole table, so the list is complete when it is returned. The seen photos
        // are not cleared here, only in the constructor.
        tasks::waitFor(checks::runTable(table, list(), std::move(photos), [arguments] { return arguments; }));
        return ran;
    }
};

TEST_F(DispatchTest, PresentRowsRunOnceInTheTablesOrder)
{
    struct Case
    {
        QStringList arguments;
        QStringList ran;
    };
    // Asking for -Three before -One still gives 1, 3, and a repeated argument runs its row once.
    // Matching is exact: "-two" differs in case and "One" lacks the dash.
    const Case cases[] = {
        {{"app", "-Three", "-One"}, {"1", "3"}},
        {{"app", "-Two", "-Two", "-Two"}, {"2"}},
        {{"app", "-NotBuilt", "-two", "One"}, {}},
        {{"app"}, {}},
        // A check that throws ends its row with a FAIL line; the next row runs.
        {{"app", "-Three", "-Broken", "-Two"}, {"2", "throws", "3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runWith(c.arguments), c.ran) << c.arguments.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(messages().contains(QStringLiteral("FAIL error: broken check")));
}

TEST_F(DispatchTest, ThePhotoStoreIsAskedForAfreshForEveryRow)
{
    int asked = 0;
    std::shared_ptr<ContactPhotos> store;
    runWith({"app", "-One", "-Two"}, [&] {
        ++asked;
        // The store is empty as well, so both rows see no photos; what matters is the count of two
        // requests for two rows.
        return asked == 2 ? store : nullptr;
    });
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(sawPhotos, (QList<bool>{false, false}));
}

TEST(DispatchInspect, TheQueryIsTheElementAfterTheFirstInspectArgument)
{
    EXPECT_EQ(checks::inspectQuery({"app", "-SolInspect", "ZZ SolContacts"}), QStringLiteral("ZZ SolContacts"));
    // The next element is taken as it stands, even when it looks like an argument, and a later
    // -SolInspect is ignored.
    EXPECT_EQ(checks::inspectQuery({"app", "-SolInspect", "-SolNoteTest", "-SolInspect", "x"}),
              QStringLiteral("-SolNoteTest"));
    EXPECT_EQ(checks::inspectQuery({"app", "-SolEditTest", "-SolInspect"}), std::nullopt);
    EXPECT_EQ(checks::inspectQuery({"app"}), std::nullopt);
}

TEST(DispatchTables, ArgumentsAreUniqueAndEveryBuiltCheckHasALaunch)
{
    // Shared by both tables, so an argument may not appear in one and again in the other.
    QStringList seen;
    for (const QList<CheckEntry>& t : {checks::launchTable(), checks::sidecarTable()})
        for (const CheckEntry& e : t) {
            EXPECT_FALSE(seen.contains(QString::fromUtf8(e.argument))) << e.argument;
            seen.append(QString::fromUtf8(e.argument));
        }
    EXPECT_EQ(checks::launchTable().first().argument, QByteArray("-SolBench"));
    // Being last, the clean-up starts after the other rows of its table.
    EXPECT_EQ(checks::sidecarTable().last().argument, QByteArray("-SolCleanupTests"));
    const QList<checks::CheckLaunch> launches = checks::checkLaunches();
    ASSERT_FALSE(launches.isEmpty());
    EXPECT_EQ(launches.last().arguments, (QStringList{"-SolInspect", "ZZ SolContacts"}));
}

TEST_F(DispatchTest, ARunFinishesAfterBothTablesAndEveryHold)
{
    SelfCheckRun run([] { return QStringList{"app"}; });
    int finished = 0;
    QObject::connect(&run, &SelfCheckRun::finished, [&] { ++finished; });
    run.runLaunchTable(list());
    EXPECT_TRUE(run.launchTableDone());
    // Taken between the two tables, so finishing the second one is not enough to end the run.
    SelfCheckRun::hold();
    run.runSidecarTable(list(), nullptr);
    EXPECT_TRUE(run.sidecarTableDone());
    EXPECT_EQ(finished, 0);
    SelfCheckRun::release();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(run.isFinished());
}

} // namespace
} // namespace sol::test
