// Loading the list: start-up from the snapshot, the quick pass and the
// detailed read, one refresh at a time, failures, the store watcher, and the
// change-history refresh with its reconcile.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/Tasks.h"
#include "tests/common/People.h"
#include "tests/common/PoolHeld.h"
#include "tests/kit/PeopleList/ScriptedAddressBook.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using namespace sol;
using sol::test::ListLog;
using sol::test::record;
using sol::test::ScriptedAddressBook;
using sol::test::waitUntil;

namespace {

class MemorySnapshots : public SnapshotStore
{
public:
    std::optional<AddressBookSnapshot> stored;
    std::optional<SnapshotHead> head;
    int saves = 0;
    // Runs when the whole snapshot is asked for, after the head.
    std::function<void()> onLoad;
    QCoro::Task<std::optional<AddressBookSnapshot>> load() override
    {
        if (onLoad)
            onLoad();
        // A copy: co_return of a member lvalue would move out of it.
        co_return std::optional<AddressBookSnapshot>(stored);
    }
    QCoro::Task<void> save(AddressBookSnapshot snapshot) override
    {
        stored = snapshot;
        head.reset();
        ++saves;
        co_return;
    }
    QCoro::Task<std::optional<SnapshotHead>> loadHead() override { co_return head; }
    QCoro::Task<void> saveWithHead(AddressBookSnapshot snapshot, SnapshotHead h) override
    {
        co_await save(std::move(snapshot));
        head = std::move(h);
    }
};

class LoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        book->accountList = {{"a1", "Home"}, {"a2", "Work"}};
        book->records = {record("c1", "Ann", "Brevell"), record("c2", "Bob", "Vemi").accounts({"a2"}),
                         record("c3", "Cy", "Amos")};
    }

    // A list that already holds a detailed read with a history token.
    void readyForChanges(qint64 ageSeconds = 60)
    {
        list.apply(AddressBookSnapshot{book->records, book->accountList, QByteArray("t0"),
                                       QDateTime::currentDateTimeUtc().addSecs(-ageSeconds)});
    }

    QStringList names() const
    {
        QStringList n;
        for (const Person& p : list.people())
            n.append(p.givenName());
        return n;
    }

    std::shared_ptr<ScriptedAddressBook> book = std::make_shared<ScriptedAddressBook>();
    std::shared_ptr<MemorySnapshots> cache = std::make_shared<MemorySnapshots>();
    PeopleList list{book, cache};
    ListLog log;
};

TEST_F(LoadTest, LaunchWithoutSnapshotReadsNamesThenDetails)
{
    QCoro::waitFor(list.start());

    EXPECT_EQ(log.starting("—— launch: version ").size(), 1);
    EXPECT_EQ(log.starting("start: access=granted"), QStringList{"start: access=granted"});
    EXPECT_EQ(log.starting("names pass: 3 in ").size(), 1);
    EXPECT_EQ(log.starting("apply: 3 people, ").size(), 2);
    EXPECT_EQ(log.starting("fetch: 3 people, 2 accounts in ").size(), 1);
    EXPECT_EQ(book->calls.filter("readAll"), (QStringList{"readAll(names)", "readAll(details)"}));
    EXPECT_EQ(names(), (QStringList{"Cy", "Ann", "Bob"}));
    EXPECT_TRUE(list.people().first().detailed());
    EXPECT_EQ(list.historyToken(), QByteArray("t0"));
    EXPECT_EQ(list.timings().refreshKind, QString("full"));
    EXPECT_FALSE(list.timings().cacheMs);
    EXPECT_NE(book->notices(), nullptr);
    EXPECT_FALSE(list.isLoading());
    ASSERT_TRUE(waitUntil([&] { return cache->saves == 1; }));
    EXPECT_EQ(cache->stored->people.size(), 3);
}

TEST_F(LoadTest, QuickPassCarriesItsAccounts)
{
    book->hold("readAll(details)");
    auto running = list.load();
    ASSERT_EQ(book->waiting("readAll(details)"), 1);
    EXPECT_FALSE(list.people().first().detailed());
    EXPECT_EQ(list.person("c2")->accountIDs(), QStringList{"a2"});
    // No walk of the accounts follows the names.
    EXPECT_FALSE(book->calls.contains("membership"));
    EXPECT_TRUE(list.sortAwaitsFullRead() == false);
    list.setSortOrder(PeopleList::SortOrder::zip);
    EXPECT_TRUE(list.sortAwaitsFullRead());
    EXPECT_TRUE(list.sections().isEmpty());
    book->release("readAll(details)");
    QCoro::waitFor(running);
    EXPECT_FALSE(list.sortAwaitsFullRead());
    EXPECT_FALSE(list.sections().isEmpty());
}

TEST_F(LoadTest, SnapshotAtLaunchThenChangeHistoryOrFullRead)
{
    struct Case
    {
        const char* name;
        std::optional<QByteArray> token;
        qint64 ageSeconds;
        bool detailed;
        bool fromChanges;
    };
    const Case cases[] = {
        {"young detailed snapshot", QByteArray("t0"), 86'399, true, true},
        {"one day old", QByteArray("t0"), 86'400, true, false},
        {"no token", std::nullopt, 60, true, false},
        {"names only", QByteArray("t0"), 60, false, false},
        // A clock set back leaves a full read dated in the future; it must
        // not keep the daily full read off.
        {"dated in the future", QByteArray("t0"), -3600, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto snapshots = std::make_shared<MemorySnapshots>();
        QList<Person> records;
        for (const Person& p : std::as_const(book->records))
            records.append(c.detailed ? p : ScriptedAddressBook::namesOnly(p));
        snapshots->stored = AddressBookSnapshot{records, book->accountList, c.token,
                                                QDateTime::currentDateTimeUtc().addSecs(-c.ageSeconds)};
        book->calls.clear();
        log.clear();
        PeopleList fresh(book, snapshots);
        QCoro::waitFor(fresh.start());

        EXPECT_EQ(log.starting("cache: 3 people in ").size(), 1);
        EXPECT_TRUE(fresh.timings().cacheMs.has_value());
        EXPECT_EQ(book->calls.contains("changes"), c.fromChanges);
        EXPECT_EQ(book->calls.contains("readAll(details)"), !c.fromChanges);
        EXPECT_FALSE(book->calls.contains("readAll(names)"));
        EXPECT_EQ(fresh.timings().refreshKind, QString(c.fromChanges ? "changes" : "full"));
        EXPECT_EQ(fresh.people().size(), 3);
    }
}

// What the window shows when the whole snapshot starts to load.
struct FirstScreen
{
    QStringList names;
    qint64 visible = -1;
    qint64 matches = -1;
    qint64 inHome = -1;
    qint64 hidden = -1;
    QList<PeopleList::Heading> headings;
};

TEST_F(LoadTest, TheHeadIsShownFirstThenTheWholeSnapshotReplacesIt)
{
    book->records.append(Person(
        {.id = "c4", .givenName = "Dee", .familyName = "Amos", .accountIDs = {"a1"}, .detailed = true, .hidden = true}));
    QCoro::waitFor(list.start());
    // The save after the full read carries the first screen.
    ASSERT_TRUE(cache->head.has_value());
    EXPECT_EQ(cache->head->order, "lastName");
    EXPECT_EQ(cache->head->visible, 3);
    EXPECT_EQ(cache->head->hidden, 1);
    EXPECT_EQ(cache->head->rows.size(), 3);
    EXPECT_EQ(cache->head->accountCounts, (QList<std::pair<QString, qint64>>{{"a1", 2}, {"a2", 1}}));
    EXPECT_EQ(cache->head->headings, (QList<std::pair<QString, qint64>>{{"A", 1}, {"B", 1}, {"V", 1}}));
    EXPECT_EQ(cache->head->headingKeys, (QStringList{"initial:A", "initial:B", "initial:V"}));
    const QList<PeopleList::Heading> headings = {
        {SectionKey::initial("A"), 1}, {SectionKey::initial("B"), 1}, {SectionKey::initial("V"), 1}};

    // A head that keeps only the first row stands for the whole list.
    cache->head->rows = {cache->head->rows.first()};
    struct Case
    {
        const char* what;
        std::optional<PeopleList::SortOrder> order;
        bool shown;
        bool keyed;
    };
    const SnapshotHead keyed = *cache->head;
    SnapshotHead titled = keyed;
    titled.headingKeys.clear();
    const Case cases[] = {{"same order", std::nullopt, true, true},
                          {"written before sections had keys", std::nullopt, true, false},
                          {"sorted otherwise since", PeopleList::SortOrder::firstName, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cache->head = c.keyed ? keyed : titled;
        PeopleList fresh(book, cache);
        if (c.order)
            fresh.sort(*c.order);
        FirstScreen seen;
        cache->onLoad = [&] {
            for (const PeopleList::Section& s : fresh.sections())
                for (const Person& p : s.people)
                    seen.names.append(p.givenName());
            seen.visible = fresh.visibleCount();
            seen.matches = fresh.matchCount();
            seen.inHome = fresh.count("a1");
            seen.hidden = fresh.hiddenCount();
            seen.headings = fresh.headings();
        };
        QCoro::waitFor(fresh.start());
        cache->onLoad = nullptr;
        if (c.shown) {
            EXPECT_EQ(seen.names, QStringList{"Cy"});
            EXPECT_EQ(seen.visible, 3);
            EXPECT_EQ(seen.matches, 3);
            EXPECT_EQ(seen.inHome, 2);
            EXPECT_EQ(seen.hidden, 1);
            EXPECT_EQ(seen.headings, headings);
        } else {
            EXPECT_TRUE(seen.names.isEmpty());
        }
        // Then the whole list, counted from its people.
        EXPECT_FALSE(fresh.showsFirstScreenOnly());
        EXPECT_EQ(fresh.visibleCount(), 3);
        EXPECT_EQ(fresh.people().size(), 4);
        EXPECT_EQ(fresh.headings().size(), 3);
    }
}

TEST_F(LoadTest, ALaunchWritesTheSnapshotAgainOnlyWhenSomethingInItChanged)
{
    QCoro::waitFor(list.start());
    ASSERT_TRUE(cache->head.has_value());
    const AddressBookSnapshot written = *cache->stored;
    const SnapshotHead head = *cache->head;

    struct Case
    {
        const char* what;
        std::function<void(MemorySnapshots&, PeopleList&)> before;
        bool saved;
    };
    AddressBookChanges moved;
    moved.token = QByteArray("t1");
    AddressBookChanges edited;
    edited.token = QByteArray("t0");
    edited.changed = {record("c2", "Bob", "Zane").accounts({"a2"})};
    const Case cases[] = {
        {"nothing changed", [](MemorySnapshots&, PeopleList&) {}, false},
        // The file's token is still good to follow from the next launch.
        {"the history moved on", [&](MemorySnapshots&, PeopleList&) { book->changeAnswers = {moved}; }, false},
        {"a card changed", [&](MemorySnapshots&, PeopleList&) { book->changeAnswers = {edited}; }, true},
        {"sorted otherwise since", [](MemorySnapshots&, PeopleList& l) { l.sort(PeopleList::SortOrder::firstName); },
         true},
        {"a file without a head", [](MemorySnapshots& m, PeopleList&) { m.head.reset(); }, true},
        {"a day old", [](MemorySnapshots& m, PeopleList&) { m.stored->fullReadAt = m.stored->fullReadAt->addDays(-1); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto snapshots = std::make_shared<MemorySnapshots>();
        snapshots->stored = written;
        snapshots->head = head;
        book->changeAnswers.clear();
        log.clear();
        PeopleList fresh(book, snapshots);
        c.before(*snapshots, fresh);
        QCoro::waitFor(fresh.start());

        EXPECT_EQ(fresh.people().size(), 3);
        if (c.saved) {
            ASSERT_TRUE(waitUntil([&] { return snapshots->saves == 1; }));
            EXPECT_FALSE(fresh.snapshotCurrent());
        } else {
            EXPECT_EQ(log.starting("cache: unchanged, not written").size(), 1);
            EXPECT_TRUE(fresh.snapshotCurrent());
            EXPECT_EQ(snapshots->saves, 0);
            EXPECT_EQ(snapshots->stored->historyToken, QByteArray("t0"));
            // A later change is written as before.
            fresh.apply(
                AddressBookSnapshot{book->records.mid(1), book->accountList, QByteArray("t0"), written.fullReadAt});
            fresh.saveSnapshot();
            ASSERT_TRUE(waitUntil([&] { return snapshots->saves == 1; }));
            EXPECT_EQ(snapshots->stored->people.size(), 2);
        }
    }
}

TEST_F(LoadTest, AHeadWhoseSnapshotDoesNotDecodeGivesWayToAFirstLaunch)
{
    SnapshotHead head;
    head.order = "lastName";
    head.rows = {record("gone", "Zed", "Aardvark")};
    head.accounts = book->accountList;
    head.visible = 5000;
    head.headings = {{"A", 5000}};
    cache->head = head;
    QStringList seen;
    cache->onLoad = [&] {
        for (const Person& p : list.people())
            seen.append(p.givenName());
    };
    QCoro::waitFor(list.start());

    EXPECT_EQ(seen, QStringList{"Zed"});
    // Nothing of the head is left: the book is read as at a first launch.
    EXPECT_EQ(book->calls.filter("readAll"), (QStringList{"readAll(names)", "readAll(details)"}));
    EXPECT_EQ(names(), (QStringList{"Cy", "Ann", "Bob"}));
    EXPECT_EQ(list.visibleCount(), 3);
    EXPECT_EQ(list.matchCount(), 3);
    EXPECT_EQ(list.headings().size(), 3);
}

TEST_F(LoadTest, TheOtherOrdersAreSortedOnceTheLaunchHasLoaded)
{
    cache->stored = AddressBookSnapshot{book->records, book->accountList, std::nullopt, std::nullopt};
    book->hold("readAll(details)");
    auto running = list.start();
    ASSERT_EQ(book->waiting("readAll(details)"), 1);
    // The snapshot's people are shown, sorted in the order shown only: no
    // sort of the others has run, nor comes back.
    tasks::utility().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), (QStringList{"Cy", "Ann", "Bob"}));
    EXPECT_EQ(list.index().keys(), QList<PeopleList::SortOrder>{PeopleList::SortOrder::lastName});
    // An order picked meanwhile is sorted at once.
    list.setSortOrder(PeopleList::SortOrder::firstName);
    EXPECT_EQ(list.sections().first().people.first().givenName(), "Ann");
    EXPECT_FALSE(log.starting("index: ").size() > 0);

    book->release("readAll(details)");
    QCoro::waitFor(running);
    ASSERT_TRUE(waitUntil([&] { return list.index().size() == 7; }));
    for (PeopleList::SortOrder order : allSortOrders())
        EXPECT_EQ(list.index().value(order), PeopleList::sections(list.people(), order));
}

TEST_F(LoadTest, CallersDuringARefreshShareOneMoreRefresh)
{
    // A read dated two days back: every refresh reads in full.
    book->readAt = QDateTime::currentDateTimeUtc().addDays(-2);
    list.apply(AddressBookSnapshot{book->records, book->accountList, std::nullopt, std::nullopt});
    book->hold("readAll(details)");
    auto first = list.load();
    auto second = list.load();
    auto third = list.load();
    EXPECT_EQ(log.starting("load: queued"), (QStringList{"load: queued behind a running refresh (1 waiting)",
                                                         "load: queued behind a running refresh (2 waiting)"}));

    book->resume("readAll(details)"); // the first refresh ends, the extra one starts
    EXPECT_EQ(book->callCount("readAll(details)"), 2);
    EXPECT_FALSE(first.isReady());
    EXPECT_FALSE(second.isReady());
    EXPECT_FALSE(third.isReady());

    book->release("readAll(details)");
    QCoro::waitFor(first);
    QCoro::waitFor(second);
    QCoro::waitFor(third);
    EXPECT_EQ(book->callCount("readAll(details)"), 2);

    // Idle again: the next call runs a refresh of its own.
    QCoro::waitFor(list.load());
    EXPECT_EQ(book->callCount("readAll(details)"), 3);
}

// How a caller of load() ended: whether it went on past its wait, whether it
// found the list then, and whether its coroutine's frame was freed.
struct CallerEnd
{
    bool wentOn = false;
    bool foundList = false;
    bool freed = false;
};

// Marks the caller's frame freed as it goes with the frame.
struct FreedMark
{
    CallerEnd* end;
    ~FreedMark() { end->freed = true; }
};

// A caller that waits for a load and drops its task, as the store watcher
// and an edit's reload do: its frame is freed only once it ends.
void callLoad(PeopleList* list, CallerEnd* end)
{
    [](PeopleList* list, CallerEnd* end) -> QCoro::Task<void> {
        const FreedMark mark{end};
        const QPointer<PeopleList> self(list);
        co_await list->load();
        end->wentOn = true;
        end->foundList = !self.isNull();
    }(list, end);
}

// A book whose detailed read, when told, ends in an error that is no
// std::exception, which a refresh does not report itself.
struct OddFailure
{
};

class OddlyFailingBook : public ScriptedAddressBook
{
public:
    bool failOddly = false;
    QCoro::Task<AddressBookSnapshot> readAll(bool details) override
    {
        AddressBookSnapshot s = co_await ScriptedAddressBook::readAll(details);
        if (details && std::exchange(failOddly, false))
            throw OddFailure{};
        co_return s;
    }
};

class LoadEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A read dated two days back: every refresh reads in full.
        book->readAt = QDateTime::currentDateTimeUtc().addDays(-2);
        book->accountList = {{"a1", "Home"}};
        book->records = {record("c1", "Ann", "Brevell"), record("c2", "Bob", "Vemi")};
        list->apply(AddressBookSnapshot{book->records, book->accountList, std::nullopt, std::nullopt});
        book->hold("readAll(details)");
    }

    std::shared_ptr<OddlyFailingBook> book = std::make_shared<OddlyFailingBook>();
    std::unique_ptr<PeopleList> list = std::make_unique<PeopleList>(book, std::make_shared<MemorySnapshots>());
};

TEST_F(LoadEndTest, CallersWaitingForARefreshEndWithTheList)
{
    auto running = list->load();
    ASSERT_EQ(book->waiting("readAll(details)"), 1);
    CallerEnd ends[2];
    for (CallerEnd& end : ends)
        callLoad(list.get(), &end);
    EXPECT_FALSE(ends[0].wentOn);

    // The window closes, or the app quits, while the refresh reads.
    list.reset();
    for (const CallerEnd& end : ends) {
        EXPECT_TRUE(end.wentOn);
        EXPECT_FALSE(end.foundList);
        EXPECT_TRUE(end.freed);
    }

    // The read comes back to a list that is gone, and the refresh ends.
    book->release("readAll(details)");
    EXPECT_TRUE(running.isReady());
}

TEST_F(LoadEndTest, ARefreshEndingInAnUnreportedFailureLetsItsCallersGoOn)
{
    book->failOddly = true;
    bool failed = false;
    auto running = [](PeopleList* list, bool* failed) -> QCoro::Task<void> {
        try {
            co_await list->load();
        } catch (const OddFailure&) {
            *failed = true;
        }
    }(list.get(), &failed);
    CallerEnd end;
    callLoad(list.get(), &end);

    book->release("readAll(details)");
    ASSERT_TRUE(running.isReady());
    EXPECT_TRUE(failed);
    EXPECT_TRUE(end.wentOn);
    EXPECT_TRUE(end.foundList);
    EXPECT_TRUE(end.freed);
    EXPECT_FALSE(list->isLoading());

    // The next call runs a refresh of its own rather than waiting for one.
    auto next = list->load();
    ASSERT_EQ(book->callCount("readAll(details)"), 2);
    ASSERT_TRUE(waitUntil([&] { return next.isReady(); }));
    EXPECT_TRUE(list->people().first().detailed());
}

TEST_F(LoadTest, FailedDetailedReadKeepsTheNamesAndReportsOnce)
{
    book->failNext("readAll(details)", "The disk is gone.");
    QCoro::waitFor(list.load());
    EXPECT_EQ(list.people().size(), 3);
    EXPECT_FALSE(list.people().first().detailed());
    EXPECT_EQ(list.errorMessage(), QString("The disk is gone."));
    EXPECT_EQ(log.starting("fetch failed: "), QStringList{"fetch failed: The disk is gone."});
    EXPECT_FALSE(list.isLoading());
    EXPECT_FALSE(list.historyToken());
    EXPECT_FALSE(list.timings().fetchMs);

    QCoro::waitFor(list.load());
    EXPECT_FALSE(list.errorMessage());
    EXPECT_TRUE(list.people().first().detailed());
}

TEST_F(LoadTest, AccessDecidesWhetherTheBookIsRead)
{
    struct Case
    {
        const char* name;
        AddressBookAccess before;
        AddressBookAccess afterRequest;
        bool reads;
    };
    const Case cases[] = {
        {"granted", AddressBookAccess::granted, AddressBookAccess::granted, true},
        {"limited reads like granted", AddressBookAccess::limited, AddressBookAccess::limited, true},
        {"denied empties", AddressBookAccess::denied, AddressBookAccess::denied, false},
        {"asked and granted", AddressBookAccess::notDetermined, AddressBookAccess::granted, true},
        {"asked and refused", AddressBookAccess::notDetermined, AddressBookAccess::denied, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        book->accessValue = c.before;
        book->accessAfterRequest = c.afterRequest;
        book->calls.clear();
        log.clear();
        PeopleList fresh(book);
        fresh.apply(AddressBookSnapshot{{record("old", "Old", "Card")}, {}, QByteArray("tx"), std::nullopt});
        QCoro::waitFor(fresh.load());
        EXPECT_EQ(book->calls.contains("requestAccess"), c.before == AddressBookAccess::notDetermined);
        EXPECT_EQ(fresh.access(), c.afterRequest);
        EXPECT_EQ(fresh.people().size(), c.reads ? 3 : 0);
        EXPECT_FALSE(fresh.isLoading());
        EXPECT_FALSE(fresh.errorMessage());
        if (!c.reads) {
            EXPECT_EQ(log.starting("apply: 0 people").size(), 1);
            EXPECT_EQ(fresh.historyToken(), QByteArray("tx"));
        }
    }
}

// The book is opened while the snapshot is still being looked for, whichever way the launch goes
// on, and not at all without the right to read it.
TEST_F(LoadTest, ALaunchOpensTheBookWhileItLooksForTheSnapshot)
{
    for (const AddressBookAccess access : {AddressBookAccess::granted, AddressBookAccess::denied}) {
        SCOPED_TRACE(int(access));
        book->accessValue = access;
        book->calls.clear();
        QStringList callsWhenLooking;
        cache->onLoad = [&] { callsWhenLooking = book->calls; };
        PeopleList fresh(book, cache);
        QCoro::waitFor(fresh.start());
        EXPECT_EQ(callsWhenLooking.filter("prepare").size(), access == AddressBookAccess::granted ? 1 : 0);
        EXPECT_TRUE(callsWhenLooking.filter("readAll").isEmpty());
        EXPECT_EQ(book->callCount("prepare"), access == AddressBookAccess::granted ? 1 : 0);
    }
}

TEST_F(LoadTest, FailedPermissionRequestIsReported)
{
    book->accessValue = AddressBookAccess::notDetermined;
    book->failNext("requestAccess", "No prompt.");
    PeopleList fresh(book);
    QCoro::waitFor(fresh.load());
    EXPECT_EQ(fresh.errorMessage(), QString("No prompt."));
    EXPECT_TRUE(fresh.people().isEmpty());
}

TEST_F(LoadTest, AccountFilterOnAVanishedAccountIsDropped)
{
    readyForChanges();
    list.setAccountFilter(QString("a1"));
    list.apply(AddressBookSnapshot{book->records, {{"a1", "Home"}}, std::nullopt, std::nullopt});
    EXPECT_EQ(list.accountFilter(), QString("a1"));
    list.setAccountFilter(QString("a2"));
    list.apply(AddressBookSnapshot{book->records, {{"a1", "Home"}}, std::nullopt, std::nullopt});
    EXPECT_FALSE(list.accountFilter());
}

// A full read that started before an edit must not put the edited card
// back as it was, nor bring back a card deleted meanwhile.
TEST_F(LoadTest, FullReadFinishingAfterAnEditKeepsTheEdit)
{
    list.apply(AddressBookSnapshot{book->records, book->accountList, std::nullopt, std::nullopt});
    book->hold("readAll(details)");
    auto reading = list.load(); // reads the records as they are now

    book->records[0] = record("c1", "Anna", "Brevell");
    book->records.removeAt(1); // c2 deleted
    QCoro::waitFor(list.refetch({"c1", "c2"}));
    EXPECT_EQ(list.person("c1")->givenName(), "Anna");
    EXPECT_FALSE(list.person("c2"));

    book->release("readAll(details)");
    QCoro::waitFor(reading);
    EXPECT_EQ(list.person("c1")->givenName(), "Anna");
    EXPECT_FALSE(list.person("c2"));
    EXPECT_EQ(list.people().size(), 2);

    // Later full reads take the store as it is.
    QCoro::waitFor(list.load());
    EXPECT_EQ(list.person("c1")->givenName(), "Anna");
}

// The detailed read's batches take the place of the names pass's records
// while the rest is read, so that the two are not held whole at once; what
// cannot be put in place waits for the end of the read.
TEST_F(LoadTest, TheDetailedReadTakesOverFromTheNamesBatchByBatch)
{
    QList<Person> many;
    for (int i = 0; i < 16; ++i)
        many.append(record(QString("c%1").arg(i), QString("G%1").arg(i), QString("F%1").arg(i % 5)));
    // Two cards of one person, which the names pass cannot tell.
    for (int i : {3, 9}) {
        Person::Fields f = many[i].fields();
        f.solID = "s1";
        many[i] = Person(f);
    }
    auto ids = [](const QList<Person>& people) {
        QStringList out;
        for (const Person& p : people)
            out.append(p.id());
        return out;
    };
    auto shown = [&] {
        QStringList out;
        for (const PeopleList::Section& s : list.sections())
            out += ids(s.people);
        return out;
    };
    auto detailed = [&](const QString& id) { return list.person(id) && list.person(id)->detailed(); };

    book->records = many;
    book->partSize = 2;
    book->hold("readDetails(parts)");
    book->hold("readAll(details)");
    auto loading = list.load();
    ASSERT_TRUE(waitUntil([&] { return book->waiting("readDetails(parts)") == 1; }));
    const QStringList people = ids(list.people());
    const QStringList rows = shown();
    ASSERT_EQ(rows.size(), 16);
    list.setSortOrder(PeopleList::SortOrder::firstName);
    const QStringList byFirstName = shown();
    list.setSortOrder(PeopleList::SortOrder::lastName);

    // A card re-read meanwhile keeps its newer record.
    book->records[5] = Person({.id = "c5",
                               .givenName = "G5",
                               .familyName = "F0",
                               .organization = "Edited",
                               .accountIDs = {"a1"},
                               .detailed = true});
    QCoro::waitFor(list.refetch({"c5"}));
    book->release("readDetails(parts)");
    ASSERT_TRUE(waitUntil([&] { return detailed("c0") && detailed("c15"); }));

    EXPECT_FALSE(log.starting("details: ").isEmpty());
    EXPECT_FALSE(detailed("c3"));
    EXPECT_EQ(list.person("c5")->organization(), "Edited");
    // Nobody moves or goes, in either name order, and the orders that need
    // details still wait.
    EXPECT_EQ(ids(list.people()), people);
    EXPECT_EQ(shown(), rows);
    list.setSortOrder(PeopleList::SortOrder::firstName);
    EXPECT_EQ(shown(), byFirstName);
    list.setSortOrder(PeopleList::SortOrder::lastName);
    EXPECT_TRUE(list.holdsNamesOnly());

    book->release("readAll(details)");
    QCoro::waitFor(loading);
    EXPECT_FALSE(list.holdsNamesOnly());
    EXPECT_EQ(list.people().size(), 15);
    EXPECT_EQ(list.person("c9")->memberIDs().size(), 2);
    EXPECT_TRUE(std::all_of(list.raw().cbegin(), list.raw().cend(), [](const Person& p) { return p.detailed(); }));
    EXPECT_EQ(list.person("c5")->organization(), "Edited");
}

TEST_F(LoadTest, LargeBookIsGroupedOffTheGuiThreadAndKeepsEditsMadeMeanwhile)
{
    // Large enough that every apply of a launch groups and sorts elsewhere.
    QList<Person> many;
    for (int i = 0; i < 3000; ++i)
        many.append(record(QString("m%1").arg(i), QString("G%1").arg(i % 97), QString("F%1").arg(i % 500)));
    book->records = many;
    cache->stored = AddressBookSnapshot{many, book->accountList, std::nullopt, std::nullopt};
    book->hold("readAll(details)");
    auto starting = list.start();
    ASSERT_TRUE(waitUntil([&] { return book->waiting("readAll(details)") == 1; }));
    EXPECT_EQ(log.starting("cache: 3000 people in ").size(), 1);
    EXPECT_EQ(list.people().size(), 3000);

    // The detailed read is back and being grouped when a re-read lands. The
    // grouping waits for a thread of the pool until then: a grouping done
    // before the list awaits it would go on at once, before the re-read.
    book->hold("people");
    auto refetching = list.refetch({"m7"});
    sol::test::PoolHeld pool(tasks::userInitiated());
    book->release("readAll(details)");
    book->records[7] = record("m7", "Zed", "Changed");
    book->release("people");
    pool.release();
    QCoro::waitFor(refetching);
    QCoro::waitFor(starting);
    EXPECT_EQ(log.starting("fetch: kept 1 cards changed during the read").size(), 1);
    EXPECT_EQ(list.person("m7")->givenName(), "Zed");

    // The same as a list that groups these records at once.
    PeopleList full(book);
    full.apply(AddressBookSnapshot{list.raw(), book->accountList, std::nullopt, std::nullopt});
    EXPECT_EQ(list.people(), full.people());
    EXPECT_EQ(list.sections(), full.sections());
    EXPECT_EQ(list.byID(), full.byID());
}

TEST_F(LoadTest, StoreNoticesInABurstCauseOneLoad)
{
    readyForChanges();
    list.loader().startWatching();
    StoreNotices* notices = book->notices();
    ASSERT_NE(notices, nullptr);
    list.loader().startWatching();
    EXPECT_EQ(book->notices(), notices); // the second call did nothing

    // The notices come one event-loop turn apart with no pause between
    // them: a pause, stretched on a busy machine, could outlast the quiet
    // wait and split the burst.
    for (int i = 0; i < 30; ++i) {
        emit notices->changed();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(sol::test::waitUntil([&] { return !log.starting("store changed: ").isEmpty(); }));
    EXPECT_EQ(log.starting("store changed: "), QStringList{"store changed: 30 notices"});
    ASSERT_TRUE(sol::test::waitUntil([&] { return book->callCount("changes") == 1; }));
    sol::test::waitUntil([] { return false; }, 600);
    EXPECT_EQ(book->callCount("changes"), 1);

    // A notice after the stream ended is not followed.
    emit notices->ended();
    emit notices->changed();
    sol::test::waitUntil([] { return false; }, 600);
    EXPECT_EQ(book->callCount("changes"), 1);
}

// ---- Change history ----------------------------------------------------------

TEST_F(LoadTest, ChangesMergeIntoTheRecords)
{
    readyForChanges();
    AddressBookChanges answer;
    answer.changed = {record("c1", "Anna", "Brevell")};
    answer.deleted = {"c3"};
    answer.token = QByteArray("t1");
    book->changeAnswers = {answer};
    book->records = {record("c2", "Bob", "Vemi").accounts({"a2"}), record("c1", "Anna", "Brevell")};

    QCoro::waitFor(list.load());
    EXPECT_EQ(names(), (QStringList{"Anna", "Bob"}));
    EXPECT_EQ(list.raw().last().id(), "c1");
    EXPECT_EQ(list.historyToken(), QByteArray("t1"));
    EXPECT_EQ(list.timings().refreshKind, QString("changes"));
    EXPECT_EQ(log.starting("refresh from changes: 1 changed, 1 deleted in ").size(), 1);
    EXPECT_TRUE(log.starting("reconcile: ").contains("reconcile: start"));
    EXPECT_FALSE(book->calls.contains("readAll(details)"));
    ASSERT_TRUE(waitUntil([&] { return cache->saves >= 1; }));
}

TEST_F(LoadTest, AChangeRefreshPatchesTheSortedListInsteadOfSortingAgain)
{
    readyForChanges();
    ASSERT_TRUE(waitUntil([&] { return list.index().size() == 7; }));
    const QList<PeopleList::Section> shownBefore = list.sections();
    AddressBookChanges answer;
    answer.changed = {record("c1", "Ann", "Zeller")};
    answer.token = QByteArray("t1");
    book->changeAnswers = {answer};
    book->records[0] = record("c1", "Ann", "Zeller");
    log.clear();

    QCoro::waitFor(list.load());
    EXPECT_EQ(names(), (QStringList{"Cy", "Bob", "Ann"}));
    // Every order is there at once, patched: nothing is sorted again.
    EXPECT_EQ(list.index().size(), 7);
    for (PeopleList::SortOrder order : allSortOrders())
        EXPECT_EQ(list.index().value(order), PeopleList::sections(list.people(), order))
            << rawValue(order).toStdString();
    EXPECT_TRUE(log.starting("index: ").isEmpty());
    EXPECT_NE(list.sections(), shownBefore);
    EXPECT_EQ(list.sections(), PeopleList::sections(list.people(), PeopleList::SortOrder::lastName));
}

TEST_F(LoadTest, ChangesWithNothingChangedStoreTheTokenOnly)
{
    readyForChanges();
    AddressBookChanges answer;
    answer.token = QByteArray("t5");
    AddressBookChanges noToken;
    book->changeAnswers = {answer, noToken};
    log.clear();
    const int peopleVersion = list.peopleVersion();

    QCoro::waitFor(list.load());
    EXPECT_EQ(list.historyToken(), QByteArray("t5"));
    EXPECT_EQ(list.peopleVersion(), peopleVersion);
    EXPECT_TRUE(log.starting("apply: ").isEmpty());
    EXPECT_EQ(log.starting("refresh from changes: 0 changed, 0 deleted in ").size(), 1);
    EXPECT_EQ(book->callCount("allIDs"), 1);
    ASSERT_TRUE(waitUntil([&] { return cache->saves == 1; }));

    QCoro::waitFor(list.load());
    EXPECT_EQ(list.historyToken(), QByteArray("t5"));
}

TEST_F(LoadTest, StartOverReadsInFullInTheSameRefresh)
{
    readyForChanges();
    AddressBookChanges answer;
    answer.startOver = true;
    book->changeAnswers = {answer};
    QCoro::waitFor(list.load());
    EXPECT_EQ(log.starting("changes: start over").size(), 1);
    EXPECT_EQ(book->callCount("readAll(details)"), 1);
    EXPECT_EQ(list.timings().refreshKind, QString("full"));
}

TEST_F(LoadTest, FailedHistoryReadLeavesTheList)
{
    readyForChanges();
    book->failNext("changes", "History unreadable.");
    QCoro::waitFor(list.load());
    EXPECT_EQ(list.errorMessage(), QString("History unreadable."));
    EXPECT_FALSE(book->calls.contains("readAll(details)"));
    EXPECT_EQ(list.people().size(), 3);
}

// The history names accounts by id only: a card in an account the list has
// never read would stay unnamed and out of the sidebar until the next daily
// full read. Such a change reads in full.
TEST_F(LoadTest, ChangeIntoANewAccountReadsInFull)
{
    readyForChanges();
    book->accountList.append(Account{"a9", "Club"});
    book->records.append(record("c9", "Dee", "Nox").accounts({"a9"}));
    AddressBookChanges answer;
    answer.changed = {book->records.last()};
    for (const Person& p : std::as_const(book->records))
        answer.membership.insert(p.id(), p.accountIDs());
    answer.token = QByteArray("t2");
    book->changeAnswers = {answer};

    QCoro::waitFor(list.load());
    EXPECT_EQ(book->callCount("readAll(details)"), 1);
    EXPECT_EQ(list.accountNames(*list.person("c9")), QStringList{"Club"});
    EXPECT_EQ(list.count("a9"), 1);
}

TEST_F(LoadTest, ReconcileCatchesWhatTheHistoryMissed)
{
    struct Case
    {
        const char* name;
        QList<Person> store;
        std::optional<QSet<QString>> ids;
        const char* line;
        qsizetype people;
    };
    const Person added = record("c4", "Dee", "Nox");
    const Case cases[] = {
        {"one gone",
         {record("c1", "Ann", "Brevell"), record("c2", "Bob", "Vemi").accounts({"a2"})},
         std::nullopt,
         "reconcile: 1 gone, 0 new",
         2},
        {"one new",
         {record("c1", "Ann", "Brevell"), record("c2", "Bob", "Vemi").accounts({"a2"}), record("c3", "Cy", "Amos"),
          added},
         std::nullopt,
         "reconcile: 0 gone, 1 new",
         4},
        {"no ids never empties the list", {}, QSet<QString>{}, "reconcile: no IDs read", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeopleList fresh(book);
        fresh.apply(AddressBookSnapshot{
            {record("c1", "Ann", "Brevell"), record("c2", "Bob", "Vemi").accounts({"a2"}), record("c3", "Cy", "Amos")},
            book->accountList,
            QByteArray("t0"),
            QDateTime::currentDateTimeUtc()});
        book->records = c.store;
        book->idsAnswer = c.ids;
        log.clear();
        QCoro::waitFor(fresh.load());
        EXPECT_EQ(log.starting(c.line).size(), 1);
        EXPECT_EQ(fresh.people().size(), c.people);
        EXPECT_EQ(fresh.timings().refreshKind, QString("changes"));
    }
}

TEST_F(LoadTest, FailedReadOfNewCardsStillRemovesTheGoneOnes)
{
    readyForChanges();
    book->records = {record("c1", "Ann", "Brevell"), record("c4", "Dee", "Nox")};
    book->failNext("people", "Busy.");
    QCoro::waitFor(list.load());
    EXPECT_EQ(log.starting("reconcile: 2 gone, 0 new").size(), 1);
    EXPECT_EQ(names(), QStringList{"Ann"});
    EXPECT_FALSE(list.errorMessage());
}

// A card that a refetch brought in while the reconcile was reading it must
// not end up in the records twice.
TEST_F(LoadTest, ReconcileAndRefetchOfTheSameNewCard)
{
    readyForChanges();
    book->records.append(record("c4", "Dee", "Nox"));
    book->hold("people");
    auto refreshing = list.load(); // reconcile waits for the new card's record
    ASSERT_EQ(book->waiting("people"), 1);
    auto refetching = list.refetch({"c4"});
    book->resumeNewest("people");
    QCoro::waitFor(refetching);
    book->release("people");
    QCoro::waitFor(refreshing);
    EXPECT_EQ(std::count_if(list.raw().cbegin(), list.raw().cend(), [](const Person& p) { return p.id() == "c4"; }), 1);
    EXPECT_EQ(list.people().size(), 4);
}

TEST(MergeChanges, ReplacesRemovesAppendsAndSetsMembership)
{
    const QList<Person> records = {record("c1", "Ann", "A"), record("c2", "Bob", "B"), record("c3", "Cy", "C")};
    struct Case
    {
        const char* name;
        AddressBookChanges changes;
        QStringList ids;
        QList<QStringList> accounts;
    };
    AddressBookChanges changed;
    changed.changed = {record("c1", "Anna", "A")};
    changed.deleted = {"c2", "zz"};
    AddressBookChanges membership;
    membership.membership = {{"c1", {"a2", "a1"}}, {"c3", {"a1"}}};
    const Case cases[] = {
        {"changed goes to the end, deleted go, unknown deletions change nothing",
         changed,
         {"c3", "c1"},
         {{"a1"}, {"a1"}}},
        {"membership replaces the accounts, a missing id has none",
         membership,
         {"c1", "c2", "c3"},
         {{"a2", "a1"}, {}, {"a1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Person> merged = PeopleListLoader::mergeChanges(c.changes, records);
        QStringList ids;
        QList<QStringList> accounts;
        for (const Person& p : merged) {
            ids.append(p.id());
            accounts.append(p.accountIDs());
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(accounts, c.accounts);
    }
    // A record whose accounts already match is kept as the same value.
    AddressBookChanges same;
    same.membership = {{"c1", {"a1"}}, {"c2", {"a1"}}, {"c3", {"a1"}}};
    EXPECT_EQ(PeopleListLoader::mergeChanges(same, records), records);
}

} // namespace
