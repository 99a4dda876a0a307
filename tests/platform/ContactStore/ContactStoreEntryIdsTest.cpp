// Entries the app edits keep their identifiers across reads and launches, without anything of
// the store's own going into the card file.
#include "Platform/ContactStore/ContactStore.h"
#include "tests/common/TempDir.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using namespace sol;

namespace {

struct EntryIds : ::testing::Test
{
    test::TempDir tmp;
    QString root = tmp.filePath(QStringLiteral("book"));
    QString id;

    void SetUp() override
    {
        tmp.write(QStringLiteral("book/acct/ann.vcf"),
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ann\r\nN:Smith;Ann;;;\r\nFN:Ann Smith\r\n"
                  "TEL;TYPE=CELL:111\r\nTEL;TYPE=WORK:222\r\nEMAIL:ann@example.org\r\nEND:VCARD\r\n");
        ContactStore store(root);
        id = store.unifiedContacts(ContactPredicate::matchingName(QStringLiteral("Ann")), {}).value(0).identifier();
    }

    Contact read(const ContactStore& store) const { return store.unifiedContact(id, ContactKeys::all()); }

    static void save(ContactStore& store, const Contact& c)
    {
        SaveRequest r;
        r.updateContact(c);
        store.execute(r);
    }

    static QStringList ids(const QList<PhoneNumberEntry>& phones)
    {
        QStringList out;
        for (const PhoneNumberEntry& p : phones)
            out << p.identifier;
        return out;
    }
};

} // namespace

TEST_F(EntryIds, AnEditedEntryKeepsItsIdentifierAcrossReadsAndLaunches)
{
    ContactStore store(root);
    Contact c = read(store);
    const QList<PhoneNumberEntry> before = c.phoneNumbers();
    const QString emailId = c.emailAddresses().value(0).identifier;
    ASSERT_EQ(before.size(), 2);

    // The first number changes its value; a new entry comes with an identifier of the app's.
    QList<PhoneNumberEntry> phones = before;
    phones[0] = phones[0].bySettingValue(QStringLiteral("333"));
    phones << PhoneNumberEntry::create(QStringLiteral("_$!<Home>!$_"), QStringLiteral("444"));
    c.setPhoneNumbers(phones);
    save(store, c);
    const QStringList expected = ids(phones);

    EXPECT_EQ(ids(read(store).phoneNumbers()), expected);
    EXPECT_EQ(read(store).phoneNumbers().value(0).value, QStringLiteral("333"));
    EXPECT_EQ(read(store).emailAddresses().value(0).identifier, emailId);
    // Another process, or the next launch, reads the same identifiers.
    EXPECT_EQ(ids(read(ContactStore::separateForTesting(root)).phoneNumbers()), expected);

    // The card itself holds only the values: other programs read what they always read.
    const QByteArray bytes = tmp.read(QStringLiteral("book/acct/ann.vcf"));
    for (const QString& kept : expected)
        EXPECT_FALSE(bytes.contains(kept.toLatin1())) << kept.toStdString();
    EXPECT_TRUE(bytes.contains("TEL;TYPE=CELL:333"));

    // A second edit of the same entry, by its kept identifier, changes it in place.
    Contact again = read(ContactStore::separateForTesting(root));
    QList<PhoneNumberEntry> p2 = again.phoneNumbers();
    p2[0] = p2[0].bySettingValue(QStringLiteral("555"));
    again.setPhoneNumbers(p2);
    save(store, again);
    const QList<PhoneNumberEntry> after = read(store).phoneNumbers();
    EXPECT_EQ(ids(after), expected);
    EXPECT_EQ(after.size(), 3);
    EXPECT_EQ(after.value(0).value, QStringLiteral("555"));
}

TEST_F(EntryIds, IdentifiersStayUniqueWhenAnotherProgramBringsBackAnOldValue)
{
    ContactStore store(root);
    Contact c = read(store);
    const QString first = c.phoneNumbers().value(0).identifier;
    QList<PhoneNumberEntry> phones = c.phoneNumbers();
    phones[0] = phones[0].bySettingValue(QStringLiteral("333"));
    c.setPhoneNumbers(phones);
    save(store, c);

    // Another program adds a number with the first one's old value: its derived identifier is the
    // one the edited entry keeps.
    QByteArray bytes = tmp.read(QStringLiteral("book/acct/ann.vcf"));
    bytes.replace("END:VCARD", "TEL;TYPE=CELL:111\r\nEND:VCARD");
    tmp.write(QStringLiteral("book/acct/ann.vcf"), bytes);
    const QList<PhoneNumberEntry> now = read(store).phoneNumbers();
    ASSERT_EQ(now.size(), 3);
    const QStringList all = ids(now);
    EXPECT_EQ(QSet<QString>(all.cbegin(), all.cend()).size(), 3);
    EXPECT_EQ(now.value(0).identifier, first);
    EXPECT_EQ(now.value(0).value, QStringLiteral("333"));

    // Editing the newcomer by its identifier touches neither of the others.
    Contact d = read(store);
    QList<PhoneNumberEntry> p2 = d.phoneNumbers();
    p2[2] = p2[2].bySettingValue(QStringLiteral("666"));
    d.setPhoneNumbers(p2);
    save(store, d);
    const QList<PhoneNumberEntry> last = read(store).phoneNumbers();
    ASSERT_EQ(last.size(), 3);
    EXPECT_EQ(ids(last), all);
    EXPECT_EQ(last.value(0).value, QStringLiteral("333"));
    EXPECT_EQ(last.value(2).value, QStringLiteral("666"));
}

TEST_F(EntryIds, DeletingTheCardDropsItsTable)
{
    ContactStore store(root);
    Contact c = read(store);
    QList<PhoneNumberEntry> phones = c.phoneNumbers();
    phones[1] = phones[1].bySettingValue(QStringLiteral("999"));
    c.setPhoneNumbers(phones);
    save(store, c);
    const QDir entries(root + QStringLiteral("/.solcontacts/entries"));
    EXPECT_EQ(entries.entryList(QDir::Files).size(), 1);
    SaveRequest r;
    r.deleteContact(read(store));
    store.execute(r);
    EXPECT_TRUE(entries.entryList(QDir::Files).isEmpty());
}

// In a file of several cards every card has its own table: an edit of one leaves the identifiers
// of the others as they were derived.
TEST_F(EntryIds, EachCardOfAFileOfSeveralKeepsItsOwnTable)
{
    const auto person = [](const char* uid, const char* given, const char* phone) {
        return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nN:Doe;%2;;;\r\nFN:%2 "
                              "Doe\r\nTEL;TYPE=CELL:%3\r\nEND:VCARD\r\n")
            .arg(QLatin1String(uid), QLatin1String(given), QLatin1String(phone))
            .toUtf8();
    };
    tmp.write(QStringLiteral("book/acct/export.vcf"), person("x", "Xena", "700") + person("y", "Yann", "700"));
    ContactStore store(root);
    const auto byName = [&](const ContactStore& s, const char* given) {
        return s.unifiedContacts(ContactPredicate::matchingName(QLatin1String(given)), ContactKeys::all()).value(0);
    };
    const QString xenaPhone = byName(store, "Xena").phoneNumbers().value(0).identifier;
    Contact yann = byName(store, "Yann");
    ASSERT_NE(yann.identifier(), byName(store, "Xena").identifier());
    const QString yannPhone = yann.phoneNumbers().value(0).identifier;

    QList<PhoneNumberEntry> phones = yann.phoneNumbers();
    phones[0] = phones[0].bySettingValue(QStringLiteral("800"));
    yann.setPhoneNumbers(phones);
    save(store, yann);

    for (const ContactStore& s : {ContactStore(root), ContactStore::separateForTesting(root)}) {
        EXPECT_EQ(byName(s, "Yann").phoneNumbers().value(0).identifier, yannPhone);
        EXPECT_EQ(byName(s, "Yann").phoneNumbers().value(0).value, QStringLiteral("800"));
        EXPECT_EQ(byName(s, "Xena").phoneNumbers().value(0).identifier, xenaPhone);
    }

    // Removing the card drops its table; the file and its other card stay.
    SaveRequest r;
    r.deleteContact(byName(store, "Yann"));
    store.execute(r);
    EXPECT_TRUE(QDir(root + QStringLiteral("/.solcontacts/entries")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(byName(store, "Xena").phoneNumbers().value(0).value, QStringLiteral("700"));
}
