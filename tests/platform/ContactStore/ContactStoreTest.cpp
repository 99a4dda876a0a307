// The contact store against real folders: reads, round trips through saves, identifiers,
// containers and the vCard serialization.
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactStore/Labels.h"
#include "Platform/VCard/VCard.h"
#include "tests/common/Pictures.h"
#include "tests/common/TempDir.h"
#include "tests/platform/ContactStore/StoreTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

using namespace sol;

namespace {

// Drives a ContactStore against vCard files in a temporary folder and checks both sides of it:
// what fetched contacts report and what ends up in the files. The tests mostly take the same path:
// card files are written, a store is opened on the root, a contact is fetched with a set of keys,
// a copy is edited and put in a SaveRequest, and after execute the card is fetched again or its
// file read. Fixture tests start from one card in each of two accounts, while the others build
// their own folder. Expected values are tied to the card texts here, so changing a property breaks
// distant assertions.
const QByteArray ada =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ada-1\r\nN:Lovelace;Ada;;Lady;\r\nFN:Lady Ada Lovelace\r\n"
    "ORG:Analytical Engines;Research\r\nTITLE:Countess\r\n"
    "TEL;TYPE=CELL:+44 20 7946 0001\r\nTEL;TYPE=HOME,VOICE:+44 20 7946 0002\r\n"
    "item1.TEL:+44 20 7946 0003\r\nitem1.X-ABLabel:boat\r\n"
    "EMAIL;TYPE=INTERNET,WORK:ada@example.org\r\n"
    "item2.ADR;TYPE=HOME:;;12 St James's Sq;London;;SW1Y 4JH;United Kingdom\r\nitem2.X-ABADR:gb\r\n"
    "URL:solcontacts://c/ABCDEFGH\r\nitem3.URL:https://ada.example.org\r\nitem3.X-ABLabel:_$!<HomePage>!$_\r\n"
    "BDAY:1815-12-10\r\nX-SOCIALPROFILE;TYPE=twitter;X-USER=ada:https://twitter.com/ada\r\n"
    "IMPP;X-SERVICE-TYPE=Skype;TYPE=HOME:skype:ada.l\r\nX-CUSTOM-THING;X-P=1:keep me\r\nEND:VCARD\r\n";

// Kept in the other account, so container lookups have something to tell apart and a search for
// Lovelace still has a single match.
const QByteArray noted = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:noted-1\r\nN:Babbage;Charles;;;\r\nFN:Charles Babbage\r\n"
                         "NOTE:Met at the Royal Society\r\nTEL;TYPE=WORK:+44 20 7946 0100\r\nEND:VCARD\r\n";

// Default key set of the fixture's lookup. A test that passes a narrower set does so on purpose,
// because getters of keys left out throw.
const ContactKeys allKeys = ContactKeys::all();

struct StoreFixture : ::testing::Test
{
    // Must stay declared before root, whose initializer calls it; members are initialized in
    // declaration order.
    test::TempDir tmp;
    QString root = tmp.filePath(QStringLiteral("book"));

    void SetUp() override
    {
        QDir().mkpath(root + QStringLiteral("/home"));
        QDir().mkpath(root + QStringLiteral("/work"));
        // Only home gets a displayname file. Its trailing newline must not show up in the
        // container name, and work, having no such file, is expected to report an empty name.
        writeFile(QStringLiteral("home/displayname"), "Home Account\n");
        writeFile(QStringLiteral("home/ada.vcf"), ada);
        writeFile(QStringLiteral("work/noted.vcf"), noted);
    }
    void writeFile(const QString& rel, const QByteArray& bytes) { tmp.write(QStringLiteral("book/") + rel, bytes); }
    QByteArray readFile(const QString& rel) { return tmp.read(QStringLiteral("book/") + rel); }

    // Returns the first contact the name search yields and does not check that it is the sole one,
    // so a test adding cards needs distinct family names. With no match it throws, which ends the
    // calling test as failed instead of handing back an empty contact.
    Contact only(ContactStore& store, const QString& familyName, ContactKeys keys = allKeys)
    {
        for (const Contact& c : store.unifiedContacts(ContactPredicate::matchingName(familyName), keys))
            return c;
        throw std::runtime_error("no such contact");
    }
};

} // namespace

TEST_F(StoreFixture, ReadsContainersAndFields)
{
    ContactStore store(root);
    const QList<Container> containers = store.containers();
    // The size is asserted, not just expected, because the indexing below would run past a shorter
    // list. The checks also rely on home being listed before work.
    ASSERT_EQ(containers.size(), 2);
    EXPECT_EQ(containers[0].identifier, "home");
    EXPECT_EQ(containers[0].name, "Home Account");
    EXPECT_EQ(containers[1].name, "");
    EXPECT_EQ(containers[0].type, ContainerType::cardDAV);

    const Contact c = only(store, QStringLiteral("Lovelace"));
    EXPECT_EQ(c.givenName(), "Ada");
    EXPECT_EQ(c.familyName(), "Lovelace");
    EXPECT_EQ(c.namePrefix(), "Lady");
    EXPECT_EQ(c.organizationName(), "Analytical Engines");
    EXPECT_EQ(c.departmentName(), "Research");
    EXPECT_EQ(c.jobTitle(), "Countess");
    const auto phones = c.phoneNumbers();
    ASSERT_EQ(phones.size(), 3);
    // Three ways a label reaches a phone: CELL becomes the mobile label, HOME,VOICE becomes home
    // with VOICE ignored, and the item1 group takes its custom text from the X-ABLabel line that
    // shares its prefix.
    EXPECT_EQ(phones[0].label, labels::phoneMobile);
    EXPECT_EQ(phones[1].label, labels::home);
    EXPECT_EQ(phones[2].label, QStringLiteral("boat"));
    EXPECT_EQ(phones[2].value, "+44 20 7946 0003");
    ASSERT_EQ(c.emailAddresses().size(), 1);
    EXPECT_EQ(c.emailAddresses()[0].label, labels::work);
    const auto adr = c.postalAddresses();
    ASSERT_EQ(adr.size(), 1);
    // ADR parts are split by semicolons and the first two are empty here, so the street is the
    // third part. The country code is not in ADR at all; it comes from the X-ABADR line of the
    // same item2 group.
    EXPECT_EQ(adr[0].value.street, "12 St James's Sq");
    EXPECT_EQ(adr[0].value.city, "London");
    EXPECT_EQ(adr[0].value.postalCode, "SW1Y 4JH");
    EXPECT_EQ(adr[0].value.isoCountryCode, "gb");
    const auto urls = c.urlAddresses();
    ASSERT_EQ(urls.size(), 2);
    // A URL with neither a type nor a label line has no label at all, which differs from an empty
    // one. The second URL's wrapped HomePage text must map to the built-in constant and not stay a
    // custom label.
    EXPECT_EQ(urls[0].label, std::nullopt);
    EXPECT_EQ(urls[1].label, labels::urlHomePage);
    ASSERT_TRUE(c.birthday().has_value());
    EXPECT_EQ(c.birthday()->year, 1815);
    ASSERT_EQ(c.socialProfiles().size(), 1);
    // The service comes from the TYPE parameter and the user name from X-USER, not from the
    // profile's URL.
    EXPECT_EQ(c.socialProfiles()[0].value.service, "twitter");
    EXPECT_EQ(c.socialProfiles()[0].value.username, "ada");
    ASSERT_EQ(c.instantMessageAddresses().size(), 1);
    EXPECT_EQ(c.instantMessageAddresses()[0].value.service, "Skype");
    // The scheme in front of the address is dropped: skype:ada.l gives ada.l, while the service
    // name is taken from X-SERVICE-TYPE.
    EXPECT_EQ(c.instantMessageAddresses()[0].value.username, "ada.l");
    EXPECT_EQ(c.instantMessageAddresses()[0].label, labels::home);
    EXPECT_FALSE(c.imageDataAvailable());
}

TEST_F(StoreFixture, UnfetchedKeysThrowAndIdentifiersAreSafeAndStable)
{
    ContactStore store(root);
    // Fetched with one key only, so the phone numbers present in the file must be reported as not
    // fetched and not as an empty list, which a caller could mistake for a card without phones.
    const Contact c = only(store, QStringLiteral("Lovelace"), {ContactKey::givenName});
    EXPECT_EQ(c.givenName(), "Ada");
    try {
        (void)c.phoneNumbers();
        FAIL() << "reading an unfetched key must throw";
    } catch (const ContactStoreError& e) {
        EXPECT_EQ(e.code(), ContactStoreError::propertyNotFetched);
    }
    // An identifier may hold no character that would end or escape a quoted string, or split a
    // path.
    EXPECT_FALSE(c.identifier().contains('"'));
    EXPECT_FALSE(c.identifier().contains('\\'));
    EXPECT_FALSE(c.identifier().contains('/'));

    // Another store object on the same root, and a second read, give the same identifiers.
    ContactStore other(root);
    // These reads ask for all keys while c asked for one, so equal identifiers also show that the
    // key set plays no part in them.
    const Contact again = only(other, QStringLiteral("Lovelace"));
    const Contact first = only(store, QStringLiteral("Lovelace"));
    EXPECT_EQ(again.identifier(), c.identifier());
    ASSERT_EQ(again.phoneNumbers().size(), 3);
    // Entries are compared position by position. Identifiers made up afresh on each read would
    // fail here, and edits could no longer be matched to the stored entries.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again.phoneNumbers()[i].identifier, first.phoneNumbers()[i].identifier);
    EXPECT_EQ(store.unifiedContact(c.identifier(), allKeys).familyName(), "Lovelace");
}

TEST_F(StoreFixture, IdentifiersNeverBecomePaths)
{
    ContactStore store(root);
    // Identifiers shaped like paths or like another card's file name find nothing.
    for (const QString& id :
         {QStringLiteral("home/ada.vcf"), QStringLiteral("../book/home/ada.vcf"), QStringLiteral("ada"),
          QStringLiteral("aG9tZQ:Li4vLi4vZXRjL3Bhc3N3ZA"), QStringLiteral("")}) {
        // Each shape, the empty string included, has to fail as a store error on reading as well
        // as on updating.
        EXPECT_THROW(store.unifiedContact(id, allKeys), ContactStoreError) << id.toStdString();
        // Built by hand and never fetched: an update with an identifier the store does not know
        // must throw, not create a card under that name.
        Contact fake;
        fake.setIdentifier(id);
        fake.setGivenName(QStringLiteral("x"));
        SaveRequest r;
        r.updateContact(fake);
        EXPECT_THROW(store.execute(r), ContactStoreError);
    }
    // After five refused reads and five refused updates the card file must still be byte for byte
    // what SetUp wrote.
    EXPECT_EQ(readFile(QStringLiteral("home/ada.vcf")), ada);
}

TEST_F(StoreFixture, UpdateWritesOnlyChangedFieldsAndKeepsTheRest)
{
    ContactStore store(root);
    Contact c = only(store, QStringLiteral("Lovelace"));
    auto phones = c.phoneNumbers();
    const QString keptId = phones[1].identifier;
    // Replaces the number but carries the label over, which is why the entry is still expected
    // under home after the save.
    phones[1] = phones[1].bySettingValue(QStringLiteral("+44 20 0000 0000"));
    // Drops the entry labelled boat. Removing it before the append keeps the list at three: the
    // untouched mobile number, the changed home number and the new work number.
    phones.removeAt(2);
    phones << PhoneNumberEntry::create(labels::work, QStringLiteral("+1 555 0100"));
    c.setPhoneNumbers(phones);
    c.setJobTitle(QStringLiteral("Mathematician"));
    SaveRequest r;
    r.updateContact(c);
    store.execute(r);

    const QString text = QString::fromUtf8(readFile(QStringLiteral("home/ada.vcf")));
    // A property the contact does not model has to survive a save that touches other fields,
    // parameters included.
    EXPECT_TRUE(text.contains("X-CUSTOM-THING;X-P=1:keep me"));
    EXPECT_TRUE(text.contains("item2.X-ABADR:gb"));
    EXPECT_TRUE(text.contains("TITLE:Mathematician"));
    // The removed phone was two lines in the file, the number and its label in group item1. Both
    // must go, or an orphaned label line would be left behind.
    EXPECT_FALSE(text.contains("boat"));
    EXPECT_FALSE(text.contains("0003"));

    const Contact back = only(store, QStringLiteral("Lovelace"));
    const auto p = back.phoneNumbers();
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(p[0].value, "+44 20 7946 0001");
    EXPECT_EQ(p[1].value, "+44 20 0000 0000");
    EXPECT_EQ(p[1].label, labels::home);
    EXPECT_EQ(p[2].value, "+1 555 0100");
    EXPECT_EQ(p[2].label, labels::work);
    EXPECT_EQ(back.jobTitle(), "Mathematician");
    // Holds only if the save left the item2 group intact, since the code sits on a line separate
    // from the address.
    EXPECT_EQ(back.postalAddresses()[0].value.isoCountryCode, "gb");
    EXPECT_EQ(back.socialProfiles(), c.socialProfiles());
    Q_UNUSED(keptId);
}

TEST_F(StoreFixture, RelabellingKeepsTheEntryAndCustomLabelsRoundTrip)
{
    ContactStore store(root);
    Contact c = only(store, QStringLiteral("Lovelace"));
    auto emails = c.emailAddresses();
    // Moves the entry from a label stored as a TYPE parameter to a custom one while the address
    // stays the same. The identifier must not change, so it cannot depend on the label.
    emails[0] = emails[0].bySettingLabel(QStringLiteral("club"));
    emails << EmailEntry::create(labels::home, QStringLiteral("ada@home.example"));
    // An entry created without a label must come back without one, not with a default filled in.
    emails << EmailEntry::create(std::nullopt, QStringLiteral("plain@example.org"));
    c.setEmailAddresses(emails);
    SaveRequest r;
    r.updateContact(c);
    store.execute(r);

    const auto back = only(store, QStringLiteral("Lovelace")).emailAddresses();
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0].identifier, emails[0].identifier); // same value: same entry
    EXPECT_EQ(back[0].label, QStringLiteral("club"));
    EXPECT_EQ(back[1].label, labels::home);
    EXPECT_EQ(back[2].label, std::nullopt);
}

TEST_F(StoreFixture, AddGoesToTheGivenOrDefaultContainerWithANewFileAndUid)
{
    ContactStore store(root);
    Contact fresh;
    fresh.setGivenName(QStringLiteral("Grace"));
    fresh.setFamilyName(QStringLiteral("Hopper"));
    fresh.setPhoneNumbers({PhoneNumberEntry::create(labels::phoneMobile, QStringLiteral("+1 555 0199"))});
    // Year, month and day in that order; the missing year has to survive the write and the read as
    // missing, not as some placeholder number.
    fresh.setBirthday(DateComponents{std::nullopt, 12, 9});
    SaveRequest r;
    // The same contact is added twice in one request, once to a named container and once without
    // one. The two must become separate cards with different identifiers.
    r.addContact(fresh, QStringLiteral("work"));
    r.addContact(fresh);
    store.execute(r);
    // Filled in by execute, in the order of the adds: index 0 is the copy for work, index 1 the
    // one for the default container.
    ASSERT_EQ(r.addedContacts().size(), 2);
    const QString a = r.addedContacts()[0].identifier();
    const QString b = r.addedContacts()[1].identifier();
    EXPECT_NE(a, b);
    // On an empty result value(0) gives a default container, so a failed lookup shows as a
    // mismatch instead of a crash.
    EXPECT_EQ(store.containers(ContainerPredicate::ofContactWithIdentifier(a)).value(0).identifier, "work");
    EXPECT_EQ(store.containers(ContainerPredicate::ofContactWithIdentifier(b)).value(0).identifier,
              store.defaultContainerIdentifier());

    const Contact back = store.unifiedContact(a, allKeys);
    EXPECT_EQ(back.givenName(), "Grace");
    EXPECT_EQ(back.phoneNumbers().value(0).label, labels::phoneMobile);
    ASSERT_TRUE(back.birthday().has_value());
    EXPECT_FALSE(back.birthday()->year.has_value());
    EXPECT_EQ(back.birthday()->month, 12);

    SaveRequest bad;
    // A container identifier that is not one of the book's containers is refused, so a relative
    // path cannot steer a new card out of the book.
    bad.addContact(fresh, QStringLiteral("../elsewhere"));
    EXPECT_THROW(store.execute(bad), ContactStoreError);
}

TEST_F(StoreFixture, DeleteRemovesTheFile)
{
    ContactStore store(root);
    // No keys are fetched: the identifier is available regardless, and it is all that a delete
    // needs.
    const Contact c = only(store, QStringLiteral("Lovelace"), {});
    SaveRequest r;
    r.deleteContact(c);
    store.execute(r);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/home/ada.vcf")));
    EXPECT_THROW(store.unifiedContact(c.identifier(), {}), ContactStoreError);
    SaveRequest again;
    // Deleting a card that is already gone is an error, not a silent success, so callers must
    // expect it when another deletion came first.
    again.deleteContact(c);
    EXPECT_THROW(store.execute(again), ContactStoreError);
}

TEST(ContactStoreRoot, NewEmptyRootGetsOneLocalDefaultContainer)
{
    test::TempDir tmp;
    // The folder is not created by the test. Opening a store on it must still give a usable book,
    // with a local container that serves as the default for adds naming none.
    ContactStore store(tmp.filePath(QStringLiteral("fresh")));
    const QList<Container> containers = store.containers();
    ASSERT_EQ(containers.size(), 1);
    EXPECT_EQ(containers[0].type, ContainerType::local);
    EXPECT_EQ(store.defaultContainerIdentifier(), containers[0].identifier);
}

TEST(ContactVCard, SerializationRoundTripKeepsUnknownPropertiesAndAddsWithNewUid)
{
    test::TempDir tmp;
    ContactStore store(tmp.filePath(QStringLiteral("book")));
    // Two cards back to back in one buffer give two contacts in the same order. They come from
    // data and not from a store, hence the empty identifiers.
    const QList<Contact> parsed = contactvcard::contactsWithData(ada + noted);
    ASSERT_EQ(parsed.size(), 2);
    EXPECT_TRUE(parsed[0].identifier().isEmpty());
    EXPECT_EQ(parsed[0].familyName(), "Lovelace");

    SaveRequest r;
    r.addContact(parsed[0]);
    store.execute(r);
    // The card is fetched again in full because writing a vCard needs more than the contact that
    // was added; a partial fetch is refused further down.
    const Contact added = store.unifiedContact(r.addedContacts().value(0).identifier(), allKeys);
    const QByteArray out = contactvcard::dataWithContacts({added});
    EXPECT_TRUE(out.contains("X-CUSTOM-THING;X-P=1:keep me"));
    // Adding a parsed card makes a new card, so it must not take over the UID it was parsed with,
    // even though its unmodelled properties are kept.
    EXPECT_FALSE(out.contains("UID:ada-1"));
    EXPECT_EQ(contactvcard::contactsWithData(out).value(0).phoneNumbers().size(), 3);

    // Input without any card throws, so callers cannot take it for a valid file with zero
    // contacts.
    EXPECT_THROW(contactvcard::contactsWithData("this is not a card"), ContactStoreError);
    // A contact fetched with the given name alone would yield a card lacking most of its data, so
    // it is refused as well.
    EXPECT_THROW(contactvcard::dataWithContacts({store.unifiedContact(added.identifier(), {ContactKey::givenName})}),
                 ContactStoreError);
}

// A card's file rewritten between the fetch and the vCard: written anew from its fields the card
// would come out under a fresh UID and without what the contact does not model, as if it were
// another card. It is refused instead, and a fetch again gives the card as stored, though it now
// shares its file with another card and keeps the identifier it had alone.
TEST_F(StoreFixture, AVCardOfACardWhoseFileChangedAfterTheFetchIsRefusedNotMadeUp)
{
    ContactStore store(root);
    const Contact before = only(store, QStringLiteral("Lovelace"), contactvcard::descriptorForRequiredKeys());
    const QByteArray other = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:other-1\r\nN:Other;Ann;;;\r\nFN:Ann Other\r\nEND:VCARD\r\n";
    // Ada's own card keeps its exact bytes; only a second card is appended. The change of the file
    // alone is enough for the earlier fetch to be refused.
    writeFile(QStringLiteral("home/ada.vcf"), ada + other);
    try {
        contactvcard::dataWithContacts({before});
        // Records the failure without leaving the test, so the checks on the second fetch still
        // run.
        ADD_FAILURE() << "a card was written from a fetch its file no longer holds";
    } catch (const ContactStoreError& e) {
        EXPECT_EQ(e.code(), ContactStoreError::changedElsewhere);
    }
    const QByteArray again = contactvcard::dataWithContacts(
        {only(store, QStringLiteral("Lovelace"), contactvcard::descriptorForRequiredKeys())});
    EXPECT_TRUE(again.contains("UID:ada-1")) << again.constData();
    EXPECT_TRUE(again.contains("X-CUSTOM-THING;X-P=1:keep me")) << again.constData();

    // With the file gone the old fetch is refused too. Only the exception type is checked here,
    // not its code.
    QFile::remove(root + QStringLiteral("/home/ada.vcf"));
    EXPECT_THROW(contactvcard::dataWithContacts({before}), ContactStoreError);
}

TEST_F(StoreFixture, EveryLabelSurvivesAWriteAndARead)
{
    // Pairs a label with the fragment its phone line, or its label line, must contain in the
    // exported card.
    struct Case
    {
        std::optional<QString> label;
        const char* expectInFile;
    };
    // The closing colon matters: HOME: cannot match a line that reads HOME,FAX:, so an extra type
    // is caught. School has no TYPE value and goes out as a wrapped label line. In the custom
    // label the comma and semicolon each gain a backslash while the quotes stay as they are.
    const QList<Case> cases = {
        {labels::home, "TEL;TYPE=HOME:"},
        {labels::work, "TEL;TYPE=WORK:"},
        {labels::other, "TEL;TYPE=OTHER:"},
        {labels::phoneMobile, "TEL;TYPE=CELL:"},
        {labels::phoneMain, "TEL;TYPE=MAIN:"},
        {labels::phoneHomeFax, "TEL;TYPE=HOME,FAX:"},
        {labels::phoneWorkFax, "TEL;TYPE=WORK,FAX:"},
        {labels::phoneOtherFax, "TEL;TYPE=OTHER,FAX:"},
        {labels::phonePager, "TEL;TYPE=PAGER:"},
        {labels::phoneIPhone, "TEL;TYPE=IPHONE:"},
        {labels::school, "X-ABLABEL:_$!<School>!$_"},
        {QStringLiteral("boat, \"deck\"; 2"), "X-ABLABEL:boat\\, \"deck\"\\; 2"},
        {std::nullopt, "TEL:"},
    };
    ContactStore store(root);
    for (const Case& tc : cases) {
        Contact c;
        c.setGivenName(QStringLiteral("Label"));
        c.setPhoneNumbers({PhoneNumberEntry::create(tc.label, QStringLiteral("+1 555 0101"))});
        SaveRequest r;
        // The cards pile up in one container and all share a name, so each pass finds its own by
        // the identifier from the request and not by searching.
        r.addContact(c, QStringLiteral("work"));
        store.execute(r);
        const QString id = r.addedContacts().value(0).identifier();
        const auto phones = store.unifiedContact(id, {ContactKey::phoneNumbers}).phoneNumbers();
        ASSERT_EQ(phones.size(), 1);
        EXPECT_EQ(phones[0].label, tc.label) << tc.expectInFile;
        const QByteArray bytes = contactvcard::dataWithContacts(
            {store.unifiedContact(id, contactvcard::descriptorForRequiredKeys())});
        // Both sides are upper-cased, since the case of property names and types is not what is
        // tested; the exact label text was compared just before.
        EXPECT_TRUE(bytes.toUpper().contains(QByteArray(tc.expectInFile).toUpper())) << bytes.constData();
    }
}

TEST_F(StoreFixture, AFormattedNameOnlyCardKeepsItsNameWhenAnotherPartChanges)
{
    // There is no N line, so the given name can only come from FN.
    writeFile(QStringLiteral("home/fn.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Prince\r\nTEL:123\r\nEND:VCARD\r\n");
    ContactStore store(root);
    Contact c = only(store, QStringLiteral("Prince"));
    EXPECT_EQ(c.givenName(), "Prince");
    // Once a family name is set the name is stored in parts, and the given name derived from FN
    // must be written along with it. Saving just the changed part would lose Prince; given name
    // Prince plus family name Nelson yields the new FN.
    c.setFamilyName(QStringLiteral("Nelson"));
    SaveRequest r;
    r.updateContact(c);
    store.execute(r);
    const Contact back = store.unifiedContact(c.identifier(), ContactKeys::all());
    EXPECT_EQ(back.givenName(), "Prince");
    EXPECT_EQ(back.familyName(), "Nelson");
    EXPECT_TRUE(readFile(QStringLiteral("home/fn.vcf")).contains("FN:Prince Nelson"));
}

TEST_F(StoreFixture, PicturesAreStoredUnchangedWithAThumbnailOnRequest)
{
    const QByteArray png = test::solidPicture(QSize(800, 400), Qt::darkCyan, "PNG");
    ASSERT_FALSE(png.isEmpty());

    ContactStore store(root);
    // Only the picture key is fetched, so the save must leave everything the contact does not
    // carry as it is in the file.
    Contact c = only(store, QStringLiteral("Lovelace"), {ContactKey::imageData});
    c.setImageData(png);
    SaveRequest r;
    r.updateContact(c);
    store.execute(r);

    const Contact back = store.unifiedContact(
        c.identifier(), {ContactKey::imageData, ContactKey::thumbnailImageData, ContactKey::imageDataAvailable});
    EXPECT_TRUE(back.imageDataAvailable());
    EXPECT_EQ(back.imageData(), std::optional<QByteArray>(png));
    ASSERT_TRUE(back.thumbnailImageData().has_value());
    const QImage thumb = QImage::fromData(*back.thumbnailImageData(), "JPEG");
    // Scaled to fit with the proportions kept: 800 x 400 times 0.4 is 320 x 160. The thumbnail is
    // a JPEG although the stored picture is a PNG.
    EXPECT_EQ(thumb.size(), QSize(320, 160));
    // Fetching the picture key alone gives no thumbnail.
    EXPECT_FALSE(
        store.unifiedContact(c.identifier(), {ContactKey::imageData}).isKeyAvailable(ContactKey::thumbnailImageData));

    // Setting no value is how a picture is removed. The card itself and its unmodelled properties
    // have to outlast both saves.
    Contact removed = back;
    removed.setImageData(std::nullopt);
    SaveRequest r2;
    r2.updateContact(removed);
    store.execute(r2);
    EXPECT_FALSE(store.unifiedContact(c.identifier(), {ContactKey::imageDataAvailable}).imageDataAvailable());
    EXPECT_TRUE(readFile(QStringLiteral("home/ada.vcf")).contains("X-CUSTOM-THING"));
}

TEST_F(StoreFixture, PredicatesSelectTheRightCards)
{
    writeFile(
        QStringLiteral("work/emile.vcf"),
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zola;Émile;;;\r\nFN:Émile Zola\r\nEMAIL:Emile@Example.ORG\r\nEND:VCARD\r\n");
    ContactStore store(root);
    // Reduces a result to sorted given names, so the comparisons do not depend on the order in
    // which the store returns cards.
    const auto given = [&](const ContactPredicate& p) {
        QStringList out;
        for (const Contact& c : store.unifiedContacts(p, {ContactKey::givenName}))
            out << c.givenName();
        out.sort();
        return out;
    };
    // Each word of the query has to start a word of the name, in any case: ada matches Ada and
    // love matches Lovelace. That is why ovelace, found only inside a word, matches nothing below.
    EXPECT_EQ(given(ContactPredicate::matchingName(QStringLiteral("ada love"))), QStringList{QStringLiteral("Ada")});
    // Accents are ignored in the comparison, so a plain e finds the accented letter.
    EXPECT_EQ(given(ContactPredicate::matchingName(QStringLiteral("emile"))), QStringList{QStringLiteral("Émile")});
    // The name search covers the organization too, not just the person's name.
    EXPECT_EQ(given(ContactPredicate::matchingName(QStringLiteral("Analytical"))), QStringList{QStringLiteral("Ada")});
    EXPECT_TRUE(given(ContactPredicate::matchingName(QStringLiteral("ovelace"))).isEmpty());
    // An empty query selects nothing, so a cleared search text does not return the whole book.
    EXPECT_TRUE(given(ContactPredicate::matchingName(QString())).isEmpty());
    // Addresses are compared whole but without regard to case; the domain alone is not a match.
    EXPECT_EQ(given(ContactPredicate::matchingEmailAddress(QStringLiteral("emile@example.org"))),
              QStringList{QStringLiteral("Émile")});
    EXPECT_TRUE(given(ContactPredicate::matchingEmailAddress(QStringLiteral("example.org"))).isEmpty());
    EXPECT_EQ(given(ContactPredicate::inContainer(QStringLiteral("work"))),
              (QStringList{QStringLiteral("Charles"), QStringLiteral("Émile")}));
    EXPECT_TRUE(given(ContactPredicate::inContainer(QStringLiteral("nowhere"))).isEmpty());

    // Hides the file-level card bytes of the same name for the rest of this test.
    const QString ada = only(store, QStringLiteral("Lovelace"), {}).identifier();
    // Three identifiers go in and one contact comes out: the unknown one is skipped without an
    // error and the repeated one is returned once.
    const QList<Contact> byId = store.unifiedContacts(
        ContactPredicate::withIdentifiers({QStringLiteral("unknown"), ada, ada}), {});
    ASSERT_EQ(byId.size(), 1);
    EXPECT_EQ(byId[0].identifier(), ada);
    EXPECT_EQ(store.containers(ContainerPredicate::withIdentifiers({QStringLiteral("work")})).size(), 1);
    EXPECT_TRUE(store.containers(ContainerPredicate::ofContactWithIdentifier(QStringLiteral("unknown"))).isEmpty());

    int calls = 0;
    // With no predicate the enumeration covers the book's three cards, so a callback count of one
    // shows that setting stop takes effect right after the current card.
    store.enumerateContacts({{}, std::nullopt, false}, [&](const Contact&, bool& stop) {
        ++calls;
        stop = true;
    });
    EXPECT_EQ(calls, 1);
}

TEST(ContactStoreRoundTrip, AnEditChangesOnlyItsFieldInRealWorldCards)
{
    for (const char* name :
         {"icloud-macos-full.vcf", "google-export.vcf", "thunderbird-v40.vcf", "nextcloud-v40.vcf", "evolution-v30.vcf",
          "outlook-v21-qp.vcf", "intl-cjk-phonetic.vcf", "icloud-anchor-url.vcf"}) {
        SCOPED_TRACE(name);
        // The constructor does the whole edit: it stores the sample card, reads it, changes the
        // title and saves. What follows only compares the state before with the state after.
        test::RetitledCard card(name, QStringLiteral("Changed Title"));
        ASSERT_FALSE(card.original.isEmpty());
        // An empty identifier means the account did not hold exactly one readable card, in which
        // case nothing was edited and the comparisons would be meaningless.
        ASSERT_FALSE(card.before.identifier().isEmpty());
        const QByteArray& original = card.original;
        const Contact& before = card.before;

        const vcard::Card oldCard = vcard::parse(original).cards.value(0);
        const vcard::Card newCard = vcard::parse(card.written()).cards.value(0);
        // Goes from the old card to the new one: each property except TITLE must reappear equal.
        // Properties the save adds, such as a title the card lacked, do not fail this loop.
        for (const vcard::Property& p : oldCard.properties) {
            if (p.name == QLatin1String("TITLE"))
                continue;
            EXPECT_TRUE(newCard.properties.contains(p)) << p.name.toStdString() << ":" << p.rawValue.toStdString();
        }
        // first returns a pointer, null when the property is absent, so this has to stop the test
        // before the dereference.
        ASSERT_NE(newCard.first(QStringLiteral("TITLE")), nullptr);
        EXPECT_EQ(newCard.first(QStringLiteral("TITLE"))->text(), "Changed Title");

        const Contact after = card.store.unifiedContact(before.identifier(), ContactKeys::all());
        EXPECT_EQ(after.jobTitle(), "Changed Title");
        // Repeats the comparison on the level of contact fields, where a change in how a property
        // is interpreted would show even if its line were kept.
        for (ContactKey key : ContactKeys::all().toList()) {
            if (key != ContactKey::jobTitle) {
                EXPECT_TRUE(after.fields().sameField(before.fields(), key)) << int(key);
            }
        }
    }
}

TEST_F(StoreFixture, APictureIsReadFromTheCardOnlyWhenAskedFor)
{
    const QByteArray jpeg = test::solidPicture(QSize(64, 48), Qt::darkRed, "JPEG");
    ASSERT_FALSE(jpeg.isEmpty());
    writeFile(QStringLiteral("home/pic.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Pictured;Pia;;;\r\nFN:Pia Pictured\r\n"
                                              "PHOTO;ENCODING=b;TYPE=JPEG:"
                                                  + jpeg.toBase64() + "\r\nEND:VCARD\r\n");
    ContactStore store(root);

    // A read without the picture knows there is one, but carries none of its bytes.
    const Contact light = only(store, QStringLiteral("Pictured"),
                               {ContactKey::givenName, ContactKey::imageDataAvailable});
    EXPECT_TRUE(light.imageDataAvailable());
    // Looks at the fields directly, because the getter of an unfetched key throws instead of
    // reporting an absent value.
    EXPECT_FALSE(light.fields().imageData.has_value());
    // The counterpart without a PHOTO line, so a flag that is simply set on each read would fail.
    EXPECT_FALSE(only(store, QStringLiteral("Lovelace"), {ContactKey::imageDataAvailable}).imageDataAvailable());

    // Asked for, the picture and its thumbnail come from the file.
    const Contact full = only(store, QStringLiteral("Pictured"),
                              {ContactKey::imageData, ContactKey::thumbnailImageData, ContactKey::imageDataAvailable});
    EXPECT_EQ(full.imageData(), std::optional<QByteArray>(jpeg));
    EXPECT_TRUE(full.thumbnailImageData().has_value());
    EXPECT_TRUE(full.imageDataAvailable());

    // Removing the picture from a contact read without it removes it from the card.
    Contact removed = light;
    // The picture was never fetched, so its field is already empty and comparing values would show
    // no change. The explicit set must count as an edit by itself; otherwise the save would skip
    // it and PHOTO would stay in the file.
    removed.setImageData(std::nullopt);
    SaveRequest r;
    r.updateContact(removed);
    store.execute(r);
    EXPECT_FALSE(readFile(QStringLiteral("home/pic.vcf")).contains("PHOTO"));
    EXPECT_FALSE(only(store, QStringLiteral("Pictured"), {ContactKey::imageDataAvailable}).imageDataAvailable());
}
