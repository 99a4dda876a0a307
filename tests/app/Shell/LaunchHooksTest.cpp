// The presentation hooks started by launch arguments, with the waits
// recorded instead of slept.
#include "tests/app/AppFixture.h"

#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Shell/LaunchHooks.h"

#include <QApplication>
#include <QCoroTimer>

using namespace sol;
using namespace sol::test;
using namespace std::chrono_literals;

namespace {

// Runs LaunchHooks with chosen launch arguments and checks the window once its coroutine has
// ended. hooksOf replaces the pause with one that notes the requested milliseconds in waits, so a
// test can check what happened and how long it would have taken. onPause, when set, lets a test
// act in the middle of a run. The list of waits grows over a whole test unless it is cleared, so a
// check after a second run covers both.
class LaunchHooksTest : public AppFixture
{
protected:
    // Hooks of a shown window that record their waits and wait no time.
    LaunchHooks* hooksOf(MainWindow* w, const QStringList& args)
    {
        auto* hooks = new LaunchHooks(w);
        hooks->setArguments(QStringList{"solcontacts"} + args);
        hooks->setPause([this](std::chrono::milliseconds d) -> QCoro::Task<void> {
            // Noted before onPause runs, so a wait during which the window is closed still counts.
            waits.append(int(d.count()));
            if (onPause)
                onPause();
            // Still goes through the event loop. It comes last because a lambda's captures live in
            // the lambda and not in the coroutine, and onPause may close the window the hooks
            // belong to; nothing captured is used after it.
            co_await QCoro::sleepFor(0ms);
        });
        return hooks;
    }

    void run(LaunchHooks* hooks) { tasks::waitFor(hooks->run()); }

    QList<int> waits;
    std::function<void()> onPause;
};

TEST_F(LaunchHooksTest, WidthAcceptsOnlyAWholeNumber)
{
    struct Case
    {
        QStringList args;
        std::optional<double> width;
    };
    // The entire text must read as a finite number that is not negative. A fraction passes, a
    // leading space does not, a flag without a value gives nothing, and of two flags the first
    // wins: 1200 before 900 gives 1200.
    const Case cases[] = {
        {{"-SolWindowWidth", "1400"}, 1400.0},       {{"-SolWindowWidth", "1234.5"}, 1234.5},
        {{"-SolWindowWidth", "wide"}, std::nullopt}, {{"-SolWindowWidth", " 1400"}, std::nullopt},
        {{"-SolWindowWidth", "inf"}, std::nullopt},  {{"-SolWindowWidth", "-5"}, std::nullopt},
        {{"-SolWindowWidth"}, std::nullopt},         {{"-SolWindowWidth", "1200", "-SolWindowWidth", "900"}, 1200.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(LaunchHooks::width(QStringList{"solcontacts"} + c.args), c.width);
    }
}

TEST_F(LaunchHooksTest, WidthAfterOneSecondKeepsTheHeight)
{
    auto w = window();
    w->resize(1100, 700);
    w->show();
    run(hooksOf(w.get(), {"-SolWindowWidth", "1400"}));
    EXPECT_EQ(waits, QList<int>{1000});
    EXPECT_EQ(w->width(), 1400);
    EXPECT_EQ(w->height(), 700);
    EXPECT_TRUE(w->showsHeadingsColumn());
}

TEST_F(LaunchHooksTest, HeightAloneOrWithTheWidthInOneStep)
{
    auto w = window();
    w->resize(1100, 700);
    w->show();
    run(hooksOf(w.get(), {"-SolWindowHeight", "1600"}));
    EXPECT_EQ(waits, QList<int>{1000});
    EXPECT_EQ(w->size(), QSize(1100, 1600));
    // Emptied so that the next check sees the second run alone: width and height together cost one
    // wait of 1000, not two.
    waits.clear();
    run(hooksOf(w.get(), {"-SolWindowHeight", "900", "-SolWindowWidth", "1300"}));
    EXPECT_EQ(waits, QList<int>{1000});
    EXPECT_EQ(w->size(), QSize(1300, 900));
    EXPECT_EQ(LaunchHooks::height({"solcontacts", "-SolWindowHeight", "tall"}), std::nullopt);
}

TEST_F(LaunchHooksTest, AWidthThatIsNoNumberWaitsForNothing)
{
    auto w = window();
    w->resize(1100, 700);
    w->show();
    // The unreadable width drops its own step and wait, while the selection after it still runs.
    run(hooksOf(w.get(), {"-SolWindowWidth", "wide", "-SolSelect", "Bea"}));
    EXPECT_EQ(waits, QList<int>{1000}); // only the selection's own second
    EXPECT_EQ(w->width(), 1100);
    EXPECT_EQ(w->navigation().selection(), idOf("Bea Brook"));
}

TEST_F(LaunchHooksTest, SelectTakesTheFirstPrefixMatchOrNobody)
{
    auto w = window();
    run(hooksOf(w.get(), {"-SolSelect", "B"}));
    QString first;
    // The expected person is worked out from the list's own order, so the test does not depend on
    // which B comes first.
    for (const Person& p : list().people())
        if (p.displayName().startsWith('B')) {
            first = p.id();
            break;
        }
    EXPECT_EQ(w->navigation().selection(), first);
    EXPECT_EQ(w->navigation().column(), Navigation::Column::detail);

    // Matching nobody also clears the selection the first run made.
    run(hooksOf(w.get(), {"-SolSelect", "b"})); // case counts
    EXPECT_FALSE(w->navigation().selection());
}

TEST_F(LaunchHooksTest, EditOpenOnlyWithASelection)
{
    auto w = window();
    run(hooksOf(w.get(), {"-SolEditOpen"}));
    EXPECT_EQ(w->detailActions().editRequests(), 0);
    run(hooksOf(w.get(), {"-SolSelect", "Cy", "-SolEditOpen"}));
    // Covers both runs, as waits is not cleared between them: two waits of one second in total.
    EXPECT_EQ(waits, (QList<int>{1000, 1000}));
    EXPECT_EQ(w->detailActions().editRequests(), 1);
}

TEST_F(LaunchHooksTest, MergeOpensOverEveryoneOfThatNameWhenThereAreTwo)
{
    auto w = window();
    // A single person of that name leaves nothing to merge, so no merge opens.
    run(hooksOf(w.get(), {"-SolMergeOpen", "Cy Cole"}));
    EXPECT_FALSE(w->mergingPicked());
    run(hooksOf(w.get(), {"-SolMergeOpen", "Dana Dunn"}));
    ASSERT_TRUE(w->mergingPicked());
    EXPECT_EQ(w->mergingPicked()->people.size(), 2);
    EXPECT_EQ(w->mergingPicked()->reasons, QStringList{"picked"});
}

TEST_F(LaunchHooksTest, EmptyAddressBookGivesUpAfter120Waits)
{
    const QString empty = dir.filePath("empty");
    QDir().mkpath(empty + "/local");
    // Replaced before the window is made, so the window works on the empty address book.
    app = std::make_unique<SolContactsApp>(std::make_shared<SystemAddressBook>(empty));
    auto w = window();
    run(hooksOf(w.get(), {"-SolSelect", "A"}));
    // 120 waits of 500 ms for people to appear, a minute in all, then the selection's own 1000 ms,
    // which makes 121.
    ASSERT_EQ(waits.size(), 121);
    EXPECT_EQ(waits.count(500), 120);
    EXPECT_EQ(waits.last(), 1000);
    EXPECT_FALSE(w->navigation().selection());
}

TEST_F(LaunchHooksTest, HooksOfAClosedWindowLeaveTheOtherWindowsAlone)
{
    auto other = window();
    other->resize(1100, 700);
    other->show();
    // Held by a pointer of its own so that onPause can destroy the window in the middle of the
    // run.
    auto closing = std::make_unique<MainWindow>(*app);
    closing->show();
    LaunchHooks* hooks = hooksOf(closing.get(), {"-SolWindowWidth", "1500", "-SolSelect", "Ann"});
    onPause = [&] { closing.reset(); };
    run(hooks);
    // Neither the 1500 width nor the selection of Ann may fall on the window that is still open.
    EXPECT_EQ(other->width(), 1100);
    EXPECT_FALSE(other->navigation().selection());
    EXPECT_EQ(waits.size(), 1); // nothing more waits for a window that is gone
}

TEST_F(LaunchHooksTest, DarkAppliesAtOnce)
{
    auto w = window();
    // The palette belongs to the whole application, so it is put back at the end or later tests
    // would run dark.
    const QPalette before = QApplication::palette();
    run(hooksOf(w.get(), {"-SolDark"}));
    // Lightness runs from 0 to 255, so a value under 80 is clearly dark.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);
    EXPECT_TRUE(waits.isEmpty());
    QApplication::setPalette(before);
}

} // namespace
