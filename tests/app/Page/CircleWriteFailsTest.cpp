// A circle picked on the page whose write fails: while the picker still
// shows that person, the picker itself says why; once it shows someone
// else, or its window has closed and the picker with it, the alert of the
// window still open says whose circle stayed as it was. Either way the
// person keeps their circle and the failure is told once.
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Editor/CirclePicker.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/PersonWrites.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "tests/app/Shell/ShellFixture.h"

#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

namespace sol::test {
namespace {

// What the picker does while the write waits.
enum class Meanwhile { staysOnThePerson, movesOnToSomeoneElse, closesWithItsWindow };

class CircleWriteFailsTest : public ShellFixture, public ::testing::WithParamInterface<Meanwhile>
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
    const Meanwhile meanwhile = GetParam();
    // A second window stays open throughout; the picker's window goes, as
    // the app's windows go, when it is closed.
    std::unique_ptr<MainWindow> other = shown();
    QPointer<MainWindow> w = shown().release();
    w->setAttribute(Qt::WA_DeleteOnClose);
    const auto closeLeft = qScopeGuard([&] { delete w.data(); });
    ASSERT_TRUE(show(*w, "Cy Cole"));
    QPointer<CirclePicker> picker = w->detailColumn()->personPane()->findChild<CirclePicker*>();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isVisible(); }, patienceMs));
    const QString cy = idOf("Cy Cole");
    PersonWrites writes = w->detailColumn()->personPane()->editRouter()->writes();

    // The write waits, then fails as a full disk does.
    book->holdAt(1, QStringLiteral("setCircle"));
    book->failAt(1, QStringLiteral("setCircle"));
    const int closest = int(CirclePicker::order().indexOf(std::optional<ContactCircle>(ContactCircle::closest)));
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->notchRect(closest).center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return book->holding(); }, patienceMs));
    switch (meanwhile) {
    case Meanwhile::staysOnThePerson: break;
    case Meanwhile::movesOnToSomeoneElse: ASSERT_TRUE(show(*w, "Ann Abbot")); break;
    case Meanwhile::closesWithItsWindow:
        // As the close button of its title bar closes it.
        w->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w && !picker; }, patienceMs));
        break;
    }
    book->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !book->faultPending() && !writes.busy(); }, patienceMs));
    finishStartedWork();
    QCoreApplication::processEvents();

    EXPECT_EQ(list().person(cy)->circle(), std::nullopt);
    if (meanwhile == Meanwhile::staysOnThePerson) {
        EXPECT_EQ(picker->message(), "The disk is full.");
        EXPECT_EQ(list().actionError(), std::nullopt);
        return;
    }
    const QString told = QStringLiteral("Couldn't change the circle of Cy Cole: The disk is full.");
    EXPECT_EQ(list().actionError(), told);
    ASSERT_TRUE(other->actionErrorAlert());
    EXPECT_TRUE(other->actionErrorAlert()->isVisible());
    EXPECT_EQ(other->actionErrorAlert()->informativeText(), told);
    if (picker) {
        EXPECT_EQ(picker->message(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(, CircleWriteFailsTest,
                         ::testing::Values(Meanwhile::staysOnThePerson, Meanwhile::movesOnToSomeoneElse,
                                           Meanwhile::closesWithItsWindow),
                         [](const ::testing::TestParamInfo<Meanwhile>& info) {
                             switch (info.param) {
                             case Meanwhile::staysOnThePerson: return "WhileThePickerShowsThePerson";
                             case Meanwhile::movesOnToSomeoneElse: return "AfterThePickerMovedOnToSomeoneElse";
                             case Meanwhile::closesWithItsWindow: return "AfterThePickerClosedWithItsWindow";
                             }
                             return "";
                         });

} // namespace
} // namespace sol::test
