// The app's account of the work under way: an entry per piece of work for
// as long as it runs, a failure counted when the work ends by an exception,
// and work with whole steps (a move, the Trash of many people) that ends
// after the step it is in when asked to stop. The list's writes are checked
// on a real store: each is in the account from its start to its end.
#include "SolContactsKit/WorkUnderWay.h"
#include "tests/common/Wait.h"
#include "tests/kit/PeopleList/EditsFixture.h"

#include <QCoroTimer>
#include <QTimer>
#include <stdexcept>

using namespace sol;
using namespace sol::test;

namespace {

// Work that opens its entry, waits a turn of the event loop and ends, by a
// return or by an exception.
QCoro::Task<void> work(WorkUnderWay& account, bool throws)
{
    const WorkUnderWay::Job job = account.begin(QStringLiteral("the test"));
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    if (throws)
        throw std::runtime_error("failed");
}

TEST(WorkUnderWayAccount, AnEntryLastsAsLongAsItsWorkAndAFailureIsCountedWhenTheWorkThrows)
{
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "the work throws" : "the work ends");
        WorkUnderWay account;
        int settled = 0;
        QObject::connect(&account, &WorkUnderWay::settled, [&settled] { ++settled; });
        auto task = work(account, throws);
        EXPECT_FALSE(account.idle());
        ASSERT_EQ(account.entries().size(), 1);
        EXPECT_EQ(account.entries().first().what, "the test");
        try {
            tasks::waitFor(std::move(task));
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(account.idle());
        EXPECT_EQ(settled, 1);
        EXPECT_EQ(account.failures(), throws ? 1u : 0u);
    }
}

TEST(WorkUnderWayAccount, AJobHandedOnKeepsOneEntryAndFailCountsAWorkThatHandlesItsOwnFailure)
{
    WorkUnderWay account;
    WorkUnderWay::Job first = account.begin(QStringLiteral("the move"));
    WorkUnderWay::Job second = std::move(first);
    EXPECT_EQ(account.entries().size(), 1);
    first.end(); // holds nothing any more
    EXPECT_EQ(account.entries().size(), 1);
    second.fail();
    EXPECT_TRUE(account.idle());
    EXPECT_EQ(account.failures(), 1u);
    second.fail(); // ended already: counted once
    EXPECT_EQ(account.failures(), 1u);
}

TEST(WorkUnderWayAccount, OnlyWorkWithWholeStepsIsAskedToStopAndTheWaitingTextFollowsTheOldestWork)
{
    WorkUnderWay account;
    WorkUnderWay::Job merge = account.begin(QStringLiteral("the merge"));
    EXPECT_FALSE(account.canStop());
    EXPECT_FALSE(account.askToStop());
    WorkUnderWay::Job move = account.begin(QStringLiteral("the move"), WorkUnderWay::Steps::whole);
    move.setProgress(22, 1645);
    EXPECT_TRUE(account.canStop());

    EXPECT_EQ(account.waitingText(), "") << "nobody is leaving";
    account.setLeaving(QStringLiteral("Quitting"));
    EXPECT_EQ(account.waitingText(), "Quitting when the merge ends");
    merge.end();
    const QLocale locale;
    EXPECT_EQ(account.waitingText(),
              QStringLiteral("Quitting when the move ends: 22 of %1").arg(locale.toString(1645)));

    EXPECT_TRUE(account.askToStop());
    EXPECT_TRUE(move.stopAsked());
    EXPECT_FALSE(account.canStop());
    EXPECT_TRUE(account.waitingText().endsWith("(stopping after this one)"));
    move.end();
    EXPECT_EQ(account.waitingText(), "");
}

// ---- The list's writes ---------------------------------------------------

class ListWorkTest : public EditsFixture
{
protected:
    ListWorkTest()
    {
        for (const char* family : {"Abbot", "Brook", "Cole", "Dale", "Eads"})
            addPerson(QStringLiteral("work"), QStringLiteral("Ann"), QString::fromLatin1(family));
        list->edits().setTrash(makeTrash());
        load();
        run(list->edits().loadTrash());
        for (const Person& p : list->people())
            people << p.id();
    }

    WorkUnderWay& account() { return list->work(); }

    QStringList people;
};

using ListWrite = std::function<QCoro::Task<void>(PeopleListEdits&, const QStringList& people)>;

struct ListWriteCase
{
    const char* what;
    ListWrite start;
};

const ListWriteCase listWrites[] = {
    {"a save",
     [](PeopleListEdits& e, const QStringList& people) {
         return e.update(people[0], [](ContactDraft& d) { d.nickname = QStringLiteral("Nan"); });
     }},
    {"a circle",
     [](PeopleListEdits& e, const QStringList& people) { return e.setCircle(ContactCircle::closest, people[1]); }},
    {"the archive", [](PeopleListEdits& e, const QStringList& people) { return e.setHidden(true, people[2]); }},
    {"a copy",
     [](PeopleListEdits& e, const QStringList& people) { return e.move({people[3]}, QStringLiteral("home"), true); }},
    {"a move",
     [](PeopleListEdits& e, const QStringList& people) { return e.move({people[3]}, QStringLiteral("home"), false); }},
    {"the Trash", [](PeopleListEdits& e, const QStringList& people) { return e.moveToTrash({people[4]}); }},
};

// Each write is in the account from its start: held at its first write to
// the store, it is under way; released, it ends and leaves the account idle.
// A write that fails is counted.
TEST_F(ListWorkTest, EveryWriteIsUnderWayFromItsStartToItsEndAndItsFailureIsCounted)
{
    // Failing first: a failed write changes nothing for the next case.
    for (const bool fails : {true, false})
        for (const ListWriteCase& c : listWrites) {
            SCOPED_TRACE(std::string(c.what) + (fails ? ", failing" : ""));
            load();
            people.clear();
            for (const Person& p : list->people())
                people << p.id();
            ASSERT_EQ(people.size(), 5);
            const quint64 failedBefore = account().failures();
            book->holdAt(1);
            if (fails)
                book->failAt(1);
            auto task = c.start(list->edits(), people);
            ASSERT_TRUE(waitUntil([&] { return book->holding(); }));
            EXPECT_FALSE(account().idle());
            book->release();
            try {
                run(std::move(task));
            } catch (const std::exception&) {
            }
            EXPECT_TRUE(account().idle());
            EXPECT_EQ(account().failures() > failedBefore, fails);
            book->clearFault();
            // The person the Trash took out comes back for the next case; a
            // failed Trash and a move leave copies the book still has.
            run(list->edits().loadTrash());
            const bool putBack = !fails && std::string(c.what) == "the Trash";
            for (const TrashItem& item : list->trashItems()) {
                if (putBack)
                    run(list->edits().restore(item));
                else
                    run(list->edits().deleteFromTrash(item));
            }
        }
}

// Asked to stop, a move and a Trash of many people end the person they are
// on, whole, and leave the others as they were.
TEST_F(ListWorkTest, AMoveOrTrashAskedToStopEndsThePersonItIsOnAndLeavesTheRest)
{
    for (const bool toTrash : {false, true}) {
        SCOPED_TRACE(toTrash ? "the Trash" : "a move");
        load();
        people.clear();
        for (const Person& p : list->people())
            if (p.accountIDs().contains(QStringLiteral("work")))
                people << p.id();
        ASSERT_EQ(people.size(), toTrash ? 3 : 5);
        const qsizetype total = people.size();
        const qsizetype trashed = list->trashItems().size();
        // The second person's card comes out of its account only once the
        // stop was asked.
        book->holdAt(2, QStringLiteral("deleteCard"));
        auto task = toTrash ? list->edits().moveToTrash(people)
                            : list->edits().move(people, QStringLiteral("home"), false);
        ASSERT_TRUE(waitUntil([&] { return book->holding(); }));
        ASSERT_EQ(account().entries().size(), 1);
        EXPECT_EQ(account().entries().first().progress, std::pair(qint64(1), qint64(total)));
        EXPECT_TRUE(account().askToStop());
        book->release();
        run(std::move(task));
        EXPECT_TRUE(account().idle());
        // Two people went whole; the rest stayed where they were, and the
        // list shows them.
        EXPECT_EQ(idsIn(QStringLiteral("work")).size(), total - 2);
        // A move keeps the cards it takes out in the Trash too.
        EXPECT_EQ(list->trashItems().size(), trashed + 2);
        if (toTrash) {
            EXPECT_EQ(list->people().size(), 3);
        } else {
            EXPECT_EQ(idsIn(QStringLiteral("home")).size(), 2);
            EXPECT_EQ(list->people().size(), 5);
        }
    }
}

} // namespace
