// Handing freed memory back: the trim holds the allocator the GUI thread
// allocates from, so while it runs the GUI thread's activity names it.
#include "SolContactsKit/FreedMemory.h"

#include "SolContactsKit/Activity.h"
#include "tests/common/Wait.h"

#include <gtest/gtest.h>

namespace sol::test {
namespace {

TEST(FreedMemory, TheGuiThreadIsNamedForTheTrimUntilItEnds)
{
    ASSERT_TRUE(waitUntil([] { return ActivityScope::current() == QStringLiteral("idle"); }));
    {
        const ActivityScope refreshing(QStringLiteral("launch load"));
        returnFreedMemory();
        // Both a second call, which shares the trim, and the work it came
        // from are named.
        returnFreedMemory();
        EXPECT_EQ(ActivityScope::current(), QStringLiteral("launch load > return freed memory"));
    }
    EXPECT_TRUE(waitUntil([] { return ActivityScope::current() == QStringLiteral("idle"); }))
        << ActivityScope::current().toStdString();
}

} // namespace
} // namespace sol::test
