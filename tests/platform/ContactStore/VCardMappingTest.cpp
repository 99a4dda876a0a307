// Between vCards and contact fields: grouped entries, phones as tel: URIs, writing back in the
// card's own version, 4.0 alternatives, and the lines an edit must leave alone.
#include "Platform/ContactStore/Labels.h"
#include "Platform/ContactStore/VCardMapping.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

using namespace sol;
using vcard::Card;

namespace {

Card cardOf(const QByteArray& bytes)
{
    const vcard::ParseResult r = vcard::parse(bytes);
    EXPECT_EQ(r.cards.size(), 1);
    return r.cards.value(0);
}

QStringList values(const QList<LabeledValue<QString>>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.value;
    return out;
}

QList<QByteArray> lines(const QByteArray& bytes)
{
    QList<QByteArray> out = bytes.split('\n');
    out.removeAll(QByteArray());
    return out;
}

// Many entries sharing one group used to cost each entry a scan of the whole group; a write also
// copied the group's label once per entry, so the file grew with every save.
TEST(VCardMapping, GroupsOfManyEntriesReadAndWriteOnce)
{
    QByteArray shared = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n";
    for (int i = 0; i < 4000; ++i)
        shared += "item1.TEL:+1 555 " + QByteArray::number(i) + "\r\nitem1.X-ABLabel:Desk\r\n";
    shared += "END:VCARD\r\n";
    QByteArray ownGroups = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n";
    for (int i = 0; i < 4000; ++i)
        ownGroups += "item" + QByteArray::number(i) + ".TEL:+1 555 " + QByteArray::number(i) + "\r\nitem"
                     + QByteArray::number(i) + ".X-ABLabel:Desk " + QByteArray::number(i) + "\r\n";
    ownGroups += "END:VCARD\r\n";

    for (const QByteArray& bytes : {shared, ownGroups}) {
        Card card = cardOf(bytes);
        const ContactFields read = vcardmapping::readFields(card, QStringLiteral("c"));
        ASSERT_EQ(read.phoneNumbers.size(), 4000);
        EXPECT_EQ(read.phoneNumbers[7].value, QStringLiteral("+1 555 7"));
        EXPECT_TRUE(read.phoneNumbers[7].label->startsWith(QLatin1String("Desk")));

        ContactFields edited = read;
        edited.phoneNumbers[7] = edited.phoneNumbers[7].bySettingValue(QStringLiteral("+1 555 0000"));
        vcardmapping::writeFields(card, QStringLiteral("c"), edited, {ContactKey::phoneNumbers});
        const QByteArray written = vcard::serialize(card);
        EXPECT_LE(written.size(), bytes.size() + 100) << "every label is written once";
        const ContactFields again = vcardmapping::readFields(cardOf(written), QStringLiteral("c"));
        ASSERT_EQ(again.phoneNumbers.size(), 4000);
        EXPECT_EQ(again.phoneNumbers[7].value, QStringLiteral("+1 555 0000"));
        EXPECT_EQ(again.phoneNumbers[7].label, read.phoneNumbers[7].label);
        EXPECT_EQ(again.phoneNumbers[8].value, QStringLiteral("+1 555 8"));
        EXPECT_EQ(again.phoneNumbers[8].label, read.phoneNumbers[8].label);
    }
}

TEST(VCardMapping, PhonesHeldAsTelUrisReadAsNumbers)
{
    const QByteArray bytes = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\n"
                             "TEL;VALUE=uri;TYPE=cell:tel:+45-20-55-50-11\r\n"
                             "TEL;VALUE=uri:TEL:+47-22-55-50-00;ext=214\r\n"
                             "TEL;VALUE=uri:tel:+1%20555%200100\r\n"
                             "TEL:+44 20 7946 0382\r\nEND:VCARD\r\n";
    const ContactFields f = vcardmapping::readFields(cardOf(bytes), QStringLiteral("c"));
    EXPECT_EQ(values(f.phoneNumbers),
              (QStringList{QStringLiteral("+45-20-55-50-11"), QStringLiteral("+47-22-55-50-00;ext=214"),
                           QStringLiteral("+1 555 0100"), QStringLiteral("+44 20 7946 0382")}));
    EXPECT_EQ(f.phoneNumbers[0].label, QString(labels::phoneMobile));
}

// An edit writes a 4.0 card as valid 4.0 and a 3.0 card as 3.0, each line it changes in that
// version's form; the lines it does not touch keep their bytes.
TEST(VCardMapping, EditsWriteTheCardsOwnVersion)
{
    const QByteArray v4 = "BEGIN:VCARD\nVERSION:4.0\nKIND:individual\nFN:Ann Example\nN:Example;Ann;;;\n"
                          "BDAY:--0229\nTEL;VALUE=uri;TYPE=cell:tel:+45-20-55-50-11\n"
                          "TEL;VALUE=uri;TYPE=home:tel:+45-20-55-50-12\nEND:VCARD\n";
    Card card = cardOf(v4);
    ContactFields f = vcardmapping::readFields(card, QStringLiteral("c"));
    f.phoneNumbers[1] = f.phoneNumbers[1].bySettingValue(QStringLiteral("+45 20 55 50 99"));
    f.phoneNumbers << LabeledValue<QString>::create(QString(labels::work), QStringLiteral("+45-33-12-12-12"));
    f.emailAddresses << LabeledValue<QString>::create(std::nullopt, QStringLiteral("ann@example.com"));
    f.dates << LabeledValue<DateComponents>::create(QString(labels::dateAnniversary), DateComponents{2012, 9, 22});
    vcardmapping::writeFields(card, QStringLiteral("c"), f,
                              {ContactKey::phoneNumbers, ContactKey::emailAddresses, ContactKey::dates});
    const QByteArray written = vcard::serialize(card);
    const QList<QByteArray> out = lines(written);
    for (const char* kept : {"BEGIN:VCARD", "VERSION:4.0", "KIND:individual", "FN:Ann Example", "BDAY:--0229",
                             "TEL;VALUE=uri;TYPE=cell:tel:+45-20-55-50-11"})
        EXPECT_TRUE(out.contains(QByteArray(kept))) << kept << " in\n" << written.constData();
    // A number with spaces cannot be a tel: URI as it stands, so it is text, without VALUE=uri.
    EXPECT_TRUE(out.contains("TEL;TYPE=home:+45 20 55 50 99")) << written.constData();
    EXPECT_TRUE(out.contains("TEL;VALUE=uri;TYPE=WORK:tel:+45-33-12-12-12")) << written.constData();
    EXPECT_TRUE(out.contains("EMAIL:ann@example.com")) << "TYPE=INTERNET is 3.0 only";
    EXPECT_TRUE(written.contains(".X-ABDATE:20120922\n")) << written.constData();
    const ContactFields again = vcardmapping::readFields(cardOf(written), QStringLiteral("c"));
    EXPECT_EQ(again.phoneNumbers, vcardmapping::readFields(card, QStringLiteral("c")).phoneNumbers);
    EXPECT_EQ(values(again.phoneNumbers),
              (QStringList{QStringLiteral("+45-20-55-50-11"), QStringLiteral("+45 20 55 50 99"),
                           QStringLiteral("+45-33-12-12-12")}));
    EXPECT_EQ(again.birthday, (DateComponents{std::nullopt, 2, 29}));

    // A 3.0 card that holds a 4.0-style phone: the edited number is text.
    Card old = cardOf(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL;VALUE=uri;TYPE=CELL:tel:+45-20-55-50-11\r\nEND:VCARD\r\n");
    ContactFields g = vcardmapping::readFields(old, QStringLiteral("c"));
    g.phoneNumbers[0] = g.phoneNumbers[0].bySettingValue(QStringLiteral("+45-20-55-50-10"));
    g.birthday = DateComponents{1985, 4, 12};
    vcardmapping::writeFields(old, QStringLiteral("c"), g, {ContactKey::phoneNumbers, ContactKey::birthday});
    const QByteArray written3 = vcard::serialize(old);
    EXPECT_TRUE(written3.contains("\r\nTEL;TYPE=CELL:+45-20-55-50-10\r\n")) << written3.constData();
    EXPECT_TRUE(written3.contains("\r\nBDAY:1985-04-12\r\n")) << written3.constData();
}

// Editing one field of a real card changes the lines of that field and nothing else.
TEST(VCardMapping, EditKeepsEveryOtherLineByteForByte)
{
    const QByteArray original = test::corpusCard(QStringLiteral("icloud-macos-full.vcf"));
    Card card = cardOf(original);
    ContactFields f = vcardmapping::readFields(card, QStringLiteral("c"));
    f.jobTitle = QStringLiteral("Chief Cartographer");
    vcardmapping::writeFields(card, QStringLiteral("c"), f, {ContactKey::jobTitle});
    const QList<QByteArray> before = lines(original);
    const QList<QByteArray> after = lines(vcard::serialize(card));
    QList<QByteArray> removed, added;
    for (const QByteArray& l : before)
        if (!after.contains(l))
            removed << l;
    for (const QByteArray& l : after)
        if (!before.contains(l))
            added << l;
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first(), "TITLE:Chief Cartographer\r");
    EXPECT_LE(removed.size(), 1);
    for (const QByteArray& l : removed)
        EXPECT_TRUE(l.startsWith("TITLE")) << l.constData();
}

// 4.0 alternatives of one property (ALTID) are one entry: the preferred one, else the first. The
// others stay beside it through edits, and go with it when it is deleted.
TEST(VCardMapping, AlternativesReadAsOneEntry)
{
    const QByteArray bytes = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\n"
                             "ADR;ALTID=1;LANGUAGE=ja:;;東京都港区芝公園4-2-8;;;;Japan\r\n"
                             "ADR;ALTID=1;LANGUAGE=en;PREF=1:;;4-2-8 Shibakoen;Minato;Tokyo;;Japan\r\n"
                             "ADR;TYPE=work:;;1 Main St;Springfield;;;USA\r\n"
                             "TITLE;ALTID=2;LANGUAGE=en:Director\r\nTITLE;ALTID=2;LANGUAGE=fr:Directrice\r\n"
                             "END:VCARD\r\n";
    Card card = cardOf(bytes);
    ContactFields f = vcardmapping::readFields(card, QStringLiteral("c"));
    ASSERT_EQ(f.postalAddresses.size(), 2);
    EXPECT_EQ(f.postalAddresses[0].value.street, QStringLiteral("4-2-8 Shibakoen"));
    EXPECT_EQ(f.postalAddresses[1].value.street, QStringLiteral("1 Main St"));

    // Edited: the alternative stays.
    f.postalAddresses[0] = f.postalAddresses[0].bySettingLabel(QString(labels::home));
    vcardmapping::writeFields(card, QStringLiteral("c"), f, {ContactKey::postalAddresses});
    QByteArray written = vcard::serialize(card);
    EXPECT_TRUE(written.contains("ADR;ALTID=1;LANGUAGE=ja:;;東京都港区芝公園4-2-8;;;;Japan\r\n"))
        << written.constData();
    EXPECT_TRUE(written.contains("TITLE;ALTID=2;LANGUAGE=fr:Directrice\r\n"));
    ContactFields again = vcardmapping::readFields(cardOf(written), QStringLiteral("c"));
    ASSERT_EQ(again.postalAddresses.size(), 2);
    EXPECT_EQ(again.postalAddresses[0].label, QString(labels::home));

    // Deleted: its alternatives go too, so no other language of it comes back.
    card = cardOf(written);
    again.postalAddresses.removeFirst();
    vcardmapping::writeFields(card, QStringLiteral("c"), again, {ContactKey::postalAddresses});
    written = vcard::serialize(card);
    EXPECT_FALSE(written.contains("Shibakoen"));
    EXPECT_FALSE(written.contains("東京都")) << written.constData();
    EXPECT_EQ(vcardmapping::readFields(cardOf(written), QStringLiteral("c")).postalAddresses.size(), 1);
}

// Properties the reader keeps unread (past the count limit) are neither read nor lost by an edit.
TEST(VCardMapping, UnreadPropertiesSurviveAnEditOfTheirKind)
{
    QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL:1\r\n";
    for (int i = 0; i < 5; ++i)
        bytes += "TEL:late " + QByteArray::number(i) + "\r\n";
    bytes += "END:VCARD\r\n";
    vcard::ParseLimits limits;
    limits.maxProperties = 2;
    Card card = vcard::parse(bytes, limits).cards.value(0);
    ContactFields f = vcardmapping::readFields(card, QStringLiteral("c"));
    EXPECT_EQ(values(f.phoneNumbers), QStringList{QStringLiteral("1")});
    f.phoneNumbers[0] = f.phoneNumbers[0].bySettingValue(QStringLiteral("2"));
    vcardmapping::writeFields(card, QStringLiteral("c"), f, {ContactKey::phoneNumbers});
    QByteArray expected = bytes;
    expected.replace("TEL:1\r\n", "TEL:2\r\n");
    EXPECT_EQ(vcard::serialize(card).toStdString(), expected.toStdString());
}

} // namespace
