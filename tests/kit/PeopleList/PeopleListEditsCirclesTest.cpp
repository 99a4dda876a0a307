// Circles, hiding and the primary card: the room rule on list state alone,
// and the anchor writes on a real store, with writes that fail half-way.
#include "tests/kit/PeopleList/EditsFixture.h"

#include "tests/common/People.h"

using namespace sol;
using namespace sol::test;

namespace {

class CircleRoomTest : public EditsFixture
{
protected:
    // A list of people in circles: counts[i] people in the i-th circle,
    // plus "m" in meaningful and "g" in goodFriends and "n" in none.
    void fill(const QList<int>& counts)
    {
        AddressBookSnapshot snapshot;
        int n = 0;
        for (qsizetype i = 0; i < counts.size(); ++i)
            for (int k = 0; k < counts[i]; ++k)
                snapshot.people << person(QString("p%1").arg(++n), "P").detailed().circle(allContactCircles()[i]);
        snapshot.people << person("m").detailed().circle(ContactCircle::meaningful)
                        << person("g").detailed().circle(ContactCircle::goodFriends) << person("n").detailed();
        list->apply(snapshot);
    }
};

TEST_F(CircleRoomTest, CirclesNestAndEveryLimitOnTheWayCounts)
{
    fill({4, 9}); // with "g": 4 closest, 10 good friends
    EXPECT_EQ(list->edits().count(ContactCircle::closest), 4);
    EXPECT_EQ(list->edits().count(ContactCircle::goodFriends), 14);
    EXPECT_EQ(list->edits().people(ContactCircle::goodFriends).size(), 10);
    EXPECT_TRUE(list->edits().hasRoom(ContactCircle::closest, "n"));

    fill({5, 10, 34}); // with "g": 50 from closest to friends, "m" one more in meaningful
    struct Row
    {
        std::optional<ContactCircle> circle;
        QString who;
        bool room;
    };
    const Row rows[] = {
        {ContactCircle::closest, "n", false},     {ContactCircle::closest, "p1", true}, // already there
        {ContactCircle::goodFriends, "m", false},                                       // friends would grow past 50
        {ContactCircle::closest, "g", false},                                           // closest is full
        {ContactCircle::meaningful, "n", true},   {ContactCircle::known, "g", true},    // moving outward
        {ContactCircle::acquaintance, "n", true}, {std::nullopt, "n", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(list->edits().hasRoom(row.circle, row.who), row.room)
            << (row.circle ? title(*row.circle).toStdString() : "none") << " " << row.who.toStdString();

    const auto full = failureOf<PeopleList::CircleError>(list->edits().setCircle(ContactCircle::goodFriends, "m"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->message(), "Your 15 is full. Move someone out of it first.");
    EXPECT_TRUE(book->writes.isEmpty());
}

class CircleWriteTest : public EditsFixture
{
protected:
    // Ann with three cards: only the third is hidden; the second is closest.
    void addAnn()
    {
        id = SolID::generate();
        a = addPerson("local", "Ann", "Brevell", anchor(id, true, ContactCircle::friends));
        b = addPerson("home", "Ann", "Brevell", anchor(id, false, ContactCircle::closest));
        c = addPerson("work", "Ann", "Brevell", anchor(id, false, std::nullopt, true));
        load();
        ASSERT_EQ(personOf(a).memberIDs(), (QStringList{a, b, c}));
    }
    std::optional<ContactCircle> listedCircle(const QString& card) const
    {
        return list->cardRecords(card).value(0).circle();
    }

    QString id, a, b, c;
};

TEST_F(CircleWriteTest, ACircleReachesEveryCardAndTheListAtOnce)
{
    addAnn();
    std::optional<ContactCircle> shownDuringFirstWrite;
    book->beforeCall = [&](const QString& op, const QString&) {
        if (op == "setCircle" && !shownDuringFirstWrite)
            shownDuringFirstWrite = personOf(a).circle();
    };
    run(list->edits().setCircle(ContactCircle::known, a));
    EXPECT_EQ(shownDuringFirstWrite, ContactCircle::known);
    EXPECT_EQ(book->writes, (QStringList{"setCircle " + a, "setCircle " + b, "setCircle " + c}));
    for (const QString& card : {a, b, c})
        EXPECT_EQ(anchorOf(card)->circle, ContactCircle::known);
    EXPECT_EQ(personOf(a).circle(), ContactCircle::known);
}

TEST_F(CircleWriteTest, AFailedWriteGivesEachCardItsOwnEarlierValueBack)
{
    addAnn();
    book->failAt(2);
    EXPECT_TRUE(failureOf<ContactStoreError>(list->edits().setCircle(ContactCircle::known, a)));
    const QList<Person> records = list->cardRecords(a);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].circle(), ContactCircle::friends);
    EXPECT_EQ(records[1].circle(), ContactCircle::closest);
    EXPECT_EQ(records[2].circle(), std::nullopt);
    EXPECT_EQ(personOf(a).circle(), ContactCircle::closest);
    // Written before the failure, kept in the store; the rest untouched.
    EXPECT_EQ(anchorOf(a)->circle, ContactCircle::known);
    EXPECT_EQ(anchorOf(b)->circle, ContactCircle::closest);
    EXPECT_EQ(anchorOf(c)->circle, std::nullopt);

    book->writes.clear();
    book->failAt(3);
    EXPECT_TRUE(failureOf<ContactStoreError>(list->edits().setHidden(false, a)));
    const QList<Person> after = list->cardRecords(a);
    EXPECT_FALSE(after[0].hidden());
    EXPECT_FALSE(after[1].hidden());
    EXPECT_TRUE(after[2].hidden()); // the grouped value (not hidden) would have shown it
    EXPECT_TRUE(anchorOf(c)->hidden);
}

TEST_F(CircleWriteTest, HidingWritesEveryCard)
{
    addAnn();
    const qint64 hiddenBefore = list->hiddenCount();
    run(list->edits().setHidden(true, b));
    for (const QString& card : {a, b, c})
        EXPECT_TRUE(anchorOf(card)->hidden);
    EXPECT_TRUE(personOf(a).hidden());
    EXPECT_EQ(list->hiddenCount(), hiddenBefore + 1);
    // Unknown people: nothing happens.
    book->writes.clear();
    run(list->edits().setHidden(true, "local:nobody"));
    run(list->edits().setCircle(ContactCircle::known, "local:nobody"));
    EXPECT_TRUE(book->writes.isEmpty());
}

TEST_F(CircleWriteTest, ThePrimaryMarkMovesAndEveryAnchorKeepsItsOtherItems)
{
    id = SolID::generate();
    a = addCard("local",
                {"N:Brevell;Ann;;;", "FN:Ann Brevell", "item1.URL:solcontacts://c/" + id + "?p=1&r=3&sync=7&x"});
    b = addCard("work", {"N:Brevell;Ann;;;", "FN:Ann Brevell", "item1.URL:solcontacts://c/" + id + "?r=2&tag=blue"});
    load();
    ASSERT_EQ(personOf(a).memberIDs(), (QStringList{a, b}));

    run(list->edits().markPrimary(b));
    EXPECT_EQ(book->writes, (QStringList{"writeAnchor " + a, "writeAnchor " + b}));
    const SolID::Anchor first = *anchorOf(a);
    const SolID::Anchor second = *anchorOf(b);
    EXPECT_FALSE(first.primary);
    EXPECT_TRUE(second.primary);
    EXPECT_EQ(first.id, id);
    EXPECT_EQ(second.id, id);
    EXPECT_EQ(first.circle, ContactCircle::goodFriends); // the person's: the closest of its cards
    EXPECT_EQ(second.circle, ContactCircle::goodFriends);
    EXPECT_EQ(first.other, (QList<SolID::QueryItem>{{"sync", "7"}, {"x", std::nullopt}}));
    EXPECT_EQ(second.other, (QList<SolID::QueryItem>{{"tag", "blue"}}));
    EXPECT_EQ(personOf(a).memberIDs().first(), b);

    // Half-way: the first card in order (now b) written, a's write failed
    // and a keeps its old anchor; neither lost its other items.
    book->writes.clear();
    book->failAt(2);
    EXPECT_TRUE(failureOf<ContactStoreError>(list->edits().markPrimary(a)));
    EXPECT_EQ(book->writes, (QStringList{"writeAnchor " + b, "writeAnchor " + a + " (failed)"}));
    EXPECT_FALSE(anchorOf(b)->primary);
    EXPECT_EQ(*anchorOf(a), first);
    EXPECT_EQ(anchorOf(b)->other, second.other);
}

TEST_F(CircleWriteTest, ASolIDIsMadeOnceAndKept)
{
    const QString bob = addPerson("local", "Bob", "Vemi");
    load();
    const QString made = run(list->edits().ensureSolID(bob));
    EXPECT_EQ(made.size(), SolID::length);
    EXPECT_EQ(anchorOf(bob)->id, made);
    EXPECT_EQ(run(list->edits().ensureSolID(bob)), made);
}

// The anchor goes onto the card as saved just before, not onto an earlier
// read of it: the edit survives. A noted card takes the scripting peer's
// route for both writes.
TEST_F(CircleWriteTest, ASolIDWrittenRightAfterASaveKeepsTheSavedEdit)
{
    struct Row
    {
        const char* family;
        bool noted;
    };
    const Row rows[] = {{"Vemi", false}, {"Orrin", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.family);
        refuseNotedCards(false);
        const QString card = addPerson("local", "Bob", row.family, std::nullopt, {"TEL:111"});
        if (row.noted) {
            run(book->setNote("met in May", {card}));
            refuseNotedCards();
        }
        load();
        ASSERT_TRUE(run(list->card(card))); // an earlier read of the card is held
        const ContactDraft shown = run(list->edits().draft(card)).value();
        ContactDraft d = shown;
        ASSERT_EQ(d.phones.size(), 1);
        d.phones[0].value = "222";
        d.organization = "Tandrill";
        run(list->edits().save(d, shown));

        const QString made = run(list->edits().ensureSolID(card));
        EXPECT_EQ(read(card).organizationName(), "Tandrill");
        EXPECT_EQ(phonesOf(card), QStringList{"222"});
        ASSERT_TRUE(anchorOf(card));
        EXPECT_EQ(anchorOf(card)->id, made);
        if (row.noted) {
            EXPECT_EQ(noteOf(card).trimmed(), "met in May");
        }
        run(list->refetch({card}));
        EXPECT_EQ(personOf(card).organization(), "Tandrill");
        EXPECT_EQ(personOf(card).solID(), made);
    }
}

} // namespace
