// The GUI thread's named activities: nested, closed out of order, and
// opened where no stall is watched.
#include "SolContactsKit/Activity.h"

#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace sol::test {
namespace {

TEST(ActivityScope, NamesTheOpenScopesOldestFirst)
{
    EXPECT_EQ(ActivityScope::current(), "idle");
    {
        const ActivityScope launch(QStringLiteral("launch load"));
        EXPECT_EQ(ActivityScope::current(), "launch load");
        {
            const ActivityScope sort(QStringLiteral("sort"));
            EXPECT_EQ(ActivityScope::current(), "launch load > sort");
        }
        EXPECT_EQ(ActivityScope::current(), "launch load") << "the outer one again";
    }
    EXPECT_EQ(ActivityScope::current(), "idle");

    // A coroutine's scope may close while a newer one is open: each takes
    // only its own name away.
    auto save = std::make_unique<ActivityScope>(QStringLiteral("save"));
    auto page = std::make_unique<ActivityScope>(QStringLiteral("page shown"));
    save.reset();
    EXPECT_EQ(ActivityScope::current(), "page shown");
    page.reset();
    EXPECT_EQ(ActivityScope::current(), "idle");
}

TEST(ActivityScope, RunsOfOneActivityAtOnceAreNamedOnce)
{
    // Three moves to the Trash in flight, a sort inside the second one.
    auto first = std::make_unique<ActivityScope>(QStringLiteral("move to Trash"));
    auto second = std::make_unique<ActivityScope>(QStringLiteral("move to Trash"));
    auto sort = std::make_unique<ActivityScope>(QStringLiteral("sort"));
    auto third = std::make_unique<ActivityScope>(QStringLiteral("move to Trash"));
    EXPECT_EQ(ActivityScope::current(), "move to Trash > sort");
    first.reset();
    sort.reset();
    EXPECT_EQ(ActivityScope::current(), "move to Trash") << "the others still hold the name";
    second.reset();
    third.reset();
    EXPECT_EQ(ActivityScope::current(), "idle");
}

TEST(ActivityScope, ScopesOfOtherThreadsNameNothing)
{
    const ActivityScope gui(QStringLiteral("merge"));
    std::optional<QString> seen;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const ActivityScope work(QStringLiteral("worker"));
        seen = ActivityScope::current();
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_EQ(seen, "merge");
    EXPECT_EQ(ActivityScope::current(), "merge");
}

} // namespace
} // namespace sol::test
