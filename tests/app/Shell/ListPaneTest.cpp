// The list pane's status line, overlays and headings column on a real
// address book.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Shell/HeadingsColumn.h"
#include "SolContacts/Shell/Navigation.h"
#include "SolContacts/Shell/PeopleListPane.h"
#include "SolContacts/Shell/StatusLine.h"

#include <QRegularExpression>

using namespace sol;
using namespace sol::test;

namespace {

// Checks three views that follow one shared people list: a status text, a pane with its notices,
// and a column of headings. Each test changes the list through its setters and reads back the
// text, state or widget row that results. Where a view may catch up only on the next turn of the
// event loop, the test runs that turn before reading.
class ListPaneTest : public ShellFixture
{
};

TEST_F(ListPaneTest, StatusLineShowsCountAndTimingsAfterARead)
{
    const QString text = StatusLine::text(list());
    // Both timing parts are optional, so the pattern holds whether or not a read or the cache was
    // timed. Only the count of 6 is fixed.
    EXPECT_TRUE(QRegularExpression("^6 contacts( · (full read|changes) in \\d+ ms)?( · cache \\d+ ms)?$")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    list().setSearchText("Brook");
    EXPECT_TRUE(StatusLine::text(list()).startsWith("2 contacts")) << StatusLine::text(list()).toStdString();
    list().setSearchText("Cole");
    // The space after "contact" matters: without it the check would also accept "1 contacts".
    EXPECT_TRUE(StatusLine::text(list()).startsWith("1 contact ")) << StatusLine::text(list()).toStdString();
    list().setSearchText("nobody here");
    EXPECT_TRUE(StatusLine::text(list()).startsWith("0 contacts")) << StatusLine::text(list()).toStdString();
}

TEST_F(ListPaneTest, StatusLineFollowsAMoveToTheTrash)
{
    writeCard("work", "e1.vcf", "Eve", "East");
    writeCard("work", "e2.vcf", "Fay", "Fern");
    tasks::waitFor(list().load());
    useTrash();
    QStringList seen;
    // The progress text is gone once the move ends, so every signal stores the line as it reads at
    // that moment.
    QObject::connect(&list(), &PeopleList::trashProgressChanged, &list(), [&] { seen.append(StatusLine::text(list())); });
    const QStringList five = {idOf("Ann Abbot"), idOf("Bea Brook"), idOf("Bob Brook"), idOf("Cy Cole"),
                              idOf("Eve East")};
    tasks::waitFor(list().moveToTrash(five));
    bool third = false;
    // One matching line is enough, so the test does not depend on how many progress signals
    // arrive.
    for (const QString& line : seen)
        third = third || line.contains(QStringLiteral(" · moving 3 of 5 to Trash…"));
    EXPECT_TRUE(third) << seen.join('\n').toStdString();
    EXPECT_FALSE(StatusLine::text(list()).contains("moving"));
}

TEST_F(ListPaneTest, PaneShowsTrashScreenOrTableWithOverlays)
{
    Navigation nav;
    PeopleListPane pane(list(), nav);
    EXPECT_EQ(pane.shows(), PeopleListPane::Shows::table);
    EXPECT_EQ(PeopleListPane::overlayFor(list()), PeopleListPane::Overlay::none);

    list().setSearchText("nobody by this name");
    EXPECT_EQ(PeopleListPane::overlayFor(list()), PeopleListPane::Overlay::noResults);
    // Typed but not committed yet: no notice.
    list().setSearchText("");
    list().setSearchInput("zzz");
    EXPECT_EQ(PeopleListPane::overlayFor(list()), PeopleListPane::Overlay::none);

    list().setShowingTrash(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.shows(), PeopleListPane::Shows::trash);
    list().setShowingTrash(false);
}

TEST_F(ListPaneTest, HeadingsColumnCountsAllAndSetsTheFilter)
{
    HeadingsColumn column(list());
    ASSERT_GE(column.count(), 2);
    qint64 sum = 0;
    for (const PeopleList::Heading& h : list().headings())
        sum += h.count;
    EXPECT_EQ(column.item(0)->text(), "All");
    EXPECT_EQ(column.item(0)->data(Qt::UserRole + 1).toString(), QString::number(sum));

    // Row 0 is "All" and the headings follow it, so picking row 2 makes that row's text the list's
    // filter.
    column.setCurrentRow(2);
    EXPECT_EQ(list().headingFilter(), column.item(2)->text());
    QCoreApplication::processEvents();
    // All still counts every heading while one is shown.
    EXPECT_EQ(column.item(0)->data(Qt::UserRole + 1).toString(), QString::number(sum));
    column.setCurrentRow(0);
    EXPECT_EQ(list().headingFilter(), std::nullopt);
    // Now the other way round: a filter set on the list has to move the column's current row.
    list().setHeadingFilter(column.item(1)->text());
    EXPECT_EQ(column.currentRow(), 1);
}

} // namespace
