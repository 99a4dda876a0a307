// The write side of the system address book on real stores in temporary folders. Every write runs
// on both routes: directly through the store, and with the store's note refusal on, so a card
// with a note is changed through the real Contacts scripting peer.
#include "Platform/ContactStore/Labels.h"
#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContactsKit/AddressBook/CardWrite.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/AddressBook/NoteGuard.h"
#include "SolContactsKit/Model/ContactDraft.h"
#include "tests/common/LogCapture.h"
#include "tests/kit/AddressBook/SystemAddressBookReadFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <atomic>
#include <stdexcept>

namespace sol::test {
namespace {

// The parameter of the suite. With direct, the store accepts changes to a card with a note; with
// scriptingPeer it refuses them, so the book has to hand such a card to the peer or lift its note
// first.
enum class Route {
    direct,
    scriptingPeer,
};

// Runs each test once per route on a folder of its own. A test writes vCard files with card(),
// changes them through the book, and then reads the files back with a separate store, so a result
// held only inside the book would not pass. The captured log tells which route a write really
// took, since the card ends up the same on both.
class Writes : public AddressBookFixture, public ::testing::WithParamInterface<Route>
{
protected:
    // The refusal is set on a temporary store object that is gone after the statement, yet the
    // stores made later for the same root have to honour it. The switches on ContactsApp and
    // ContactsAppScript are static and reach past this fixture, which is why the destructor sets
    // them back.
    Writes()
    {
        ContactsApp::setRootPath(root);
        ContactsApp::setRunningForTesting(true);
        ContactsApp::setAutomationPermissionForTesting(0);
        ContactsAppScript::isEnabled = true;
        ContactStore(root).setRefusesNotedCardChanges(peer());
        // A journal left by an earlier test would let restoreHeldNotes put foreign notes back and
        // would spoil the checks that nothing is held.
        QFile::remove(NoteGuard::filePath());
    }
    // Some tests end with scripting switched off, so it is turned on again here and not in the
    // tests themselves. Without that, the next test on the peer's route would fail on its first
    // write to a noted card.
    ~Writes() override
    {
        ContactStore(root).setRefusesNotedCardChanges(false);
        ContactsApp::setRootPath(QString());
        ContactsAppScript::isEnabled = true;
        QFile::remove(NoteGuard::filePath());
    }

    // Tests branch on this where the two routes differ by design, mostly in the log lines and in
    // what still works with scripting off.
    bool peer() const { return GetParam() == Route::scriptingPeer; }
    // Reads with a fresh store and every key, past the book. A card that is gone makes it throw
    // ContactStoreError, which the delete tests use as their proof of removal.
    Contact read(const QString& id) const { return ContactStore(root).unifiedContact(id, ContactKeys::all()); }
    // Keeps the order stored on the card, because the anchor tests check that the anchor comes
    // first as well as what it says.
    QStringList urls(const QString& id) const
    {
        QStringList out;
        for (const UrlEntry& e : read(id).urlAddresses())
            out << e.value;
        return out;
    }
    // A card in the local account; with a note it takes the peer's route when the refusal is on.
    QString card(const QString& file, const QStringList& lines, bool noted = true)
    {
        // The note is added last, so the caller's first line stays first for the name lookup
        // below.
        QStringList all = lines;
        if (noted)
            all << QStringLiteral("NOTE:kept note");
        writeCard(QStringLiteral("local"), file, all);
        // Takes the given name out of the first line to find the new card: "N:Smith;Ann;;;" cut at
        // the semicolons gives "Ann" as section 1. The N line therefore has to lead the list, and
        // the given name should not be shared with another card in the book.
        return idNamed(lines.first().section(QLatin1Char(';'), 1, 1));
    }
    // Has to match the logged text word for word, since the tests look for it as a whole entry of
    // the message list.
    QString wroteLine(int n) const
    {
        return QStringLiteral("wrote %1 cards through the Contacts scripting peer (contact has a note)").arg(n);
    }

    // Messages add up over the whole test. Comparing the full list is therefore possible only
    // early on; later checks look for one line or count lines by how they start.
    LogCapture log{"store"};
};

// The lambda replaces the numeric suffix, so a failure is reported as
// Routes/Writes.AnchorWrites/Direct rather than with an index.
INSTANTIATE_TEST_SUITE_P(Routes, Writes, ::testing::Values(Route::direct, Route::scriptingPeer),
                         [](const auto& info) { return info.param == Route::direct ? "Direct" : "ScriptingPeer"; });

// An edit is passed as a pair, the draft as it was loaded and the draft as changed. What differs
// between the two is to be written, and what the edit leaves alone must come back equal to the
// contact read before.
TEST_P(Writes, SaveAnEditLosesNothing)
{
    // Carries details that a rewrite of the card could easily drop: a second address line, a
    // messaging address and a social profile with its own user id.
    const QString id = card(QStringLiteral("ann.vcf"),
                            {QStringLiteral("N:Smith;Ann;;;"), QStringLiteral("TEL;TYPE=CELL:+1 555 0100"),
                             QStringLiteral("ADR;TYPE=HOME:;Flat 2;1 Main St;Town;ST;12345;Freedonia"),
                             QStringLiteral("BDAY:1980-04-05"), QStringLiteral("IMPP:xmpp:ann@example.org"),
                             QStringLiteral("X-SOCIALPROFILE;TYPE=x;X-USERID=42:https://x.example/ann")});
    const Contact before = read(id);
    const ContactDraft base = wait(book.draft(id)).value();
    ContactDraft draft = base;
    // A quote and a backslash have meaning inside a script string. On the peer's route they arrive
    // intact only if the name is escaped before it goes into the script.
    draft.familyName = QStringLiteral("Jones \"the\" \\ second");
    // A new entry needs an identifier that occurs nowhere in the base, so that it counts as added
    // and not as a change to the existing number.
    draft.phones << ContactDraft::Field{QUuid::createUuid().toString(QUuid::WithoutBraces), labels::work,
                                        QStringLiteral("0200")};
    draft.birthday.reset();
    EXPECT_EQ(wait(book.saveChange(base, draft)).cardID, id);

    const Contact after = read(id);
    EXPECT_EQ(after.familyName(), QStringLiteral("Jones \"the\" \\ second"));
    ASSERT_EQ(after.phoneNumbers().size(), 2);
    // The old number stays in front and equal as a whole entry; the added one comes after it.
    EXPECT_EQ(after.phoneNumbers().first(), before.phoneNumbers().first());
    EXPECT_EQ(after.postalAddresses(), before.postalAddresses());
    EXPECT_EQ(after.instantMessageAddresses(), before.instantMessageAddresses());
    EXPECT_EQ(after.socialProfiles(), before.socialProfiles());
    EXPECT_EQ(after.birthday(), std::nullopt);
    EXPECT_EQ(after.note(), QStringLiteral("kept note"));
    // The two log lines exclude each other: a noted card goes through the peer or is saved by the
    // store, never both for one edit.
    EXPECT_EQ(log.messages().contains(wroteLine(1)), peer());
    EXPECT_EQ(log.messages().contains(QStringLiteral("saved contact (edit)")), !peer());
}

// The peer has no dates or related names: relabelling one of a noted card lands directly, and on
// the peer's route fails whole, the card exactly as it was, rather than reporting a save that
// dropped it. Social and messaging labels travel in the peer's script and land on both routes.
TEST_P(Writes, RelabelledEntriesOfANotedCardLandOrFailWhole)
{
    // The item1 and item2 prefixes tie each label line to the property in the same group. The date
    // and the related name thus start with built-in labels, and the test replaces them with custom
    // ones.
    const QString id = card(QStringLiteral("ann.vcf"),
                            {QStringLiteral("N:Smith;Ann;;;"), QStringLiteral("item1.X-ABDATE:2001-06-01"),
                             QStringLiteral("item1.X-ABLabel:_$!<Anniversary>!$_"),
                             QStringLiteral("item2.X-ABRELATEDNAMES:Cy Smith"),
                             QStringLiteral("item2.X-ABLabel:_$!<Spouse>!$_"),
                             QStringLiteral("X-SOCIALPROFILE;TYPE=tumblr;X-USER=ann:https://ann.tumblr.example"),
                             QStringLiteral("IMPP;X-SERVICE-TYPE=Jabber;TYPE=HOME:xmpp:ann@jabber.example")});
    // This local hides the fixture's card() for the rest of the test. It is read once for the
    // entry identifiers, while the loop reads the card anew in each turn.
    const Contact card = read(id);
    ASSERT_EQ(card.dates().size(), 1);
    ASSERT_EQ(card.contactRelations().size(), 1);
    ASSERT_EQ(card.socialProfiles().size(), 1);
    ASSERT_EQ(card.instantMessageAddresses().size(), 1);

    // One relabelling: entry is the identifier under which the draft files the label, and
    // peerCarries says whether the peer's script can express that kind of entry.
    struct Row
    {
        const char* what;
        QString entry;
        QString label;
        bool peerCarries;
    };
    const Row rows[] = {
        {"date", card.dates()[0].identifier, QStringLiteral("ex-anniversary"), false},
        {"related name", card.contactRelations()[0].identifier, QStringLiteral("ex-spouse"), false},
        {"social profile", card.socialProfiles()[0].identifier, QStringLiteral("ex-other"), true},
        {"messaging", card.instantMessageAddresses()[0].identifier, QStringLiteral("ex-home"), true},
    };
    // The rows work on the same card one after another, each starting from what the last one left.
    // The identifiers taken before the loop must therefore survive the saves in between.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Contact before = read(id);
        const ContactDraft base = wait(book.draft(id)).value();
        ContactDraft draft = base;
        ASSERT_TRUE(draft.otherLabels.contains(row.entry));
        draft.otherLabels[row.entry] = row.label;
        // A second change rides along with the label. On the peer's route the card is still "Ann"
        // during the first two rows, so a save that wrote what it could and dropped the label
        // would show up as "Anna".
        draft.givenName = QStringLiteral("Anna");
        if (peer() && !row.peerCarries) {
            try {
                wait(book.saveChange(base, draft));
                ADD_FAILURE() << "the save reported success";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("Couldn't save the change: ")))
                    << e.message().toStdString();
            }
            // Compares the whole contact, so neither the name nor the label may have been written
            // by the failed save.
            EXPECT_EQ(read(id), before);
            continue;
        }
        EXPECT_EQ(wait(book.saveChange(base, draft)).cardID, id);
        const Contact after = read(id);
        EXPECT_EQ(after.givenName(), QStringLiteral("Anna"));
        EXPECT_EQ(after.note(), QStringLiteral("kept note"));
        // Gathers entries of the four kinds as identifier=label, so one check serves each row
        // whatever kind it changes. A label that landed on the wrong entry would not match.
        QStringList labelled;
        for (const auto& e : after.dates())
            labelled << e.identifier + QLatin1Char('=') + e.label.value_or(QString());
        for (const auto& e : after.contactRelations())
            labelled << e.identifier + QLatin1Char('=') + e.label.value_or(QString());
        for (const auto& e : after.socialProfiles())
            labelled << e.identifier + QLatin1Char('=') + e.label.value_or(QString());
        for (const auto& e : after.instantMessageAddresses())
            labelled << e.identifier + QLatin1Char('=') + e.label.value_or(QString());
        EXPECT_TRUE(labelled.contains(row.entry + QLatin1Char('=') + row.label))
            << labelled.join(QLatin1Char(' ')).toStdString();
        // value(0) gives a default entry when the list is empty, so a lost date or relation fails
        // the comparison instead of reading past the end.
        EXPECT_EQ(after.dates().value(0).value, before.dates().value(0).value);
        EXPECT_EQ(after.contactRelations().value(0).value, before.contactRelations().value(0).value);
    }
}

// Covers where a new card lands and what happens when the card behind a draft already exists or
// has vanished.
TEST_P(Writes, SaveNewCardsAndMissingCards)
{
    // This file makes the folder an account; the folder's name, "team", is the identifier used for
    // it below.
    writeFile(QStringLiteral("team/displayname"), "Team\n");
    ContactDraft fresh;
    fresh.givenName = QStringLiteral("Neu");
    const QString inDefault = wait(book.save(fresh));
    // The first save left the account unset and goes to the default container. The same draft is
    // then saved again with an account named, which makes a second card.
    fresh.accountID = QStringLiteral("team");
    const QString inTeam = wait(book.save(fresh));
    const auto containerOf = [this](const QString& id) {
        return ContactStore(root).containers(ContainerPredicate::ofContactWithIdentifier(id)).first().identifier;
    };
    EXPECT_EQ(containerOf(inDefault), ContactStore(root).defaultContainerIdentifier());
    EXPECT_EQ(containerOf(inTeam), QStringLiteral("team"));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("saved contact (new)")));

    // A card in the book is never written whole: only a change goes onto it.
    const QString kept = card(QStringLiteral("kept.vcf"), {QStringLiteral("N:Kept;Kay;;;")});
    ContactDraft whole = wait(book.draft(kept)).value();
    const Contact keptBefore = read(kept);
    whole.givenName = QStringLiteral("Kai");
    EXPECT_THROW(wait(book.save(whole)), std::logic_error);
    EXPECT_EQ(read(kept), keptBefore);

    const QString gone = card(QStringLiteral("gone.vcf"), {QStringLiteral("N:Gone;Gus;;;")});
    const ContactDraft stale = wait(book.draft(gone)).value();
    ContactDraft edited = stale;
    edited.nickname = QStringLiteral("Gussie");
    // The card goes away after both drafts were made. Nothing in the drafts shows that, so the
    // save itself has to find out and report it as the book's own error.
    removeFile(QStringLiteral("local/gone.vcf"));
    try {
        wait(book.saveChange(stale, edited));
        FAIL();
    } catch (const AddressBookError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("That contact no longer exists."));
    }
}

// The card has no note, so the store takes the write on both routes and the expected log is the
// same for both.
TEST_P(Writes, PassingErrorIsRetriedOnce)
{
    const QString id = card(QStringLiteral("ann.vcf"), {QStringLiteral("N:Smith;Ann;;;")}, false);
    const ContactDraft base = wait(book.draft(id)).value();
    ContactDraft draft = base;
    draft.givenName = QStringLiteral("Anna");
    // The number is how many attempts fail. With 1, the first attempt fails and the retry
    // succeeds; with 2 further down, the retry fails too and the error reaches the caller.
    ContactStore(root).injectPassingErrors(1);
    EXPECT_EQ(wait(book.saveChange(base, draft)).cardID, id);
    EXPECT_EQ(read(id).givenName(), QStringLiteral("Anna"));
    EXPECT_EQ(log.messages(),
              (QStringList{QStringLiteral("save hit 134040; retrying once"), QStringLiteral("saved contact (edit)")}));

    // The card now says "Anna", so the next edit has to start from the saved draft. The original
    // base would describe a card that no longer exists in that form.
    const ContactDraft saved = draft;
    draft.givenName = QStringLiteral("Annie");
    ContactStore(root).injectPassingErrors(2);
    try {
        wait(book.saveChange(saved, draft));
        FAIL();
    } catch (const ContactStoreError& e) {
        EXPECT_EQ(e.code(), ContactStoreError::passing);
    }
    // Two attempts failed, but the failure is logged once, after the retry. It is matched by its
    // start because the rest of the line is the error's own text.
    EXPECT_EQ(log.starting(QStringLiteral("save failed (edit): ") + ContactStoreError::domainName
                           + QStringLiteral(" 134040 "))
                  .size(),
              1);
    // The name is still that of the first edit, so neither failed attempt left anything behind.
    EXPECT_EQ(read(id).givenName(), QStringLiteral("Anna"));
}

TEST_P(Writes, AnchorWrites)
{
    // A first anchor entry without identifier, then a good one: the good identifier stays.
    const QString a = card(QStringLiteral("a.vcf"),
                           {QStringLiteral("N:Smith;Ann;;;"), QStringLiteral("URL:https://ann.example"),
                            QStringLiteral("URL:solcontacts://c/?h=1"),
                            QStringLiteral("URL:solcontacts://c/ABCD1234?p=1&zz=9")});
    // The entry "c/?h=1" has no identifier between the slash and the question mark, so it is
    // passed over and the identifier comes from the later entry.
    EXPECT_EQ(wait(book.ensureSolID(a)), QStringLiteral("ABCD1234"));
    wait(book.setHidden(true, a));
    // The two anchors become one, moved to the front. "?p=1&zz=9" gains h=1 ahead of p=1, while
    // the unknown zz=9 is carried along unchanged; the ordinary web address follows.
    EXPECT_EQ(urls(a), (QStringList{QStringLiteral("solcontacts://c/ABCD1234?h=1&p=1&zz=9"),
                                    QStringLiteral("https://ann.example")}));
    EXPECT_EQ(read(a).urlAddresses().first().label, SolID::anchorLabel);
    EXPECT_EQ(read(a).note(), QStringLiteral("kept note"));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("hidden=true")));
    EXPECT_EQ(log.messages().contains(wroteLine(1)), peer());

    // Another card of the same person keeps its own URL list and primary mark.
    writeFile(QStringLiteral("team/displayname"), "Team\n");
    writeCard(
        QStringLiteral("team"), QStringLiteral("a2.vcf"),
        {QStringLiteral("N:Smith;Ann;;;"), QStringLiteral("URL:solcontacts://c/ABCD1234"), QStringLiteral("NOTE:x")});
    QString other;
    // Both cards carry the name Ann, so looking this one up by name would be ambiguous. The team
    // container holds just one card, and the callback picks up its identifier.
    ContactStore(root).enumerateContacts(ContactFetchRequest{ContactKeys{ContactKey::identifier},
                                                             ContactPredicate::inContainer(QStringLiteral("team")),
                                                             true},
                                         [&other](const Contact& c, bool&) { other = c.identifier(); });
    wait(book.setCircle(ContactCircle::goodFriends, a));
    // The circle goes in as r=2 between h and p, and the flags set earlier stay. The other card
    // shares the identifier ABCD1234 but is left alone, because a write goes to the card named and
    // not to the person.
    EXPECT_EQ(urls(a).first(), QStringLiteral("solcontacts://c/ABCD1234?h=1&r=2&p=1&zz=9"));
    EXPECT_EQ(urls(other), QStringList{QStringLiteral("solcontacts://c/ABCD1234")});
    EXPECT_TRUE(log.messages().contains(QStringLiteral("circle=2")));

    // No anchor at all: one is made, first, with a new identifier.
    const QString b = card(QStringLiteral("b.vcf"),
                           {QStringLiteral("N:Doe;Bea;;;"), QStringLiteral("URL:https://bea.example")});
    // No circle is logged as 0. The write still creates an anchor, although there is no circle to
    // record in it.
    wait(book.setCircle(std::nullopt, b));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("circle=0")));
    const QStringList written = urls(b);
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(SolID::isAnchor(written.first()));
    EXPECT_EQ(written.last(), QStringLiteral("https://bea.example"));
    const QString solID = wait(book.ensureSolID(b));
    // The new anchor is exactly the plain address made from the identifier, so no circle or hidden
    // flag was written. It also shows that ensureSolID returns the existing identifier rather than
    // making another.
    EXPECT_EQ(SolID::url(solID), written.first());

    // Writing a whole anchor replaces the one on the card, identifier included. Hidden is false
    // and leaves no h in the address; closest becomes r=1 and the primary mark p=1.
    SolID::Anchor whole(QStringLiteral("ZZZZ0000"), false, ContactCircle::closest);
    whole.primary = true;
    wait(book.writeAnchor(whole, b));
    EXPECT_EQ(urls(b).first(), QStringLiteral("solcontacts://c/ZZZZ0000?r=1&p=1"));
    EXPECT_THROW(wait(book.setHidden(false, QStringLiteral("local:nobody.vcf"))), AddressBookError);
}

// The store refuses a photo for a noted card on the peer's route, so the note is lifted, the photo
// written and the note put back.
TEST_P(Writes, ContactPhotos)
{
    const QByteArray picture = QByteArrayLiteral("\xff\xd8\xff\xe0 not really a jpeg");
    const QString a = card(QStringLiteral("a.vcf"), {QStringLiteral("N:Smith;Ann;;;")});
    wait(book.setContactPhoto(picture, a));
    EXPECT_EQ(read(a).imageData(), picture);
    EXPECT_EQ(read(a).note(), QStringLiteral("kept note"));
    // A note is in the journal only while it is off its card. One left here after a finished write
    // would be restored again by a later run.
    EXPECT_TRUE(NoteGuard::held().isEmpty());
    if (peer()) {
        // The order matters: the first note line is the lift, the second the return of the note,
        // and the photo is set between them. The last line sums up the detour and is absent on the
        // direct route.
        EXPECT_EQ(log.messages(),
                  (QStringList{QStringLiteral("note set on 1 cards through the Contacts scripting peer"),
                               QStringLiteral("contact photo set"),
                               QStringLiteral("note set on 1 cards through the Contacts scripting peer"),
                               QStringLiteral("contact photo set (1 notes lifted and restored)")}));
    } else {
        EXPECT_EQ(log.messages(), QStringList{QStringLiteral("contact photo set")});
    }

    // Copies: onto a noted card the picture really arrives; from a card without one, nothing.
    const QString b = card(QStringLiteral("b.vcf"), {QStringLiteral("N:Doe;Bea;;;")});
    // This card has neither a note nor a picture. It is the empty source for the second copy,
    // which must leave the picture already on the target in place.
    const QString c = card(QStringLiteral("c.vcf"), {QStringLiteral("N:Roe;Cy;;;")}, false);
    wait(book.copyPhoto(a, b));
    EXPECT_EQ(read(b).imageData(), picture);
    EXPECT_EQ(read(b).note(), QStringLiteral("kept note"));
    wait(book.copyPhoto(c, b));
    EXPECT_EQ(read(b).imageData(), picture);
    EXPECT_THROW(wait(book.copyPhoto(a, QStringLiteral("local:nobody.vcf"))), AddressBookError);

    // With scripting off, the refused write fails and changes nothing.
    ContactsAppScript::isEnabled = false;
    // Asserted for the peer's route alone, since a direct write does not depend on scripting. The
    // old picture must still be there after the failure.
    if (peer()) {
        EXPECT_THROW(wait(book.setContactPhoto(QByteArray("other"), a)), AddressBookError);
        EXPECT_EQ(read(a).imageData(), picture);
    }
}

TEST_P(Writes, DeletingCardsAndContacts)
{
    // A card is its own contact here: the contact's cards are that one card.
    const QString a = card(QStringLiteral("a1.vcf"), {QStringLiteral("N:Smith;Ann;;;")});
    const QList<CardRef> refs = wait(book.cards({a}));
    ASSERT_EQ(refs.size(), 1);
    wait(book.deleteContact(a));
    EXPECT_THROW(read(a), ContactStoreError);
    EXPECT_EQ(
        log.starting(QStringLiteral("deleted one card through the Contacts scripting peer (it has a note)")).size(),
        peer() ? 1 : 0);
    // Looks for the exact entry, so the longer line that begins with the same words on the peer's
    // route does not count as a match.
    EXPECT_EQ(log.messages().contains(QStringLiteral("deleted one card")), !peer());
    EXPECT_TRUE(log.messages().contains(QStringLiteral("deleted contact (1 cards)")));

    const QString b = card(QStringLiteral("b.vcf"), {QStringLiteral("N:Doe;Bea;;;")});
    wait(book.deleteCard(b));
    EXPECT_THROW(read(b), ContactStoreError);
    // Deleting the same card twice is an error, not a quiet success, so a caller can tell that it
    // removed nothing.
    EXPECT_THROW(wait(book.deleteCard(b)), AddressBookError);
    EXPECT_THROW(wait(book.deleteContact(QStringLiteral("local:nobody.vcf"))), AddressBookError);

    const QString c = card(QStringLiteral("c.vcf"), {QStringLiteral("N:Roe;Cy;;;")});
    ContactsAppScript::isEnabled = false;
    // Without scripting the refused delete has no other way to go. It must fail and leave the card
    // readable rather than report success.
    if (peer()) {
        EXPECT_THROW(wait(book.deleteCard(c)), AddressBookError);
        EXPECT_NO_THROW(read(c));
    }
}

// A delete of a card as a copy keeps it takes that version only. One another program wrote since
// the copy, before the delete or inside it between its read and its removal, stays and comes back
// as it is now, for the caller to keep; a delete from that newer copy then takes it.
TEST_P(Writes, ADeleteAsKeptTakesOnlyTheVersionKept)
{
    // Between the store's refusal of a noted card and the peer's delete, a device's sync may land:
    // only the peer's route has that gap.
    enum class When { never, beforeTheDelete, insideTheDelete, beforeThePeersDelete };
    const QList<std::pair<const char*, When>> rows{
        {"unchanged", When::never},
        {"changed before the delete", When::beforeTheDelete},
        {"changed inside the delete", When::insideTheDelete},
        {"changed between the refusal and the peer's delete", When::beforeThePeersDelete}};
    for (const auto& [what, when] : rows) {
        SCOPED_TRACE(what);
        const QStringList lines{QStringLiteral("N:Smith;Ann;;;"), QStringLiteral("TEL;TYPE=CELL:555 0100")};
        const QString id = card(QStringLiteral("ann.vcf"), lines);
        // These bytes are the version the caller holds. The delete compares the card with them to
        // decide whether it may go.
        const QByteArray kept = wait(book.vCards({id})).value(0);
        // Writes the same file again, so the identifier stays, with a second phone number as the
        // mark of the newer version. The note has to be written again too, or the card would leave
        // the peer's route.
        const auto rewrite = [&] {
            writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"),
                      lines + QStringList{QStringLiteral("TEL;TYPE=HOME:555 0199"), QStringLiteral("NOTE:kept note")});
        };
        // Lets a hook rewrite the card once, even if the delete passes the same point again on a
        // further attempt.
        std::atomic<int> fired = 0;
        if (when == When::beforeTheDelete)
            rewrite();
        if (when == When::insideTheDelete)
            SystemAddressBook::setBeforeDeleteHookForTesting([&](const QString& cardID) {
                if (cardID == id && fired++ == 0)
                    rewrite();
            });
        if (when == When::beforeThePeersDelete)
            SystemAddressBook::setBeforePeerDeleteHookForTesting([&](const QString& cardID) {
                if (cardID == id && fired++ == 0)
                    rewrite();
            });
        // An empty result means the card was deleted. Bytes mean it was left alone and are its
        // present version.
        const std::optional<QByteArray> newer = wait(book.deleteCardAsKept(id, kept));
        // The hooks refer to locals of this turn, so they are cleared before a check or a continue
        // can end it. It also leaves the second delete below undisturbed.
        SystemAddressBook::setBeforeDeleteHookForTesting({});
        SystemAddressBook::setBeforePeerDeleteHookForTesting({});
        // On the direct route there is no separate peer step, so that hook does not fire and the
        // card goes as if unchanged.
        if (when == When::never || (when == When::beforeThePeersDelete && !peer())) {
            EXPECT_FALSE(newer.has_value());
            EXPECT_THROW(read(id), ContactStoreError);
            continue;
        }
        ASSERT_TRUE(newer.has_value());
        EXPECT_TRUE(newer->contains("555 0199"));
        // The bytes returned equal a fresh export of the card, which is what allows them to serve
        // as the kept copy in the next call.
        EXPECT_EQ(*newer, wait(book.vCards({id})).value(0));
        EXPECT_EQ(read(id).phoneNumbers().size(), 2);
        EXPECT_EQ(wait(book.deleteCardAsKept(id, *newer)), std::nullopt);
        EXPECT_THROW(read(id), ContactStoreError);
    }
    // Each of the four turns ends with one successful delete: the first on the first call, the
    // changed ones on the second call. Attempts that found a newer version must not log a
    // deletion.
    EXPECT_EQ(log.starting(QStringLiteral("deleted one card through the Contacts scripting peer")).size(),
              peer() ? 4 : 0);

    // Another card joins the file (an export, a sync tool): the card keeps its identifier and is
    // read as it is stored, its UID and its unknown lines too, so the copy kept is still its
    // version and the delete takes it and leaves the other card.
    {
        const QStringList lines{QStringLiteral("N:Cole;Cy;;;"), QStringLiteral("UID:uid-cy"),
                                QStringLiteral("X-KEPT-THING:odd")};
        const QString id = card(QStringLiteral("cy.vcf"), lines);
        const QByteArray kept = wait(book.vCards({id})).value(0);
        EXPECT_TRUE(kept.contains("UID:uid-cy") && kept.contains("X-KEPT-THING:odd")) << kept.constData();
        // Appends a second card to the same file, so the file changes while the first card's own
        // text does not. A check against the whole file would wrongly see a newer version here.
        writeFile(QStringLiteral("local/cy.vcf"),
                  test::readFile(root + QStringLiteral("/local/cy.vcf"))
                      + "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:uid-di\r\nN:Dunn;Di;;;\r\nEND:VCARD\r\n");
        EXPECT_EQ(wait(book.vCards({id})).value(0), kept);
        EXPECT_EQ(wait(book.deleteCardAsKept(id, kept)), std::nullopt);
        EXPECT_THROW(read(id), ContactStoreError);
        EXPECT_FALSE(idNamed(QStringLiteral("Di")).isEmpty());
    }

    // A card gone is told as gone, as deleteCard does.
    EXPECT_THROW(wait(book.deleteCardAsKept(QStringLiteral("local:nobody.vcf"), QByteArray("BEGIN:VCARD"))),
                 AddressBookError);
}

TEST_P(Writes, VCardsAndRestore)
{
    const QString a = card(QStringLiteral("a.vcf"),
                           {QStringLiteral("N:Smith;Ann;;;"), QStringLiteral("URL:solcontacts://c/ABCD1234")});
    const QString b = card(QStringLiteral("b.vcf"), {QStringLiteral("N:Doe;Bea;;;")}, false);
    // Asked for in the order b, a, so the result has to follow the request and not the order in
    // the store.
    const QList<QByteArray> cards = wait(book.vCards({b, a}));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_TRUE(cards[0].contains("Bea"));
    EXPECT_TRUE(cards[1].contains("Ann"));
    // One missing card fails the whole call. A shorter list would no longer line up with the
    // identifiers asked for.
    EXPECT_THROW(wait(book.vCards({a, QStringLiteral("local:nobody.vcf")})), AddressBookError);

    // Ann's bytes come first and she is the card restored. An account that does not exist is no
    // error, and the card comes back under a new identifier because the original is still there.
    const QString restored = wait(book.restore(cards[1] + cards[0], QStringLiteral("no-such-account")));
    EXPECT_NE(restored, a);
    EXPECT_EQ(read(restored).givenName(), QStringLiteral("Ann"));
    EXPECT_EQ(urls(restored), QStringList{QStringLiteral("solcontacts://c/ABCD1234")});
    EXPECT_EQ(wait(book.allIDs()).size(), 3); // the second card of the bytes is not added

    const QSet<QString> before = wait(book.allIDs());
    // Empty bytes, plain text, a card that is opened but never ended, and binary data. The last
    // has its length given because it begins with a zero byte, where a plain C string would
    // already end.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a vcard"), QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\n"),
                                  QByteArray("\x00\xff\xfe garbage", 12)})
        EXPECT_ANY_THROW(wait(book.restore(bad, std::nullopt))) << bad.toStdString();
    // Compares the identifiers and not just their number, so a failed restore may neither add a
    // card nor swap one for another.
    EXPECT_EQ(wait(book.allIDs()), before);
}

TEST_P(Writes, NotesAndTheJournal)
{
    const QString a = card(QStringLiteral("a.vcf"), {QStringLiteral("N:Smith;Ann;;;")});
    const QString b = card(QStringLiteral("b.vcf"), {QStringLiteral("N:Doe;Bea;;;")}, false);
    // Besides quotes, a backslash and line breaks, the note has lines that read like script
    // commands. Pasted unescaped into a script, "end tell" would close the block it stands in.
    const QString note = QStringLiteral("say \"hi\"\\\n  save\nend tell");
    wait(book.setNote(note, {a, b}));
    EXPECT_EQ(wait(book.notes({a, b})), (QStringList{note, note}));
    // Notes go through the peer on both routes, for a card with a note and one without, so this
    // check does not depend on the route. Two cards give a single line.
    EXPECT_TRUE(log.messages().contains(QStringLiteral("note set on 2 cards through the Contacts scripting peer")));
    wait(book.setNote(QString(), {b}));
    EXPECT_EQ(read(b).note(), QString());
    // An empty request gives an empty list, whereas with scripting off the answer below is
    // nullopt. Callers can so tell "no notes asked for" from "notes can't be read".
    EXPECT_EQ(wait(book.notes({})), QStringList());

    ContactsAppScript::isEnabled = false;
    EXPECT_EQ(wait(book.notes({a})), std::nullopt);
    // No cards means there is nothing to run, so this passes even with scripting off; naming one
    // card makes the same call fail.
    EXPECT_NO_THROW(wait(book.setNote(QStringLiteral("x"), {})));
    EXPECT_THROW(wait(book.setNote(QStringLiteral("x"), {a})), AddressBookError);
    ContactsAppScript::isEnabled = true;

    // Nothing held: nothing written, not even the file.
    EXPECT_EQ(wait(book.restoreHeldNotes()), 0);
    // The notes set above did not go through the journal either, as the file was removed before
    // the test began.
    EXPECT_FALSE(QFile::exists(NoteGuard::filePath()));

    // One held note comes back onto its card, left without a note when it was lifted; the one of
    // a card that is gone stays held.
    wait(book.setNote(QString(), {a}));
    // Writes the journal directly, as if a photo write had stopped after lifting the note and
    // before putting it back.
    NoteGuard::hold({{a, QStringLiteral("held A")}, {QStringLiteral("local:nobody.vcf"), QStringLiteral("lost?")}});
    EXPECT_EQ(wait(book.restoreHeldNotes()), 1);
    EXPECT_EQ(read(a).note(), QStringLiteral("held A"));
    // A note leaves the journal once it is back on its card. The failed one stays, is not counted
    // in the result, and does not keep the other from being restored.
    EXPECT_EQ(NoteGuard::held(),
              (QHash<QString, QString>{{QStringLiteral("local:nobody.vcf"), QStringLiteral("lost?")}}));
    EXPECT_EQ(log.starting(QStringLiteral("couldn't restore a held note: ")).size(), 1);
    EXPECT_TRUE(log.messages().contains(QStringLiteral("restored 1 held notes")));
}

// A held note meets the card's note as it is now. The lift left the card without a note: a card
// still without one gets the held note back, a card that has it needs nothing, and a card another
// device gave a note since has that note kept first (the keeper, the list's Trash) and only then
// gets the held note. Without a keeper, or with one that fails, both notes stay where they are.
TEST_P(Writes, AHeldNoteMeetsTheCardsNoteAsItIsNow)
{
    // The three states of the keeper callback: not set, set and working, and set but throwing.
    enum class Keeper { none, keeps, fails };
    // cardNote is what the card says when the restore runs, and cardAfter what it says later.
    // stillHeld is whether the journal keeps its entry, and kept lists the notes the keeper
    // received.
    struct Row
    {
        const char* what;
        QString cardNote;
        Keeper keeper;
        QString cardAfter;
        bool stillHeld;
        QStringList kept;
    };
    const QString held = QStringLiteral("Held note");
    const QString newer = QStringLiteral("newer note written on the phone");
    // In the fourth row the card says the newer note: the keeper gets it first, then the held note
    // replaces it and the entry is cleared. In the fifth the keeper throws, so the card and the
    // journal stay as they were.
    const QList<Row> rows{
        {"the card as the lift left it", QString(), Keeper::keeps, held, false, {}},
        {"put back before the journal was cleared", held, Keeper::keeps, held, false, {}},
        {"a newer note, nothing to keep it", newer, Keeper::none, newer, true, {}},
        {"a newer note, kept first", newer, Keeper::keeps, held, false, {newer}},
        {"a newer note, the keeping fails", newer, Keeper::fails, newer, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Rows that end with the note still held leave an entry behind, which the next turn must
        // not find.
        QFile::remove(NoteGuard::filePath());
        const QString id = card(QStringLiteral("ada.vcf"), {QStringLiteral("N:Lovelace;Ada;;;")});
        wait(book.setNote(row.cardNote, {id}));
        NoteGuard::hold({{id, held}});

        QStringList kept;
        if (row.keeper != Keeper::none)
            book.setNoteKeeper(
                [&, fails = row.keeper == Keeper::fails](QString cardID, QString note) -> QCoro::Task<void> {
                    // Kept while the card still carries it.
                    EXPECT_EQ(read(cardID).note(), note);
                    // Throws before the note is recorded, so a failed keeping leaves the list
                    // empty, as the row expects.
                    if (fails)
                        throw std::runtime_error("no Trash");
                    kept << note;
                    co_return;
                });
        // A card that already carried the held note counts as restored too, since its journal
        // entry is settled.
        EXPECT_EQ(wait(book.restoreHeldNotes()), row.stillHeld ? 0 : 1);
        // The keeper refers to this turn's list, so it must be taken away before the list goes out
        // of scope.
        book.setNoteKeeper({});

        EXPECT_EQ(read(id).note(), row.cardAfter);
        EXPECT_EQ(NoteGuard::held().contains(id), row.stillHeld);
        EXPECT_EQ(kept, row.kept);
    }

    // A note that waited for a keeper: handing one over says so, and the next run restores it.
    QFile::remove(NoteGuard::filePath());
    const QString id = card(QStringLiteral("bo.vcf"), {QStringLiteral("N:Lee;Bo;;;")});
    wait(book.setNote(newer, {id}));
    NoteGuard::hold({{id, held}});
    // Passing an empty keeper returns false even though a note is held: no keeper means no reason
    // to run the restore again.
    EXPECT_FALSE(book.setNoteKeeper({}));
    EXPECT_EQ(wait(book.restoreHeldNotes()), 0);
    QStringList kept;
    // True tells the caller that a note was waiting for a keeper and that restoreHeldNotes is
    // worth another run. The keeper does not restore anything by itself.
    EXPECT_TRUE(book.setNoteKeeper([&](QString, QString note) -> QCoro::Task<void> {
        kept << note;
        co_return;
    }));
    EXPECT_EQ(wait(book.restoreHeldNotes()), 1);
    EXPECT_EQ(kept, QStringList{newer});
    EXPECT_EQ(read(id).note(), held);
    // Nothing is waiting any more, so the answer is false. The call also drops the keeper that
    // refers to the local list.
    EXPECT_FALSE(book.setNoteKeeper({}));
}

// The journal on its own.
class Journal : public ::testing::Test
{
protected:
    // Removes the journal before each test, so the first hold starts from no file at all.
    Journal() { QFile::remove(NoteGuard::filePath()); }
    ~Journal() override
    {
        QFile::remove(NoteGuard::filePath());
        // Copies set aside are removed as well, because the tests count them and expect to start
        // from none.
        for (const QString& f :
             QDir(QFileInfo(NoteGuard::filePath()).absolutePath()).entryList({QStringLiteral("*.damaged-*")}))
            QFile::remove(QFileInfo(NoteGuard::filePath()).absolutePath() + QLatin1Char('/') + f);
    }
    // A file that can't be opened gives empty bytes, so an absent journal and an empty one look
    // alike here. An emptied journal differs from both: it holds "{}".
    static QByteArray bytes()
    {
        QFile f(NoteGuard::filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Plants raw content past NoteGuard. The file is closed when the function returns, so the
    // bytes are on disk before the journal is read. A failed assertion leaves this helper but not
    // the test that called it.
    static void put(const QByteArray& content)
    {
        QFile f(NoteGuard::filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // Finds the damaged copies beside the journal by the start of their names; what follows the
    // dash varies.
    static QStringList asides()
    {
        return QDir(QFileInfo(NoteGuard::filePath()).absolutePath())
            .entryList({QStringLiteral("notes-in-flight.damaged-*")});
    }
};

// hold merges into what is there: a second value for "a" replaces the first, and "b" is untouched.
// Holding nothing or removing an unknown key changes no entry.
TEST_F(Journal, HoldReplaceAndRemove)
{
    NoteGuard::hold({{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}});
    NoteGuard::hold({{QStringLiteral("a"), QStringLiteral("one")}});
    EXPECT_EQ(NoteGuard::held(), (QHash<QString, QString>{{QStringLiteral("a"), QStringLiteral("one")},
                                                          {QStringLiteral("b"), QStringLiteral("2")}}));
    NoteGuard::hold({});
    EXPECT_EQ(NoteGuard::held().size(), 2);
    NoteGuard::remove(QStringList{QStringLiteral("zz")});
    EXPECT_EQ(NoteGuard::held().size(), 2);
    NoteGuard::remove(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    // Removing the last entries leaves an empty object in the file rather than deleting the file.
    EXPECT_EQ(bytes(), QByteArray("{}"));
}

TEST_F(Journal, ADamagedJournalIsNeverLost)
{
    // Not JSON at all: read as empty, kept aside before the next write.
    put("{\"card\": \"a lifted no");
    // Reading damaged content neither throws nor touches the file; the copy is made by the write
    // that follows.
    EXPECT_TRUE(NoteGuard::held().isEmpty());
    NoteGuard::hold({{QStringLiteral("new"), QStringLiteral("n")}});
    ASSERT_EQ(asides().size(), 1);
    QFile aside(QFileInfo(NoteGuard::filePath()).absolutePath() + QLatin1Char('/') + asides().first());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The copy has the damaged bytes exactly, so what is left of a note can still be recovered by
    // hand, while the new journal starts with the new note alone.
    EXPECT_EQ(aside.readAll(), QByteArray("{\"card\": \"a lifted no"));
    EXPECT_EQ(NoteGuard::held(), (QHash<QString, QString>{{QStringLiteral("new"), QStringLiteral("n")}}));

    // An object with a stray member: the notes in it still count, and survive the next write.
    put("{\"a\": \"note of a\", \"b\": 7}");
    // The 7 is not a string and can't be a note, so that member is skipped without giving up the
    // rest.
    EXPECT_EQ(NoteGuard::held(), (QHash<QString, QString>{{QStringLiteral("a"), QStringLiteral("note of a")}}));
    // The key is unknown, yet the call still counts as a write: it sets the partly damaged file
    // aside first and keeps the good note in the new one.
    NoteGuard::remove(QStringList{QStringLiteral("zz")});
    EXPECT_EQ(NoteGuard::held(), (QHash<QString, QString>{{QStringLiteral("a"), QStringLiteral("note of a")}}));
    // The first copy is still there beside the second, so one damaged journal does not overwrite
    // another.
    EXPECT_EQ(asides().size(), 2);
}

} // namespace
} // namespace sol::test
