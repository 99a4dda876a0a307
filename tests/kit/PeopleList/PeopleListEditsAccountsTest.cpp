// Adding a person to an account and removing it from one, on a real store
// with notes through the scripting peer, and with steps failing half-way.
#include "tests/kit/PeopleList/EditsFixture.h"

using namespace sol;
using namespace sol::test;

namespace {

class AccountsTest : public EditsFixture
{
protected:
    QString newCardIn(const QString& account, const QSet<QString>& before) const
    {
        const QSet<QString> added = idsIn(account) - before;
        return added.size() == 1 ? *added.cbegin() : QString();
    }
    // Takes every card out of the store, for the next row of a table.
    void clearStore() const
    {
        for (const char* account : {"local", "work", "home"}) {
            QDir folder(root + "/" + QString::fromLatin1(account));
            for (const QString& file : folder.entryList({"*.vcf"}))
                ASSERT_TRUE(folder.remove(file));
        }
    }
};

TEST_F(AccountsTest, ACopyInAnotherAccountCarriesAnchorPhotoAndNote)
{
    const QString ann = addPerson("local", "Ann", "Brevell", std::nullopt,
                                  {"TEL:111", "PHOTO;ENCODING=b;TYPE=JPEG:" + picture().toBase64()});
    run(book->setNote("  met in May  ", {ann}));
    run(book->setCircle(ContactCircle::friends, ann));
    load();
    book->writes.clear();

    const QString added = run(list->edits().addAccount("work", ann));
    EXPECT_EQ(newCardIn("work", {}), added);
    EXPECT_EQ(book->writes, (QStringList{"ensureSolID " + ann, "save new", "writeAnchor " + ann, "copyPhoto " + added,
                                         "setNote " + added}));
    const SolID::Anchor old = *anchorOf(ann);
    const SolID::Anchor copy = *anchorOf(added);
    EXPECT_EQ(copy.id, old.id);
    EXPECT_TRUE(old.primary);
    EXPECT_FALSE(copy.primary);
    EXPECT_EQ(copy.circle, ContactCircle::friends);
    EXPECT_EQ(phonesOf(added), QStringList{"111"});
    EXPECT_NE(read(added).phoneNumbers().value(0).identifier, read(ann).phoneNumbers().value(0).identifier);
    EXPECT_TRUE(read(added).imageData());
    EXPECT_EQ(noteOf(added).trimmed(), "met in May");
    EXPECT_EQ(personOf(ann).memberIDs(), (QStringList{ann, added}));
}

TEST_F(AccountsTest, APersonWithSeveralCardsKeepsItsPrimaryAndAGivenDraftIsCopied)
{
    const QString id = SolID::generate();
    const QString a = addPerson("local", "Ann", "Brevell", anchor(id));
    const QString b = addPerson("work", "Ann", "Brevell", anchor(id, true));
    load();
    ContactDraft given = run(list->edits().draft(a)).value();
    given.organization = "Tandrill";
    ContactsAppScript::isEnabled = false; // no note route: nothing to copy, still fine
    const QString added = run(list->edits().addAccount("home", a, given));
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
    struct Row
    {
        QString op;
        QString step;
    };
    const Row rows[] = {
        {"save", "save copy"}, {"writeAnchor", "mark primary"}, {"copyPhoto", "copy photo"}, {"setNote", "copy note"}};
    QSet<QString> work;
    for (const Row& row : rows) {
        book->failAt(1, row.op);
        const auto failure = failureOf<PeopleList::StepError>(list->edits().addAccount("work", ann));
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
    const QString added = run(list->edits().addAccount("home", ann));
    EXPECT_EQ(noteOf(added), "");
    const auto missing = failureOf<PeopleList::MergeError>(list->edits().addAccount("work", "local:nobody"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code(), PeopleList::MergeError::Code::notFound);
}

TEST_F(AccountsTest, RemovingAnAccountDeletesItsCardsButNeverTheLastAccount)
{
    const QString id = SolID::generate();
    const QString a = addPerson("local", "Ann", "Brevell", anchor(id));
    addPerson("work", "Ann", "Brevell", anchor(id, true));
    addPerson("work", "Ann", "Brevell", anchor(id));
    const QString bob = addPerson("home", "Bob", "Vemi");
    load();

    // Not in that account: nothing at all.
    run(list->edits().removeAccount("home", a));
    EXPECT_TRUE(book->writes.isEmpty());
    // The only account: refused before anything is deleted.
    const auto last = failureOf<PeopleList::MergeError>(list->edits().removeAccount("home", bob));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->message(), "A contact has to stay in at least one account. To remove it everywhere, delete it.");
    EXPECT_TRUE(exists(bob));

    // Half-way: the first card of the account is gone, the second remains.
    book->failAt(2);
    EXPECT_TRUE(failureOf<ContactStoreError>(list->edits().removeAccount("work", a)));
    EXPECT_EQ(idsIn("work").size(), 1);
    EXPECT_TRUE(exists(a));

    // Both cards of the account, with the primary one: the remaining card is
    // the person now.
    run(list->load());
    const QString c = addPerson("home", "Ann", "Brevell", anchor(id));
    load();
    run(list->edits().removeAccount("work", a));
    EXPECT_TRUE(idsIn("work").isEmpty());
    EXPECT_TRUE(exists(a));
    const QString first = personOf(a).memberIDs().value(0);
    EXPECT_TRUE(anchorOf(first)->primary);
    EXPECT_EQ(personOf(a).memberIDs().size(), 2);
    EXPECT_TRUE(exists(c));
}

// The person's leading card (the one the list knows it by) is the one whose
// account goes: the person stays, now under a remaining card, with every
// lookup and count following.
TEST_F(AccountsTest, RemovingTheAccountOfTheLeadingCardKeepsThePersonUnderARemainingCard)
{
    struct Row
    {
        const char* name;
        QStringList others;
    };
    const Row rows[] = {{"one other card", {"work"}}, {"two other cards", {"work", "home"}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStore();
        list = std::make_unique<PeopleList>(book);
        const QString id = SolID::generate();
        const QString lead = addPerson("local", "Ann", "Brevell", anchor(id, true, ContactCircle::friends));
        QStringList rest;
        for (const QString& account : row.others)
            rest << addPerson(account, "Ann", "Brevell", anchor(id, false, ContactCircle::friends));
        const QString bob = addPerson("work", "Bob", "Vemi");
        load();
        ASSERT_EQ(personOf(rest.first()).id(), lead);
        ASSERT_EQ(list->people().size(), 2);

        run(list->edits().removeAccount("local", lead));
        EXPECT_FALSE(exists(lead));
        EXPECT_EQ(list->people().size(), 2);
        EXPECT_EQ(list->byID().size(), 2);
        const Person ann = personOf(rest.first());
        EXPECT_EQ(ann.displayName(), "Ann Brevell");
        QStringList members = ann.memberIDs().isEmpty() ? QStringList{ann.id()} : ann.memberIDs();
        members.sort();
        QStringList expected = rest;
        expected.sort();
        EXPECT_EQ(members, expected);
        EXPECT_TRUE(rest.contains(ann.id()));
        for (const QString& card : rest)
            EXPECT_EQ(personOf(card).id(), ann.id()) << card.toStdString();
        EXPECT_TRUE(std::any_of(list->people().cbegin(), list->people().cend(),
                                [&](const Person& p) { return p.id() == ann.id(); }));
        EXPECT_FALSE(ann.accountIDs().contains("local"));
        EXPECT_EQ(list->count("local"), 0);
        EXPECT_EQ(list->circleCounts().value(ContactCircle::friends), 1);
        EXPECT_EQ(personOf(bob).id(), bob);
        // Whoever still holds the old id (the selection, the open page)
        // finds the person under its remaining cards.
        EXPECT_EQ(personOf(lead).id(), ann.id());
        EXPECT_EQ(list->cardIDs(lead), list->cardIDs(ann.id()));
        // One of several remaining cards leads by its primary mark.
        if (rest.size() > 1) {
            EXPECT_TRUE(anchorOf(ann.id())->primary);
        }
    }
}

// The old id of a removed card stands for the person only while no card
// goes by it: a card written again under that id is itself.
TEST_F(AccountsTest, AnIdThatComesBackNamesItsOwnCardAgain)
{
    const QString id = SolID::generate();
    const QString lead = addPerson("local", "Ann", "Brevell", anchor(id, true));
    const QString other = addPerson("work", "Ann", "Brevell", anchor(id));
    load();
    ASSERT_EQ(personOf(other).id(), lead);
    const QString file = QDir(root + "/local").entryList({"*.vcf"}).value(0);
    run(list->edits().removeAccount("local", lead));
    ASSERT_EQ(personOf(lead).id(), other);

    writeFile("local/" + file, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Vemi;Bob;;;\r\nFN:Bob Vemi\r\nEND:VCARD\r\n");
    ASSERT_TRUE(exists(lead));
    load();
    EXPECT_EQ(list->people().size(), 2);
    EXPECT_EQ(personOf(lead).id(), lead);
    EXPECT_EQ(personOf(lead).familyName(), "Vemi");
    EXPECT_EQ(personOf(other).familyName(), "Brevell");
}

// Accounts removed one after another while a page holds the first id: it
// follows the person to the card that is left.
TEST_F(AccountsTest, TheOldIdFollowsThePersonThroughSeveralRemovals)
{
    const QString id = SolID::generate();
    const QString lead = addPerson("local", "Ann", "Brevell", anchor(id, true));
    addPerson("work", "Ann", "Brevell", anchor(id));
    const QString last = addPerson("home", "Ann", "Brevell", anchor(id));
    load();
    run(list->edits().removeAccount("local", lead));
    const QString second = personOf(lead).id();
    ASSERT_NE(second, lead);
    run(list->edits().removeAccount(second == last ? "home" : "work", second));
    const QString left = second == last ? *idsIn("work").cbegin() : last;
    EXPECT_EQ(personOf(lead).id(), left);
    EXPECT_EQ(personOf(second).id(), left);
    EXPECT_EQ(list->people().size(), 1);
}

// A leading card deleted elsewhere: re-reading it regroups the cards that
// remain instead of dropping the person.
TEST_F(AccountsTest, ReReadingADeletedLeadingCardRegroupsTheRest)
{
    const QString id = SolID::generate();
    const QString lead = addPerson("local", "Ann", "Brevell", anchor(id, true));
    const QString other = addPerson("work", "Ann", "Brevell", anchor(id));
    addPerson("home", "Bob", "Vemi");
    load();
    ASSERT_EQ(personOf(other).id(), lead);
    ASSERT_TRUE(QFile::remove(root + "/local/" + QDir(root + "/local").entryList({"*.vcf"}).value(0)));
    ASSERT_FALSE(exists(lead));

    run(list->refetch({lead}));
    EXPECT_EQ(list->people().size(), 2);
    EXPECT_EQ(personOf(other).id(), other);
    EXPECT_EQ(personOf(other).accountIDs(), QStringList{"work"});
}

} // namespace
