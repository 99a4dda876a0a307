// The contact store's safety: changes by other programs between read and write, concurrent
// writers, malformed and leftover files, the injected passing error, the note refusal and the
// permission status.
#include "Platform/ContactStore/ContactStore.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TempDir.h"
#include "tests/platform/ContactStore/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace sol;

namespace {

// Fills the template in one pass, so a "%1" inside a value is not expanded again. `extra` lands
// directly before END:VCARD and must be whole lines, each ending in CRLF: "TITLE:Pilot\r\n" adds
// one property, and the default adds nothing.
QByteArray card(const QString& uid, const QString& given, const QString& extra = {})
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nN:Tester;%2;;;\r\nFN:%2 Tester\r\n%3END:VCARD\r\n")
        .arg(uid, given, extra)
        .toUtf8();
}

struct SafetyFixture : ::testing::Test
{
    test::TempDir tmp;
    // Built from `tmp`, so it has to stay declared after it: members are initialised in order of
    // declaration.
    QString root = tmp.filePath(QStringLiteral("book"));
    // X-KEEP is a property that no test sets through a Contact; finding it after an edit shows
    // that the store carried over what it was not asked to change.
    QByteArray oneBytes = card(QStringLiteral("1"), QStringLiteral("One"),
                               QStringLiteral("TITLE:Pilot\r\nX-KEEP:yes\r\n"));

    // Two cards in one account. ConcurrentWritersLoseNothing includes both in its final count, so
    // a third card added here would break that sum.
    void SetUp() override
    {
        tmp.write(QStringLiteral("book/acct/one.vcf"), oneBytes);
        tmp.write(QStringLiteral("book/acct/noted.vcf"),
                  card(QStringLiteral("2"), QStringLiteral("Noted"), QStringLiteral("NOTE:private\r\n")));
    }
    // The status override is static and would outlive the test. Clearing it here also covers a
    // test that an ASSERT ends early.
    void TearDown() override { ContactStore::setAuthorizationStatusForTesting(std::nullopt); }

    // Throws when nothing matches, so a test stops there instead of going on to edit an empty
    // contact. The contact is read with all keys, which gives later saves and deletions the full
    // earlier state to compare with.
    Contact get(ContactStore& store, const QString& given)
    {
        for (const Contact& c : store.unifiedContacts(ContactPredicate::matchingName(given), ContactKeys::all()))
            return c;
        throw std::runtime_error("missing");
    }
    QByteArray read(const QString& rel) { return tmp.read(QStringLiteral("book/") + rel); }
    // Plays the other program: it replaces the bytes directly and tells the store nothing. The
    // file is closed when the function returns, so the next store call sees the complete content.
    void outsideWrite(const QString& rel, const QByteArray& bytes)
    {
        QFile f(root + QLatin1Char('/') + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

using test::codeOf;

} // namespace

// Both edits start from copies of `stale`, read while the title was Pilot, and are saved after the
// file says Captain. The store therefore has to compare field by field: what was read, what the
// edit wants and what the file holds now.
TEST_F(SafetyFixture, AnOutsideChangeIsKeptOrReportedNeverOverwritten)
{
    ContactStore store(root);
    Contact stale = get(store, QStringLiteral("One"));
    outsideWrite(QStringLiteral("acct/one.vcf"),
                 card(QStringLiteral("1"), QStringLiteral("One"), QStringLiteral("TITLE:Captain\r\nX-KEEP:yes\r\n")));

    // Changing another field merges into the file as it is now.
    Contact nick = stale;
    // `nick` still carries the title Pilot. Writing the whole contact back would undo Captain, so
    // only the field that was set may reach the file.
    nick.setNickname(QStringLiteral("Ace"));
    SaveRequest r1;
    r1.updateContact(nick);
    store.execute(r1);
    QByteArray now = read(QStringLiteral("acct/one.vcf"));
    EXPECT_TRUE(now.contains("TITLE:Captain"));
    EXPECT_TRUE(now.contains("NICKNAME:Ace"));

    // Changing the field the other program changed is refused and leaves its value.
    Contact title = stale;
    // Three values meet here: Pilot was read, Captain is in the file, Navigator is wanted. No
    // merge can keep both changes, so the save has to fail without writing.
    title.setJobTitle(QStringLiteral("Navigator"));
    SaveRequest r2;
    r2.updateContact(title);
    EXPECT_EQ(codeOf([&] { store.execute(r2); }), ContactStoreError::changedElsewhere);
    now = read(QStringLiteral("acct/one.vcf"));
    EXPECT_TRUE(now.contains("TITLE:Captain"));

    // A contact read again can be saved.
    Contact fresh = get(store, QStringLiteral("One"));
    // Now the title that was read and the one in the file are both Captain, so the same edit that
    // was just refused goes through.
    fresh.setJobTitle(QStringLiteral("Navigator"));
    SaveRequest r3;
    r3.updateContact(fresh);
    store.execute(r3);
    EXPECT_TRUE(read(QStringLiteral("acct/one.vcf")).contains("TITLE:Navigator"));
}

// A deletion takes the card as it was read, never a version another program wrote since: that is
// refused and stays. What else the file holds may change meanwhile, and a contact read without
// its fields cannot tell what it was, so it is deleted as it is.
TEST_F(SafetyFixture, ADeletionTakesOnlyTheCardAsItWasRead)
{
    // Shares one file with the card being deleted, so a deletion has to cut one card out and leave
    // the rest, not remove the file.
    const QByteArray other = card(QStringLiteral("9"), QStringLiteral("Other"));
    struct Row
    {
        const char* what;
        ContactKeys keys;     // what the deleting side read
        QByteArray rewritten; // the file as the other program leaves it ("one" first, then "Other")
        bool refused;
    };
    // Same UID as the card that was read but another title: still the same contact to the store,
    // no longer the same content.
    const QByteArray captain = card(QStringLiteral("1"), QStringLiteral("One"),
                                    QStringLiteral("TITLE:Captain\r\nX-KEEP:yes\r\n"));
    // The rows tell a changed card from a changed file. In the second and third the file's bytes
    // differ, by Other's new title or by a blank line, yet card One is as it was read, so the
    // deletion goes through. In the last only the identifier was read, which leaves no content to
    // compare.
    const QList<Row> rows{
        {"the card changed", ContactKeys::all(), captain + other, true},
        {"another card of its file changed", ContactKeys::all(),
         oneBytes + card(QStringLiteral("9"), QStringLiteral("Other"), QStringLiteral("TITLE:Mayor\r\n")), false},
        {"the file written again as it was", ContactKeys::all(), oneBytes + "\r\n" + other, false},
        {"read without its fields", ContactKeys{ContactKey::identifier}, captain + other, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row needs both cards back, as the row before has removed One by its end.
        outsideWrite(QStringLiteral("acct/one.vcf"), oneBytes + other);
        ContactStore store(root);
        const QString id = get(store, QStringLiteral("One")).identifier();
        // Read before the outside rewrite, and with only the row's keys. This copy goes into the
        // request; the full read above serves just to find the identifier.
        const Contact taken = store.unifiedContact(id, row.keys);
        outsideWrite(QStringLiteral("acct/one.vcf"), row.rewritten);
        SaveRequest r;
        r.deleteContact(taken);
        EXPECT_EQ(codeOf([&] { store.execute(r); }), row.refused ? ContactStoreError::changedElsewhere : 0);
        const QByteArray now = read(QStringLiteral("acct/one.vcf"));
        // One check for both outcomes: a refused deletion must leave UID:1 in the file, an
        // accepted one must have removed it.
        EXPECT_EQ(now.contains("UID:1"), row.refused) << now.constData();
        EXPECT_TRUE(now.contains("UID:9"));
        if (!row.refused)
            continue;
        // Read again, it goes.
        SaveRequest again;
        // The identifier still finds the card after the outside rewrite. This read takes in
        // Captain, so what was read and what the file holds agree again.
        again.deleteContact(store.unifiedContact(id, row.keys));
        store.execute(again);
        EXPECT_FALSE(read(QStringLiteral("acct/one.vcf")).contains("UID:1"));
    }
}

// `c` is not read again between the saves. At the second one the file holds a nickname and a phone
// number that were absent when `c` was read, but they are the values `c` itself carries, so they
// must not count as somebody else's change.
TEST_F(SafetyFixture, ACopySavedTwiceIsNoConflictWithItself)
{
    ContactStore store(root);
    Contact c = get(store, QStringLiteral("One"));
    c.setNickname(QStringLiteral("Ace"));
    c.setPhoneNumbers({PhoneNumberEntry::create(std::nullopt, QStringLiteral("123"))});
    SaveRequest first;
    first.updateContact(c);
    store.execute(first);

    c.setJobTitle(QStringLiteral("Captain"));
    SaveRequest second;
    second.updateContact(c);
    store.execute(second);
    const Contact back = get(store, QStringLiteral("One"));
    EXPECT_EQ(back.nickname(), "Ace");
    EXPECT_EQ(back.jobTitle(), "Captain");
    // A count of one also shows that the second save did not add the number again; the ASSERT
    // guards the index below.
    ASSERT_EQ(back.phoneNumbers().size(), 1);
    EXPECT_EQ(back.phoneNumbers()[0].value, "123");
}

TEST_F(SafetyFixture, ConcurrentWritersLoseNothing)
{
    // One field for each worker. All of them edit the same card, but no two the same field, so a
    // correct merge never has a conflict to report.
    const QList<std::function<void(Contact&, int)>> setters = {
        [](Contact& c, int i) { c.setNickname(QStringLiteral("n%1").arg(i)); },
        [](Contact& c, int i) { c.setJobTitle(QStringLiteral("t%1").arg(i)); },
        [](Contact& c, int i) { c.setDepartmentName(QStringLiteral("d%1").arg(i)); },
        [](Contact& c, int i) { c.setMiddleName(QStringLiteral("m%1").arg(i)); },
    };
    QList<QFuture<void>> running;
    for (int w = 0; w < setters.size(); ++w) {
        // `w` is captured by value because the loop goes on changing it. `setters` is captured by
        // reference and has to live until the waits below are over.
        running << QtConcurrent::run([this, w, &setters] {
            for (int i = 0; i < 10; ++i) {
                ContactStore store(root); // one object per operation
                // Nothing holds the file between this read and the save below, so another worker's
                // write can fall in between. The save must then merge into the newer file instead
                // of putting back the card as read here.
                Contact c = get(store, QStringLiteral("One"));
                setters[w](c, i);
                SaveRequest r;
                r.updateContact(c);
                store.execute(r);
            }
            ContactStore store(root);
            for (int i = 0; i < 5; ++i) {
                Contact fresh;
                fresh.setGivenName(QStringLiteral("Added%1x%2").arg(w).arg(i));
                SaveRequest r;
                // No container is named, yet the final count expects these cards in "acct".
                r.addContact(fresh);
                store.execute(r);
            }
        });
    }
    // Has to come before the checks and before the captured locals go away. Waiting also rethrows
    // an exception from a worker, so a refused save is not lost in its thread.
    for (auto& f : running)
        f.waitForFinished();

    ContactStore store(root);
    const Contact c = get(store, QStringLiteral("One"));
    // Each field has a single writer whose last round is i = 9; a lower number would mean that an
    // older value had been written over a newer one.
    EXPECT_EQ(c.nickname(), "n9");
    EXPECT_EQ(c.jobTitle(), "t9");
    EXPECT_EQ(c.departmentName(), "d9");
    EXPECT_EQ(c.middleName(), "m9");
    EXPECT_TRUE(read(QStringLiteral("acct/one.vcf")).contains("X-KEEP:yes"));
    // Two cards from the fixture plus five from each of four workers, 22 in all. Two additions
    // that took the same file name would make it fewer.
    EXPECT_EQ(store.unifiedContacts(ContactPredicate::inContainer(QStringLiteral("acct")), {}).size(), 2 + 4 * 5);
}

TEST_F(SafetyFixture, MalformedAndLeftoverFilesAreSkippedAndLogged)
{
    // One file with text that is no card and one with nothing in it: neither may stop the
    // enumeration, and each has to be named in a warning.
    tmp.write(QStringLiteral("book/acct/garbage.vcf"), "this is not a vCard at all\n");
    tmp.write(QStringLiteral("book/acct/empty.vcf"), "");
    // Leftovers of interrupted atomic writes, ours and other programs'.
    tmp.write(QStringLiteral("book/acct/one.vcf.Ab12Cd"), card(QStringLiteral("9"), QStringLiteral("Leftover")));
    tmp.write(QStringLiteral("book/acct/.one.vcf.tmp"), card(QStringLiteral("9"), QStringLiteral("Leftover")));
    {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so one.vcf
        // must still hold its old bytes, which is checked below.
        QSaveFile interrupted(root + QStringLiteral("/acct/one.vcf"));
        ASSERT_TRUE(interrupted.open(QIODevice::WriteOnly));
        interrupted.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Torn");
        // destroyed without commit, as a crash would leave it
    }

    QStringList names;
    QStringList logged;
    {
        // Starts before the store is opened, so warnings given while opening are caught as well.
        const test::LogCapture log("store");
        ContactStore store(root);
        store.enumerateContacts({ContactKeys{ContactKey::givenName}, std::nullopt, true},
                                [&](const Contact& c, bool&) { names << c.givenName(); });
        for (const test::LogCapture::Line& l : log.lines())
            if (l.type == QtWarningMsg)
                logged << l.message;
    }

    // Sorted because the order of enumeration is not what is tested. A leftover file taken for a
    // card would show up here as "Leftover".
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Noted"), QStringLiteral("One")}));
    EXPECT_EQ(read(QStringLiteral("acct/one.vcf")), oneBytes);
    EXPECT_EQ(logged.filter(QStringLiteral("garbage.vcf")).size(), 1);
    EXPECT_EQ(logged.filter(QStringLiteral("empty.vcf")).size(), 1);
}

TEST_F(SafetyFixture, InjectedPassingErrorsFailWithoutWriting)
{
    ContactStore store(root);
    Contact c = get(store, QStringLiteral("One"));
    c.setNickname(QStringLiteral("Retry"));
    // Each execute uses up one injected error: two are left before the loop, one after its first
    // round, none after the second, so the third save succeeds.
    store.injectPassingErrors(2);
    for (int i = 0; i < 2; ++i) {
        SaveRequest r;
        r.updateContact(c);
        ContactStore other(root); // the injection belongs to the root, not to one object
        EXPECT_EQ(codeOf([&] { other.execute(r); }), ContactStoreError::passing);
        EXPECT_EQ(read(QStringLiteral("acct/one.vcf")), oneBytes);
    }
    // The same edited contact is sent again: a passing error must leave the edit intact, so that a
    // caller can simply retry.
    SaveRequest r;
    r.updateContact(c);
    store.execute(r);
    EXPECT_TRUE(read(QStringLiteral("acct/one.vcf")).contains("NICKNAME:Retry"));
}

TEST_F(SafetyFixture, NoteRefusalSwitchRefusesChangesToNotedCardsUnlessPermitted)
{
    ContactStore store(root);
    const QByteArray notedBytes = read(QStringLiteral("acct/noted.vcf"));
    Contact noted = get(store, QStringLiteral("Noted"));
    noted.setNickname(QStringLiteral("N"));

    // Both lambdas use the one `noted` read above, edited but never saved, so every attempt makes
    // the same request and only the store and its rights differ.
    const auto update = [&](ContactStore& s) {
        SaveRequest r;
        r.updateContact(noted);
        s.execute(r);
    };
    const auto remove = [&](ContactStore& s) {
        SaveRequest r;
        r.deleteContact(noted);
        s.execute(r);
    };

    // Set through one object and seen by a new one on the same root, so the switch belongs to the
    // address book and not to the object.
    store.setRefusesNotedCardChanges(true);
    EXPECT_TRUE(ContactStore(root).refusesNotedCardChanges());
    // A save that changes nothing changes no noted card either.
    SaveRequest unchanged;
    // The contact is passed on as it was read. The refusal depends on a real change, not on a
    // noted card being named in the request.
    unchanged.updateContact(get(store, QStringLiteral("Noted")));
    EXPECT_NO_THROW(store.execute(unchanged));
    EXPECT_EQ(codeOf([&] { update(store); }), ContactStoreError::noteRefusal);
    EXPECT_EQ(codeOf([&] { remove(store); }), ContactStoreError::noteRefusal);
    EXPECT_EQ(read(QStringLiteral("acct/noted.vcf")), notedBytes);

    // A request mixing a noted card with another one changes neither.
    Contact plain = get(store, QStringLiteral("One"));
    plain.setNickname(QStringLiteral("P"));
    SaveRequest mixed;
    // The permitted update stands first on purpose: a store that wrote card by card would have
    // changed one.vcf before it reached the noted card.
    mixed.updateContact(plain);
    mixed.updateContact(noted);
    EXPECT_EQ(codeOf([&] { store.execute(mixed); }), ContactStoreError::noteRefusal);
    EXPECT_EQ(read(QStringLiteral("acct/one.vcf")), oneBytes);

    // Cards without a note, and the holder of the right, may change.
    SaveRequest onlyPlain;
    onlyPlain.updateContact(plain);
    store.execute(onlyPlain);
    ContactStore peer(root);
    // The right is given to `peer`, while the switch stays on for the root.
    peer.setMayChangeNotedCards(true);
    update(peer);
    EXPECT_TRUE(read(QStringLiteral("acct/noted.vcf")).contains("NICKNAME:N"));

    // `store` never got the right itself, so this last save passes only because the switch is off;
    // an exception from it would fail the test.
    store.setRefusesNotedCardChanges(false);
    Contact again = get(store, QStringLiteral("Noted"));
    again.setNickname(QStringLiteral("M"));
    SaveRequest off;
    off.updateContact(again);
    store.execute(off);
}

TEST_F(SafetyFixture, PermissionStatus)
{
    EXPECT_EQ(ContactStore::authorizationStatus(root), AuthorizationStatus::authorized);
    EXPECT_EQ(ContactStore::authorizationStatus(tmp.filePath(QStringLiteral("not/yet/there"))),
              AuthorizationStatus::authorized);
    // A plain file stands where a parent folder would be needed, so no address book can exist
    // below it. A path that merely does not exist yet, as above, counts as authorized.
    tmp.write(QStringLiteral("plainfile"), "x");
    EXPECT_EQ(ContactStore::authorizationStatus(tmp.filePath(QStringLiteral("plainfile/book"))),
              AuthorizationStatus::denied);
    // Constructing a store on an unusable path does not throw; the error comes with the first
    // access.
    ContactStore unusable(tmp.filePath(QStringLiteral("plainfile/book")));
    EXPECT_EQ(codeOf([&] { (void)unusable.containers(); }), ContactStoreError::authorizationDenied);

    ContactStore store(root);
    // The override also reaches `store`, which was opened while access was authorized, so the
    // status is looked up at each use and not kept from the opening.
    ContactStore::setAuthorizationStatusForTesting(AuthorizationStatus::denied);
    EXPECT_EQ(ContactStore::authorizationStatus(root), AuthorizationStatus::denied);
    EXPECT_EQ(codeOf([&] { (void)store.containers(); }), ContactStoreError::authorizationDenied);
    // Checked right after the call with no event loop run in between, so the callback has to come
    // before requestAccess returns. A denial is an answer and not a failure: granted is false and
    // the error stays empty.
    int calls = 0;
    store.requestAccess([&](bool granted, const std::optional<ContactStoreError>& error) {
        ++calls;
        EXPECT_FALSE(granted);
        EXPECT_FALSE(error.has_value());
    });
    EXPECT_EQ(calls, 1);

    ContactStore::setAuthorizationStatusForTesting(AuthorizationStatus::limited);
    EXPECT_NO_THROW((void)store.containers());
    // The override goes first, so that the status is authorized again and the refusal below can
    // come only from the injected error.
    ContactStore::setAuthorizationStatusForTesting(std::nullopt);
    ContactStore::setRequestAccessErrorForTesting(
        ContactStoreError(ContactStoreError::ioFailure, QStringLiteral("no")));
    store.requestAccess([&](bool granted, const std::optional<ContactStoreError>& error) {
        EXPECT_FALSE(granted);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), ContactStoreError::ioFailure);
    });
    // TearDown resets only the status override, so the injected error has to be cleared here.
    ContactStore::setRequestAccessErrorForTesting(std::nullopt);
}

TEST_F(SafetyFixture, ADamagedCardIsKeptAsideBeforeAnEditRewritesIt)
{
    // Cut off before its END line, as by a sync tool that was killed.
    const QByteArray torn = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Okafor;Benedetta;;;\r\nFN:Benedetta "
                            "Okafor\r\nTEL;TYPE=CELL:+1 646 555 0182\r\n";
    tmp.write(QStringLiteral("book/acct/torn.vcf"), torn);
    ContactStore store(root);
    // A card without its END line is still read, with its name and phone number, so a user can
    // find it and edit it.
    Contact c = get(store, QStringLiteral("Benedetta"));
    EXPECT_EQ(c.phoneNumbers().size(), 1);

    // Saving other cards leaves it alone.
    Contact one = get(store, QStringLiteral("One"));
    one.setNickname(QStringLiteral("x"));
    SaveRequest other;
    other.updateContact(one);
    store.execute(other);
    EXPECT_EQ(read(QStringLiteral("acct/torn.vcf")), torn);

    // This edit is the first write to the torn file. What the parser could not make sense of might
    // be lost in it, so the old bytes have to be put aside first.
    c.setJobTitle(QStringLiteral("Engineer"));
    SaveRequest r;
    r.updateContact(c);
    store.execute(r);
    EXPECT_TRUE(read(QStringLiteral("acct/torn.vcf")).contains("TITLE:Engineer"));
    const QStringList backups = QDir(root + QStringLiteral("/.solcontacts/backup/acct")).entryList(QDir::Files);
    // Exactly one: the earlier save of the other card must not have made a backup, as it did not
    // touch this file.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups[0].startsWith(QStringLiteral("torn.vcf.")));
    EXPECT_EQ(read(QStringLiteral(".solcontacts/backup/acct/") + backups[0]), torn);
    // The backup folder is the store's own and holds no cards.
    EXPECT_EQ(store.unifiedContacts(ContactPredicate::matchingName(QStringLiteral("Benedetta")), {}).size(), 1);
}

TEST_F(SafetyFixture, WritingBackWhatWasReadLeavesTheFileAlone)
{
    // The lower-case property name and the missing UID are kept on purpose: a store that wrote the
    // card anew could change such details, and the comparison of bytes at the end would show it.
    const QByteArray written = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Plain;Pat;;;\r\nFN:Pat Plain\r\n"
                               "tel;type=voice:+1 555 0100\r\nEMAIL:pat@example.org\r\nEND:VCARD\r\n";
    tmp.write(QStringLiteral("book/acct/plain.vcf"), written);
    ContactStore store(root);
    Contact c = get(store, QStringLiteral("Pat"));
    // Entries written back with empty labels where the card has none, as an editor does.
    QList<PhoneNumberEntry> phones;
    // A null label has to compare equal to no label at all; otherwise opening and closing an
    // editor would count as a change.
    for (const PhoneNumberEntry& p : c.phoneNumbers())
        phones << p.bySettingLabel(QString());
    c.setPhoneNumbers(phones);
    c.setGivenName(QStringLiteral("Pat"));
    // Changes are found by comparing values, not by noting which setters were called: both setters
    // ran above, and nothing differs.
    EXPECT_TRUE(c.changedKeys().isEmpty());
    SaveRequest r;
    r.updateContact(c);
    store.execute(r);
    EXPECT_EQ(read(QStringLiteral("acct/plain.vcf")), written);
}
