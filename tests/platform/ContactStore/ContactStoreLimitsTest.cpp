// The store never writes a card that its reader would not read back whole: a card past one of the
// reader's limits is refused with nothing written, and a card at the limits is written and read
// back whole.
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/VCard/VCard.h"
#include "tests/common/TempDir.h"
#include "tests/platform/ContactStore/StoreTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <stop_token>

using namespace sol;

namespace {

QByteArray card(const QString& uid, const QByteArray& more = {})
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid.toUtf8() + "\r\nN:Tester;" + uid.toUtf8()
           + ";;;\r\nFN:" + uid.toUtf8() + " Tester\r\n" + more + "END:VCARD\r\n";
}

QList<PhoneNumberEntry> phones(int count)
{
    QList<PhoneNumberEntry> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out << PhoneNumberEntry::create(std::nullopt, QStringLiteral("+1 555 %1").arg(i, 7, 10, QLatin1Char('0')));
    return out;
}

// What the reader makes of a card file: its one card.
vcard::Card readBack(const QByteArray& bytes)
{
    const vcard::ParseResult r = vcard::parse(bytes);
    EXPECT_EQ(r.cards.size(), 1);
    return r.cards.value(0);
}

struct LimitsFixture : ::testing::Test
{
    test::TempDir tmp;
    int books = 0;

    // A new address book holding the files (name -> bytes) in its account "acct".
    QString book(const QMap<QString, QByteArray>& files)
    {
        const QString root = tmp.filePath(QStringLiteral("book%1").arg(++books));
        QDir().mkpath(root + QStringLiteral("/acct"));
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            tmp.write(QFileInfo(root).fileName() + QStringLiteral("/acct/") + it.key(), it.value());
        return root;
    }

    static Contact named(ContactStore& store, const QString& uid)
    {
        for (const Contact& c : store.unifiedContacts(ContactPredicate::matchingName(uid), ContactKeys::all()))
            return c;
        ADD_FAILURE() << "no card " << uid.toStdString();
        return {};
    }

    // How many phones a card("big") holds once it has exactly `properties` properties.
    int phonesFor(int properties)
    {
        const QString root = book({{QStringLiteral("big.vcf"), card(QStringLiteral("big"))}});
        ContactStore store(root);
        Contact c = named(store, QStringLiteral("big"));
        c.setPhoneNumbers(phones(1));
        SaveRequest r;
        r.updateContact(c);
        store.execute(r);
        const vcard::Card written = readBack(test::readFile(root + QStringLiteral("/acct/big.vcf")));
        return properties - int(written.properties.size()) + 1;
    }
};

// Every limit of the reader, each one card past it: the save is refused with its own code and a
// message that says nothing changed, and the account's files stay as they were, with no backup
// of a damaged card made either.
TEST_F(LimitsFixture, ACardPastALimitOfTheReaderIsRefusedAndNothingIsWritten)
{
    const vcard::ParseLimits limits;
    const int pastProperties = phonesFor(limits.maxProperties + 1);
    QByteArray hostile;
    for (int i = 0; i < limits.maxProperties; ++i)
        hostile += "X-LINE:" + QByteArray::number(i) + "\r\n";
    struct Case
    {
        const char* what;
        QMap<QString, QByteArray> files;
        std::function<void(Contact&)> change;
    };
    const QMap<QString, QByteArray> plain{{QStringLiteral("big.vcf"), card(QStringLiteral("big"))},
                                          {QStringLiteral("other.vcf"), card(QStringLiteral("other"))}};
    const QList<Case> cases = {
        {"one property past the limit", plain, [&](Contact& c) { c.setPhoneNumbers(phones(pastProperties)); }},
        {"a picture past the limit", plain,
         [&](Contact& c) { c.setImageData(QByteArray(limits.maxPhotoBytes + 1, 'p')); }},
        {"an organization of more parts than the limit", plain,
         [&](Contact& c) { c.setOrganizationName(QString(limits.maxParameterValues + 1, QLatin1Char(';'))); }},
        {"a file past the limit", plain,
         [&](Contact& c) { c.setNote(QString(limits.maxFileBytes + 1, QLatin1Char('n'))); }},
        {"a card already past the property limit, given a title",
         {{QStringLiteral("big.vcf"), card(QStringLiteral("big"), hostile)}},
         [](Contact& c) { c.setJobTitle(QStringLiteral("Clerk")); }},
        {"a card within the limits whose file would pass them with the card beside it",
         {{QStringLiteral("big.vcf"),
           card(QStringLiteral("big")) + card(QStringLiteral("beside"), "NOTE:" + QByteArray(9 << 20, 'b') + "\r\n")}},
         [](Contact& c) { c.setNote(QString(8 << 20, QLatin1Char('n'))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = book(c.files);
        const QMap<QString, QByteArray> before = test::filesBelow(root + QStringLiteral("/acct"));
        ContactStore store(root);
        Contact edited = named(store, QStringLiteral("big"));
        c.change(edited);
        SaveRequest r;
        r.updateContact(edited);
        try {
            store.check(r);
            ADD_FAILURE() << "the check lets it pass";
        } catch (const ContactStoreError& e) {
            EXPECT_EQ(e.code(), ContactStoreError::cardTooLarge);
        }
        // A check whose asker has gone is told to stop and finds nothing.
        std::stop_source gone;
        gone.request_stop();
        EXPECT_NO_THROW(store.check(r, gone.get_token()));
        try {
            store.execute(r);
            ADD_FAILURE() << "written";
        } catch (const ContactStoreError& e) {
            EXPECT_EQ(e.code(), ContactStoreError::cardTooLarge);
            EXPECT_EQ(e.message().toStdString(), ContactStoreError::cardTooLargeMessage().toStdString());
            EXPECT_TRUE(e.message().endsWith(QLatin1String("Nothing was changed.")));
        }
        EXPECT_EQ(test::filesBelow(root + QStringLiteral("/acct")), before);
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/.solcontacts/backup")));
    }
}

// A card with exactly as many properties as the reader reads is written, and reads back whole:
// the last phone and the card's UID are there, nothing is kept unread.
TEST_F(LimitsFixture, ACardAtThePropertyLimitIsWrittenAndReadsBackWhole)
{
    const vcard::ParseLimits limits;
    const int atLimit = phonesFor(limits.maxProperties);
    const QString root = book({{QStringLiteral("big.vcf"), card(QStringLiteral("big"))}});
    ContactStore store(root);
    Contact edited = named(store, QStringLiteral("big"));
    const QList<PhoneNumberEntry> all = phones(atLimit);
    edited.setPhoneNumbers(all);
    SaveRequest r;
    r.updateContact(edited);
    store.check(r);
    EXPECT_EQ(test::readFile(root + QStringLiteral("/acct/big.vcf")), card(QStringLiteral("big")))
        << "the check writes nothing";
    store.execute(r);

    const vcard::Card written = readBack(test::readFile(root + QStringLiteral("/acct/big.vcf")));
    EXPECT_EQ(written.properties.size(), limits.maxProperties);
    EXPECT_FALSE(written.damaged);
    const Contact again = named(store, QStringLiteral("big"));
    ASSERT_EQ(again.phoneNumbers().size(), atLimit);
    EXPECT_EQ(again.phoneNumbers().last().value, all.last().value);
}

// A new card past the limit is not added, and a request of several changes with one such card in
// it changes nothing at all.
TEST_F(LimitsFixture, ARequestWithOneCardPastTheLimitWritesNone)
{
    const vcard::ParseLimits limits;
    const QString root = book({{QStringLiteral("small.vcf"), card(QStringLiteral("small"))}});
    const QMap<QString, QByteArray> before = test::filesBelow(root + QStringLiteral("/acct"));
    ContactStore store(root);
    Contact retitled = named(store, QStringLiteral("small"));
    retitled.setJobTitle(QStringLiteral("Clerk"));
    Contact fresh;
    fresh.setGivenName(QStringLiteral("Fresh"));
    fresh.setPhoneNumbers(phones(limits.maxProperties));
    SaveRequest r;
    r.updateContact(retitled);
    r.addContact(fresh, QStringLiteral("acct"));
    EXPECT_EQ(test::codeOf([&] { store.execute(r); }), ContactStoreError::cardTooLarge);
    EXPECT_EQ(test::filesBelow(root + QStringLiteral("/acct")), before);
    EXPECT_TRUE(r.addedContacts().isEmpty());
}

} // namespace
