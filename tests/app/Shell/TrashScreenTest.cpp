// The Trash screen on a real address book and cloud folder: its notices,
// rows, restore, delete forever and empty.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Shell/TrashScreen.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

using namespace sol;
using namespace sol::test;

namespace {

// Runs the Trash screen against a real list and a Trash in a temporary folder, checking which
// state it shows, what its actions do to the list, and how it words its rows. Most tests trash two
// of the six people first and then build the screen, which reads the items at that point. Actions
// start work that ends later, so the tests wait until the screen is no longer working before they
// count people and items.
class TrashScreenTest : public ShellFixture
{
protected:
    // Leaves four people in the list and two in the Trash. It waits for the move to end, so a
    // screen built afterwards starts with both rows.
    void trashTwo()
    {
        useTrash();
        tasks::waitFor(list().moveToTrash({idOf("Ann Abbot"), idOf("Cy Cole")}));
        ASSERT_EQ(list().trashItems().size(), 2);
    }
    // Searches the rows by object name at each call, so no button pointer is kept while the rows
    // may change.
    static QList<QPushButton*> restoreButtons(TrashScreen& screen)
    {
        return screen.rows()->findChildren<QPushButton*>("restore");
    }
};

TEST_F(TrashScreenTest, WithoutATrashOnlyTheNoticeShows)
{
    TrashScreen screen(list());
    // A child counts as visible only when its parents are shown too, so the check on the empty
    // button means something only after this.
    screen.show();
    EXPECT_EQ(screen.shows(), TrashScreen::Shows::noTrash);
    EXPECT_FALSE(screen.emptyButton()->isVisible());
    // Shown again once the store is there: read afresh.
    useTrash();
    // Showing a visible widget again does nothing; it has to be hidden first for the screen to
    // notice.
    screen.hide();
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.shows() == TrashScreen::Shows::empty; }));
}

TEST_F(TrashScreenTest, RestoreBringsThePersonBackAndDisablesButtonsMeanwhile)
{
    trashTwo();
    TrashScreen screen(list());
    ASSERT_EQ(screen.shows(), TrashScreen::Shows::items);
    EXPECT_EQ(screen.countLabel()->text(), "2 in Trash");
    ASSERT_EQ(restoreButtons(screen).size(), 2);

    // A copy, because the restore removes this entry from the list while the name is still needed
    // at the end.
    const TrashItem item = list().trashItems().first();
    screen.restore(item);
    // Checked before the event loop runs again, while the restore is still under way.
    EXPECT_TRUE(screen.working());
    for (QPushButton* b : restoreButtons(screen))
        EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(screen.emptyButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !screen.working(); }));
    EXPECT_EQ(list().trashItems().size(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.emptyButton()->isEnabled());
    // Six people, two trashed and one restored: 6 - 2 + 1 = 5.
    EXPECT_EQ(list().people().size(), 5);
    EXPECT_FALSE(idOf(item.name).isEmpty());
}

TEST_F(TrashScreenTest, DeleteForeverAndEmpty)
{
    trashTwo();
    TrashScreen screen(list());
    screen.deleteForever(list().trashItems().first());
    ASSERT_TRUE(waitFor([&] { return !screen.working(); }));
    EXPECT_EQ(list().trashItems().size(), 1);
    // Still 6 - 2 = 4: deleting for good shortens the Trash and brings nobody back.
    EXPECT_EQ(list().people().size(), 4);

    // Cancel changes nothing.
    screen.askToEmpty();
    ASSERT_NE(screen.emptyQuestion(), nullptr);
    EXPECT_EQ(screen.emptyQuestion()->informativeText(), "1 contact will be gone for good.");
    screen.emptyQuestion()->button(QMessageBox::Cancel)->click();
    QTest::qWait(50);
    EXPECT_EQ(list().trashItems().size(), 1);

    screen.askToEmpty();
    // This button is found by its text, unlike Cancel above, which is a standard button.
    for (QAbstractButton* b : screen.emptyQuestion()->buttons())
        if (b->text() == "Empty Trash")
            b->click();
    // Waits for both: the list may be empty a moment before the screen has finished its work.
    ASSERT_TRUE(waitFor([&] { return list().trashItems().isEmpty() && !screen.working(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.shows(), TrashScreen::Shows::empty);
}

TEST_F(TrashScreenTest, SecondLineAndRelativeDates)
{
    const QDateTime now = QDateTime::currentDateTime();
    TrashItem item{"x.json", "Ann", now.addDays(-1), {}};
    // With no accounts the part before the separator is empty, so the line begins with the space
    // in front of the dot.
    EXPECT_TRUE(TrashScreen::secondLine(item, now).startsWith(" \u00B7 deleted ")) << "no accounts";
    item.accounts = {"Home", "Work"};
    EXPECT_EQ(TrashScreen::secondLine(item, now), "Home, Work \u00B7 deleted yesterday");
    // Dates are measured against the time passed in, not the clock: 21 days are 21 / 7 = 3 weeks.
    const std::vector<std::pair<QDateTime, QString>> cases = {
        {now.addSecs(-5), "now"},
        {now.addDays(-3), "3 days ago"},
        {now.addDays(-21), "3 weeks ago"},
    };
    for (const auto& [when, text] : cases)
        EXPECT_EQ(TrashScreen::relative(when, now), text);

    // One of a unit reads in the singular; noon keeps the day from turning.
    const QDateTime noon(QDate(2026, 5, 5), QTime(12, 0));
    // Only whole units count: 150 seconds are 2 minutes with 30 seconds dropped, and 3600 seconds
    // already read as an hour, not as 60 minutes.
    const std::vector<std::pair<int, QString>> earlier = {
        {60, "1 minute ago"}, {150, "2 minutes ago"}, {3600, "1 hour ago"}, {3 * 3600, "3 hours ago"}};
    for (const auto& [seconds, text] : earlier)
        EXPECT_EQ(TrashScreen::relative(noon.addSecs(-seconds), noon), text);
}

} // namespace
