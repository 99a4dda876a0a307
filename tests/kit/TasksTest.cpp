// Detached tasks: nobody awaits them, so a failure must reach the log
// instead of vanishing with the task.
#include "SolContactsKit/Tasks.h"

#include "Platform/Error.h"
#include "tests/common/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace sol;

namespace {

// Ends after a hop to a pool, as real detached work does, with the outcome
// the case asks for.
template<typename T>
QCoro::Task<T> work(std::atomic<int>& ran, int outcome)
{
    auto hop = tasks::run(tasks::utility(), [&ran] { ++ran; });
    co_await std::move(hop);
    switch (outcome) {
    case 1: throw Error(QStringLiteral("The disk is full."));
    case 2: throw std::runtime_error("bad thing");
    case 3: throw 42;
    }
    if constexpr (!std::is_void_v<T>)
        co_return T{};
}

TEST(TasksTest, DetachedTasksLogTheirFailures)
{
    struct Case
    {
        int outcome;
        bool returnsValue;
        QString expected; // empty: nothing is logged
    };
    const Case cases[] = {
        {0, false, {}},
        {0, true, {}},
        {1, false, "saving the note failed: The disk is full."},
        {2, true, "saving the note failed: bad thing"},
        {3, false, "saving the note failed: an exception of unknown type"},
    };
    const SolLog log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("tasks-test"));
    test::LogCapture logged;
    for (const Case& c : cases) {
        logged.clear();
        std::atomic<int> ran = 0;
        if (c.returnsValue)
            tasks::detach(work<int>(ran, c.outcome), log, QStringLiteral("saving the note"));
        else
            tasks::detach(work<void>(ran, c.outcome), log, QStringLiteral("saving the note"));
        // Until the error is logged, or, when none is due, a while after the
        // work ran, so that its continuation had its turn on this thread.
        QStringList errors;
        QDeadlineTimer deadline(5000);
        QDeadlineTimer settle(QDeadlineTimer::Forever);
        while (!deadline.hasExpired() && errors.isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            for (const test::LogCapture::Line& l : logged.take())
                if (l.category == "com.tirnakel.solcontacts.tasks-test" && l.type == QtCriticalMsg)
                    errors << l.message;
            if (ran == 1 && settle.isForever())
                settle.setRemainingTime(100);
            if (c.expected.isEmpty() && !settle.isForever() && settle.hasExpired())
                break;
        }
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(errors, c.expected.isEmpty() ? QStringList() : QStringList{c.expected}) << c.outcome;
    }
}

} // namespace
