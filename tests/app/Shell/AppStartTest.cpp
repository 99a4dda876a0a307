// Start-up of the app object: every window starts the list, the checks named
// by launch arguments run once per process, and the sidecar hands over its
// photo store.
#include "tests/app/AppFixture.h"

#include "SolContacts/Editor/CirclesHelp.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

using namespace sol;
using namespace sol::test;

namespace {

class AppStartTest : public AppFixture
{
};

TEST_F(AppStartTest, SecondWindowDoesNotRunTheChecksAgain)
{
    MainWindow* first = app->newWindow();
    MainWindow* second = app->newWindow();
    ASSERT_TRUE(first && second);
    tasks::waitFor(app->startTask()); // a third caller, to wait for both
    tasks::waitFor(app->sidecarTask());
    EXPECT_EQ(app->windows().size(), 2);
    EXPECT_EQ(app->launchChecksRuns(), 1);
    EXPECT_EQ(app->sidecarChecksRuns(), 1);
    EXPECT_FALSE(list().people().isEmpty());
}

// The list starts reading before the window is built: people that arrive
// while the widgets are being made, or before the window is shown, still
// reach the table and its first paint, and the checks run once, after them.
TEST_F(AppStartTest, FirstWindowPaintsThePeopleOfAListThatStartedBeforeIt)
{
    SolContactsApp fresh(std::make_shared<SystemAddressBook>(root));
    ASSERT_TRUE(fresh.list().people().isEmpty());
    int checksSeenWithPeople = -1;
    QObject::connect(&fresh, &SolContactsApp::launchChecksStarted, &fresh,
                     [&] { checksSeenWithPeople = int(fresh.list().people().size()); });
    MainWindow* window = fresh.newWindow();
    bool painted = false;
    QObject::connect(window, &MainWindow::firstPeoplePainted, window, [&] { painted = true; });
    ASSERT_TRUE(waitUntil([&] { return painted; }));
    EXPECT_EQ(window->peopleList()->model()->rowCount(), this->window()->peopleList()->model()->rowCount());
    ASSERT_TRUE(waitUntil([&] { return fresh.launchChecksRuns() == 1; }));
    EXPECT_EQ(checksSeenWithPeople, list().people().size());
    tasks::waitFor(fresh.sidecarTask());
    test::finishStartedWork();
}

TEST_F(AppStartTest, SidecarReadyGivesOnePhotoStoreOnTheCloudFolder)
{
    EXPECT_FALSE(app->sidecar());
    EXPECT_FALSE(app->photos());
    tasks::waitFor(app->sidecarTask());
    ASSERT_TRUE(app->sidecar());
    ASSERT_TRUE(app->sidecar()->isReady());
    ASSERT_TRUE(app->photos());
    EXPECT_TRUE(app->photos()->root().endsWith("/Documents/People"));
    const auto store = app->photos();
    tasks::waitFor(app->sidecarTask());
    EXPECT_EQ(app->photos(), store); // the same folder keeps its store

    app->setSidecar(Sidecar::Status::noICloud());
    EXPECT_FALSE(app->photos());
}

TEST_F(AppStartTest, CirclesWindowIsASingleWindow)
{
    CirclesHelp* first = app->showCirclesHelp();
    CirclesHelp* again = app->showCirclesHelp();
    EXPECT_EQ(first, again);
    EXPECT_EQ(first->windowTitle(), "Circles");
    EXPECT_EQ(first->objectName(), "circles-help");
    EXPECT_EQ(first->minimumSize(), QSize(640, 720));
    emit first->done();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(app->showCirclesHelp(), nullptr);
}

// Test processes run side by side; a setting one writes must not reach another.
TEST(AppTestIsolation, SettingsStayInTheFolderOfThisRun)
{
    const QString own = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(own.isEmpty());
    QSettings settings;
    settings.setValue(QStringLiteral("isolationProbe"), true);
    settings.sync();
    EXPECT_TRUE(settings.fileName().startsWith(own + QLatin1Char('/'))) << settings.fileName().toStdString();
    settings.remove(QStringLiteral("isolationProbe"));
}

} // namespace
