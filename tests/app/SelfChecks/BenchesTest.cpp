// The figures the benches print and the pieces of the window they drive:
// the scroll bench's rate lines (also when the table ran out of rows), its
// walk over selectable rows, the search bench's medians and lines, the list
// bench's biggest account and the keyboard check's search field.
#include "tests/app/AppFixture.h"

#include "SolContacts/SelfChecks/KeyNavCheck.h"
#include "SolContacts/SelfChecks/ListBench.h"
#include "SolContacts/SelfChecks/ScrollBench.h"
#include "SolContacts/SelfChecks/SearchBench.h"
#include "SolContacts/SelfChecks/SelfCheckRun.h"
#include "SolContactsKit/Tasks.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

using namespace sol;
using namespace sol::test;

namespace {

// Feeds hand-made figures to the benches' free functions and compares whole output lines, so a
// change in wording, rounding or argument order shows up at once. The scroll and search figure
// tests need no window: they build a run, a table or a list of times and read back the result. The
// tests on the window fixture use its address book, its list and a real window, and reload the
// list after writing cards. The last test follows a whole run, where the count of open holds
// decides when the finished signal comes.
TEST(ScrollBenchLines, RatesAndLatenessDivideByTheStepsDone)
{
    struct Case
    {
        const char* what;
        // Filled by position: rate asked, steps asked, steps done, sum of lateness in ms, worst
        // lateness in ms, seconds taken.
        scrollbench::RateRun run;
        QString line;
    };
    // In the first case 120 steps / 2.0 s gives 60.0/s, and 180.9 / 120 = 1.5 prints as 1 ms
    // because milliseconds are cut, not rounded. In the second, 40 / 1.25 gives 32.0/s and 40.0 /
    // 40 gives 1 ms; dividing by the 120 asked would print 0. With no step done there is nothing
    // to divide by, so the line has its own wording.
    const Case cases[] = {
        {"all steps done",
         {60, 120, 120, 180.9, 7.99, 2.0},
         QStringLiteral("scroll bench: 120 steps asked at 60/s, got 60.0/s, average lateness 1 ms, worst 7 ms")},
        {"ran out of rows",
         {30, 120, 40, 40.0, 3.5, 1.25},
         QStringLiteral("scroll bench: 120 steps asked at 30/s, got 32.0/s, average lateness 1 ms, worst 3 ms, "
                        "only 40 steps done: no selectable row left")},
        {"no step at all",
         {60, 120, 0, 0, 0, 0.001},
         QStringLiteral("scroll bench: 120 steps asked at 60/s, no step done: no selectable row left")},
        {"nothing asked",
         {30, 0, 0, 0, 0, 0.001},
         QStringLiteral("scroll bench: 0 steps asked at 30/s, no step done: no selectable row left")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scrollbench::resultLine(c.run), c.line) << c.what;
    // The step count comes first here, while RateRun starts with the rate.
    EXPECT_EQ(scrollbench::startLine(120, 60.0), QStringLiteral("scroll bench: start, 120 steps at 60/s"));
}

TEST(ScrollBenchLines, StepsKeepTheSumAndTheWorst)
{
    scrollbench::RateRun run{60, 3};
    // The worst value sits in the middle, so keeping just the first or the last one would fail.
    for (const double lateness : {0.5, 4.25, 1.0})
        run.step(lateness);
    EXPECT_EQ(run.done, 3);
    EXPECT_DOUBLE_EQ(run.latenessSum, 5.75);
    EXPECT_DOUBLE_EQ(run.worst, 4.25);
}

TEST(ScrollBenchRows, TheWalkSkipsRowsThatCannotBeSelected)
{
    // Heading, two people, heading, one person: the headings are skipped.
    QStandardItemModel model;
    for (const bool heading : {true, false, false, true, false}) {
        auto* item = new QStandardItem(heading ? QStringLiteral("A") : QStringLiteral("person"));
        // A new standard item is selectable by default; setting the enabled flag alone takes that
        // away.
        if (heading)
            item->setFlags(Qt::ItemIsEnabled);
        // The model takes ownership of the item.
        model.appendRow(item);
    }
    QTableView table;
    table.setModel(&model);
    // Rows 0 and 3 are the headings. Starting at -1 means before the first row, and -1 as a result
    // means no row is left: after 2 the walk jumps over 3 to 4, and a start past the end, 7, gives
    // -1 too.
    const std::pair<int, int> walk[] = {{-1, 1}, {1, 2}, {2, 4}, {4, -1}, {7, -1}};
    for (const auto& [after, next] : walk)
        EXPECT_EQ(scrollbench::nextSelectableRow(table, after), next) << "after " << after;

    QTableView empty;
    EXPECT_EQ(scrollbench::nextSelectableRow(empty, -1), -1) << "a table without a model";
}

TEST(SearchBenchFigures, MedianIsTheUpperMiddleAndWorstTheLargest)
{
    struct Case
    {
        QList<double> values;
        double median;
        double worst;
    };
    // The median is the sorted value at index size / 2: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and index 2
    // holds 3. The ten values give index 5, which is 6. An empty list gives 0 for both figures.
    const Case cases[] = {
        {{}, 0, 0}, {{7}, 7, 7}, {{4, 1, 3, 2}, 3, 4}, {{9, 1, 5}, 5, 9}, {{10, 2, 8, 6, 4, 1, 3, 5, 7, 9}, 6, 10},
    };
    for (const Case& c : cases) {
        const searchbench::Spread s = searchbench::spread(c.values);
        EXPECT_EQ(s.median, c.median);
        EXPECT_EQ(s.worst, c.worst);
    }
}

TEST(SearchBenchFigures, LinesTruncateTheirMilliseconds)
{
    // The four keys sum to 9.19, so the average 2.29 prints as 2; 3.99 prints as 3 and 41.7 as 41,
    // where rounding would give 4 and 42.
    EXPECT_EQ(searchbench::queryLine(QStringLiteral("vemi"), 12, {1.9, 2.2, 1.1, 3.99}, 41.7, false),
              QStringLiteral("search bench: \"vemi\" 12 matches, key avg 2 ms, worst 3 ms, results 41 ms after the "
                             "last key"));
    EXPECT_EQ(searchbench::queryLine(QStringLiteral("zz"), 0, {1.5}, 10000.4, true),
              QStringLiteral("search bench: \"zz\" 0 matches, key avg 1 ms, worst 1 ms, results 10000 ms after the "
                             "last key, gave up waiting"));
    // Sorted, the keys are 1.2, 2.5, 3.1, 5.8 and index 2 gives 3. With two results the upper
    // middle is also the largest, so median and worst are both 40.
    EXPECT_EQ(searchbench::doneLine({1.2, 5.8, 2.5, 3.1}, {40.2, 12.9}),
              QStringLiteral("search bench: done, 4 keys, key median 3 ms, worst 5 ms; results median 40 ms, worst "
                             "40 ms"));
}

class BenchWindowTest : public AppFixture
{
};

TEST_F(BenchWindowTest, BiggestAccountPrefersTheEarlierOfEqualCounts)
{
    // Home holds four people, Work two.
    ASSERT_EQ(list().accounts().size(), 2);
    const auto idOfAccount = [this](const QString& name) {
        for (const Account& a : list().accounts())
            if (a.name == name)
                return a.id;
        return QString();
    };
    EXPECT_EQ(listbench::biggestAccount(list()), idOfAccount(QStringLiteral("Home")));

    writeCard("work", "eve.vcf", "Eve", "East");
    writeCard("work", "fay.vcf", "Fay", "Fell");
    // The new files count only after a reload, which has to end before the counts are compared.
    tasks::waitFor(list().load());
    // Guards the premise: without a real tie the next line would prove nothing about order.
    ASSERT_EQ(list().count(idOfAccount(QStringLiteral("Work"))), list().count(idOfAccount(QStringLiteral("Home"))));
    EXPECT_EQ(listbench::biggestAccount(list()), list().accounts().first().id);

    EXPECT_EQ(listbench::stepName(PeopleList::SortOrder::areaCode, true), QStringLiteral("sort areaCode, account"));
    EXPECT_EQ(listbench::stepName(PeopleList::SortOrder::lastName, false), QStringLiteral("sort lastName, all"));
}

TEST_F(BenchWindowTest, TheSearchFieldIsFoundInTheToolbar)
{
    auto w = window();
    // A plain line edit earlier in the tree is no search field.
    auto* plain = new QLineEdit(w->centralWidget());
    EXPECT_EQ(findSearchField(w.get()), w->searchField());
    EXPECT_NE(findSearchField(w.get()), plain);
    // The central widget holds the plain edit but not the toolbar, so the search must neither
    // settle for any line edit nor climb to the parent.
    EXPECT_EQ(findSearchField(w->centralWidget()), nullptr);
    EXPECT_EQ(findSearchField(nullptr), nullptr);
}

TEST_F(BenchWindowTest, TheScrollBenchStartedBeforeTheChecksHoldsTheRunOpen)
{
    // A list read from the snapshot gives the table its rows, and starts the
    // scroll bench, before the start-up task runs the checks.
    SelfCheckRun::hold();
    // The hold above is taken before this run exists; it is static, so it still counts for it.
    SelfCheckRun run([] { return QStringList{"app", "-SolScrollBench"}; });
    int finished = 0;
    QObject::connect(&run, &SelfCheckRun::finished, [&] { ++finished; });
    run.runLaunchTable(list());
    run.runSidecarTable(list(), nullptr);
    // Both tables are done here, so the hold is the one thing left that keeps the signal back.
    ASSERT_TRUE(run.launchTableDone() && run.sidecarTableDone());
    EXPECT_EQ(finished, 0) << "the bench still runs";
    SelfCheckRun::release();
    EXPECT_EQ(finished, 1);
}

} // namespace
