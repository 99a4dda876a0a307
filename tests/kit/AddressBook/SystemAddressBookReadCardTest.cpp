// Single reads: the contact page's card, drafts, people, the cards of a
// person, identifiers and pictures, on a real store in a temporary folder.
#include "tests/kit/AddressBook/SystemAddressBookReadFixture.h"

#include "Platform/ContactStore/ContactStoreError.h"
#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/ContactDraft.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>

using namespace sol;
using namespace sol::test;

namespace {

// Draws a single-colour picture in memory and returns it as JPEG bytes. Width and height are those
// of the stored pixels. The writer notes the transformation beside the pixels and does not turn
// them, so 1200 by 600 with TransformationRotate90 is stored lying and shown upright, as 600 by
// 1200.
QByteArray jpeg(int width, int height, QImageIOHandler::Transformation transform = QImageIOHandler::TransformationNone)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Has to be set before write(), which puts the orientation into the file together with the
    // pixels.
    writer.setTransformation(transform);
    writer.write(image);
    return out;
}

// Gives the size a viewer would see. It decodes the whole picture and measures the result, because
// the reader's own size() tells the stored size and leaves the orientation out.
QSize sizeOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Off by default in QImageReader. Without it a picture stored lying with a turn noted would be
    // measured lying.
    reader.setAutoTransform(true);
    return reader.read().size();
}

// Gives the picture as a vCard 3.0 property with its bytes inline. toBase64() puts in no line
// breaks, so even a large picture stays one unfolded line, as writeCard() needs, which ends each
// string it is given with CRLF.
QString photoLine(const QByteArray& picture)
{
    return QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + QString::fromLatin1(picture.toBase64());
}

class CardRead : public AddressBookFixture
{
protected:
    // A QLocale made without arguments copies the default of that moment, so the member has to be
    // filled here, before the body replaces the default.
    CardRead() : saved(QLocale())
    {
        // Dates are shown in the user's language; the tests pin one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The default locale belongs to the whole process. Left as it is, it would reach whatever
    // tests run after these.
    ~CardRead() override { QLocale::setDefault(saved); }

    QLocale saved;
};

} // namespace

TEST_F(CardRead, ListsCurrentEntriesBeforeFormerOnes)
{
    // The order of the lines matters: the former phone stands between two current ones and the
    // former e-mail comes first, so a card that merely kept the stored order would fail. The group
    // prefix item1 or item2 ties an X-ABLabel to its entry. The two labels differ in case, ex- and
    // EX-, and both mark a former entry.
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"),
              {QStringLiteral("N:Smith;Ann;;Dr.;"), QStringLiteral("X-PHONETIC-FIRST-NAME:an"),
               QStringLiteral("X-PHONETIC-LAST-NAME:smis"), QStringLiteral("ORG:Acme;Lab"),
               QStringLiteral("TITLE:Chief"), QStringLiteral("TEL;TYPE=WORK:111"), QStringLiteral("item1.TEL:222"),
               QStringLiteral("item1.X-ABLabel:ex-mobile"), QStringLiteral("TEL;TYPE=HOME:333"),
               QStringLiteral("item2.EMAIL:old@example.com"), QStringLiteral("item2.X-ABLabel:EX-work"),
               QStringLiteral("EMAIL;TYPE=HOME:ann@example.com"),
               QStringLiteral("ADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA"),
               QStringLiteral("X-ABRELATEDNAMES;TYPE=pref:Bob")});
    const std::optional<ContactCard> card = wait(book.card(idNamed(QStringLiteral("Ann"))));
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->id(), idNamed(QStringLiteral("Ann")));
    // There is no FN line in the card, so the full name has to be put together from the parts of
    // N: prefix, given name, family name.
    EXPECT_EQ(card->fullName(), QStringLiteral("Dr. Ann Smith"));
    EXPECT_EQ(card->phoneticName, QStringLiteral("an smis"));
    EXPECT_EQ(card->organization, QStringLiteral("Acme"));
    EXPECT_EQ(card->department, QStringLiteral("Lab"));
    EXPECT_EQ(card->jobTitle, QStringLiteral("Chief"));

    QStringList phones;
    for (const ContactCard::Item& item : card->phones)
        phones << item.label + QLatin1Char('=') + item.value;
    // Stored order is 111, 222, 333 and expected order is 111, 333, 222: current numbers keep
    // their order among themselves and the former one moves to the end. Built-in labels are
    // compared through displayName(), so the test does not depend on their wording, while a custom
    // label appears as stored.
    EXPECT_EQ(phones, (QStringList{labels::displayName(labels::work) + QStringLiteral("=111"),
                                   labels::displayName(labels::home) + QStringLiteral("=333"),
                                   QStringLiteral("ex-mobile=222")}));
    for (const ContactCard::Item& item : card->phones)
        EXPECT_FALSE(item.id.isEmpty());
    ASSERT_EQ(card->emails.size(), 2);
    EXPECT_EQ(card->emails[0].value, QStringLiteral("ann@example.com"));
    EXPECT_TRUE(card->emails[1].isFormer());
    ASSERT_EQ(card->addresses.size(), 1);
    // Street, then city, state and postal code joined by spaces, then the country, each on its own
    // line. The two empty parts at the front of ADR leave no blank line.
    EXPECT_EQ(card->addresses[0].value, QStringLiteral("1 Main St\nSpringfield IL 62701\nUSA"));
    ASSERT_EQ(card->relations.size(), 1);
    EXPECT_EQ(card->relations[0].value, QStringLiteral("Bob"));
    EXPECT_FALSE(card->relations[0].id.isEmpty());

    // Read twice from an unchanged card, the cards are equal.
    EXPECT_EQ(wait(book.card(card->id())), card);
}

TEST_F(CardRead, SplitsWebAddressesIntoLinksAnchorAndUrls)
{
    // Seven entries end in three places. The solcontacts address becomes the solID; instagram, the
    // x.com address together with the twitter profile, and telegram:annsm become three links;
    // Zephyr and the Telegram entry without a handle stay in messaging.
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"),
              {QStringLiteral("N:Smith;Ann;;;"), QStringLiteral("item1.URL:solcontacts://c/ABCD2345?r=1"),
               QStringLiteral("item2.URL:https://instagram.com/ann.s"),
               QStringLiteral("item3.URL:https://x.com/annsmith"),
               QStringLiteral("X-SOCIALPROFILE;TYPE=twitter;X-USER=annsmith:https://twitter.com/annsmith"),
               QStringLiteral("IMPP;X-SERVICE-TYPE=Zephyr:zephyr:ann"),
               QStringLiteral("IMPP;X-SERVICE-TYPE=Telegram:telegram:"),
               QStringLiteral("IMPP;X-SERVICE-TYPE=Telegram:telegram:annsm")});
    const std::optional<ContactCard> card = wait(book.card(idNamed(QStringLiteral("Ann"))));
    ASSERT_TRUE(card.has_value());
    // All three URL lines were taken as anchor or link. A web address that is shown as a link must
    // not be listed here a second time.
    EXPECT_TRUE(card->urls.isEmpty());
    EXPECT_EQ(card->solID, QStringLiteral("ABCD2345"));

    // One link per account: the profile's X link wins over the same address
    // as a web address, and carries the profile entry's identifier.
    ASSERT_EQ(card->links.size(), 3);
    // Joined as service and handle and looked up with contains(), so the test does not fix the
    // order of the links.
    QStringList services;
    for (const LinkedAccount& link : card->links)
        services << rawValue(link.service) + QLatin1Char(':') + link.handle;
    EXPECT_TRUE(services.contains(QStringLiteral("instagram:ann.s"))) << services.join(u',').toStdString();
    EXPECT_TRUE(services.contains(QStringLiteral("telegram:annsm"))) << services.join(u',').toStdString();
    const auto x = std::find_if(card->links.cbegin(), card->links.cend(),
                                [](const LinkedAccount& l) { return l.service == LinkService::x; });
    // Must stop the test here: x is dereferenced below, and the end iterator may not be.
    ASSERT_NE(x, card->links.cend());
    const ContactStore store(root);
    const Contact contact = store.unifiedContact(card->id(), ContactKeys{ContactKey::socialProfiles});
    EXPECT_EQ(x->id, contact.socialProfiles().first().identifier);

    // Messaging entries that are no link keep the service name as stored.
    ASSERT_EQ(card->messaging.size(), 2);
    EXPECT_EQ(card->messaging[0].label, QStringLiteral("Zephyr"));
    EXPECT_EQ(card->messaging[0].value, QStringLiteral("ann"));
    EXPECT_EQ(card->messaging[1].label, QStringLiteral("Telegram"));
    // Nothing follows the scheme in the stored address, so there is no account to link to. The
    // entry is still kept, with an empty value, rather than dropped from the card.
    EXPECT_EQ(card->messaging[1].value, QString());
}

TEST_F(CardRead, EveryKindOfEntryCarriesTheStoresIdentifierFromOneReadToTheNext)
{
    // Two dates are needed to show that entries of one kind get different identifiers. The profile
    // is of a service that gives no link, so it lands in social, where the test can look at its
    // row.
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"),
              {QStringLiteral("N:Smith;Ann;;;"), QStringLiteral("item1.X-ABDATE:2010-06-01"),
               QStringLiteral("item1.X-ABLabel:_$!<Anniversary>!$_"), QStringLiteral("item2.X-ABDATE:2015-03-02"),
               QStringLiteral("item2.X-ABLabel:first met"), QStringLiteral("X-ABRELATEDNAMES;TYPE=pref:Bob"),
               QStringLiteral("X-SOCIALPROFILE;TYPE=plodder;X-USER=annsmith:https://plodder.example/annsmith"),
               QStringLiteral("IMPP;X-SERVICE-TYPE=Zephyr:zephyr:ann")});
    const QString id = idNamed(QStringLiteral("Ann"));
    const std::optional<ContactCard> card = wait(book.card(id));
    ASSERT_TRUE(card.has_value());
    ASSERT_EQ(card->dates.size(), 2);
    ASSERT_EQ(card->relations.size(), 1);
    ASSERT_EQ(card->social.size(), 1);
    ASSERT_EQ(card->messaging.size(), 1);

    // Each line names the store's own entry, so an action on the row reaches it.
    const ContactStore store(root);
    // Read through a second store object on the same folder, so the identifiers come from the
    // store itself and not from the card under test.
    const Contact contact = store.unifiedContact(id, ContactKeys{ContactKey::dates, ContactKey::contactRelations,
                                                                 ContactKey::socialProfiles,
                                                                 ContactKey::instantMessageAddresses});
    QStringList dateIDs;
    for (const DateEntry& date : contact.dates())
        dateIDs << date.identifier;
    // Compares the order as well as the identifiers: the rows follow the order in which the store
    // lists the dates.
    EXPECT_EQ((QStringList{card->dates[0].id, card->dates[1].id}), dateIDs);
    EXPECT_NE(card->dates[0].id, card->dates[1].id);
    EXPECT_EQ(card->relations[0].id, contact.contactRelations().first().identifier);
    EXPECT_EQ(card->social[0].id, contact.socialProfiles().first().identifier);
    EXPECT_EQ(card->messaging[0].id, contact.instantMessageAddresses().first().identifier);
    for (const QList<ContactCard::Item>* items : {&card->dates, &card->relations, &card->social, &card->messaging})
        for (const ContactCard::Item& item : *items)
            EXPECT_FALSE(item.id.isEmpty()) << item.value.toStdString();

    // A later read of the unchanged card gives the same identifiers.
    EXPECT_EQ(wait(book.card(id)), card);
}

TEST_F(CardRead, ShowsDatesInTheUsersLanguage)
{
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"),
              {QStringLiteral("N:Smith;Ann;;;"), QStringLiteral("BDAY:1980-05-17"),
               QStringLiteral("item1.X-ABDATE:2010-06-01"), QStringLiteral("item1.X-ABLabel:_$!<Anniversary>!$_")});
    // A birthday without a year. The 29th of February exists in leap years only, so whatever year
    // stands in for the missing one while the text is made has to be a leap year, and it must not
    // show in the result.
    writeCard(QStringLiteral("local"), QStringLiteral("leap.vcf"),
              {QStringLiteral("N:Day;Leap;;;"), QStringLiteral("BDAY:--02-29")});
    const auto ann = wait(book.card(idNamed(QStringLiteral("Ann"))));
    ASSERT_TRUE(ann.has_value());
    EXPECT_EQ(ann->birthday, QStringLiteral("May 17, 1980"));
    ASSERT_EQ(ann->dates.size(), 1);
    EXPECT_EQ(ann->dates[0].value, QStringLiteral("June 1, 2010"));
    // The stored label is the marked form of a built-in one, so the card shows its display name
    // and not the raw text with its marks.
    EXPECT_EQ(ann->dates[0].label, labels::displayName(labels::dateAnniversary));
    const auto leap = wait(book.card(idNamed(QStringLiteral("Leap"))));
    ASSERT_TRUE(leap.has_value());
    EXPECT_EQ(leap->birthday, QStringLiteral("February 29"));
}

TEST_F(CardRead, MissingCardsGiveNothingButDraftsThrow)
{
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"),
              {QStringLiteral("N:Smith;Ann;;;"), QStringLiteral("TEL:123")});
    // Looked up while the file exists. The same identifier is used after the removal, as by a
    // caller that still holds it from an earlier read.
    const QString id = idNamed(QStringLiteral("Ann"));
    const std::optional<ContactDraft> draft = wait(book.draft(id));
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->id, id);
    EXPECT_EQ(draft->givenName, QStringLiteral("Ann"));
    EXPECT_FALSE(draft->accountID.has_value());

    removeFile(QStringLiteral("local/ann.vcf"));
    EXPECT_FALSE(wait(book.card(id)).has_value());
    // A draft is never absent: the store's error for the card comes through as it is.
    try {
        // Reaching the next line means nothing was thrown. Only ContactStoreError is caught, so an
        // error of another type also fails the test.
        wait(book.draft(id));
        ADD_FAILURE() << "a draft of a deleted card was read";
    } catch (const ContactStoreError& e) {
        EXPECT_EQ(e.code(), ContactStoreError::recordDoesNotExist);
    }
    // The other reads treat a missing contact as a normal answer: an empty optional where one
    // value is asked for, an empty list where several are.
    EXPECT_FALSE(wait(book.unifiedID(id)).has_value());
    EXPECT_FALSE(wait(book.thumbnail(id)).has_value());
    EXPECT_TRUE(wait(book.photos({id})).isEmpty());
    EXPECT_TRUE(wait(book.cards({id})).isEmpty());
    EXPECT_TRUE(wait(book.people({id})).isEmpty());
}

using PeopleRead = AddressBookFixture;

TEST_F(PeopleRead, ReadsPeopleCardsAndIdentifiers)
{
    // Two cards of the same name in different accounts, with nothing else in common. This store
    // does not join them, so five files make five people.
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"),
              {QStringLiteral("N:Smith;Ann;;;"), QStringLiteral("TEL:123")});
    writeCard(QStringLiteral("team"), QStringLiteral("ann.vcf"),
              {QStringLiteral("N:Smith;Ann;;;"), QStringLiteral("EMAIL:a@x.org")});
    writeCard(QStringLiteral("team"), QStringLiteral("org.vcf"),
              {QStringLiteral("N:;;;;"), QStringLiteral("ORG:Acme Ltd")});
    writeCard(QStringLiteral("team"), QStringLiteral("anon.vcf"), {QStringLiteral("N:;;;;")});
    writeCard(QStringLiteral("team"), QStringLiteral("dash.vcf"), {QStringLiteral("N:;—;;;")});
    const AddressBookSnapshot snap = wait(book.readAll(true));
    ASSERT_EQ(snap.people.size(), 5);
    QStringList all;
    for (const Person& p : snap.people)
        all << p.id();

    EXPECT_EQ(wait(book.allIDs()), QSet<QString>(all.cbegin(), all.cend()));
    EXPECT_TRUE(wait(book.people({})).isEmpty());
    // One known identifier and one unknown: the unknown one is left out without an error, so the
    // result may be shorter than the request. The person read alone equals the one from the
    // detailed read.
    const QList<Person> again = wait(book.people({all[0], QStringLiteral("nobody")}));
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0], snap.people[0]);

    // Each card is its own unified contact, found with its account, however
    // little it carries: a name, a company, nothing, or a name of
    // punctuation only.
    for (const Person& p : snap.people) {
        EXPECT_EQ(wait(book.unifiedID(p.id())), p.id());
        const QList<CardRef> refs = wait(book.cards({p.id()}));
        ASSERT_EQ(refs.size(), 1) << p.displayName().toStdString();
        // The person and the card have the same identifier because each card stands alone here.
        // value(0) gives an empty string for a person without an account, where at(0) would stop
        // the program.
        EXPECT_EQ(refs[0], (CardRef{p.id(), p.id(), p.accountIDs().value(0)}));
    }
    // The two Ann cards are two contacts here; asking for both gives both.
    QStringList anns;
    for (const Person& p : snap.people)
        if (p.givenName() == QLatin1String("Ann"))
            anns << p.id();
    EXPECT_EQ(wait(book.cards(anns)).size(), 2);
    EXPECT_EQ(wait(book.cards({anns[0]})).size(), 1);
}

using PictureRead = AddressBookFixture;

TEST_F(PictureRead, ThumbnailsAndPhotos)
{
    const QByteArray big = jpeg(1200, 800);
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"), {QStringLiteral("N:Smith;Ann;;;"), photoLine(big)});
    writeCard(QStringLiteral("local"), QStringLiteral("bob.vcf"), {QStringLiteral("N:Jones;Bob;;;")});
    // The bytes begin like a JPEG and then turn into text, so a look at the first bytes accepts
    // them and only decoding finds out.
    writeCard(QStringLiteral("local"), QStringLiteral("bad.vcf"),
              {QStringLiteral("N:Broken;Bad;;;"), photoLine(QByteArray("\xff\xd8\xff\xe0 not really a jpeg"))});
    const QString ann = idNamed(QStringLiteral("Ann"));
    const QString bob = idNamed(QStringLiteral("Bob"));
    const QString bad = idNamed(QStringLiteral("Bad"));

    const std::optional<QByteArray> thumb = wait(book.thumbnail(ann));
    ASSERT_TRUE(thumb.has_value());
    const QSize size = sizeOf(*thumb);
    EXPECT_TRUE(size.isValid());
    // Shows only that the picture was made smaller; the exact sizes are checked in the
    // DownscaledJPEG test.
    EXPECT_LT(std::max(size.width(), size.height()), 1200);
    EXPECT_FALSE(wait(book.thumbnail(bob)).has_value());
    // A picture that does not decode gives no thumbnail, and no error.
    EXPECT_FALSE(wait(book.thumbnail(bad)).has_value());

    const std::optional<ContactCard> card = wait(book.card(ann));
    ASSERT_TRUE(card.has_value());
    // The card holds the stored bytes unchanged. A picture decoded and written again would not
    // compare equal.
    EXPECT_EQ(card->image, big);
    EXPECT_TRUE(card->thumbnail.has_value());

    // Of two cards only one has a picture: one picture, the full one.
    EXPECT_EQ(wait(book.photos({ann, bob})), QList<QByteArray>{big});
    EXPECT_TRUE(wait(book.photos({bob})).isEmpty());
    EXPECT_TRUE(wait(book.photos({QStringLiteral("nobody")})).isEmpty());
}

TEST(DownscaledJPEG, KeepsTheLongestSideWithinTheLimitAndTurnsPicturesUpright)
{
    // The stored size is that of the pixels before the transformation; the expected size is the
    // one seen after it.
    struct Case
    {
        QSize stored;
        QImageIOHandler::Transformation transform;
        QSize expected;
    };
    // The limit is 256 for the longest side. 1200 by 800 gives 800 * 256 / 1200 = 170.7, so 171.
    // 1200 by 600 with a quarter turn is seen as 600 by 1200 and gives 128 by 256. 100 by 50 is
    // already within the limit and is not enlarged.
    const QList<Case> cases = {
        {{1200, 800}, QImageIOHandler::TransformationNone, {256, 171}},
        {{800, 1200}, QImageIOHandler::TransformationNone, {171, 256}},
        {{1200, 600}, QImageIOHandler::TransformationRotate90, {128, 256}},
        {{100, 50}, QImageIOHandler::TransformationNone, {100, 50}},
    };
    for (const Case& c : cases) {
        const auto out = SystemAddressBook::downscaledJPEG(jpeg(c.stored.width(), c.stored.height(), c.transform), 256);
        ASSERT_TRUE(out.has_value());
        EXPECT_TRUE(out->startsWith("\xff\xd8"));
        // sizeOf() applies any orientation noted in the result. A picture whose pixels were turned
        // but which still carried the old note would be turned twice, measure 256 by 128 and fail.
        const QSize size = sizeOf(*out);
        // One pixel either way leaves room for how the shorter side is rounded.
        EXPECT_NEAR(size.width(), c.expected.width(), 1) << c.stored.width();
        EXPECT_NEAR(size.height(), c.expected.height(), 1) << c.stored.width();
    }
    EXPECT_FALSE(SystemAddressBook::downscaledJPEG(QByteArray("not a picture"), 256).has_value());
    EXPECT_FALSE(SystemAddressBook::downscaledJPEG(QByteArray(), 256).has_value());
}
