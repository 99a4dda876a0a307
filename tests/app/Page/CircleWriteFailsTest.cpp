// A circle picked on the page whose write fails: while the picker still
// shows that person, the picker itself says why; once it shows someone
// else, the window's alert says whose circle stayed as it was. Either way
// the person keeps their circle and the failure is told once.
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Editor/CirclePicker.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/PersonWrites.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "tests/app/Shell/ShellFixture.h"

#include <QTest>

namespace sol::test {
namespace {

class CircleWriteFailsTest : public ShellFixture, public ::testing::WithParamInterface<bool>
{
protected:
    CircleWriteFailsTest() { book = reopenBehindFaultyBook(); }
    ~CircleWriteFailsTest() override { book->release(); }

    bool show(MainWindow& w, const QString& name)
    {
        const QString id = idOf(name);
        w.navigation().setSelection(id);
        PersonPane* pane = w.detailColumn()->personPane();
        return QTest::qWaitFor([&] { return pane->shownCard() && pane->shownCard()->id() == id; }, patienceMs);
    }

    std::shared_ptr<FaultyAddressBook> book;
};

TEST_P(CircleWriteFailsTest, AFailedCircleWriteIsToldWhereThePersonStillShows)
{
    const bool movedOn = GetParam();
    std::unique_ptr<MainWindow> w = shown();
    ASSERT_TRUE(show(*w, "Cy Cole"));
    auto* picker = w->detailColumn()->personPane()->findChild<CirclePicker*>();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isVisible(); }, patienceMs));
    const QString cy = idOf("Cy Cole");

    // The write waits, then fails as a full disk does.
    book->holdAt(1, QStringLiteral("setCircle"));
    book->failAt(1, QStringLiteral("setCircle"));
    const int closest = int(CirclePicker::order().indexOf(std::optional<ContactCircle>(ContactCircle::closest)));
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->notchRect(closest).center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return book->holding(); }, patienceMs));
    if (movedOn) {
        ASSERT_TRUE(show(*w, "Ann Abbot"));
    }
    book->release();
    PersonPane* pane = w->detailColumn()->personPane();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !book->faultPending() && !pane->editRouter()->writes().busy(); }, patienceMs));
    finishStartedWork();
    QCoreApplication::processEvents();

    EXPECT_EQ(list().person(cy)->circle(), std::nullopt);
    if (movedOn) {
        EXPECT_EQ(list().actionError(), "Couldn't change the circle of Cy Cole: The disk is full.");
        EXPECT_EQ(picker->message(), std::nullopt);
    } else {
        EXPECT_EQ(picker->message(), "The disk is full.");
        EXPECT_EQ(list().actionError(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(, CircleWriteFailsTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "AfterThePickerMovedOnToSomeoneElse" : "WhileThePickerShowsThePerson";
});

} // namespace
} // namespace sol::test
