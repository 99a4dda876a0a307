// The test address book that fails on demand: a fault stops exactly the
// chosen write before it reaches the store, and every other call goes
// through to the real store unchanged.
#include "tests/kit/PeopleList/EditsFixture.h"

using namespace sol;
using namespace sol::test;

namespace {

class FaultyAddressBookTest : public EditsFixture
{
};

TEST_F(FaultyAddressBookTest, TheNthWriteFailsAndNeverReachesTheStore)
{
    const QString ann = addPerson("local", "Ann", "Brevell");
    const QString bob = addPerson("work", "Bob", "Vemi");
    load();
    ASSERT_EQ(list->people().size(), 2);

    book->failAt(2);
    run(book->setHidden(true, ann));
    const auto failure = failureOf<ContactStoreError>(book->setHidden(true, bob));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), ContactStoreError::ioFailure);
    EXPECT_FALSE(book->faultPending());
    EXPECT_EQ(book->writes, (QStringList{"setHidden " + ann, "setHidden " + bob + " (failed)"}));

    EXPECT_TRUE(anchorOf(ann)->hidden);
    EXPECT_FALSE(anchorOf(bob));     // untouched: still no anchor at all
    run(book->setHidden(true, bob)); // the fault was used up
    EXPECT_TRUE(anchorOf(bob)->hidden);
}

TEST_F(FaultyAddressBookTest, AFaultNamedByOperationSkipsOtherCalls)
{
    const QString ann = addPerson("local", "Ann", "Brevell", anchor(SolID::generate()));
    book->failAt(1, "notes");
    run(book->setNote("met in May", {ann}));
    EXPECT_TRUE(failureOf<ContactStoreError>(book->notes({ann})));
    EXPECT_EQ(run(book->notes({ann})), QStringList{"met in May"});
    EXPECT_EQ(noteOf(ann), "met in May");
}

} // namespace
