// The errors the writing operations raise, and the two pure helpers they
// share: one card per account, and the order in which a person's cards
// (and so their notes) are read.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "Platform/ContactStore/ContactStoreError.h"
#include "tests/common/People.h"

#include <gtest/gtest.h>

using namespace sol;
using sol::test::record;

namespace {

// Keeps the list order, so comparing the result checks the order of the people as well as who is
// in it.
QStringList ids(const QList<Person>& people)
{
    QStringList out;
    for (const Person& p : people)
        out.append(p.id());
    return out;
}

} // namespace

TEST(PeopleListErrors, Messages)
{
    EXPECT_EQ(PeopleList::MergeError(PeopleList::MergeError::Code::lastAccount).message(),
              "A contact has to stay in at least one account. To remove it everywhere, delete it.");
    EXPECT_EQ(PeopleList::MergeError(PeopleList::MergeError::Code::notFound).message(),
              "That contact no longer exists.");
    EXPECT_EQ(PeopleList::CircleError(ContactCircle::goodFriends).message(),
              "Your 15 is full. Move someone out of it first.");

    // The message is built as step, colon, underlying message, then the underlying error's numeric
    // code in brackets: 500 for the store error here, 1 for the address book error below.
    const PeopleList::StepError store(
        "copy photo", std::make_exception_ptr(ContactStoreError(ContactStoreError::ioFailure, "Disk full.")));
    EXPECT_EQ(store.message(), "copy photo: Disk full. (500)");
    EXPECT_EQ(store.step(), "copy photo");

    // A step error keeps its underlying error unchanged, so callers can act on it.
    const PeopleList::StepError nested("save copy",
                                       std::make_exception_ptr(AddressBookError(AddressBookError::Code::notFound)));
    EXPECT_EQ(nested.message(), "save copy: That contact no longer exists. (1)");
    EXPECT_THROW(std::rethrow_exception(nested.underlying()), AddressBookError);
}

TEST(PeopleListErrors, SplitByAccountKeepsTheFirstCardOfEachAccount)
{
    struct Case
    {
        const char* name;
        QList<Person> records;
        QStringList kept;
        QStringList surplus;
    };
    // Cards are judged in list order, and record() puts a card in a1 unless told otherwise. In the
    // second case c1 takes a1, c2 has only a1 and becomes surplus, and c3 is kept because a2 is
    // still uncovered.
    const QList<Case> cases = {
        {"one card", {record("c1")}, {"c1"}, {}},
        {"second card in a covered account",
         {record("c1"), record("c2"), record("c3").accounts({"a2"})},
         {"c1", "c3"},
         {"c2"}},
        {"a card in several accounts covers them all",
         {record("c1").accounts({"a1", "a2"}), record("c2").accounts({"a2"}), record("c3").accounts({"a1", "a2"})},
         {"c1", "c3"},
         {"c2"}},
        {"a card without an account is always kept",
         {record("c1").accounts({}), record("c2").accounts({}), record("c3")},
         {"c1", "c2", "c3"},
         {}},
    };
    for (const Case& c : cases) {
        const auto [kept, surplus] = PeopleList::splitByAccount(c.records);
        EXPECT_EQ(ids(kept), c.kept) << c.name;
        EXPECT_EQ(ids(surplus), c.surplus) << c.name;
    }
}

TEST(PeopleListErrors, SortCardRefsByOrderThenCardID)
{
    // The order list is matched against the second field of a ref, not against its card id, which
    // comes first.
    const QList<CardRef> refs = {
        {"z", "u9", "a1"},                    // outside the order
        {"b", "u2", "a1"}, {"a", "u2", "a2"}, // same position as b: card id decides
        {"c", "u1", "a1"}, {"d", "u8", "a1"}, // outside the order
    };
    QStringList sorted;
    // u1 stands in the order twice and its first place counts: c (u1) gets 0, while a and b (u2)
    // share 1 and fall back to card id. Were the later u1 used, c would follow a and b. Refs
    // outside the order come last, by card id, so d precedes z although z was given first.
    for (const CardRef& r : PeopleList::sortCardRefs(refs, {"u1", "u2", "u1"}))
        sorted.append(r.cardID);
    EXPECT_EQ(sorted, QStringList({"c", "a", "b", "d", "z"}));

    sorted.clear();
    // With an empty order no ref has a place, so card id alone decides.
    for (const CardRef& r : PeopleList::sortCardRefs(refs, {}))
        sorted.append(r.cardID);
    EXPECT_EQ(sorted, QStringList({"a", "b", "c", "d", "z"}));
}
