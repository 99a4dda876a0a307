// The cloud-folder notice over the list column follows the sidecar status:
// nothing until the folder was looked for, the notice when there is none.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/People/PeopleListPane.h"
#include "SolContacts/Shell/CloudBanner.h"

#include <QLabel>

using namespace sol;
using namespace sol::test;

namespace {

class CloudBannerTest : public ShellFixture
{
};

TEST_F(CloudBannerTest, ShowsOnlyWhileThereIsNoCloudFolder)
{
    auto w = window();
    w->show();
    CloudBanner* banner = w->cloudBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible()) << "not looked for yet";

    app->setSidecar(Sidecar::Status::noICloud());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->label()->text(), CloudBanner::message());
    EXPECT_TRUE(w->listColumn()->isAncestorOf(banner));
    // It spans the column above the header and the people.
    EXPECT_LT(banner->mapTo(w->listColumn(), QPoint(0, 0)).y(),
              w->listPane()->mapTo(w->listColumn(), QPoint(0, 0)).y());

    app->setSidecar(Sidecar::Status::ready(dir.filePath("cloud/Documents")));
    EXPECT_FALSE(banner->isVisible());
}

} // namespace
