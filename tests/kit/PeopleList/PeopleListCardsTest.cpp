// Refetching cards after a write, the card and thumbnail caches, the
// neighbours of the selection and the background sort index.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Tasks.h"
#include "tests/common/People.h"
#include "tests/kit/PeopleList/ScriptedAddressBook.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <utility>
#include <gtest/gtest.h>

using namespace sol;
using O = PeopleList::SortOrder;
using sol::test::ListLog;
using sol::test::record;
using sol::test::ScriptedAddressBook;

namespace {

class CardsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        book->records = {record("c1", "Ann", "Abe"), record("c2", "Bob", "Bee"), record("c3", "Cy", "Cole")};
        list.apply(AddressBookSnapshot{book->records, {{"a1", "Home"}}, {}, {}});
        for (const Person& p : std::as_const(book->records))
            book->cardAnswers.insert(p.id(), ContactCard(p.id()));
    }

    std::shared_ptr<ScriptedAddressBook> book = std::make_shared<ScriptedAddressBook>();
    PeopleList list{book};
    ListLog log;
};

TEST_F(CardsTest, RefetchReplacesRemovesAndFollowsUnifiedIDs)
{
    // c1 changed, c2 is gone for good, c3 now lives in the unified contact u3.
    book->records = {record("c1", "Anna", "Abe"), record("u3", "Cy", "Cole")};
    book->unified.insert("c3", "u3");
    const int version = list.cardsVersion();

    QCoro::waitFor(list.refetch({"c1", "c2", "c3"}));
    EXPECT_EQ(log.starting("refetch: "), (QStringList{"refetch: 3 ids", "refetch: fetched 1"}));
    EXPECT_EQ(list.person("c1")->givenName(), "Anna");
    EXPECT_FALSE(list.person("c2"));
    EXPECT_EQ(list.person("c3")->id(), "u3");
    EXPECT_EQ(list.aliases(), (QHash<QString, QString>{{"c3", "u3"}}));
    EXPECT_EQ(list.raw().size(), 2);
    EXPECT_EQ(list.cardsVersion(), version + 1);
}

TEST_F(CardsTest, RefetchOfOneCardOfAGroupKeepsTheOthers)
{
    book->records = {record("c1", "Ann", "Abe").solID("S1"), record("c2", "Ann", "Bee").solID("S1")};
    list.apply(AddressBookSnapshot{book->records, {{"a1", "Home"}}, {}, {}});
    book->records.removeLast();
    QCoro::waitFor(list.refetch({"c2"}));
    EXPECT_EQ(list.people().size(), 1);
    EXPECT_TRUE(list.person("c1")->memberIDs().isEmpty());
}

TEST_F(CardsTest, FailedRefetchChangesNothing)
{
    (void)QCoro::waitFor(list.card("c1"));
    const int version = list.cardsVersion();
    book->failNext("people", "Busy.");
    book->records.clear();
    QCoro::waitFor(list.refetch({"c1"}));
    EXPECT_EQ(list.raw().size(), 3);
    EXPECT_EQ(list.cardsVersion(), version);
    EXPECT_TRUE(list.cachedCard("c1"));
    EXPECT_EQ(log.starting("refetch: "), QStringList{"refetch: 1 ids"});
}

TEST_F(CardsTest, RefetchOfNothingStillDerivesAgain)
{
    const int version = list.cardsVersion();
    const int peopleVersion = list.peopleVersion();
    QCoro::waitFor(list.refetch({}));
    EXPECT_EQ(book->callCount("people"), 1);
    EXPECT_EQ(list.cardsVersion(), version + 1);
    EXPECT_EQ(list.peopleVersion(), peopleVersion + 1);
}

TEST_F(CardsTest, ConcurrentLoadsOfOneCardShareOneRead)
{
    book->hold("card");
    auto first = list.card("c1");
    auto second = list.card("c1");
    EXPECT_EQ(book->callCount("card"), 1);
    book->release("card");
    const auto a = QCoro::waitFor(first);
    const auto b = QCoro::waitFor(second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id(), "c1");
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(log.starting("card: ").size(), 1);
    EXPECT_TRUE(list.cachedCard("c1"));
    (void)QCoro::waitFor(list.card("c1"));
    EXPECT_EQ(book->callCount("card"), 1);
}

TEST_F(CardsTest, CardDroppedWhileLoadingIsReturnedButNotCached)
{
    book->hold("card");
    auto loading = list.card("c2");
    list.invalidateCards({"c2"});
    book->release("card");
    EXPECT_TRUE(QCoro::waitFor(loading));
    EXPECT_FALSE(list.cachedCard("c2"));
    (void)QCoro::waitFor(list.card("c2"));
    EXPECT_EQ(book->callCount("card"), 2);
}

TEST_F(CardsTest, MissingCardIsNotCached)
{
    EXPECT_FALSE(QCoro::waitFor(list.card("nobody")));
    book->failNext("card", "Unreadable.");
    EXPECT_FALSE(QCoro::waitFor(list.card("c1")));
    EXPECT_FALSE(list.cachedCard("c1"));
    EXPECT_TRUE(QCoro::waitFor(list.card("c1")));
}

TEST_F(CardsTest, CacheKeepsTheLast64CardsFirstInFirstOut)
{
    for (int i = 0; i < 65; ++i) {
        const QString id = QString("k%1").arg(i);
        list.rememberCard(ContactCard(id), id);
        if (i == 10) {
            EXPECT_TRUE(list.cachedCard("k0")); // a hit does not renew an entry
        }
    }
    EXPECT_FALSE(list.cachedCard("k0"));
    EXPECT_TRUE(list.cachedCard("k1"));
    EXPECT_EQ(list.cardOrder().size(), 64);
    list.rememberCard(ContactCard("k1"), "k1"); // already cached: keeps its place
    EXPECT_EQ(list.cardOrder().first(), "k1");
}

TEST_F(CardsTest, InvalidateDropsTheGroupsCardToo)
{
    book->records = {record("c1", "Ann", "Abe").solID("S1"), record("c2", "Ann", "Bee").solID("S1")};
    list.apply(AddressBookSnapshot{book->records, {{"a1", "Home"}}, {}, {}});
    list.rememberCard(ContactCard("c1"), "c1");
    list.rememberCard(ContactCard("c3"), "c3");
    list.invalidateCards({"c2"}); // c2 belongs to the person c1
    EXPECT_FALSE(list.cachedCard("c1"));
    EXPECT_TRUE(list.cachedCard("c3"));
    EXPECT_EQ(list.cardOrder(), QStringList{"c3"});
}

TEST_F(CardsTest, PrefetchReadsAhead)
{
    list.prefetchCards({"c1", "c2", "c1"});
    ASSERT_TRUE(test::waitUntil([&] { return list.cachedCard("c1") && list.cachedCard("c2"); }));
    EXPECT_EQ(book->callCount("card"), 2);
}

TEST_F(CardsTest, NeighboursOfTheSelection)
{
    QList<Person> many;
    for (int i = 0; i < 10; ++i)
        many.append(record(QString("n%1").arg(i), "X", QString("Name%1").arg(i)));
    list.apply(AddressBookSnapshot{many, {{"a1", "Home"}}, {}, {}});
    EXPECT_EQ(list.neighborIDs("n4", 2, 6), (QStringList{"n5", "n3", "n6", "n2", "n7", "n8", "n9"}));
    EXPECT_EQ(list.neighborIDs("n0", 2, 6), (QStringList{"n1", "n2", "n3", "n4", "n5", "n6"}));
    EXPECT_TRUE(list.neighborIDs("nobody", 2, 6).isEmpty());

    list.setSearchText("name9"); // a new visible list rebuilds the flat order
    EXPECT_TRUE(list.neighborIDs("n9", 2, 6).isEmpty());
    EXPECT_TRUE(list.neighborIDs("n4", 2, 6).isEmpty());
}

TEST_F(CardsTest, Thumbnails)
{
    book->thumbnailAnswers.insert("c1", QByteArray("jpeg"));
    using S = PeopleList::CachedThumbnail::State;
    EXPECT_EQ(list.cachedThumbnail("c1").state, S::notCached);
    EXPECT_EQ(QCoro::waitFor(list.thumbnail("c1")), QByteArray("jpeg"));
    EXPECT_EQ(list.cachedThumbnail("c1").state, S::cached);
    EXPECT_EQ(list.cachedThumbnail("c1").bytes, QByteArray("jpeg"));

    EXPECT_FALSE(QCoro::waitFor(list.thumbnail("c2")));
    EXPECT_EQ(list.cachedThumbnail("c2").state, S::noThumbnail);
    EXPECT_FALSE(QCoro::waitFor(list.thumbnail("c2")));
    EXPECT_EQ(book->callCount("thumbnail"), 2);

    list.clearCards(true);
    EXPECT_EQ(list.cachedThumbnail("c1").state, S::cached);
    list.clearCards(false);
    EXPECT_EQ(list.cachedThumbnail("c1").state, S::notCached);

    (void)QCoro::waitFor(list.thumbnail("c1"));
    list.invalidateCards({"c1"});
    EXPECT_EQ(list.cachedThumbnail("c1").state, S::notCached);
}

// ---- Background sort index -------------------------------------------------------

TEST_F(CardsTest, IndexSortsTheOtherOrdersInTheBackground)
{
    log.clear();
    list.apply(AddressBookSnapshot{book->records, {{"a1", "Home"}}, {}, {}});
    EXPECT_TRUE(list.index().contains(O::lastName)); // the order shown is there at once
    ASSERT_TRUE(test::waitUntil([&] { return list.index().size() == 7; }));
    EXPECT_EQ(log.starting("index: 6 sorts in ").size(), 1);
    for (O order : allSortOrders())
        EXPECT_EQ(list.index().value(order), PeopleList::sections(list.people(), order));

    list.setDescending(true);
    EXPECT_EQ(list.index().value(O::lastName), PeopleList::sections(list.people(), O::lastName));
    EXPECT_EQ(list.sections().first().key, SectionKey::initial("C"));
}

TEST_F(CardsTest, NewerPeopleSupersedeAnIndexingUnderWay)
{
    // Enough people that the first sort is still running when the second
    // list arrives.
    QList<Person> many;
    for (int i = 0; i < 20000; ++i)
        many.append(record(QString("m%1").arg(i), QString("G%1").arg(i % 97), QString("F%1").arg(i)));
    log.clear();
    list.apply(AddressBookSnapshot{many, {{"a1", "Home"}}, {}, {}});
    many.append(record("late", "Dee", "Dunn"));
    list.apply(AddressBookSnapshot{many, {{"a1", "Home"}}, {}, {}});
    // The order shown is sorted on its own; whichever sort of it lands
    // first stays, the other is dropped.
    list.setSortOrder(O::zip);
    ASSERT_TRUE(test::waitUntil([&] { return list.index().contains(O::zip); }));
    const QList<PeopleList::Section> zip = list.index().value(O::zip);
    ASSERT_TRUE(test::waitUntil([&] { return list.index().size() == 7; }));
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(log.starting("index: ").size(), 1);
    EXPECT_EQ(log.starting("index: 6 sorts in ").size(), 1);
    EXPECT_EQ(list.index().value(O::circle).first().people.size(), 20001);
    EXPECT_EQ(list.index().value(O::zip).constData(), zip.constData());
    EXPECT_EQ(list.sections(), zip);
}

// Holds every thread of a pool until released, so work queued on it waits
// for the test however fast or slow the machine is. The holders share their
// semaphores, so a holder that starts late never touches a freed one.
class PoolHold
{
public:
    explicit PoolHold(QThreadPool& pool) : m_threads(pool.maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            pool.start([entered = m_entered, gate = m_gate] {
                entered->release();
                gate->acquire();
            });
        // Work queued from here on finds no free thread.
        m_held = m_entered->tryAcquire(m_threads, 60000);
    }
    ~PoolHold() { release(); }
    bool held() const { return m_held; }
    void release()
    {
        if (!std::exchange(m_released, true))
            m_gate->release(m_threads);
    }

private:
    const int m_threads;
    const std::shared_ptr<QSemaphore> m_entered = std::make_shared<QSemaphore>();
    const std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_held = false;
    bool m_released = false;
};

// Returns once everything queued on the pool so far has run and the
// continuations it posted to this thread have had their turn.
void drain(QThreadPool& pool)
{
    PoolHold hold(pool);
    ASSERT_TRUE(hold.held());
    hold.release();
    QCoreApplication::sendPostedEvents();
}

TEST_F(CardsTest, ALargeListSortsTheOrderShownElsewhereAndShowsItWhenItIsIn)
{
    // The background index is held up, so the orders asked for below are
    // missing from it.
    PoolHold index(tasks::utility());
    ASSERT_TRUE(index.held());

    // Large enough to be sorted off the GUI thread; the first names run
    // against the last names, so the two orders differ.
    QList<Person> many;
    for (int i = 0; i < 3000; ++i)
        many.append(record(QString("m%1").arg(i), QString("G%1").arg(2999 - i, 4, 10, QChar('0')),
                           QString("F%1").arg(i, 4, 10, QChar('0'))));
    list.apply(AddressBookSnapshot{many, {{"a1", "Home"}}, {}, {}});
    const QList<PeopleList::Section> byLastName = list.sections();

    // Until the sort is in, the list goes on showing what it showed, and a
    // search typed meanwhile waits for it. The sort is held too, so it
    // cannot come in before the list is looked at.
    log.clear();
    {
        PoolHold sorting(tasks::userInitiated());
        ASSERT_TRUE(sorting.held());
        list.setSortOrder(O::firstName);
        EXPECT_TRUE(list.sortUnderWay());
        EXPECT_EQ(list.sections(), byLastName);
        list.setSearchText("G29");
        EXPECT_EQ(list.sections(), byLastName);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !list.sortUnderWay(); }));
    EXPECT_EQ(log.starting("sort firstName: 3000 people in ").size(), 1);
    ASSERT_EQ(list.sections().size(), 1);
    const QList<Person>& found = list.sections().first().people;
    ASSERT_EQ(found.size(), 100);
    EXPECT_EQ(found.first().givenName(), "G2900");
    EXPECT_EQ(found.last().givenName(), "G2999");
    EXPECT_EQ(list.matchCount(), 100);

    // New people while a sort is under way: its result is for the old ones
    // and is dropped; the list shows the order of the new people.
    list.setSearchText(QString());
    {
        PoolHold sorting(tasks::userInitiated());
        ASSERT_TRUE(sorting.held());
        list.setSortOrder(O::completeness);
        ASSERT_TRUE(list.sortUnderWay());
        many.append(record("late", "Aaron", "Zed"));
        list.apply(AddressBookSnapshot{many, {{"a1", "Home"}}, {}, {}});
        EXPECT_FALSE(list.sortUnderWay()) << "the new people were sorted in the order shown as they were grouped";
    }
    const QList<PeopleList::Section> expected = PeopleList::sections(list.people(), O::completeness);
    EXPECT_EQ(list.sections(), expected);
    const auto held = list.index().value(O::completeness).constData();
    // The dropped sort has run and its result came back to the list.
    drain(tasks::userInitiated());
    EXPECT_EQ(list.index().value(O::completeness).constData(), held);
    EXPECT_EQ(list.sections(), expected);
    EXPECT_EQ(log.starting("sort completeness: ").size(), 0);

    index.release();
    ASSERT_TRUE(test::waitUntil([&] { return list.index().size() == 7; }));
    EXPECT_EQ(list.sections(), expected);
    EXPECT_EQ(list.people().size(), 3001);
}

} // namespace
