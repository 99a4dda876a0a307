// Saving a person on a real store: one card re-read alone, the written
// card's change carried onto the person's other cards, former marks,
// deleting, and saves that fail half-way.
#include "tests/kit/PeopleList/EditsFixture.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/Model/ExLabel.h"

using namespace sol;
using namespace sol::test;

namespace {

class SaveTest : public EditsFixture
{
protected:
    // Ann with a card in each account; the local one is primary and has a picture.
    void addAnn()
    {
        const QString id = SolID::generate();
        a = addPerson("local", "Ann", "Brevell", anchor(id, true, ContactCircle::friends),
                      {"TEL:111", "BDAY:1980-04-02", "PHOTO;ENCODING=b;TYPE=JPEG:" + picture().toBase64()});
        // Cards after the primary one go by card id: home's before work's.
        b = addPerson("home", "Ann", "Brevell", anchor(id, false, ContactCircle::friends, false),
                      {"TEL:222", "X-ABRELATEDNAMES:Cy"});
        c = addPerson("work", "Ann", "Brevell", anchor(id), {"TEL:333"});
        load();
        ASSERT_EQ(personOf(a).memberIDs(), (QStringList{a, b, c}));
    }
    ContactDraft draftOf(const QString& id) { return run(list->edits().draft(id)).value(); }
    static ContactDraft withPhone(ContactDraft d, const QString& phone)
    {
        d.phones = {ContactDraft::Field{.id = "n1", .label = labels::home, .value = phone, .isNew = true}};
        return d;
    }

    QString a, b, c;
};

TEST_F(SaveTest, APersonWithOneCardIsWrittenAndReReadAlone)
{
    const QString bob = addPerson("work", "Bob", "Vemi");
    load();
    ContactDraft d = draftOf(bob);
    d.organization = "Tandrill";
    EXPECT_EQ(run(list->edits().save(d, draftOf(bob))), bob);
    EXPECT_EQ(book->writes, QStringList{"save " + bob});
    EXPECT_EQ(read(bob).organizationName(), "Tandrill");
    EXPECT_EQ(personOf(bob).organization(), "Tandrill");

    // A change that alters nothing still writes and re-reads.
    book->writes.clear();
    run(list->edits().update(bob, [](ContactDraft&) {}));
    EXPECT_EQ(book->writes, QStringList{"save " + bob});
}

TEST_F(SaveTest, ANewCardIsInTheListUnderTheIdSaveReturns)
{
    load();
    ContactDraft d(std::nullopt, QString("work"));
    d.givenName = "Dee";
    d.familyName = "Nox";
    const QString id = run(list->edits().save(d));
    EXPECT_TRUE(idsIn("work").contains(id));
    EXPECT_EQ(personOf(id).displayName(), "Dee Nox");
}

// The saved card's phone replaced its own old one, which the other cards
// never held: they get the new one where the user put it, before their own.
TEST_F(SaveTest, TheSavedChangeReachesEveryOtherCardWhichKeepsItsOwnAnchorAndFields)
{
    addAnn();
    run(list->edits().save(withPhone(draftOf(a), "999"), draftOf(a)));

    EXPECT_EQ(book->writes, (QStringList{"save " + a, "save " + b, "copyPhoto " + b, "save " + c, "copyPhoto " + c}));
    EXPECT_EQ(phonesOf(a), QStringList{"999"});
    EXPECT_EQ(phonesOf(b), (QStringList{"999", "222"}));
    EXPECT_EQ(phonesOf(c), (QStringList{"999", "333"}));
    for (const QString& card : {a, b, c})
        EXPECT_TRUE(read(card).imageData()) << card.toStdString();
    // Anchors and what a draft does not carry stay as they were.
    EXPECT_TRUE(anchorOf(a)->primary);
    EXPECT_FALSE(anchorOf(b)->primary);
    EXPECT_EQ(anchorOf(b)->circle, ContactCircle::friends);
    EXPECT_EQ(anchorOf(c)->id, anchorOf(a)->id);
    EXPECT_TRUE(idsIn("work").contains(c));
    EXPECT_EQ(read(b).contactRelations().size(), 1);
    EXPECT_EQ(personOf(a).phoneNumbers(), (QStringList{"999"}));
}

TEST_F(SaveTest, SavingAnotherCardOfThePersonSpreadsThatEditInsteadOfUndoingIt)
{
    addAnn();
    run(list->edits().save(withPhone(draftOf(b), "777"), draftOf(b)));
    EXPECT_EQ(phonesOf(a), (QStringList{"777", "111"}));
    EXPECT_EQ(phonesOf(b), QStringList{"777"});
    EXPECT_EQ(phonesOf(c), (QStringList{"777", "333"}));
    EXPECT_EQ(book->writes.first(), "save " + b);
}

TEST_F(SaveTest, ACardWrittenWhileTheMirrorRunsKeepsItsNewerContent)
{
    addAnn();
    // While the mirror copies the photo onto the second card, another save
    // of the third card begins; the mirror must not put older content on it.
    std::optional<QCoro::Task<QString>> later;
    const ContactDraft thirdShown = draftOf(c);
    const ContactDraft third = withPhone(thirdShown, "555");
    book->beforeCall = [&](const QString& op, const QString& target) {
        if (op == "copyPhoto" && target == b && !later)
            later.emplace(list->edits().save(third, thirdShown));
    };
    run(list->edits().save(withPhone(draftOf(a), "999"), draftOf(a)));
    ASSERT_TRUE(later);
    book->beforeCall = nullptr;
    run(std::move(*later));
    // Both changes reach every card (the third card's 333 replaced by 555,
    // the first card's 111 by 999), and neither undoes the other; the order
    // of the two new numbers follows the order the writes met the cards in.
    const auto sorted = [this](const QString& card) {
        QStringList phones = phonesOf(card);
        phones.sort();
        return phones;
    };
    EXPECT_EQ(sorted(a), (QStringList{"555", "999"}));
    EXPECT_EQ(sorted(b), (QStringList{"222", "555", "999"}));
    EXPECT_EQ(sorted(c), (QStringList{"555", "999"}));
}

TEST_F(SaveTest, AFailedMirrorWriteStopsThereAndLosesNothing)
{
    addAnn();
    book->failAt(2); // the second card's write
    const auto failure = failureOf<ContactStoreError>(list->edits().save(withPhone(draftOf(a), "999"), draftOf(a)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), ContactStoreError::ioFailure);
    EXPECT_EQ(book->writes, (QStringList{"save " + a, "save " + b + " (failed)"}));
    EXPECT_EQ(phonesOf(a), QStringList{"999"});
    EXPECT_EQ(phonesOf(b), QStringList{"222"});
    EXPECT_EQ(phonesOf(c), QStringList{"333"});
    EXPECT_EQ(read(b).contactRelations().size(), 1);
    // Not re-read: the list still shows what it had.
    EXPECT_EQ(personOf(a).phoneNumbers(), QStringList{"111"});

    // A failed photo copy ends it too, after that card's content is written.
    book->writes.clear();
    book->failAt(1, "copyPhoto");
    EXPECT_TRUE(failureOf<ContactStoreError>(list->edits().save(withPhone(draftOf(a), "888"), draftOf(a))));
    EXPECT_EQ(book->writes, (QStringList{"save " + a, "save " + b, "copyPhoto " + b + " (failed)"}));
    EXPECT_EQ(phonesOf(c), QStringList{"333"});
}

TEST_F(SaveTest, FormerMarksFollowTheLabelRule)
{
    const QString bob = addPerson("local", "Bob", "Vemi", std::nullopt,
                                  {"EMAIL;TYPE=WORK:bob@tandrill.test", "TEL:555 0100"});
    load();
    const ContactDraft d = draftOf(bob);
    const QString email = d.emails.value(0).id;
    const QString phone = d.phones.value(0).id;
    ASSERT_EQ(d.emails.value(0).label, labels::work);

    struct Row
    {
        bool former;
        QString field;
        QString label;
    };
    const Row rows[] = {
        {true, email, "ex-" + ContactDraft::labelName(labels::work)},
        {true, email, "ex-" + ContactDraft::labelName(labels::work)}, // already former: unchanged
        {false, email, labels::work},
        {true, phone, "ex-other"},
        {false, phone, labels::other},
    };
    for (const Row& row : rows) {
        run(list->edits().setFormer(row.former, row.field, bob));
        const ContactDraft now = draftOf(bob);
        const QString label = row.field == email ? now.emails.value(0).label : now.phones.value(0).label;
        EXPECT_EQ(label, row.label) << row.former << " " << row.field.toStdString();
    }

    book->writes.clear();
    const auto failure = failureOf<AddressBookError>(list->edits().setFormer(true, "no-such-entry", bob));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "That contact no longer exists.");
    EXPECT_TRUE(book->writes.isEmpty());
}

TEST_F(SaveTest, FormerMarksReachEveryKindOfEntryAndNothingElseOfTheCard)
{
    const QString bob = addPerson(
        "local", "Bob", "Vemi", std::nullopt,
        {"TEL;TYPE=CELL:555 0100", "item1.X-ABDATE:2001-06-01", "item1.X-ABLabel:_$!<Anniversary>!$_",
         "item2.X-ABRELATEDNAMES:Cy Vemi", "item2.X-ABLabel:_$!<Spouse>!$_",
         "X-SOCIALPROFILE;TYPE=tumblr;X-USER=bobv:https://bobv.tumblr.example",
         "X-SOCIALPROFILE;TYPE=github;X-USER=bobv:https://github.com/bobv",
         "IMPP;X-SERVICE-TYPE=Jabber;TYPE=HOME:xmpp:bob@jabber.example", "X-SOLTEST-KEEP:kept"});
    load();
    const Contact card = read(bob);
    ASSERT_EQ(card.dates().size(), 1);
    ASSERT_EQ(card.contactRelations().size(), 1);
    ASSERT_EQ(card.socialProfiles().size(), 2);
    ASSERT_EQ(card.instantMessageAddresses().size(), 1);
    const QString date = card.dates()[0].identifier;
    const QString relation = card.contactRelations()[0].identifier;
    const QString social = card.socialProfiles()[0].identifier;
    const QString linked = card.socialProfiles()[1].identifier;
    const QString message = card.instantMessageAddresses()[0].identifier;

    // The card as it should read after a mark: only that entry's label moves.
    const auto relabelled = [](ContactFields fields, const QString& id, const QString& label) {
        const auto set = [&](auto& entries) {
            for (auto& entry : entries)
                if (entry.identifier == id)
                    entry.label = label;
        };
        set(fields.dates);
        set(fields.contactRelations);
        set(fields.socialProfiles);
        set(fields.instantMessageAddresses);
        return fields;
    };

    struct Row
    {
        const char* what;
        QString field;
        bool former;
        QString label;
    };
    const Row rows[] = {
        {"date", date, true, "ex-anniversary"},
        // Back to the predefined label, not to custom text that reads the same.
        {"date", date, false, labels::dateAnniversary},
        {"related name", relation, true, "ex-spouse"},
        {"related name", relation, false, "_$!<Spouse>!$_"},
        {"social profile without label", social, true, "ex-other"},
        {"social profile without label", social, true, "ex-other"}, // already former: unchanged
        {"social profile without label", social, false, labels::other},
        {"messaging", message, true, "ex-home"},
        {"messaging", message, false, labels::home},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + (row.former ? " marked former" : " marked current"));
        const ContactFields expected = relabelled(read(bob).fields(), row.field, row.label);
        run(list->edits().setFormer(row.former, row.field, bob));
        EXPECT_EQ(read(bob).fields(), expected);
    }
    QFile file(root + "/local/card1.vcf");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("X-SOLTEST-KEEP:kept"));

    // A linked account is shown as an account, never as a former entry.
    book->writes.clear();
    const auto failure = failureOf<AddressBookError>(list->edits().setFormer(true, linked, bob));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), AddressBookError::Code::notFound);
    EXPECT_TRUE(book->writes.isEmpty());
}

// With the store refusing changes to cards with a note, a mark goes through the scripting peer:
// a social profile's lands there; a date's, which the peer can't write, fails and leaves the card
// as it was instead of reporting a mark that never reached it.
TEST_F(SaveTest, FormerMarksOnANotedCardLandOrFailWithTheCardUnchanged)
{
    const QString bob = addPerson("local", "Bob", "Vemi", std::nullopt,
                                  {"item1.X-ABDATE:2001-06-01", "item1.X-ABLabel:_$!<Anniversary>!$_",
                                   "X-SOCIALPROFILE;TYPE=tumblr;X-USER=bobv:https://bobv.tumblr.example",
                                   "NOTE:kept note"});
    load();
    ContactStore(root).setRefusesNotedCardChanges(true);
    const Contact card = read(bob);
    ASSERT_EQ(card.dates().size(), 1);
    ASSERT_EQ(card.socialProfiles().size(), 1);

    run(list->edits().setFormer(true, card.socialProfiles()[0].identifier, bob));
    const Contact marked = read(bob);
    EXPECT_EQ(marked.socialProfiles().value(0).label, std::optional<QString>("ex-other"));
    EXPECT_EQ(marked.note(), "kept note");

    const auto failure = failureOf<Error>(list->edits().setFormer(true, card.dates()[0].identifier, bob));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->message().startsWith("Couldn't save the change: ")) << failure->message().toStdString();
    EXPECT_EQ(read(bob), marked);
    ContactStore(root).setRefusesNotedCardChanges(false);
}

TEST_F(SaveTest, AMissingCardIsReportedAsGone)
{
    load();
    EXPECT_TRUE(failureOf<Error>(list->edits().update("local:nothing", [](ContactDraft&) {})));
    EXPECT_TRUE(failureOf<Error>(list->edits().setFormer(true, "e1", "local:nothing")));
    EXPECT_TRUE(book->writes.isEmpty());
}

TEST_F(SaveTest, DeletingOneCardOfAPersonKeepsTheOtherCard)
{
    const QString id = SolID::generate();
    const QString a1 = addPerson("local", "Ann", "Brevell", anchor(id, true));
    const QString b1 = addPerson("work", "Ann", "Brevell", anchor(id));
    load();
    run(list->edits().deleteContact(b1));
    EXPECT_FALSE(exists(b1));
    EXPECT_TRUE(exists(a1));
    EXPECT_EQ(list->people().size(), 1);
    EXPECT_TRUE(personOf(a1).memberIDs().isEmpty());
}

} // namespace
