// Files at the edge of what the store meets: a byte order mark in front of several cards, a kept
// line that ends in a soft line break, cards that come and go beside others in one file, the
// store's own folders turned into links, and what the store tells about files it skips.
#include "Platform/ContactStore/ContactStore.h"
#include "tests/common/TempDir.h"
#include "tests/platform/ContactStore/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace sol;

namespace {

struct EdgeFixture : test::BookFixture
{
    void writeFixture(const QString& rel, const QString& name) { write(rel, fixture(name)); }
    static QByteArray fixture(const QString& name) { return test::testData(QStringLiteral("vcard-edge/") + name); }

    QHash<QString, Contact> all(const ContactStore& store)
    {
        QHash<QString, Contact> out;
        for (const Contact& c :
             store.unifiedContacts(ContactPredicate::inContainer(QStringLiteral("acct")), ContactKeys::all()))
            out.insert(c.givenName(), c);
        return out;
    }
    static void save(ContactStore& store, const std::function<void(SaveRequest&)>& fill)
    {
        SaveRequest r;
        fill(r);
        store.execute(r);
    }
};

using test::codeOf;

const QByteArray bom("\xEF\xBB\xBF");
const QByteArray rolfCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:rolf-1\r\nN:Brandt;Rolf;;;\r\nFN:Rolf Brandt\r\n"
                            "TEL;TYPE=CELL:+49 30 5550 1711\r\nEMAIL:rolf@example.de\r\nEND:VCARD\r\n";
const QByteArray saraCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:sara-1\r\nN:Lind;Sara;;;\r\nFN:Sara Lind\r\n"
                            "TEL;TYPE=WORK:+46 8 5550 1722\r\nEND:VCARD\r\n";

} // namespace

TEST_F(EdgeFixture, AByteOrderMarkInFrontOfSeveralCardsIsReadAndKept)
{
    writeFixture(QStringLiteral("acct/shared.vcf"), QStringLiteral("bom-two-cards.vcf"));
    ASSERT_EQ(read(QStringLiteral("acct/shared.vcf")), bom + rolfCard + "\r\n\r\n" + saraCard);
    ContactStore store(root);
    auto before = all(store);
    ASSERT_EQ(before.size(), 2) << "both cards are contacts";

    // An edit of the first card keeps the mark, the blank lines, the other card, and every identifier.
    Contact rolf = before.value(QStringLiteral("Rolf"));
    rolf.setJobTitle(QStringLiteral("Pilot"));
    save(store, [&](SaveRequest& r) { r.updateContact(rolf); });
    const QByteArray edited = read(QStringLiteral("acct/shared.vcf"));
    EXPECT_TRUE(edited.startsWith(bom + "BEGIN:VCARD\r\n")) << edited.constData();
    EXPECT_TRUE(edited.endsWith("END:VCARD\r\n\r\n\r\n" + saraCard)) << edited.constData();
    auto after = all(store);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.value(QStringLiteral("Rolf")).jobTitle(), "Pilot");
    for (const QString& name : {QStringLiteral("Rolf"), QStringLiteral("Sara")}) {
        EXPECT_EQ(after.value(name).identifier(), before.value(name).identifier()) << name.toStdString();
        EXPECT_EQ(after.value(name).phoneNumbers().value(0).identifier,
                  before.value(name).phoneNumbers().value(0).identifier);
    }

    // Deleting the first contact never takes the second card with it.
    save(store, [&](SaveRequest& r) { r.deleteContact(after.value(QStringLiteral("Rolf"))); });
    EXPECT_EQ(read(QStringLiteral("acct/shared.vcf")), bom + "\r\n\r\n" + saraCard);
    after = all(store);
    ASSERT_EQ(after.keys(), QList<QString>{QStringLiteral("Sara")});
    EXPECT_EQ(after.value(QStringLiteral("Sara")).identifier(), before.value(QStringLiteral("Sara")).identifier());

    // With its last card the file goes, mark and all.
    save(store, [&](SaveRequest& r) { r.deleteContact(after.value(QStringLiteral("Sara"))); });
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/acct/shared.vcf")));
}

TEST_F(EdgeFixture, AByteOrderMarkInFrontOfOneCardStaysThroughAnEdit)
{
    write(QStringLiteral("acct/one.vcf"), bom + saraCard);
    ContactStore store(root);
    Contact sara = all(store).value(QStringLiteral("Sara"));
    sara.setJobTitle(QStringLiteral("Judge"));
    save(store, [&](SaveRequest& r) { r.updateContact(sara); });
    const QByteArray now = read(QStringLiteral("acct/one.vcf"));
    EXPECT_TRUE(now.startsWith(bom + "BEGIN:VCARD\r\n")) << now.constData();
    EXPECT_TRUE(now.contains("TITLE:Judge"));
}

// A kept line ending in a soft line break must not take in the line written after it.
TEST_F(EdgeFixture, AKeptSoftLineBreakNeverSwallowsTheNextProperty)
{
    writeFixture(QStringLiteral("acct/qp.vcf"), QStringLiteral("qp-soft-break-last.vcf"));
    ContactStore store(root);
    for (const QString& title : {QStringLiteral("Edited"), QStringLiteral("Edited again")}) {
        SCOPED_TRACE(title.toStdString());
        Contact chidi = all(store).value(QStringLiteral("Chidi"));
        ASSERT_FALSE(chidi.identifier().isEmpty());
        EXPECT_EQ(chidi.phoneNumbers().value(0).value, "+234 803 555 0172");
        chidi.setJobTitle(title);
        save(store, [&](SaveRequest& r) { r.updateContact(chidi); });
        const Contact reread = all(store).value(QStringLiteral("Chidi"));
        EXPECT_EQ(reread.phoneNumbers().value(0).value, "+234 803 555 0172")
            << read(QStringLiteral("acct/qp.vcf")).constData();
        EXPECT_EQ(reread.jobTitle(), title);
    }
}

TEST_F(EdgeFixture, ACardKeepsItsIdentifierWhenAnotherCardOfItsFileComesOrGoes)
{
    write(QStringLiteral("acct/shared1.vcf"), rolfCard + saraCard);
    ContactStore store(root);
    const auto first = all(store);
    const QString rolfId = first.value(QStringLiteral("Rolf")).identifier();
    const QString saraId = first.value(QStringLiteral("Sara")).identifier();

    // Sara leaves: Rolf, now alone in the file, keeps his identifier, and a write through it lands.
    save(store, [&](SaveRequest& r) { r.deleteContact(first.value(QStringLiteral("Sara"))); });
    EXPECT_EQ(all(store).value(QStringLiteral("Rolf")).identifier(), rolfId);
    Contact rolf = store.unifiedContact(rolfId, ContactKeys::all());
    rolf.setNote(QStringLiteral("met in Berlin"));
    save(store, [&](SaveRequest& r) { r.updateContact(rolf); });
    EXPECT_EQ(store.unifiedContact(rolfId, {ContactKey::note}).note(), "met in Berlin");

    // A write to the identifier of the card that left fails; it never lands on another card.
    Contact gone = first.value(QStringLiteral("Sara"));
    gone.setJobTitle(QStringLiteral("Ghost"));
    EXPECT_EQ(codeOf([&] { save(store, [&](SaveRequest& r) { r.updateContact(gone); }); }),
              ContactStoreError::recordDoesNotExist);
    EXPECT_EQ(
        codeOf([&] { save(store, [&](SaveRequest& r) { r.deleteContact(first.value(QStringLiteral("Sara"))); }); }),
        ContactStoreError::recordDoesNotExist);
    EXPECT_FALSE(read(QStringLiteral("acct/shared1.vcf")).contains("Ghost"));

    // Another program puts a card in front of him: he still goes by the same identifier.
    write(QStringLiteral("acct/shared1.vcf"), saraCard + read(QStringLiteral("acct/shared1.vcf")));
    const auto joined = all(store);
    ASSERT_EQ(joined.size(), 2);
    EXPECT_EQ(joined.value(QStringLiteral("Rolf")).identifier(), rolfId);

    // A later launch, where the file holds him alone again, names him by the file; the identifier
    // he had leads to him still, for reads and writes.
    write(QStringLiteral("acct/shared1.vcf"), rolfCard);
    ContactStore later = ContactStore::separateForTesting(root);
    EXPECT_EQ(later.unifiedContact(rolfId, {ContactKey::givenName}).givenName(), "Rolf");
    Contact again = later.unifiedContact(rolfId, ContactKeys::all());
    again.setJobTitle(QStringLiteral("Captain"));
    save(later, [&](SaveRequest& r) { r.updateContact(again); });
    EXPECT_TRUE(read(QStringLiteral("acct/shared1.vcf")).contains("TITLE:Captain"));
    EXPECT_EQ(codeOf([&] { later.unifiedContact(saraId, {}); }), ContactStoreError::recordDoesNotExist);
}

// Two cards without UID in one file, as some exports write them, go by their names. A card the
// store renames keeps its identifier, so whoever showed it still finds it; the other card keeps
// its own, the history tells of no card that came or went, and the file stays as readable as it
// was. A card another program adds later under the old name gets an identifier of its own.
TEST_F(EdgeFixture, ACardWithoutUidRenamedInAFileOfSeveralKeepsItsIdentifier)
{
    const QByteArray ann = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nTEL:555 0100\r\nEND:VCARD\r\n";
    const QByteArray bea = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Moss;Bea;;;\r\nFN:Bea Moss\r\nEND:VCARD\r\n";
    write(QStringLiteral("acct/export.vcf"), ann + bea);
    ContactStore store(root);
    const auto before = all(store);
    ASSERT_EQ(before.size(), 2);
    const QString annId = before.value(QStringLiteral("Ann")).identifier();
    const QString beaId = before.value(QStringLiteral("Bea")).identifier();
    const QByteArray token = store.currentHistoryToken();

    // Renamed twice, and back: the same card each time.
    for (const QString& given : {QStringLiteral("Anna"), QStringLiteral("Hanna"), QStringLiteral("Ann")}) {
        SCOPED_TRACE(given.toStdString());
        Contact renamed = store.unifiedContact(annId, ContactKeys::all());
        renamed.setGivenName(given);
        save(store, [&](SaveRequest& r) { r.updateContact(renamed); });
        EXPECT_EQ(store.unifiedContact(annId, {ContactKey::givenName}).givenName(), given);
        EXPECT_EQ(store.unifiedContact(beaId, {ContactKey::givenName}).givenName(), "Bea");
        const auto now = all(store);
        ASSERT_EQ(now.size(), 2);
        EXPECT_EQ(now.value(given).identifier(), annId);
        EXPECT_EQ(now.value(QStringLiteral("Bea")).identifier(), beaId);
        EXPECT_TRUE(read(QStringLiteral("acct/export.vcf")).endsWith(bea));
    }
    for (const ChangeHistoryEvent& e : store.changeHistory({token}).events)
        EXPECT_NE(e.kind, ChangeHistoryEvent::Kind::deleteContact) << e.contactIdentifier.toStdString();

    // Renamed once more, the other card edited after it: both keep theirs.
    Contact renamed = store.unifiedContact(annId, ContactKeys::all());
    renamed.setGivenName(QStringLiteral("Anne"));
    save(store, [&](SaveRequest& r) { r.updateContact(renamed); });
    Contact other = store.unifiedContact(beaId, ContactKeys::all());
    other.setJobTitle(QStringLiteral("Judge"));
    save(store, [&](SaveRequest& r) { r.updateContact(other); });
    EXPECT_EQ(store.unifiedContact(annId, {ContactKey::givenName}).givenName(), "Anne");
    EXPECT_EQ(store.unifiedContact(beaId, {ContactKey::jobTitle}).jobTitle(), "Judge");

    // Another program adds a card under the name the renamed one had: three cards, three identifiers.
    write(QStringLiteral("acct/export.vcf"), read(QStringLiteral("acct/export.vcf")) + ann);
    QSet<QString> ids;
    for (const Contact& c :
         store.unifiedContacts(ContactPredicate::inContainer(QStringLiteral("acct")), ContactKeys::all()))
        ids.insert(c.identifier());
    EXPECT_EQ(ids.size(), 3);
    EXPECT_TRUE(ids.contains(annId));
    EXPECT_EQ(store.unifiedContact(annId, {ContactKey::givenName}).givenName(), "Anne");

    // Read afresh, as a later launch does, the file gives every card as before.
    ContactStore later = ContactStore::separateForTesting(root);
    EXPECT_EQ(later.unifiedContacts(ContactPredicate::inContainer(QStringLiteral("acct")), {}).size(), 3);
}

// The identifier a renamed card keeps stays its own when another program puts a card under the
// card's old name ahead of it in the file: the newcomer, read first, gets another identifier
// rather than the one whoever showed the renamed card still holds.
TEST_F(EdgeFixture, ARenamedCardsIdentifierIsNotGivenToACardAddedAheadOfItUnderItsOldName)
{
    const QByteArray ann = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nEND:VCARD\r\n";
    const QByteArray bea = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Moss;Bea;;;\r\nFN:Bea Moss\r\nEND:VCARD\r\n";
    write(QStringLiteral("acct/export.vcf"), ann + bea);
    ContactStore store(root);
    const auto before = all(store);
    ASSERT_EQ(before.size(), 2);
    const QString annId = before.value(QStringLiteral("Ann")).identifier();
    const QString beaId = before.value(QStringLiteral("Bea")).identifier();
    Contact renamed = store.unifiedContact(annId, ContactKeys::all());
    renamed.setGivenName(QStringLiteral("Anne"));
    save(store, [&](SaveRequest& r) { r.updateContact(renamed); });
    ASSERT_EQ(store.unifiedContact(annId, {ContactKey::givenName}).givenName(), "Anne");

    write(QStringLiteral("acct/export.vcf"), ann + read(QStringLiteral("acct/export.vcf")));
    QHash<QString, QString> givenById;
    for (const Contact& c :
         store.unifiedContacts(ContactPredicate::inContainer(QStringLiteral("acct")), {ContactKey::givenName}))
        givenById.insert(c.identifier(), c.givenName());
    EXPECT_EQ(givenById.size(), 3);
    EXPECT_EQ(givenById.value(annId), "Anne");
    EXPECT_EQ(givenById.value(beaId), "Bea");
    EXPECT_EQ(store.unifiedContact(annId, {ContactKey::givenName}).givenName(), "Anne");
}

// The store's own folders follow the rule of card files: a link among them that leads out is
// never written through.
TEST_F(EdgeFixture, TheStoresOwnFoldersAreNeverWrittenThroughALinkThatLeadsOut)
{
    // Cut off before its END line, so an edit first keeps a backup copy.
    const QByteArray torn =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Okafor;Benedetta;;;\r\nFN:Benedetta Okafor\r\nX-UNREAD;;=:?\r\n";
    for (const QString& linked : {QStringLiteral(".solcontacts/backup"), QStringLiteral(".solcontacts")}) {
        SCOPED_TRACE(linked.toStdString());
        const QString book = tmp.filePath(QStringLiteral("book-") + QString::number(qHash(linked)));
        const QString outside = tmp.filePath(QStringLiteral("outside-") + QString::number(qHash(linked)));
        QDir().mkpath(outside);
        QDir().mkpath(book + QStringLiteral("/acct/.."));
        QDir().mkpath(QFileInfo(book + QLatin1Char('/') + linked).path());
        ASSERT_TRUE(QFile::link(outside, book + QLatin1Char('/') + linked));
        QDir().mkpath(book + QStringLiteral("/acct"));
        QFile f(book + QStringLiteral("/acct/torn.vcf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(torn);
        f.close();

        ContactStore store(book);
        QList<Contact> found = store.unifiedContacts(ContactPredicate::matchingName(QStringLiteral("Benedetta")),
                                                     ContactKeys::all());
        ASSERT_EQ(found.size(), 1);
        Contact c = found.first();
        c.setJobTitle(QStringLiteral("Engineer"));
        EXPECT_EQ(codeOf([&] { save(store, [&](SaveRequest& r) { r.updateContact(c); }); }),
                  ContactStoreError::ioFailure);
        QFile after(book + QStringLiteral("/acct/torn.vcf"));
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), torn);
        EXPECT_TRUE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(u' ').toStdString();
    }
}

namespace {

// Collects what the store reports it skipped, while it lives.
struct SkipReports
{
    static inline QMutex mutex;
    static inline QStringList lines;
    SkipReports()
    {
        lines.clear();
        ContactStore::setSkipReporter([](const QString& path, const QString& reason) {
            QMutexLocker lock(&mutex);
            lines << path + QStringLiteral(": ") + reason;
        });
    }
    ~SkipReports() { ContactStore::setSkipReporter({}); }
    static QStringList about(const QString& name)
    {
        QMutexLocker lock(&mutex);
        return lines.filter(name);
    }
};

} // namespace

TEST_F(EdgeFixture, WhatTheStoreSkipsOrReadsPartlyIsReportedOnceUntilItChanges)
{
    QByteArray manyProperties = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Many Props\r\n";
    for (int i = 0; i < 10050; ++i)
        manyProperties += "X-P:" + QByteArray::number(i) + "\r\n";
    manyProperties += "END:VCARD\r\n";
    write(QStringLiteral("acct/many.vcf"), manyProperties);
    write(QStringLiteral("acct/garbage.vcf"), "this is not a vCard\r\n");
    write(QStringLiteral("acct/torn.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Torn Card\r\n");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/acct/pipe.vcf")).constData(), 0600), 0);
    QByteArray large = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Large\r\n";
    large += "NOTE:" + QByteArray(17 * 1024 * 1024, 'x') + "\r\nEND:VCARD\r\n";
    write(QStringLiteral("acct/large.vcf"), large);
    write(QStringLiteral("acct/fine.vcf"), saraCard);

    SkipReports reports;
    ContactStore store(root);
    for (int pass = 0; pass < 2; ++pass)
        store.unifiedContacts(ContactPredicate::inContainer(QStringLiteral("acct")), {ContactKey::givenName});
    struct Case
    {
        const char* file;
        const char* reason;
    };
    for (const Case& c : {Case{"many.vcf", "read only partly"}, Case{"garbage.vcf", "not a vCard"},
                          Case{"torn.vcf", "missing END"}, Case{"pipe.vcf", "FIFO"}, Case{"large.vcf", "too large"}}) {
        SCOPED_TRACE(c.file);
        const QStringList lines = SkipReports::about(QLatin1String(c.file));
        ASSERT_EQ(lines.size(), 1) << SkipReports::lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.first().contains(root + QStringLiteral("/acct/") + QLatin1String(c.file)));
        EXPECT_TRUE(lines.first().contains(QLatin1String(c.reason))) << lines.first().toStdString();
    }
    EXPECT_TRUE(SkipReports::about(QStringLiteral("fine.vcf")).isEmpty());

    // Once the file changes, what is wrong with it now is reported again.
    write(QStringLiteral("acct/garbage.vcf"), "still not a vCard, but another text\r\n");
    store.unifiedContacts(ContactPredicate::inContainer(QStringLiteral("acct")), {ContactKey::givenName});
    EXPECT_EQ(SkipReports::about(QStringLiteral("garbage.vcf")).size(), 2);
}

TEST_F(EdgeFixture, ACutChangeHistoryIsReportedOnce)
{
    write(QStringLiteral("acct/sara.vcf"), saraCard);
    ContactStore first = ContactStore::separateForTesting(root);
    first.currentHistoryToken();
    Contact sara = all(first).value(QStringLiteral("Sara"));
    sara.setJobTitle(QStringLiteral("Judge"));
    save(first, [&](SaveRequest& r) { r.updateContact(sara); });
    // A token after the save: following it reads the log's records up to the damage.
    const QByteArray token = first.currentHistoryToken();
    const QStringList logs =
        QDir(root + QStringLiteral("/.solcontacts/history")).entryList({QStringLiteral("*.log")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    // A crash of another writer left half a record behind the whole ones.
    QFile log(root + QStringLiteral("/.solcontacts/history/") + logs.first());
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write(QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10));
    log.close();

    SkipReports reports;
    ContactStore later = ContactStore::separateForTesting(root);
    for (int pass = 0; pass < 2; ++pass)
        later.changeHistory({token});
    const QStringList lines = SkipReports::about(logs.first());
    ASSERT_EQ(lines.size(), 1) << SkipReports::lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("cut or damaged")));
}
