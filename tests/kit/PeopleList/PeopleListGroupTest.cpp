// Grouping per-card records into people by identity anchor, and the lookups
// from card ids to people.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "tests/common/People.h"
#include "tests/kit/PeopleList/PeopleListProbe.h"
#include "tests/kit/PeopleList/ScriptedAddressBook.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace sol;
using sol::test::record;

namespace {

class GroupTest : public ::testing::Test
{
protected:
    // Applies a complete snapshot, which replaces what an earlier load left. A test can therefore
    // load several times on one list and read the people straight afterwards.
    void load(const QList<Person>& records)
    {
        list.apply(AddressBookSnapshot{records, {{"a1", "Home"}, {"a2", "Work"}, {"a3", "Club"}}, {}, {}});
    }

    // Has to be declared before list: members are initialised in declaration order, and list is
    // built from this pointer.
    std::shared_ptr<test::ScriptedAddressBook> book = std::make_shared<test::ScriptedAddressBook>();
    PeopleList list{book};
};

TEST_F(GroupTest, FirstCardOfAGroup)
{
    struct Case
    {
        const char* name;
        QList<Person> cards;
        QString id;
        QStringList members;
    };
    // The leading card is chosen by primary flag, then sort key, then card id, and the person
    // takes that card's id. In the last case x1 and x2 are both primary and Abe sorts before Zed,
    // so x2 leads; x0 comes last although Aaa is the smallest key, since it is not primary.
    const Case cases[] = {
        {"smaller sort key first",
         {record("x2", "Ann", "Zed").solID("S1"), record("x1", "Ann", "Abe").solID("S1")},
         "x1",
         {"x1", "x2"}},
        {"equal sort keys: smaller id first",
         {record("x2", "Ann", "Abe").solID("S1"), record("x1", "Ann", "Abe").solID("S1")},
         "x1",
         {"x1", "x2"}},
        {"primary card before a smaller sort key",
         {record("x1", "Ann", "Abe").solID("S1"), record("x2", "Ann", "Zed").solID("S1").primary()},
         "x2",
         {"x2", "x1"}},
        {"two primary cards: sort key decides",
         {record("x1", "Ann", "Zed").solID("S1").primary(), record("x2", "Ann", "Abe").solID("S1").primary(),
          record("x0", "Ann", "Aaa").solID("S1")},
         "x2",
         {"x2", "x1", "x0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.cards);
        ASSERT_EQ(list.people().size(), 1);
        const Person& p = list.people().first();
        EXPECT_EQ(p.id(), c.id);
        EXPECT_EQ(p.memberIDs(), c.members);
        // Asked through the last member, whose id is not the person's own, to show that any card
        // of a group leads to the same person and the same ordered member list.
        EXPECT_EQ(list.cardIDs(c.members.last()), c.members);
        EXPECT_EQ(list.person(c.members.last())->id(), c.id);
    }
}

TEST_F(GroupTest, MergedFields)
{
    struct Case
    {
        const char* name;
        QList<Person> cards;
        QStringList accounts;
        bool hidden;
        std::optional<ContactCircle> circle;
        // Counts people, not cards: two hidden cards of one person give 1, and a person with one
        // visible card gives 0.
        qint64 hiddenCount;
    };
    using C = ContactCircle;
    // Accounts are a union in card order, hidden is an "and" over the cards, and the circle is the
    // closest one set on any card. A card without a circle does not weaken another's: none plus
    // known gives known.
    const Case cases[] = {
        {"accounts in card order, each once",
         {record("x1", "Ann", "Abe").solID("S1").accounts({"a1", "a2"}),
          record("x2", "Ann", "Bee").solID("S1").accounts({"a2", "a3"})},
         {"a1", "a2", "a3"},
         false,
         std::nullopt,
         0},
        {"hidden only when every card is",
         {record("x1", "Ann", "Abe").solID("S1").hidden(), record("x2", "Ann", "Bee").solID("S1").accounts({"a2"})},
         {"a1", "a2"},
         false,
         std::nullopt,
         0},
        {"all hidden",
         {record("x1", "Ann", "Abe").solID("S1").hidden(),
          record("x2", "Ann", "Bee").solID("S1").accounts({"a2"}).hidden()},
         {"a1", "a2"},
         true,
         std::nullopt,
         1},
        {"closest circle wins",
         {record("x1", "Ann", "Abe").solID("S1").circle(C::friends),
          record("x2", "Ann", "Bee").solID("S1").circle(C::closest)},
         {"a1"},
         false,
         C::closest,
         0},
        {"a circle beats none",
         {record("x1", "Ann", "Abe").solID("S1"), record("x2", "Ann", "Bee").solID("S1").circle(C::known)},
         {"a1"},
         false,
         C::known,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.cards);
        ASSERT_EQ(list.people().size(), 1);
        const Person& p = list.people().first();
        EXPECT_EQ(p.accountIDs(), c.accounts);
        EXPECT_EQ(p.hidden(), c.hidden);
        EXPECT_EQ(p.circle(), c.circle);
        EXPECT_EQ(list.hiddenCount(), c.hiddenCount);
    }
}

// These fields are not merged. Only x2 has a picture, yet the person shows none, because x1 leads
// (Abe before Bee) and its phones and name are used alone.
TEST_F(GroupTest, FirstCardGivesPictureDetailsAndPhones)
{
    load({record("x1", "Ann", "Abe").solID("S1").phones({"212 555 0101"}),
          record("x2", "Ann", "Bee").solID("S1").phones({"310 555 0101"}).picture()});
    const Person& p = list.people().first();
    EXPECT_FALSE(p.hasImage());
    EXPECT_EQ(p.phoneNumbers(), QStringList{"212 555 0101"});
    EXPECT_EQ(p.familyName(), "Abe");
}

TEST_F(GroupTest, CardsWithoutASharedAnchorStandAlone)
{
    // Anchors compare exactly: "s1" is not "S1".
    load({record("x1", "Ann", "Abe").solID("S1"), record("x2", "Ann", "Abe"), record("x3", "Ann", "Abe"),
          record("x4", "Ann", "Abe").solID("s1")});
    EXPECT_EQ(list.people().size(), 4);
    // A person of one card has an empty member list rather than a list of itself, and no entry in
    // groupOf. Code that needs the cards of such a person goes through cardIDs, which returns the
    // id itself.
    for (const Person& p : list.people())
        EXPECT_TRUE(p.memberIDs().isEmpty());
    EXPECT_TRUE(list.groupOf().isEmpty());
    EXPECT_EQ(list.cardIDs("x1"), QStringList{"x1"});
}

TEST_F(GroupTest, LookupsThroughAliasesAndUnknownIDs)
{
    load({record("x1", "Ann", "Abe").solID("S1"), record("x2", "Ann", "Bee").solID("S1"), record("y1", "Bob", "Cole")});
    EXPECT_FALSE(list.person("nobody"));
    // An unknown id is handed back as its own only card, so a result from cardIDs is no proof that
    // the card exists; person and cardRecords do tell.
    EXPECT_EQ(list.cardIDs("nobody"), QStringList{"nobody"});
    EXPECT_TRUE(list.cardRecords("nobody").isEmpty());
    // Asked for through x2, but x1 comes first: the records follow the group's order, not the id
    // passed in. They are the single cards as loaded, hence the empty member lists checked below.
    const QList<Person> records = list.cardRecords("x2");
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0).familyName(), "Abe");
    EXPECT_EQ(records.at(1).familyName(), "Bee");
    EXPECT_TRUE(records.at(0).memberIDs().isEmpty());
}

TEST_F(GroupTest, DerivedCountsAndOrder)
{
    using C = ContactCircle;
    load({record("x1", "Zoe", "Yang").hidden().circle(C::friends),
          record("x2", "Ann", "Émile").accounts({"a2"}).circle(C::friends),
          record("x3", "Bob", "Ebb").circle(C::closest)});
    QStringList ids;
    for (const Person& p : list.people())
        ids.append(p.id());
    // The accent is ignored when sorting: Émile counts as emile and falls between ebb and yang.
    // Compared by raw code point, É would land after Y. The hidden person stays in people() and is
    // left out only of visibleCount.
    EXPECT_EQ(ids, (QStringList{"x3", "x2", "x1"})); // ebb, emile, yang
    EXPECT_EQ(list.hiddenCount(), 1);
    EXPECT_EQ(list.visibleCount(), 2);
    EXPECT_EQ(list.circleCounts().value(C::friends), 2); // hidden people count
    EXPECT_EQ(list.circleCounts().value(C::closest), 1);
    // A circle without people has no entry at all, not an entry of 0.
    EXPECT_FALSE(list.circleCounts().contains(C::known));
    EXPECT_EQ(list.byID().size(), 3);

    // An empty book must clear the derived lookups and counts too, or they would still name people
    // who are gone.
    load({});
    EXPECT_TRUE(list.people().isEmpty());
    EXPECT_TRUE(list.byID().isEmpty());
    EXPECT_TRUE(list.circleCounts().isEmpty());
    EXPECT_EQ(list.hiddenCount(), 0);
}

TEST(GroupCards, RecordsWithoutAnchorComeFirstInInputOrder)
{
    // Checks the grouping before the list sorts it. Although a is first in the input, b and d come
    // out ahead, since cards sharing an anchor are gathered into one person placed after the
    // single ones.
    const QList<Person> grouped = PeopleList::groupCards({record("a", "A", "A").solID("S"), record("b", "B", "B"),
                                                          record("c", "C", "C").solID("S"), record("d", "D", "D")});
    ASSERT_EQ(grouped.size(), 3);
    EXPECT_EQ(grouped.at(0).id(), "b");
    EXPECT_EQ(grouped.at(1).id(), "d");
    EXPECT_EQ(grouped.at(2).memberIDs(), (QStringList{"a", "c"}));
}

// ---- A change patched into the list equals a full regroup ------------------------

// A small book whose names, anchors, circles, codes and pictures collide
// often, so that equal sort keys, shared anchors and shared titles occur.
class RandomBook
{
public:
    // A fixed seed yields the same sequence of draws on each run, so a failing step can be
    // repeated.
    explicit RandomBook(quint32 seed) : m_rng(seed) {}

    // Fields are drawn in a fixed sequence from one generator. Adding, removing or moving a draw
    // shifts all later ones, and with them the edits of the whole test.
    Person record(const QString& id)
    {
        static const char* const given[] = {"Ann", "Bob", "Cy", "Émile", "Zoë", "7up", ""};
        static const char* const family[] = {"Abe", "Abe", "Brevell", "Ötzi", "Vemi", "Ωmega", ""};
        // Includes one letter in two forms, É as a single code point and e followed by a combining
        // accent, and a code without any letter or digit.
        static const char* const zips[] = {"10001", "10001-1234", "\u00C9X", "e\u0301x", "--", "sw1a 1aa"};
        static const char* const phones[] = {"(212) 555-0100", "646 555 0101", "+44 20 7946 0000", "12",
                                             "+353 1 234 5678"};
        Person::Fields f;
        f.id = id;
        f.givenName = QString::fromUtf8(given[m_rng.bounded(int(std::size(given)))]);
        f.familyName = QString::fromUtf8(family[m_rng.bounded(int(std::size(family)))]);
        if (m_rng.bounded(3) == 0)
            f.postalCodes = {QString::fromUtf8(zips[m_rng.bounded(int(std::size(zips)))])};
        for (int n = int(m_rng.bounded(3)); n > 0; --n)
            f.phoneNumbers.append(QString::fromUtf8(phones[m_rng.bounded(int(std::size(phones)))]));
        f.accountIDs = {m_rng.bounded(2) ? QStringLiteral("a1") : QStringLiteral("a2")};
        f.hasImage = m_rng.bounded(4) == 0;
        f.filledCount = m_rng.bounded(5);
        f.detailed = true;
        // About 150 of 300 cards get one of 40 anchors, so close to four cards share each and
        // groups are common.
        if (m_rng.bounded(2) == 0)
            f.solID = anchor();
        f.hidden = m_rng.bounded(6) == 0;
        if (m_rng.bounded(2) == 0)
            f.circle = contactCircleFromRawValue(1 + int(m_rng.bounded(6)));
        f.isPrimaryCard = m_rng.bounded(8) == 0;
        return Person(f);
    }

    QString anchor() { return QStringLiteral("S%1").arg(m_rng.bounded(40)); }
    int bounded(int n) { return int(m_rng.bounded(n)); }

private:
    QRandomGenerator m_rng;
};

// What a full regroup derives from raw, and the state of the visible list.
void expectSameList(const PeopleList& patched, const PeopleList& full)
{
    EXPECT_EQ(patched.people(), full.people());
    EXPECT_EQ(patched.byID(), full.byID());
    EXPECT_EQ(patched.groupOf(), full.groupOf());
    EXPECT_EQ(patched.hiddenCount(), full.hiddenCount());
    EXPECT_EQ(patched.circleCounts(), full.circleCounts());
    EXPECT_EQ(patched.sections(), full.sections());
    EXPECT_EQ(patched.headings(), full.headings());
    EXPECT_EQ(patched.matchCount(), full.matchCount());
    for (PeopleList::SortOrder order : allSortOrders()) {
        // An order missing from the patched index is passed over, not failed. The expected
        // sections are computed directly from the full list's people, so the check does not depend
        // on that list's own index being filled.
        if (patched.index().contains(order)) {
            EXPECT_EQ(patched.index().value(order), PeopleList::sections(full.people(), order))
                << rawValue(order).toStdString();
        }
    }
}

TEST(PatchedChanges, EqualAFullRegroupOnRandomEdits)
{
    enum class Edit { add, rename, sortField, remove, joinGroup, leaveGroup };
    struct Kind
    {
        const char* name;
        Edit edit;
    };
    const Kind kinds[] = {{"add", Edit::add},
                          {"update name", Edit::rename},
                          {"update sort-relevant field", Edit::sortField},
                          {"delete", Edit::remove},
                          {"card joins a group", Edit::joinGroup},
                          {"card leaves a group", Edit::leaveGroup}};
    const QList<Account> accounts{{"a1", "Home"}, {"a2", "Work"}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        RandomBook book(quint32(int(kind.edit) + 1));
        QList<Person> raw;
        int next = 0;
        for (; next < 300; ++next)
            raw.append(book.record(QStringLiteral("c%1").arg(next)));
        auto bookData = std::make_shared<test::ScriptedAddressBook>();
        PeopleList list(bookData);
        list.apply(AddressBookSnapshot{raw, accounts, {}, {}});
        // The index fills after apply has returned. Waiting for all its entries means the edits
        // below patch existing sections instead of meeting orders not yet built.
        ASSERT_TRUE(test::waitUntil([&] { return list.index().size() == 7; }));

        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(step);
            // One to three edits of this kind at once, each on its own card.
            QSet<QString> changed;
            // The number of turns is drawn once, 1 to 3. Hitting a card already changed in this
            // step uses up a turn, so fewer edits may happen. Removal takes at most 3 cards in
            // each of 40 steps, so at least 180 of the 300 remain.
            for (int n = 1 + book.bounded(3); n > 0 && !raw.isEmpty(); --n) {
                const qsizetype at = book.bounded(int(raw.size()));
                if (changed.contains(raw.at(at).id()))
                    continue;
                Person::Fields f = raw.at(at).fields();
                switch (kind.edit) {
                case Edit::add: {
                    const Person added = book.record(QStringLiteral("c%1").arg(next++));
                    raw.append(added);
                    changed.insert(added.id());
                    continue;
                }
                case Edit::remove:
                    // The id is reported as changed although raw no longer holds it; that
                    // combination is what marks a deletion for applyRaw.
                    changed.insert(f.id);
                    raw.removeAt(at);
                    continue;
                case Edit::rename: {
                    // Draws a complete record but takes only the names from it. They may equal the
                    // old ones, so a card reported as changed need not differ.
                    const Person other = book.record(f.id);
                    f.givenName = other.givenName();
                    f.familyName = other.familyName();
                    break;
                }
                // Names and anchor stay, so the groups keep their cards, but a new primary flag
                // can change which card leads and thereby the person's id.
                case Edit::sortField: {
                    const Person other = book.record(f.id);
                    f.circle = other.circle();
                    f.postalCodes = other.postalCodes();
                    f.phoneNumbers = other.phoneNumbers();
                    f.filledCount = other.filledCount();
                    f.hasImage = other.hasImage();
                    f.hidden = other.hidden();
                    f.isPrimaryCard = other.isPrimaryCard();
                    break;
                }
                // The new anchor may be shared, unused so far or the card's present one, so this
                // covers joining a group, moving between groups and no change.
                case Edit::joinGroup: f.solID = book.anchor(); break;
                // About half the cards have no anchor to begin with; for them this edit only moves
                // the record to the end.
                case Edit::leaveGroup: f.solID.reset(); break;
                }
                changed.insert(f.id);
                // The change history moves a changed record to the end.
                raw.removeAt(at);
                raw.append(Person(f));
            }
            // Changes the visible order between patches. Over 40 steps each of the orders comes up
            // several times, both ascending and descending.
            list.setSortOrder(allSortOrders().at(step % allSortOrders().size()));
            list.setDescending(step % 3 == 0);
            PeopleListProbe::setRaw(list, raw);
            // Needs the new records in place first: the set only names the ids that were added,
            // altered or removed, and their content is read from raw.
            list.applyRaw(changed);
            // A new list has no earlier state to patch, so it gives the reference result. It takes
            // over order and direction first, because sections and headings are compared as well.
            PeopleList full(bookData);
            full.setSortOrder(list.sortOrder());
            full.setDescending(list.descending());
            full.apply(AddressBookSnapshot{raw, accounts, {}, {}});
            expectSameList(list, full);
            // Each step builds on the patched list of the one before, so a first difference would
            // be reported again in the steps after it. Returning ends the whole test, including
            // the kinds not yet tried.
            if (HasFailure())
                return;
        }
    }
}

} // namespace
