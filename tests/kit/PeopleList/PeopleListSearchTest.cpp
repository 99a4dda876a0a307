// The visible list: filters, the Archive, search with its narrowing, former
// jobs, the heading filter, the search debounce and the view operations.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "tests/common/People.h"
#include "tests/kit/PeopleList/PeopleListProbe.h"
#include "tests/kit/PeopleList/ScriptedAddressBook.h"

#include <gtest/gtest.h>

using namespace sol;
using O = PeopleList::SortOrder;
using sol::test::ListLog;
using sol::test::record;

namespace {

// Holds a list filled directly from a snapshot, without reading the store. By last name the
// visible people run eve (Amos), cy (Brevard), ann (Brevell), bob (Vemi); dee is hidden. Most
// expectations below are subsets of that order.
class SearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using C = ContactCircle;
        // A record that names no account counts as being in a1, which is why ann needs no accounts
        // call here.
        load({record("ann", "Ann", "Brevell").org("Tandrill").circle(C::friends).solID("SOLANN01"),
              record("bob", "Bob", "Vemi").accounts({"a2"}).phones({"(818) 555-0101"}),
              record("cy", "Cy", "Brevard").accounts({"a1", "a2"}).circle(C::closest),
              record("dee", "Dee", "Hidden").circle(C::friends).hidden(),
              record("eve", "Eve", "Amos").accounts({"a2"}).solID("SOLEVE01")});
    }

    // Replaces all records at once and keeps the same two accounts, so a test can change the
    // people in mid-search.
    void load(const QList<Person>& records)
    {
        list.apply(AddressBookSnapshot{records, {{"a1", "Home"}, {"a2", "Work"}}, {}, {}});
    }

    // Flattens the sections in display order, so comparing the result checks the sorting as well
    // as the filtering.
    QStringList shown() const
    {
        QStringList ids;
        for (const PeopleList::Section& s : list.sections())
            for (const Person& p : s.people)
                ids.append(p.id());
        return ids;
    }

    // The book has to be declared before the list, because members are initialized in declaration
    // order and the list is built from it.
    std::shared_ptr<test::ScriptedAddressBook> book = std::make_shared<test::ScriptedAddressBook>();
    PeopleList list{book};
    ListLog log;
};

TEST_F(SearchTest, FiltersAndTheArchive)
{
    using C = ContactCircle;
    struct Case
    {
        const char* name;
        std::optional<QString> account;
        std::optional<ContactCircle> circle;
        bool archive;
        QString search;
        QStringList ids;
    };
    // Expected ids are in last name order. The words of a search may come in either order
    // ("brevell ann" finds Ann Brevell), and digits match through punctuation ("818" finds "(818)
    // 555-0101"). Filters combine: "brev" alone gives cy and ann, and account a2 leaves cy.
    const Case cases[] = {
        {"everyone but the hidden", std::nullopt, std::nullopt, false, "", {"eve", "cy", "ann", "bob"}},
        {"one account", QString("a2"), std::nullopt, false, "", {"eve", "cy", "bob"}},
        {"one circle leaves out people without one", std::nullopt, C::friends, false, "", {"ann"}},
        {"the Archive shows only hidden people", std::nullopt, std::nullopt, true, "", {"dee"}},
        {"search by name", std::nullopt, std::nullopt, false, "brev", {"cy", "ann"}},
        {"search by company", std::nullopt, std::nullopt, false, "tandrill", {"ann"}},
        {"search by phone digits", std::nullopt, std::nullopt, false, "818", {"bob"}},
        {"two words", std::nullopt, std::nullopt, false, "brevell ann", {"ann"}},
        {"search and account", QString("a2"), std::nullopt, false, "brev", {"cy"}},
        {"nothing found", std::nullopt, std::nullopt, false, "zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left behind, so the rows do not depend on their order.
        list.showAll();
        list.setAccountFilter(c.account);
        list.setCircleFilter(c.circle);
        list.setShowingHidden(c.archive);
        list.setSearchText(c.search);
        EXPECT_EQ(shown(), c.ids);
        EXPECT_EQ(list.matchCount(), c.ids.size());
    }
}

TEST_F(SearchTest, BlankSearchTakesTheFastPathButIsLogged)
{
    load({record("ann", "Ann", "Brevell"), record("bob", "Bob", "Vemi")});
    log.clear();
    const QString keyBefore = list.lastSearch()->key;
    list.setSearchText("   ");
    EXPECT_EQ(list.matchCount(), 2);
    EXPECT_EQ(shown(), (QStringList{"ann", "bob"}));
    EXPECT_EQ(list.lastSearch()->key, keyBefore); // the fast path leaves it alone
    // The log quotes the text as typed, with its three spaces, although the search treats it as
    // blank.
    const QStringList lines = log.starting("search \"   \": ");
    ASSERT_EQ(lines.size(), 1);
    // The time taken varies from run to run, so only the end of the line is compared.
    EXPECT_TRUE(lines.first().endsWith(" ms, 2 matches"));
}

TEST_F(SearchTest, NarrowingNeverOutlivesAChangeOfView)
{
    list.setSearchText("brev");
    EXPECT_EQ(list.lastSearch()->query, "brev");
    // A longer query can be answered from the earlier matches: of cy and ann, only Brevard
    // contains "breva".
    list.setSearchText("breva");
    EXPECT_EQ(shown(), QStringList{"cy"});
    list.setSearchText("brev"); // shorter: starts again from everyone
    EXPECT_EQ(shown(), (QStringList{"cy", "ann"}));

    // Each change below alters what the next, longer query may match.
    list.setAccountFilter(QString("a2"));
    list.setSearchText("breva");
    list.setAccountFilter(std::nullopt);
    list.setSearchText("brevar");
    EXPECT_EQ(shown(), QStringList{"cy"});

    // Nobody matches yet. If this empty result were still used for narrowing after the jobs
    // arrive, "acme rock" below would find nobody.
    list.setSearchText("acme");
    EXPECT_TRUE(shown().isEmpty());
    // The jobs arrive while the search text stays the same, so the list has to search again by
    // itself. Eve is found through her anchor id.
    list.setPastJobs(QList<PastJob>{PastJob("Acme Rockets", "Engineer", "2019")}, "SOLEVE01");
    EXPECT_EQ(shown(), QStringList{"eve"});
    list.setSearchText("acme rock");
    EXPECT_EQ(shown(), QStringList{"eve"});
    // An empty list takes the former jobs away, and the current search follows at once.
    list.setPastJobs(QList<PastJob>{}, "SOLEVE01");
    EXPECT_TRUE(shown().isEmpty());

    list.setSearchText("vem");
    EXPECT_EQ(shown(), QStringList{"bob"});
    // Bo Vemil was not among the matches for "vem", so narrowing from those would miss the new
    // record.
    load({record("bob", "Bob", "Vemi"), record("bo2", "Bo", "Vemil")});
    list.setSearchText("vemi");
    EXPECT_EQ(shown(), (QStringList{"bob", "bo2"}));
}

TEST_F(SearchTest, FormerJobsNeedTheAnchor)
{
    // Former jobs are keyed by anchor id, not by record id. An id that no record carries adds
    // nobody to the result.
    list.setPastJobs(QHash<QString, QList<PastJob>>{{"SOLANN01", {PastJob("Globex", "Clerk", "")}},
                                                    {"NOBODY", {PastJob("Globex", "", "")}}});
    list.setSearchText("globex");
    EXPECT_EQ(shown(), QStringList{"ann"});
    // The search text is lower case, with one field to a line, and the empty third field leaves no
    // trailing line.
    EXPECT_EQ(list.pastJobText().value("SOLANN01"), "globex\nclerk");
}

TEST_F(SearchTest, HeadingFilterShowsOneSection)
{
    // Headings follow the last name here, so B holds Brevard and Brevell, and not Bob.
    list.setHeadingFilter(SectionKey::initial("B"));
    EXPECT_EQ(shown(), (QStringList{"cy", "ann"}));
    EXPECT_EQ(list.matchCount(), 2);
    // The filter narrows the sections but not the headings, so the other initials can still be
    // chosen.
    EXPECT_EQ(list.headings().size(), 3); // A, B, V

    list.setSearchText("vemi");
    // The search leaves only Bob, under V, while the filter still asks for B. Nothing is shown and
    // the count is 0, yet the V heading is still offered with its one match.
    EXPECT_TRUE(list.sections().isEmpty());
    EXPECT_EQ(list.matchCount(), 0);
    ASSERT_EQ(list.headings().size(), 1);
    EXPECT_EQ(list.headings().first(), (PeopleList::Heading{SectionKey::initial("V"), 1}));
}

TEST_F(SearchTest, PendingTrashIsHidden)
{
    // Bob's record stays in the list's data; the pending mark alone keeps him out of view.
    PeopleListProbe::markPendingTrash(list, "bob");
    EXPECT_EQ(shown(), (QStringList{"eve", "cy", "ann"}));
}

TEST_F(SearchTest, NonNameOrderWaitsForTheDetailedRead)
{
    // A record with names only has no circle to sort by yet, so the list stays empty until the
    // details arrive. Ordering by first name needs nothing more and shows the person at once.
    list.apply(AddressBookSnapshot{{test::ScriptedAddressBook::namesOnly(record("x", "X", "Y"))}, {}, {}, {}});
    list.setSortOrder(O::circle);
    EXPECT_TRUE(list.sortAwaitsFullRead());
    EXPECT_TRUE(list.sections().isEmpty());
    EXPECT_EQ(list.matchCount(), 0);
    list.setSortOrder(O::firstName);
    EXPECT_EQ(shown(), QStringList{"x"});
}

TEST_F(SearchTest, KeystrokesWithinTheDebounceCommitOnce)
{
    int rebuilds = 0;
    // The signal serves as a count of rebuilds in this and later tests.
    QObject::connect(&list, &PeopleList::listIDChanged, [&] { ++rebuilds; });
    list.setSearchInput("v");
    list.setSearchInput("ve");
    list.setSearchInput("vem");
    EXPECT_TRUE(list.searchTaskPending());
    // Typing changes only the input; the text that is searched for stays as it was until the
    // debounce ends.
    EXPECT_EQ(list.searchText(), "");
    ASSERT_TRUE(test::waitUntil([&] { return !list.searchTaskPending(); }));
    EXPECT_EQ(list.searchText(), "vem");
    // One rebuild for "vem"; "v" and "ve" were never searched.
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(shown(), QStringList{"bob"});

    // Committing directly mirrors into the field; the debounce then finds nothing to do.
    list.setSearchText("ann");
    EXPECT_EQ(list.searchInput(), "ann");
    test::waitUntil([&] { return !list.searchTaskPending(); });
    // One rebuild came from the debounce and one from the direct call. A third would mean that the
    // mirrored input was searched again.
    EXPECT_EQ(rebuilds, 2);
}

// ---- View operations -----------------------------------------------------------

TEST_F(SearchTest, NewListStartsEmpty)
{
    PeopleList fresh(book);
    EXPECT_EQ(fresh.access(), AddressBookAccess::granted);
    EXPECT_EQ(fresh.sortOrder(), O::lastName);
    EXPECT_FALSE(fresh.descending());
    EXPECT_EQ(fresh.visibleCount(), 0);
    EXPECT_FALSE(fresh.sortAwaitsFullRead());
    fresh.setSortOrder(O::zip);
    // An order by zip needs details too, but with no people there is nothing to wait for.
    EXPECT_FALSE(fresh.sortAwaitsFullRead());
}

TEST_F(SearchTest, EqualPeopleNotifyNobodyButStillCount)
{
    int notices = 0;
    QObject::connect(&list, &PeopleList::peopleChanged, [&] { ++notices; });
    const int version = list.peopleVersion();
    // Feeds the list its own records and accounts, so the content is equal. The version still
    // rises by one: it counts snapshots applied, while the signal reports real changes.
    list.apply(AddressBookSnapshot{list.raw(), list.accounts(), {}, {}});
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(list.peopleVersion(), version + 1);
}

TEST_F(SearchTest, AccountCountsAndNames)
{
    EXPECT_EQ(list.count("a1"), 2); // the hidden one does not count
    // Bob, cy and eve; cy is in both accounts and counts in each.
    EXPECT_EQ(list.count("a2"), 3);
    EXPECT_EQ(list.count("zz"), 0);
    const Person cy = *list.person("cy");
    EXPECT_EQ(list.accountNames(cy), (QStringList{"Home", "Work"}));
    // Names follow the order of the list's accounts, not the person's, and an id with no known
    // account is left out.
    const Person reversed = cy.with({.accountIDs = QStringList{"a2", "gone", "a1"}});
    EXPECT_EQ(list.accountNames(reversed), (QStringList{"Home", "Work"}));
    load({record("new", "New", "Person")});
    EXPECT_EQ(list.count("a1"), 1);
}

TEST_F(SearchTest, SortingTogglesAndResets)
{
    int rebuilds = 0;
    QObject::connect(&list, &PeopleList::listIDChanged, [&] { ++rebuilds; });
    const int token = list.scrollToTopToken();
    // Sorting by the order already in use flips the direction; choosing another order starts
    // ascending.
    list.sort(O::lastName);
    EXPECT_TRUE(list.descending());
    EXPECT_EQ(shown().first(), "bob");
    list.sort(O::lastName);
    EXPECT_FALSE(list.descending());

    list.sort(O::lastName);
    // The list is descending at this point, so the change below has both a direction to reset and
    // an order to set. Each rebuild also moves the scroll token by one.
    rebuilds = 0;
    const int before = list.scrollToTopToken();
    list.sort(O::circle); // rebuilt in the old order ascending, then in the new one
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(list.scrollToTopToken(), before + 2);
    EXPECT_FALSE(list.descending());
    EXPECT_EQ(list.sortOrder(), O::circle);
    EXPECT_GT(list.scrollToTopToken(), token);
}

TEST_F(SearchTest, ShowAllWithNothingFilteredOnlyScrolls)
{
    int rebuilds = 0;
    QObject::connect(&list, &PeopleList::listIDChanged, [&] { ++rebuilds; });
    const int token = list.scrollToTopToken();
    list.showAll();
    EXPECT_EQ(rebuilds, 0);
    // The token still moves, so the view returns to the top even when the list itself has not
    // changed.
    EXPECT_EQ(list.scrollToTopToken(), token + 1);
}

TEST_F(SearchTest, HeadingFilterIsLoggedAndClearedByAnOrderChange)
{
    log.clear();
    list.setHeadingFilter(SectionKey::initial("B"));
    // Setting the same heading again is no change and adds no log line.
    list.setHeadingFilter(SectionKey::initial("B"));
    EXPECT_EQ(log.starting("heading filter: "), QStringList{"heading filter: all -> B"});

    int rebuilds = 0;
    QObject::connect(&list, &PeopleList::listIDChanged, [&] { ++rebuilds; });
    const int token = list.scrollToTopToken();
    log.clear();
    // A heading means something only within its order: B holds Brevard and Brevell by last name,
    // but would hold Bob by first name. The filter is therefore dropped, with one rebuild for that
    // and one for the new order.
    list.setSortOrder(O::firstName);
    EXPECT_EQ(log.starting("heading filter: "), QStringList{"heading filter: B -> all"});
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(list.scrollToTopToken(), token + 2);
    EXPECT_FALSE(list.headingFilter());
}

TEST_F(SearchTest, DuplicateGroupsLeaveOutHiddenAndNamesOnlyPeople)
{
    // The first three share name and phone, and the third is hidden. The fourth has the same name
    // but no details, so only x1 and x2 may form a group.
    const QList<Person> records = {
        record("x1", "Ann", "Brevell").phones({"818 555 0101"}),
        record("x2", "Ann", "Brevell").phones({"818 555 0101"}).accounts({"a2"}),
        record("x3", "Ann", "Brevell").phones({"818 555 0101"}).accounts({"a2"}).hidden(),
        test::ScriptedAddressBook::namesOnly(record("x4", "Ann", "Brevell").accounts({})),
    };
    list.apply(AddressBookSnapshot{records, {}, {}, {}});
    const QList<DuplicateGroup> groups = list.duplicateGroups();
    ASSERT_EQ(groups.size(), 1);
    QStringList ids;
    for (const Person& p : groups.first().people)
        ids.append(p.id());
    // Sorted because the order within a group is not what is tested here.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"x1", "x2"}));
}

TEST_F(SearchTest, ActionErrorsAreLoggedEachTime)
{
    log.clear();
    list.setActionError(QString("No."));
    // A repeated message is logged again, since the user sees it again; clearing the error with
    // nullopt logs nothing.
    list.setActionError(QString("No."));
    list.setActionError(std::nullopt);
    EXPECT_EQ(log.starting("shown to user: "), (QStringList{"shown to user: No.", "shown to user: No."}));
}

} // namespace
