// Adding a person to an account and removing it from one, on a real store
// with notes through the scripting peer, and with steps failing half-way.
#include "tests/kit/PeopleList/OpsFixture.h"

using namespace sol;
using namespace sol::test;

namespace {

class AccountsTest : public OpsFixture
{
protected:
    // Finds a new card by set difference: the ids now in the account minus those in before. It
    // returns an empty string unless exactly one card was added, so neither zero nor two new cards
    // can pass for a real id.
    QString newCardIn(const QString& account, const QSet<QString>& before) const
    {
        const QSet<QString> added = idsIn(account) - before;
        return added.size() == 1 ? *added.cbegin() : QString();
    }
};

TEST_F(AccountsTest, ACopyInAnotherAccountCarriesAnchorPhotoAndNote)
{
    const QString ann = addPerson("local", "Ann", "Brevell", std::nullopt,
                                  {"TEL:111", "PHOTO;ENCODING=b;TYPE=JPEG:" + picture().toBase64()});
    run(book->setNote("  met in May  ", {ann}));
    run(book->setCircle(ContactCircle::friends, ann));
    load();
    // The note and circle set above go through the same book, so the log is emptied to leave only
    // what addAccount writes for the exact comparison below.
    book->writes.clear();

    const QString added = run(list->addAccount("work", ann));
    EXPECT_EQ(newCardIn("work", {}), added);
    // The order matters: the old card gets its id first, then the copy is saved. Photo and note
    // come last because they are written to the id that the save returned.
    EXPECT_EQ(book->writes, (QStringList{"ensureSolID " + ann, "save new", "writeAnchor " + ann,
                                         "copyPhoto " + added, "setNote " + added}));
    const SolID::Anchor old = *anchorOf(ann);
    const SolID::Anchor copy = *anchorOf(added);
    // The shared anchor id is what joins the two cards into one person; only the old card is
    // marked primary.
    EXPECT_EQ(copy.id, old.id);
    EXPECT_TRUE(old.primary);
    EXPECT_FALSE(copy.primary);
    EXPECT_EQ(copy.circle, ContactCircle::friends);
    EXPECT_EQ(phonesOf(added), QStringList{"111"});
    // The number is equal but its identifier is not, so the copied phone is an entry of its own.
    EXPECT_NE(read(added).phoneNumbers().value(0).identifier, read(ann).phoneNumbers().value(0).identifier);
    EXPECT_TRUE(read(added).imageData());
    EXPECT_EQ(noteOf(added).trimmed(), "met in May");
    EXPECT_EQ(personOf(ann).memberIDs(), (QStringList{ann, added}));
}

TEST_F(AccountsTest, APersonWithSeveralCardsKeepsItsPrimaryAndAGivenDraftIsCopied)
{
    const QString id = SolID::generate();
    // The account is added from a, the card that is not primary, so the test would notice if the
    // mark moved to the card that was passed in.
    const QString a = addPerson("local", "Ann", "Brevell", anchor(id));
    const QString b = addPerson("work", "Ann", "Brevell", anchor(id, true));
    load();
    ContactDraft given = run(list->draft(a)).value();
    // Neither existing card has an organization, so finding this one on the new card shows that
    // the given draft was used.
    given.organization = "Tandrill";
    ContactsAppScript::isEnabled = false; // no note route: nothing to copy, still fine
    const QString added = run(list->addAccount("home", a, given));
    EXPECT_FALSE(book->writes.join(",").contains("writeAnchor"));
    EXPECT_FALSE(book->writes.join(",").contains("setNote"));
    EXPECT_TRUE(anchorOf(b)->primary);
    EXPECT_FALSE(anchorOf(a)->primary);
    EXPECT_EQ(read(added).organizationName(), "Tandrill");
    EXPECT_EQ(anchorOf(added)->id, id);
    EXPECT_EQ(personOf(a).memberIDs().size(), 3);
}

TEST_F(AccountsTest, AFailedStepIsNamedAndTheNewCardStays)
{
    const QString ann = addPerson("local", "Ann", "Brevell");
    run(book->setNote("met in May", {ann}));
    load();
    struct Row { QString op; QString step; };
    // Each row pairs the store operation that fails with the step name the error must carry.
    const Row rows[] = {{"save", "save copy"}, {"writeAnchor", "mark primary"}, {"copyPhoto", "copy photo"},
                        {"setNote", "copy note"}};
    // Copies pile up from row to row: the account holds 0, 1, 2 and then 3 cards. Comparing with
    // the previous round therefore checks growth by 0 or 1, not a fixed total.
    QSet<QString> work;
    for (const Row& row : rows) {
        book->failAt(1, row.op);
        const auto failure = failureOf<PeopleList::StepError>(list->addAccount("work", ann));
        ASSERT_TRUE(failure) << row.op.toStdString();
        EXPECT_EQ(failure->step(), row.step);
        EXPECT_EQ(failure->message(), row.step + ": The disk is full. (500)");
        // The first card is whole; a copy saved before the failure remains.
        EXPECT_TRUE(exists(ann));
        EXPECT_EQ(noteOf(ann), "met in May");
        const QSet<QString> now = idsIn("work");
        EXPECT_EQ(now.size() - work.size(), row.op == "save" ? 0 : 1) << row.op.toStdString();
        work = now;
    }
    // A failed notes read only leaves the note out.
    book->failAt(1, "notes");
    const QString added = run(list->addAccount("home", ann));
    EXPECT_EQ(noteOf(added), "");
    // An id that matches nobody gives a MergeError with a code, not a StepError naming a step.
    const auto missing = failureOf<PeopleList::MergeError>(list->addAccount("work", "local:nobody"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code(), PeopleList::MergeError::Code::notFound);
}

TEST_F(AccountsTest, RemovingAnAccountDeletesItsCardsButNeverTheLastAccount)
{
    const QString id = SolID::generate();
    // One person with three cards: one in local and two in work, where the primary is. Emptying
    // work therefore takes two deletions and leaves the person in need of a new primary.
    const QString a = addPerson("local", "Ann", "Brevell", anchor(id));
    addPerson("work", "Ann", "Brevell", anchor(id, true));
    addPerson("work", "Ann", "Brevell", anchor(id));
    const QString bob = addPerson("home", "Bob", "Vemi");
    load();

    // Not in that account: nothing at all.
    run(list->removeAccount("home", a));
    EXPECT_TRUE(book->writes.isEmpty());
    // The only account: refused before anything is deleted.
    const auto last = failureOf<PeopleList::MergeError>(list->removeAccount("home", bob));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->message(), "A contact has to stay in at least one account. To remove it everywhere, delete it.");
    EXPECT_TRUE(exists(bob));

    // Half-way: the first card of the account is gone, the second remains.
    book->failAt(2);
    EXPECT_TRUE(failureOf<ContactStoreError>(list->removeAccount("work", a)));
    // The deletion that succeeded is not rolled back: work goes from two cards to one.
    EXPECT_EQ(idsIn("work").size(), 1);
    EXPECT_TRUE(exists(a));

    // Both cards of the account, with the primary one: the remaining card is
    // the person now.
    run(list->load());
    // With this card the person keeps two cards, a and c, once work is emptied.
    const QString c = addPerson("home", "Ann", "Brevell", anchor(id));
    load();
    run(list->removeAccount("work", a));
    EXPECT_TRUE(idsIn("work").isEmpty());
    EXPECT_TRUE(exists(a));
    // The test leaves open whether a or c takes over as primary, but the card listed first must be
    // the one that carries the mark.
    const QString first = personOf(a).memberIDs().value(0);
    EXPECT_TRUE(anchorOf(first)->primary);
    EXPECT_EQ(personOf(a).memberIDs().size(), 2);
    EXPECT_TRUE(exists(c));
}

} // namespace
