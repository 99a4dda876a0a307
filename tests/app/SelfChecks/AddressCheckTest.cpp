// The address check's lines for an address that splits and finds its ZIP,
// one whose place has several ZIP codes, one whose expected street keeps
// the unit on its line, and a lookup slower than the whole wait.
#include "SolContacts/SelfChecks/AddressCheck.h"
#include "SolContacts/SelfChecks/Checks.h"
#include "tests/app/SelfChecks/SelfCheckFixture.h"

#include <QCoroTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <memory>

namespace sol::test {
namespace {

using namespace std::chrono_literals;

class AddressCheckTest : public SelfCheckFixture
{
protected:
    // Pauses that let the lookup's answer in: each waits for the worker
    // reading the ZIP table (its first read can be slow on a busy machine),
    // then lets the answer through the event loop.
    void realPauses()
    {
        checks::setPauseForTesting([this](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            pauses.append(duration);
            tasks::userInitiated().waitForDone(10000);
            co_await QCoro::sleepFor(5ms);
        });
    }
};

TEST_F(AddressCheckTest, TheBuiltInAddressSplitsAndFindsItsZip)
{
    realPauses();
    tasks::waitFor(runAddressTest());
    EXPECT_EQ(messages(), (QStringList{"split: street 418 Larkspur Avenue South / Apt 6K | city Rhinebeck | state NY",
                                       "PASS pasted address split, ZIP 12572", "address test: done"}));
    // The ZIP ends the looks as soon as it is there.
    EXPECT_LT(pauses.size(), 40);
    for (const auto duration : pauses)
        EXPECT_EQ(duration, 250ms);
}

TEST_F(AddressCheckTest, AWrongPartOrAMissingZipFails)
{
    struct Case
    {
        const char* name;
        checks::AddressCase address;
        const char* verdict;
    };
    checks::AddressCase oneLine = checks::builtInAddress();
    oneLine.street = QStringLiteral("418 Larkspur Avenue South Apt 6K");
    checks::AddressCase severalZips = checks::builtInAddress();
    severalZips.pasted = QStringLiteral("418 larkspur avenue south Apt 6K , brooklyn, NY");
    severalZips.city = QStringLiteral("Brooklyn");
    const Case cases[] = {
        {"the unit belongs on a line of its own", oneLine, "FAIL pasted address split, ZIP 12572"},
        {"a place with several ZIP codes gets none", severalZips, "FAIL pasted address split, ZIP not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(logPath);
        pauses.clear();
        realPauses();
        tasks::waitFor(checks::runAddressCheck(c.address));
        const QStringList lines = messages();
        ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(lines[1], QString::fromUtf8(c.verdict));
        EXPECT_EQ(lines[2], "address test: done");
    }
    EXPECT_EQ(pauses.size(), 40) << "the last case looks for its ZIP 40 times";
}

TEST_F(AddressCheckTest, AZipArrivingAfterTheVerdictIsDropped)
{
    // Every worker of the lookup's pool is held until the verdict, so the
    // lookup cannot answer before it, however the machine schedules them; the
    // pauses end at once and the check gives up.
    // The workers share the gate, so one woken late still finds it.
    QThreadPool& pool = tasks::userInitiated();
    const int workers = pool.maxThreadCount();
    const auto gate = std::make_shared<QSemaphore>();
    for (int i = 0; i < workers; ++i)
        pool.start([gate] { gate->acquire(); });
    {
        const auto open = qScopeGuard([&] { gate->release(workers); });
        tasks::waitFor(runAddressTest());
    }
    EXPECT_EQ(pauses.size(), 40);
    EXPECT_EQ(messages().value(1), "FAIL pasted address split, ZIP not found");
    // The late answer finds its form gone and writes nothing anywhere.
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages().size(), 3);
}

} // namespace
} // namespace sol::test
