// Contact drafts: reading a card, writing a draft back (entries keep their
// identifiers, anchors and unmanaged entries stay), merging drafts, copies
// for other cards and the label lists. In-memory contacts where a single
// field shows the rule; a real store in a temporary folder for round trips.
#include "SolContactsKit/Model/ContactDraft.h"

#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/Model/SolID.h"
#include "tests/common/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace sol;

namespace {

// The result also serves as an e-mail or URL entry in the tests below. A label of nullopt means
// the entry has no label at all, which the card keeps apart from an empty one.
PhoneNumberEntry entry(const QString& id, std::optional<QString> label, const QString& value)
{
    return {id, std::move(label), value};
}

// Profiles made here carry no label. With the default empty URL, a link can come from the service
// and user name alone.
SocialProfileEntry profile(const QString& id, const QString& service, const QString& username, const QString& url = {})
{
    return {id, std::nullopt, SocialProfile{url, username, QString(), service}};
}

// Mind the order: the service comes before the user name here, while InstantMessageAddress takes
// the user name first.
InstantMessageEntry message(const QString& id, const QString& service, const QString& username,
                            std::optional<QString> label = std::nullopt)
{
    return {id, std::move(label), InstantMessageAddress{username, service}};
}

// With isNew left false, the field looks like one read from a card.
ContactDraft::Field field(const QString& id, const QString& label, const QString& value, bool isNew = false)
{
    return {id, label, value, isNew};
}

// Sets the home label and leaves state and country empty, so that the merge tests differ just in
// street, postal code and city.
ContactDraft::Address address(const QString& id, const QString& street, const QString& postalCode,
                              const QString& city = {})
{
    return {.id = id, .label = labels::home, .street = street, .city = city, .postalCode = postalCode};
}

// Works for lists of card entries, whose id member is called identifier; draft fields call theirs
// id and go through values() instead.
QStringList identifiers(const auto& entries)
{
    QStringList ids;
    for (const auto& e : entries)
        ids << e.identifier;
    return ids;
}

QStringList values(const QList<ContactDraft::Field>& fields)
{
    QStringList out;
    for (const auto& f : fields)
        out << f.value;
    return out;
}

// A card as a fetch would give it: an identifier and fields set.
Contact card(const QString& id = QStringLiteral("card-1"))
{
    // Nothing but the identifier is set, so a test sees just the fields it adds itself.
    Contact c;
    c.setIdentifier(id);
    return c;
}

} // namespace

// ---------------------------------------------------------------- reading

TEST(ContactDraftRead, ReadsNamesEntriesAndLinksInCardOrder)
{
    Contact c = card();
    c.setNamePrefix(QStringLiteral("Dr."));
    c.setGivenName(QStringLiteral(" Anna "));
    c.setFamilyName(QStringLiteral("Berg"));
    c.setOrganizationName(QStringLiteral("Acme"));
    c.setDepartmentName(QStringLiteral("Sales"));
    c.setJobTitle(QStringLiteral("Lead"));
    c.setPhoneNumbers({entry("p1", labels::phoneMobile, "+46 70 123 45 67"), entry("p2", std::nullopt, "555")});
    c.setEmailAddresses({entry("e1", labels::work, "anna@acme.example")});
    // The first and third entries are anchors. The first has its scheme in capitals and the third
    // has no label, so an anchor is recognised by how its value starts and not by its label. The
    // second merely contains the prefix further on and stays an ordinary URL.
    c.setUrlAddresses({entry("u1", SolID::anchorLabel, "SOLCONTACTS://C/ABCDEFGH?h=1"),
                       entry("u2", labels::urlHomePage, "https://example.org/solcontacts://c/X"),
                       entry("u3", std::nullopt, "solcontacts://c/ZZZZZZZZ")});
    const PostalAddress home{"Storgatan 1\nLgh 2", "Norr", "Umeå", "", "", "903 26", "Sweden", "se"};
    c.setPostalAddresses({{"a1", std::nullopt, home}});
    // A birthday may lack its year; the missing year has to survive the reading as nullopt.
    c.setBirthday(DateComponents{std::nullopt, 4, 1});
    // The third profile names neither service nor user name, so both must be worked out from its
    // URL: instagram.com gives the service and the path gives "anna.b".
    c.setSocialProfiles({profile("s1", "LinkedIn", "anna-berg"), profile("s2", "Flickr", "anna"),
                         profile("s3", "", "", "https://instagram.com/anna.b")});
    // "  Tele-Gram " must still be taken for Telegram, so spaces, letter case and the hyphen don't
    // count when a service is matched.
    c.setInstantMessageAddresses(
        {message("m1", "Skype", "anna"), message("m2", "  Tele-Gram ", "annab"), message("m3", "Signal", "")});

    const ContactDraft d(c);
    EXPECT_EQ(d.id, "card-1");
    EXPECT_FALSE(d.accountID);
    // The card holds two anchors, yet the draft reports none. An unset anchorURL tells apply() to
    // leave the card's anchors alone, so reading must not fill it.
    EXPECT_FALSE(d.anchorURL);
    EXPECT_EQ(d.namePrefix, "Dr.");
    EXPECT_EQ(d.givenName, " Anna ") << "names are read untrimmed";
    EXPECT_EQ(d.organization, "Acme");
    EXPECT_EQ(d.department, "Sales");
    EXPECT_EQ(d.jobTitle, "Lead");
    // A label that is absent on the card becomes an empty string in the draft, as p2 shows.
    EXPECT_EQ(d.phones, (QList{field("p1", labels::phoneMobile, "+46 70 123 45 67"), field("p2", "", "555")}));
    EXPECT_EQ(d.emails, (QList{field("e1", labels::work, "anna@acme.example")}));
    EXPECT_EQ(d.urls, (QList{field("u2", labels::urlHomePage, "https://example.org/solcontacts://c/X")}))
        << "anchor entries in any letter case stay out; a later mention of the prefix does not";
    ASSERT_EQ(d.addresses.size(), 1);
    // The district "Norr" and the country code "se" have no place in a draft address. apply() has
    // to take them from the card entry again when it writes.
    EXPECT_EQ(d.addresses[0],
              (ContactDraft::Address{"a1", "", "Storgatan 1\nLgh 2", "Umeå", "", "903 26", "Sweden", false}));
    EXPECT_EQ(d.birthday, (DateComponents{std::nullopt, 4, 1}));

    // Profiles first (card order), then messages; the unknown service, the
    // empty user name and the profile that gives no link are left out.
    const QList<LinkedAccount> expected{{"s1", LinkService::linkedin, "anna-berg", false},
                                        {"s3", LinkService::instagram, "anna.b", false},
                                        {"m2", LinkService::telegram, "annab", false}};
    EXPECT_EQ(d.links, expected);
    // Remembers which links came from message entries, so that applyLinks() can write them back
    // there instead of making social profiles of them.
    EXPECT_EQ(d.messageLinkIDs, QSet<QString>{"m2"});
}

TEST(ContactDraftRead, TwitterMessageIsAnXLink)
{
    Contact c = card();
    c.setInstantMessageAddresses({message("m1", "Twitter", "@anna")});
    const ContactDraft d(c);
    // The old service name maps to x, and the handle keeps its "@": reading doesn't clean handles,
    // writing does.
    EXPECT_EQ(d.links, (QList<LinkedAccount>{{"m1", LinkService::x, "@anna", false}}));
    EXPECT_EQ(d.messageLinkIDs, QSet<QString>{"m1"});
}

TEST(ContactDraftRead, CardWithoutEntriesGivesAnEmptyDraft)
{
    const ContactDraft d(card());
    EXPECT_TRUE(d.phones.isEmpty() && d.emails.isEmpty() && d.urls.isEmpty() && d.addresses.isEmpty());
    EXPECT_FALSE(d.birthday);
    EXPECT_TRUE(d.links.isEmpty());
    EXPECT_TRUE(d.messageLinkIDs.isEmpty());
    EXPECT_TRUE(d.isEmpty());
    // Compares with a draft built from the identifier alone, so reading a bare card must not leave
    // a trace in some other member.
    EXPECT_EQ(d, [] {
        ContactDraft e(QStringLiteral("card-1"), std::nullopt);
        return e;
    }());
}

TEST(ContactDraftRead, ContactNotAddedYetHasNoID)
{
    // The id is unset here rather than an empty string, which keeps a contact that was not added
    // apart from a stored card.
    EXPECT_FALSE(ContactDraft(Contact()).id);
}

TEST(ContactDraftRead, KeysToFetchAreTheNineteenDraftKeys)
{
    const QList<ContactKey>& keys = ContactDraft::keysToFetch();
    // The size and some positions are pinned, so a key added, removed or moved shows up here.
    // StoreDraft::fetch() passes this same list to the store.
    ASSERT_EQ(keys.size(), 19);
    EXPECT_EQ(keys.first(), ContactKey::identifier);
    EXPECT_EQ(keys[16], ContactKey::instantMessageAddresses);
    // Dates and related names for their labels only (former marks).
    EXPECT_EQ(keys.last(), ContactKey::contactRelations);
    const ContactKeys set(keys);
    EXPECT_TRUE(set.contains(ContactKey::dates));
    // The draft has no member for these, so they are not fetched. An edit saved through a draft
    // leaves such fields as they were; the store test below checks this with the note.
    for (ContactKey k : {ContactKey::note, ContactKey::imageData, ContactKey::phoneticGivenName})
        EXPECT_FALSE(set.contains(k));
}

TEST(ContactDraft, IsEmpty)
{
    // A row changes a default draft and states whether it then counts as empty. What counts is
    // content that could be written, not mere presence of an entry.
    struct Case
    {
        const char* name;
        std::function<void(ContactDraft&)> change;
        bool empty;
    };
    const QList<Case> cases{
        {"nothing", [](ContactDraft&) {}, true},
        {"spaces and tabs in names",
         [](ContactDraft& d) {
             // Spaces, tabs and the no-break space U+00A0 count as blank. A line break does not,
             // as two rows below show, although apply() trims one from the end of a name.
             d.givenName = QStringLiteral(" \t ");
             d.jobTitle = QString(QChar(0x00A0));
         },
         true},
        {"anchor, ids and account only",
         [](ContactDraft& d) {
             // These say where a draft belongs and tell nothing about the person, so they don't
             // make it non-empty.
             d.anchorURL = SolID::url("ABCDEFGH");
             d.id = "c";
             d.accountID = "a";
         },
         true},
        {"labels without values", [](ContactDraft& d) { d.phones << field("p", labels::home, "  "); }, true},
        {"link whose handle cleans to nothing",
         [](ContactDraft& d) {
             // After the spaces and the "@" are removed no user name remains, so the link carries
             // no content.
             d.links << LinkedAccount{"l", LinkService::instagram, " @ ", false};
         },
         true},
        {"blank address", [](ContactDraft& d) { d.addresses << address("a", " \t", " "); }, true},
        {"line break in a name", [](ContactDraft& d) { d.nickname = QStringLiteral("\n"); }, false},
        {"address of a line break", [](ContactDraft& d) { d.addresses << address("a", "\n", ""); }, false},
        {"an e-mail", [](ContactDraft& d) { d.emails << field("e", "", "a@b"); }, false},
        {"a link",
         [](ContactDraft& d) {
             d.links << LinkedAccount{"l", LinkService::github, "anna", false};
         },
         false},
        {"a birthday",
         [](ContactDraft& d) {
             d.birthday = DateComponents{1990, 1, 2};
         },
         false},
    };
    for (const Case& c : cases) {
        ContactDraft d;
        c.change(d);
        EXPECT_EQ(d.isEmpty(), c.empty) << c.name;
    }
}

TEST(ContactDraft, AddressIsEmptyAndFill)
{
    // The country alone makes the address non-empty. Once it is blank, the remaining id, label and
    // isNew flag don't count.
    ContactDraft::Address a{.id = "a1", .label = labels::work, .country = "Norway", .isNew = true};
    EXPECT_FALSE(a.isEmpty());
    // U+2003, the em space, is blank too, so the check is not limited to ASCII.
    a.country = QStringLiteral("\t\u2003");
    EXPECT_TRUE(a.isEmpty());

    a.country = QStringLiteral("Norway");
    a.city = QStringLiteral("Bergen");
    // fill() overwrites street, city, state and postal code even with empty text: "Bergen" becomes
    // "". The country is the exception, because an empty one leaves "Norway" in place. The id,
    // label and isNew flag belong to the entry being filled and stay.
    a.fill({.street = "1 Main St", .city = "", .state = "NY", .postalCode = "10001", .country = ""});
    EXPECT_EQ(a, (ContactDraft::Address{"a1", labels::work, "1 Main St", "", "NY", "10001", "Norway", true}));
    // A country that is given does replace the old one.
    a.fill({.street = "x", .country = "USA"});
    EXPECT_EQ(a.country, "USA");
}

TEST(ContactDraft, PhoneKey)
{
    // The key holds the digits of the number, cut to the last ten. "+1 (212) 555-0100" has eleven
    // digits and loses the leading 1; "00 44 20 7946 0001" has fourteen and loses "0044". Shorter
    // numbers keep all their digits, and text without digits gives an empty key. The last two rows
    // show that digits of other scripts are kept as written. Those of the final row take two
    // UTF-16 units apiece, so the scan must go by code point and not by QChar.
    const QList<std::pair<QString, QString>> cases{
        {"+1 (212) 555-0100", "2125550100"},
        {"00 44 20 7946 0001", "2079460001"},
        {"555", "555"},
        {"n/a", ""},
        {"", ""},
        {QStringLiteral("\u0661\u0662\u0663-45"), QStringLiteral("\u0661\u0662\u066345")},
        {QStringLiteral("\U0001D7D9\U0001D7DA 3"), QStringLiteral("\U0001D7D9\U0001D7DA3")},
    };
    for (const auto& [value, key] : cases)
        EXPECT_EQ(ContactDraft::phoneKey(value), key) << value.toStdString();
}

TEST(ContactDraft, EqualityCoversFlagsAndOrder)
{
    ContactDraft a(QStringLiteral("c"), std::nullopt);
    a.phones = {field("p1", "", "1"), field("p2", "", "2")};
    // The message link ids form a set, so their order makes no difference to equality, unlike the
    // order of the phones below.
    a.messageLinkIDs = {"x", "y"};
    ContactDraft b = a;
    b.messageLinkIDs = {"y", "x"};
    EXPECT_EQ(a, b);

    // The flag alone makes two drafts differ, even with the same id, label and value.
    b.phones[1].isNew = true;
    EXPECT_NE(a, b);
    b = a;
    std::swap(b.phones[0], b.phones[1]);
    EXPECT_NE(a, b);
    b = a;
    b.birthday = DateComponents{std::nullopt, 1, 1};
    EXPECT_NE(a, b);
}

// ---------------------------------------------------------------- writing

TEST(ContactDraftWrite, KeyedRewriteKeepsIdentifiersAndOrder)
{
    // apply() pairs draft fields with card entries by id and takes the order from the draft. Here
    // the draft ends as p1, a foreign field, a blank p2 and p3, which gives three entries on the
    // card.
    Contact c = card();
    c.setPhoneNumbers({entry("p1", labels::home, "111 111 1111"), entry("p2", labels::work, "222"),
                       entry("p3", labels::other, "333")});
    ContactDraft d(c);
    // Names are read untrimmed but written trimmed, line break included.
    d.givenName = QStringLiteral("  Anna \n");
    d.phones[0].value = QStringLiteral("  111 000 1111 ");
    d.phones[0].label = QString();             // an empty label stays empty, not absent
    d.phones[1].value = QStringLiteral(" \t"); // blank: dropped
    // Put between two existing entries to show that its place in the draft is kept, although the
    // card has no entry with that id.
    d.phones.insert(1, field("not-on-card", labels::phoneMobile, "444"));
    d.apply(c);

    EXPECT_EQ(c.givenName(), "Anna");
    const QList<PhoneNumberEntry> phones = c.phoneNumbers();
    ASSERT_EQ(phones.size(), 3);
    EXPECT_EQ(phones[0], entry("p1", QString(""), "111 000 1111"));
    // Equality alone might hide the difference between an absent and an empty label, so the
    // presence is checked by itself.
    ASSERT_TRUE(phones[0].label.has_value());
    EXPECT_EQ(phones[1].label, labels::phoneMobile);
    EXPECT_EQ(phones[1].value, "444");
    EXPECT_FALSE(QStringList({"p1", "p2", "p3", "not-on-card"}).contains(phones[1].identifier))
        << "an entry the card does not hold gets a new identifier";
    // The untouched entry after the dropped one still matches by id; matching by position would
    // have given it the identifier of p2.
    EXPECT_EQ(phones[2], entry("p3", labels::other, "333"));
}

TEST(ContactDraftWrite, RepeatedDraftIDsGiveDistinctEntries)
{
    Contact c = card();
    c.setEmailAddresses({entry("e1", labels::home, "a@example.org")});
    ContactDraft d(c);
    // The first field with id "e1" takes over the card's entry. The second can't claim it again
    // and gets a new identifier; otherwise two entries of one card would share one.
    d.emails << field("e1", labels::work, "b@example.org");
    d.apply(c);
    const auto emails = c.emailAddresses();
    ASSERT_EQ(emails.size(), 2);
    EXPECT_EQ(emails[0].identifier, "e1");
    EXPECT_NE(emails[1].identifier, "e1");
    EXPECT_EQ(emails[1].value, "b@example.org");
}

TEST(ContactDraftWrite, AnchorEntries)
{
    // The ordinary URL stands first on purpose, so the cases show anchors being moved to the
    // front. The second anchor has mixed case and no label, so it is found by its value.
    const QList<UrlEntry> cardUrls{entry("home", labels::urlHomePage, "https://anna.example"),
                                   entry("a1", SolID::anchorLabel, "solcontacts://c/AAAAAAAA"),
                                   entry("a2", std::nullopt, "SolContacts://c/BBBBBBBB?h=1")};
    struct Case
    {
        const char* name;
        QList<UrlEntry> card;
        // Unset keeps the anchors of the card; a value replaces them with a single one.
        std::optional<QString> anchorURL;
        QList<UrlEntry> expected; // "*" stands for a new identifier
    };
    const QString fresh = QStringLiteral("solcontacts://c/CCCCCCCC?r=2");
    const QList<Case> cases{
        {"no anchor URL keeps both, in front", cardUrls, std::nullopt, {cardUrls[1], cardUrls[2], cardUrls[0]}},
        {"anchor URL replaces the first and drops the second",
         cardUrls,
         fresh,
         {entry("a1", SolID::anchorLabel, fresh), cardUrls[0]}},
        {"anchor URL on a card without one goes first",
         {cardUrls[0]},
         fresh,
         {entry("*", SolID::anchorLabel, fresh), cardUrls[0]}},
    };
    for (const Case& tc : cases) {
        Contact c = card();
        c.setUrlAddresses(tc.card);
        ContactDraft d(c);
        d.anchorURL = tc.anchorURL;
        d.apply(c);
        const QList<UrlEntry> urls = c.urlAddresses();
        ASSERT_EQ(urls.size(), tc.expected.size()) << tc.name;
        for (qsizetype i = 0; i < urls.size(); ++i) {
            UrlEntry want = tc.expected[i];
            // The new identifier can't be known beforehand. It is checked to be none of the card's
            // own and then copied into the expected entry, so that the comparison below still
            // covers label and value.
            if (want.identifier == "*") {
                EXPECT_FALSE(identifiers(tc.card).contains(urls[i].identifier)) << tc.name;
                want.identifier = urls[i].identifier;
            }
            EXPECT_EQ(urls[i], want) << tc.name << " #" << i;
        }
    }
}

TEST(ContactDraftWrite, PostalAddressesKeepPartsTheDraftDoesNotHold)
{
    // Both entries hold the same full address. The first is edited, the second blanked, and a
    // third is added to the draft.
    Contact c = card();
    const PostalAddress home{"Storgatan 1", "Norr", "Umeå", "Västerbotten", "", "903 26", "Sweden", "se"};
    c.setPostalAddresses({{"a1", labels::home, home}, {"a2", labels::work, home}});
    ContactDraft d(c);
    // The surrounding space and line break are trimmed on writing.
    d.addresses[0].street = QStringLiteral(" Storgatan 3\n");
    d.addresses[0].label = QStringLiteral("summer");
    d.addresses[1] = address("a2", " \t ", "\t"); // blank: the card entry goes
    d.addresses << ContactDraft::Address{.id = "new", .label = labels::other, .city = "Oslo", .isNew = true};
    d.apply(c);

    const QList<PostalAddressEntry> postal = c.postalAddresses();
    ASSERT_EQ(postal.size(), 2);
    // Starts from the address on the card, since district, country code and the other parts must
    // survive an edit of the street.
    PostalAddress changed = home;
    changed.street = QStringLiteral("Storgatan 3");
    EXPECT_EQ(postal[0], (PostalAddressEntry{"a1", QString("summer"), changed}));
    // The new address must take neither the draft's id nor the identifier of the entry just
    // dropped, and it must not inherit parts such as "Norr" from that entry.
    EXPECT_NE(postal[1].identifier, "new");
    EXPECT_NE(postal[1].identifier, "a2");
    EXPECT_EQ(postal[1].value, (PostalAddress{"", "", "Oslo", "", "", "", "", ""}));
}

TEST(ContactDraftWrite, BirthdayIsSetAndRemoved)
{
    Contact c = card();
    c.setBirthday(DateComponents{1980, 5, 6});
    ContactDraft d(c);
    // For the birthday an unset value means removal. That differs from anchorURL, where unset
    // means keep.
    d.birthday.reset();
    d.apply(c);
    EXPECT_FALSE(c.birthday());
    // 29 February without a year must be written and read back unchanged, as there is no year to
    // test for a leap day.
    d.birthday = DateComponents{std::nullopt, 2, 29};
    d.apply(c);
    EXPECT_EQ(c.birthday(), (DateComponents{std::nullopt, 2, 29}));
}

TEST(ContactDraftWrite, LinksLeaveUnmanagedEntriesAlone)
{
    const SocialProfileEntry flickr = profile("s-flickr", "Flickr", "anna");
    const SocialProfileEntry linkedin = profile("s-li", "LinkedIn", "anna-berg");
    // Skype and Flickr give no link, so the draft knows nothing of these entries and applyLinks()
    // has to carry them over from the card.
    const InstantMessageEntry skype = message("m-skype", "Skype", "anna.b", labels::home);

    // Only an unmanaged profile: a draft without links writes nothing.
    Contact c = card();
    c.setSocialProfiles({flickr});
    c.setInstantMessageAddresses({skype});
    ContactDraft(c).applyLinks(c);
    EXPECT_EQ(c.socialProfiles(), QList{flickr});

    // A managed profile with the links removed from the draft disappears.
    c.setSocialProfiles({flickr, linkedin});
    ContactDraft d(c);
    // Just the LinkedIn profile became a link. Clearing the links therefore asks for the removal
    // of that one profile, not of the profile list.
    ASSERT_EQ(d.links.size(), 1);
    d.links.clear();
    d.apply(c);
    EXPECT_EQ(c.socialProfiles(), QList{flickr});
    EXPECT_EQ(c.instantMessageAddresses(), QList{skype});
}

TEST(ContactDraftWrite, LinksWriteProfilesAndMessages)
{
    Contact c = card();
    const SocialProfileEntry flickr = profile("s-flickr", "Flickr", "anna");
    const SocialProfileEntry ig = profile("s-ig", "Instagram", "anna.b");
    const SocialProfileEntry gh = profile("s-gh", "GitHub", "anna");
    c.setSocialProfiles({ig, flickr, gh});
    c.setInstantMessageAddresses({message("m-tg", "Telegram ", "old", QString("chat")),
                                  message("m-sig", "Signal", "+46701234567"), message("m-skype", "Skype", "a")});

    ContactDraft d(c);
    // Flickr and Skype are skipped in reading, so the links are Instagram, GitHub, Telegram and
    // Signal, in this order. The indexes below depend on it.
    ASSERT_EQ(d.links.size(), 4);
    d.links[0].handle = QStringLiteral("@anna.b");  // changed as text, same cleaned handle
    d.links[1].handle = QStringLiteral(" @ ");      // cleans to nothing: its entry goes
    d.links[2].handle = QStringLiteral("@newname"); // a message link: username changes in place
    // Its id is not among the message link ids, so it is written as a social profile, even though
    // the service is a messenger.
    d.links << LinkedAccount{"added", LinkService::whatsapp, "+46 70 999 99 99", true};
    d.applyLinks(c);

    const QList<SocialProfileEntry> profiles = c.socialProfiles();
    // Flickr, Instagram and the added WhatsApp profile; the GitHub profile went with its handle.
    ASSERT_EQ(profiles.size(), 3);
    EXPECT_EQ(profiles[0], flickr) << "unmanaged entries come first";
    EXPECT_EQ(profiles[1].identifier, "s-ig");
    EXPECT_EQ(profiles[1].value.username, "anna.b");
    EXPECT_EQ(profiles[1].value.service, "Instagram");
    EXPECT_FALSE(profiles[2].label.has_value());
    // The id from the draft is not used for the new entry, and neither is that of the GitHub
    // profile that was dropped.
    EXPECT_FALSE(QStringList({"s-ig", "s-gh", "s-flickr", "added"}).contains(profiles[2].identifier));
    EXPECT_EQ(profiles[2].value.service, displayName(LinkService::whatsapp));
    // The written profile is complete in itself: display name of the service, cleaned handle and
    // the web address built from both.
    EXPECT_EQ(profiles[2].value.username, cleanHandle(LinkService::whatsapp, "+46 70 999 99 99"));
    EXPECT_EQ(profiles[2].value.urlString,
              LinkedAccount({"added", LinkService::whatsapp, "+46 70 999 99 99", true}).webURL()->toString());

    const QList<InstantMessageEntry> messages = c.instantMessageAddresses();
    // The same order as for profiles: the unmanaged Skype entry moves to the front, then the
    // entries behind links follow in draft order.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0], message("m-skype", "Skype", "a"));
    EXPECT_EQ(messages[1], message("m-tg", "Telegram ", "newname", QString("chat")))
        << "service text, label and identifier kept";
    EXPECT_EQ(messages[2], message("m-sig", "Signal", "+46701234567"));
}

TEST(ContactDraftWrite, MessageUsernameIsWrittenInCleanedForm)
{
    Contact c = card();
    c.setInstantMessageAddresses({message("m1", "Telegram", "@annab", labels::home)});
    // The draft is not edited, yet the card changes: "@annab" is read as it stands and written as
    // "annab". So an unchanged draft leaves a card untouched only if its handles are in cleaned
    // form already.
    ContactDraft(c).applyLinks(c);
    EXPECT_EQ(c.instantMessageAddresses(), QList{message("m1", "Telegram", "annab", labels::home)});
    // The link came from a message entry and goes back there; no profile is made beside it.
    EXPECT_TRUE(c.socialProfiles().isEmpty());
}

TEST(ContactDraftWrite, LinksNeedBothKeys)
{
    test::TempDir tmp;
    const QString root = tmp.filePath("book");
    QDir().mkpath(root + "/home");
    tmp.write("book/home/a.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a\r\nN:Berg;Anna;;;\r\nFN:Anna Berg\r\n"
                                 "X-SOCIALPROFILE;TYPE=linkedin;X-USER=anna:https://linkedin.com/in/anna\r\n"
                                 "END:VCARD\r\n");
    ContactStore store(root);
    // The identifier is looked up first, then the contact is fetched with the social profiles
    // alone, so its message entries were not loaded.
    Contact c = store.unifiedContact(
        store.unifiedContacts(ContactPredicate::matchingName("Berg"), {ContactKey::identifier})[0].identifier(),
        {ContactKey::socialProfiles});
    ContactDraft d;
    // There is a link to write, so the empty set of changed keys below comes from the missing key
    // and not from a draft without links. With one of the two lists unknown, applyLinks() writes
    // neither.
    d.links << LinkedAccount{"x", LinkService::github, "anna", true};
    d.applyLinks(c);
    EXPECT_TRUE(c.changedKeys().isEmpty());
}

TEST(ContactDraftWrite, StaleMessageLinkDoesNotDuplicateAnEntry)
{
    // The draft was read while the entry named a known service; since then
    // another program changed its service to one that gives no link.
    Contact c = card();
    c.setInstantMessageAddresses({message("m1", "Telegram", "anna")});
    ContactDraft d(c);
    c.setInstantMessageAddresses({message("m1", "Pager", "anna")});
    d.links[0].handle = QStringLiteral("anna2");
    // The draft still lists m1 among its message links, while the card's entry now counts as
    // unmanaged. Carrying the entry over and writing the link as well would give m1 twice. The id
    // decides instead: one entry remains, and it gets the new user name.
    d.applyLinks(c);
    const auto messages = c.instantMessageAddresses();
    EXPECT_EQ(identifiers(messages), QStringList{"m1"});
    EXPECT_EQ(messages[0].value.username, "anna2");
}

namespace {

// A card with something for each rule: an anchor URL without a label, a phone with the custom
// label "boat", an address with a district and a country code, a profile and a message entry that
// give links, one of each that give none, and a note the draft doesn't hold.
const QByteArray anna =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna-1\r\nN:Berg;Anna;;Dr.;\r\nFN:Dr. Anna Berg\r\nNICKNAME:Annie\r\n"
    "ORG:Acme;Sales\r\nTITLE:Lead\r\n"
    "TEL;TYPE=CELL:+46 70 123 45 67\r\nTEL;TYPE=WORK:+46 8 123 456\r\nitem1.TEL:555\r\nitem1.X-ABLabel:boat\r\n"
    "EMAIL;TYPE=INTERNET,HOME:anna@example.org\r\n"
    "item2.ADR;TYPE=HOME;X-APPLE-SUBLOCALITY=Norr:;;Storgatan 1;Umeå;;903 26;Sweden\r\nitem2.X-ABADR:se\r\n"
    "URL:solcontacts://c/ABCDEFGH?r=2\r\nitem3.URL:https://anna.example\r\nitem3.X-ABLabel:_$!<HomePage>!$_\r\n"
    "BDAY:1985-04-01\r\nX-SOCIALPROFILE;TYPE=linkedin;X-USER=anna-berg:https://linkedin.com/in/anna-berg\r\n"
    "X-SOCIALPROFILE;TYPE=flickr;X-USER=anna:https://flickr.com/anna\r\n"
    "IMPP;X-SERVICE-TYPE=Skype:skype:anna.b\r\nIMPP;X-SERVICE-TYPE=Telegram:x-apple:annab\r\n"
    "NOTE:Keep me\r\nX-CUSTOM:kept\r\nEND:VCARD\r\n";

// Puts the card above into a store in a temporary folder. fetch() and save() open a new
// ContactStore on every call, so a test sees what was written to the folder and not what a store
// object still has in memory.
struct StoreDraft : ::testing::Test
{
    test::TempDir tmp;
    // Must stay below tmp: members are initialised in the order of their declaration, and this one
    // uses it.
    QString root = tmp.filePath("book");
    QString cardID;

    void SetUp() override
    {
        QDir().mkpath(root + "/home");
        tmp.write("book/home/anna.vcf", anna);
        ContactStore store(root);
        // value(0) gives a default contact if the search finds nothing, so a failed lookup ends at
        // the assertion below instead of reading past the list.
        cardID = store.unifiedContacts(ContactPredicate::matchingName("Berg"), {ContactKey::identifier})
                     .value(0)
                     .identifier();
        ASSERT_FALSE(cardID.isEmpty());
    }
    Contact fetch() const { return ContactStore(root).unifiedContact(cardID, ContactDraft::keysToFetch()); }
    void save(const Contact& c) const
    {
        SaveRequest request;
        request.updateContact(c);
        ContactStore(root).execute(request);
    }
};

} // namespace

TEST_F(StoreDraft, ReadAndWrittenStraightBackChangesNothing)
{
    Contact c = fetch();
    const ContactDraft d(c);
    // LinkedIn and Telegram give links, Flickr and Skype don't. The single URL is the home page,
    // as the anchor is left out.
    EXPECT_EQ(d.links.size(), 2);
    EXPECT_EQ(d.messageLinkIDs.size(), 1);
    EXPECT_EQ(d.urls.size(), 1);
    d.apply(c);
    // apply() must not mark a key as changed when the result equals what the card holds, or
    // opening and closing a card would already cause a save.
    EXPECT_TRUE(c.changedKeys().isEmpty()) << "changed keys: " << c.changedKeys().bits();
}

TEST_F(StoreDraft, SavedEditKeepsTheOtherEntriesAndTheRestOfTheCard)
{
    Contact c = fetch();
    ContactDraft d(c);
    // Taken before the edits, as the reference for what must come back from the store unchanged.
    const ContactDraft before = d;
    d.phones[1].value = QStringLiteral("+46 8 999 999");
    d.emails << field("new-e", labels::work, "anna@acme.example", true);
    d.apply(c);
    save(c);

    const Contact after = fetch();
    const ContactDraft reread(after);
    ASSERT_EQ(reread.phones.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reread.phones[i].label, before.phones[i].label) << i;
    // The untouched entries keep their identifiers. (The store derives an
    // entry's identifier from its text, so the edited one gets a new one.)
    EXPECT_EQ(reread.phones[0].id, before.phones[0].id);
    EXPECT_EQ(reread.phones[2].id, before.phones[2].id);
    EXPECT_EQ(reread.phones[1].value, "+46 8 999 999");
    EXPECT_EQ(values(reread.emails), (QStringList{"anna@example.org", "anna@acme.example"}));
    EXPECT_EQ(reread.emails[0].id, before.emails[0].id);
    // Whole entries are compared here, identifiers included, so an edit of phones and e-mails must
    // not disturb the other lists.
    EXPECT_EQ(reread.urls, before.urls);
    EXPECT_EQ(reread.addresses, before.addresses);
    EXPECT_EQ(reread.links, before.links);

    // Fetched with all keys, since the note is outside the draft's keys and the anchor and address
    // parts can't be seen through a draft.
    const Contact full = ContactStore(root).unifiedContact(cardID, ContactKeys::all());
    EXPECT_EQ(full.note(), "Keep me");
    EXPECT_EQ(full.postalAddresses().value(0).value.isoCountryCode, "se");
    EXPECT_EQ(full.postalAddresses().value(0).value.subLocality, "Norr");
    // The anchor and the home page. The draft had no anchorURL, so the anchor is kept, and it
    // comes first.
    ASSERT_EQ(full.urlAddresses().size(), 2);
    EXPECT_EQ(full.urlAddresses()[0].value, "solcontacts://c/ABCDEFGH?r=2");
    EXPECT_EQ(full.instantMessageAddresses().size(), 2);
}

TEST_F(StoreDraft, CopyWithFreshIDsReplacesTheEntriesOfTheCard)
{
    Contact c = fetch();
    const ContactDraft d(c);
    // The target is the same card, but its entries get new ids all the same, so apply() finds no
    // partner for them on the card.
    const ContactDraft copy = d.withFreshIDs(cardID);
    // The copy is not saved until after the loop, so fetch() in there still returns the card's
    // original entries to compare with.
    copy.apply(c);
    // None of the card's entries is matched: each one is replaced.
    for (const auto& e : c.phoneNumbers())
        EXPECT_FALSE(identifiers(fetch().phoneNumbers()).contains(e.identifier));
    save(c);

    const ContactDraft reread(fetch());
    EXPECT_EQ(values(reread.phones), values(d.phones));
    EXPECT_EQ(reread.addresses.size(), 1);
    EXPECT_EQ(reread.addresses[0].street, d.addresses[0].street);
    // Every link became a social profile, the unmanaged one (Flickr) stayed.
    const Contact full = ContactStore(root).unifiedContact(cardID, ContactKeys::all());
    // Flickr, LinkedIn and Telegram. The copy has no message link ids, so the Telegram link moved
    // from the messages to the profiles, and Skype is the one message left.
    EXPECT_EQ(full.socialProfiles().size(), 3);
    EXPECT_EQ(full.instantMessageAddresses().size(), 1);
    EXPECT_EQ(full.urlAddresses().value(0).value, "solcontacts://c/ABCDEFGH?r=2");
}

TEST_F(StoreDraft, NewCardFromADraftReadsBackTheSame)
{
    // Neither card id nor account: the store assigns an identifier when the contact is added.
    ContactDraft d(std::nullopt, std::nullopt);
    d.givenName = QStringLiteral("Cleo");
    d.familyName = QStringLiteral("Young");
    d.organization = QStringLiteral("Acme");
    d.phones << field("n1", labels::phoneMobile, "+46 70 555 00 11", true) << field("n2", "", "555", true);
    d.emails << field("n3", labels::work, "cleo@acme.example", true);
    d.urls << field("n4", "blog", "https://cleo.example", true);
    d.addresses << ContactDraft::Address{"n5",     labels::home, "Kungsgatan 2\nLgh 1", "Stockholm", "", "111 22",
                                         "Sweden", true};
    d.birthday = DateComponents{std::nullopt, 12, 24};
    // Both links are new and have no message link id, so both are stored as profiles, Signal
    // included. This is why the set of message link ids is empty again after reading.
    d.links << LinkedAccount{"n6", LinkService::x, "@cleo", true}
            << LinkedAccount{"n7", LinkService::signal, "+46705550011", true};
    d.anchorURL = SolID::url("CCCCCCCC");

    Contact fresh;
    d.apply(fresh);
    SaveRequest request;
    request.addContact(fresh, QStringLiteral("home"));
    ContactStore(root).execute(request);
    // The request hands back the added contacts once it has been executed; the identifier isn't
    // known earlier.
    const QString id = request.addedContacts().value(0).identifier();
    ASSERT_FALSE(id.isEmpty());

    const Contact stored = ContactStore(root).unifiedContact(id, ContactDraft::keysToFetch());
    const ContactDraft reread(stored);
    ContactDraft expected = d;
    expected.id = id;
    // Reading leaves anchors out of the draft, so the expected draft must not have one. The anchor
    // itself is checked on the stored contact at the end.
    expected.anchorURL.reset();
    expected.links[0].handle = QStringLiteral("cleo"); // written in cleaned form
    // Identifiers are the store's; compare everything else.
    const auto sameIDs = [](auto& want, const auto& got) {
        ASSERT_EQ(want.size(), got.size());
        for (qsizetype i = 0; i < want.size(); ++i) {
            want[i].id = got[i].id;
            want[i].isNew = false;
        }
    };
    sameIDs(expected.phones, reread.phones);
    sameIDs(expected.emails, reread.emails);
    sameIDs(expected.urls, reread.urls);
    sameIDs(expected.addresses, reread.addresses);
    sameIDs(expected.links, reread.links);
    // With ids and flags aligned, one comparison covers the remaining members, including names,
    // order, labels and birthday.
    EXPECT_EQ(reread, expected);
    EXPECT_EQ(stored.urlAddresses().value(0).value, "solcontacts://c/CCCCCCCC");
    EXPECT_EQ(stored.urlAddresses().value(0).label, SolID::anchorLabel);
}

// ---------------------------------------------------------------- merging

TEST(ContactDraftMerge, EmptyAndSingleList)
{
    // No drafts give a blank draft without id or account, not an error.
    EXPECT_EQ(ContactDraft::merged({}), ContactDraft(std::nullopt, std::nullopt));
    ContactDraft one(QStringLiteral("c1"), QStringLiteral("acc"));
    one.givenName = QStringLiteral("Anna");
    one.phones << field("p", labels::home, "1");
    one.anchorURL = SolID::url("ABCDEFGH");
    // A single draft comes back whole, with its own entry ids, flags and anchor.
    EXPECT_EQ(ContactDraft::merged({one}), one);
}

TEST(ContactDraftMerge, FirstNonBlankTextWins)
{
    const auto named = [](const QString& given) {
        ContactDraft d;
        d.givenName = given;
        return d;
    };
    struct Case
    {
        QStringList given;
        QString expected;
    };
    // Blank is meant as in isEmpty(): the tab is passed over and "Cleo" wins, while a line break
    // counts as text and beats "Anna". If nothing but blanks is offered, the space is preferred to
    // the empty string.
    const QList<Case> cases{
        {{"  ", "Anna"}, "Anna"}, {{"Ann", "Anna"}, "Ann"}, {{"", "\t", "Cleo"}, "Cleo"},
        {{"", " "}, " "},         {{"\n", "Anna"}, "\n"},
    };
    for (const Case& c : cases) {
        QList<ContactDraft> drafts;
        for (const QString& g : c.given)
            drafts << named(g);
        EXPECT_EQ(ContactDraft::merged(drafts).givenName, c.expected) << c.given.join('|').toStdString();
    }
}

TEST(ContactDraftMerge, KeepsTheFirstDraftsIdentityAndBirthday)
{
    // The merged draft is meant for the card of the first one, so id, account, anchor and message
    // link ids come from there and are not filled in from later drafts.
    ContactDraft a(QStringLiteral("c1"), QStringLiteral("acc1"));
    a.messageLinkIDs = {"m1"};
    a.links << LinkedAccount{"m1", LinkService::telegram, "anna", false};
    ContactDraft b(QStringLiteral("c2"), QStringLiteral("acc2"));
    // Must not be taken over although the first draft has no anchor, as it belongs to the second
    // card.
    b.anchorURL = SolID::url("BBBBBBBB");
    b.birthday = DateComponents{std::nullopt, 3, 4};
    b.messageLinkIDs = {"m2"};
    b.links << LinkedAccount{"m2", LinkService::signal, "+46701234567", false};
    ContactDraft c;
    c.birthday = DateComponents{1990, 1, 1};

    const ContactDraft m = ContactDraft::merged({a, b, c});
    EXPECT_EQ(m.id, "c1");
    EXPECT_EQ(m.accountID, "acc1");
    EXPECT_FALSE(m.anchorURL);
    EXPECT_EQ(m.messageLinkIDs, QSet<QString>{"m1"});
    // The first birthday that is set wins. It comes from b, and the more complete one of c, with a
    // year, doesn't replace it.
    EXPECT_EQ(m.birthday, (DateComponents{std::nullopt, 3, 4}));
    ASSERT_EQ(m.links.size(), 2);
    EXPECT_EQ(m.links[0], a.links[0]);
    // m2 names an entry on the second card, which the first card doesn't hold. The link therefore
    // gets a new id, is marked new and stays out of the message link ids.
    EXPECT_NE(m.links[1].id, "m2");
    EXPECT_TRUE(m.links[1].isNew);
    EXPECT_EQ(m.links[1].handle, "+46701234567");
}

TEST(ContactDraftMerge, Phones)
{
    // Numbers are compared by phoneKey(). p1 has the key 2125550100, and the blank p2 has an empty
    // key.
    const QList<ContactDraft::Field> first{field("p1", labels::work, "+1 (212) 555-0100"), field("p2", "", "")};
    // q1 has the key of p1 and is dropped. q2 gives 0701234567 and is added. q3 has no digits, so
    // its empty key meets that of p2. q4 is blank, and q5 repeats q2, which shows that entries
    // just taken count as gathered too.
    const QList<ContactDraft::Field> later{field("q1", labels::home, "212-555-0100"),
                                           field("q2", labels::phoneMobile, " 070 12 34 567 "), field("q3", "", "n/a"),
                                           field("q4", "", "  "), field("q5", "", "0701234567")};
    const auto merged = ContactDraft::mergedPhones(first, later);
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0], first[0]);
    EXPECT_EQ(merged[1], first[1]);
    EXPECT_EQ(merged[2].label, labels::phoneMobile);
    EXPECT_EQ(merged[2].value, " 070 12 34 567 ") << "taken as written";
    EXPECT_TRUE(merged[2].isNew);
    EXPECT_NE(merged[2].id, "q2");

    // Without a digit-less value gathered, the first digit-less later value is taken.
    const auto noBlank = ContactDraft::mergedPhones({first[0]}, later);
    EXPECT_EQ(values(noBlank), (QStringList{"+1 (212) 555-0100", " 070 12 34 567 ", "n/a"}));
}

TEST(ContactDraftMerge, EmailsAndUrls)
{
    const QList<ContactDraft::Field> first{field("e1", labels::home, "Anna@Example.org")};
    // Values are compared trimmed and without regard to letter case. f1 equals e1, f2 is new, and
    // f3 equals f2, which was taken a step before. The spelling met first is the one kept.
    const QList<ContactDraft::Field> later{field("f1", labels::work, " anna@example.ORG\t"),
                                           field("f2", labels::work, "anna@acme.example"),
                                           field("f3", labels::work, "ANNA@ACME.EXAMPLE")};
    const auto merged = ContactDraft::mergedEntries(first, later);
    EXPECT_EQ(values(merged), (QStringList{"Anna@Example.org", "anna@acme.example"}));
    EXPECT_TRUE(merged[1].isNew);

    // Through the whole merge too: every address of every card arrives once.
    ContactDraft c, d, e;
    c.emails = first;
    d.emails = later;
    e.emails << field("g1", labels::other, "anna@third.example");
    EXPECT_EQ(values(ContactDraft::merged({c, d, e}).emails),
              (QStringList{"Anna@Example.org", "anna@acme.example", "anna@third.example"}));

    ContactDraft a, b;
    // URLs follow the same rule as e-mails: the first spelling stays, and the trailing space and
    // lower case of u2 don't make it a different address.
    a.urls << field("u1", labels::urlHomePage, "https://Anna.example");
    b.urls << field("u2", labels::home, "https://anna.example ") << field("u3", labels::home, "https://b.example");
    EXPECT_EQ(values(ContactDraft::merged({a, b}).urls), (QStringList{"https://Anna.example", "https://b.example"}));
}

TEST(ContactDraftMerge, Addresses)
{
    ContactDraft a;
    // Street and postal code decide whether two addresses are the same. The second has neither, so
    // its comparison key is empty even though it names a city.
    a.addresses << address("a1", "Storgatan 1", "903 26", "Umeå") << address("a2", "", "", "Anywhere");
    ContactDraft b;
    // Letter case, the full stop and the space in the postal code are ignored, and the city is not
    // compared, so "Umea" doesn't make this a new address.
    b.addresses << address("b1", "storgatan 1.", "90326", "Umea") // same street and code
                << address("b2", "Storgatan 1", "903 27")         // another code
                << address("b3", "", "", "Elsewhere")             // neither, like a2
                << address("b4", " \t", "")                       // empty
                << ContactDraft::Address{.id = "b5", .street = "Kungsgatan 2", .isNew = true}
                << address("b6", "KUNGSGATAN  2", ""); // same as b5, taken just before
    const ContactDraft m = ContactDraft::merged({a, b});
    QStringList ids;
    for (const auto& x : m.addresses)
        ids << x.id;
    // Unlike phones, e-mails, URLs and links, an added address keeps the id it had in its own
    // draft. b3 is left out although its city differs from that of a2, since neither has a street
    // or code.
    EXPECT_EQ(ids, (QStringList{"a1", "a2", "b2", "b5"}));
    EXPECT_TRUE(m.addresses[3].isNew);
    EXPECT_FALSE(m.addresses[2].isNew) << "an address keeps its own flag";
}

TEST(ContactDraftMerge, LinksOnePerAccount)
{
    ContactDraft a;
    // An account is identified by its service and its cleaned handle. For WhatsApp the handle is a
    // phone number, with or without the country code.
    a.links << LinkedAccount{"l1", LinkService::instagram, "@Anna.B", false}
            << LinkedAccount{"l2", LinkService::whatsapp, "+1 212 555 0100", false};
    ContactDraft b;
    // k1 differs from l1 in case and "@", and k2 from l2 in the leading 1, so both are dropped. k3
    // cleans to nothing. k4 has the Instagram handle but another service, so it is added, and k5
    // repeats it.
    b.links << LinkedAccount{"k1", LinkService::instagram, " anna.b", false}
            << LinkedAccount{"k2", LinkService::whatsapp, "(212) 555-0100", false}
            << LinkedAccount{"k3", LinkService::x, "@", false} << LinkedAccount{"k4", LinkService::x, "anna.b", false}
            << LinkedAccount{"k5", LinkService::x, "@ANNA.B", false};
    const ContactDraft m = ContactDraft::merged({a, b});
    ASSERT_EQ(m.links.size(), 3);
    EXPECT_EQ(m.links[2].service, LinkService::x);
    EXPECT_EQ(m.links[2].handle, "anna.b");
    EXPECT_TRUE(m.links[2].isNew);
}

TEST(ContactDraftMerge, MessageLinksOfLaterDraftsBecomeProfiles)
{
    Contact first = card("c1");
    first.setGivenName("Anna");
    Contact second = card("c2");
    second.setInstantMessageAddresses({message("m-tg", "Telegram", "annab")});

    // Merging drops the message link id of the second draft, because that entry is not on the
    // first card. apply() on the first card then finds no message entry to write to and makes a
    // profile.
    const ContactDraft m = ContactDraft::merged({ContactDraft(first), ContactDraft(second)});
    m.apply(first);
    EXPECT_TRUE(first.instantMessageAddresses().isEmpty());
    ASSERT_EQ(first.socialProfiles().size(), 1);
    EXPECT_EQ(first.socialProfiles()[0].value.service, "Telegram");
    EXPECT_EQ(first.socialProfiles()[0].value.username, "annab");
}

TEST(ContactDraftCopy, WithFreshIDs)
{
    Contact c = card("c1");
    c.setGivenName("Anna");
    c.setPhoneNumbers({entry("p1", labels::home, "1")});
    c.setEmailAddresses({entry("e1", labels::home, "a@b")});
    c.setUrlAddresses({entry("u1", labels::home, "https://a")});
    c.setPostalAddresses({{"a1", labels::home, PostalAddress{"", "", "Umeå", "", "", "", "", ""}}});
    c.setInstantMessageAddresses({message("m1", "Telegram", "anna")});
    c.setBirthday(DateComponents{2000, 1, 2});
    ContactDraft d(c);
    // Set by hand, since reading never fills it. The copy keeps the anchor, as the expected draft
    // below does not reset it, but gives up the account.
    d.anchorURL = SolID::url("ABCDEFGH");
    d.accountID = QStringLiteral("acc");

    // Passing the card's own id doesn't spare the entry ids; they are renewed just as for another
    // card.
    const ContactDraft same = d.withFreshIDs(QStringLiteral("c1"));
    // Differs only in ids, flags and message-link ids (and the account).
    ContactDraft expected = d;
    expected.accountID.reset();
    expected.messageLinkIDs.clear();
    // Checks that a field got an id other than its old one, then copies that id and sets isNew in
    // the expected draft, so the final comparison covers label, value and order.
    const auto takeIDs = [](QList<ContactDraft::Field>& want, const QList<ContactDraft::Field>& got,
                            const QList<ContactDraft::Field>& old) {
        ASSERT_EQ(want.size(), got.size());
        for (qsizetype i = 0; i < want.size(); ++i) {
            EXPECT_NE(got[i].id, old[i].id);
            EXPECT_EQ(got[i].id.size(), 36);
            want[i].id = got[i].id;
            want[i].isNew = true;
        }
    };
    takeIDs(expected.phones, same.phones, d.phones);
    takeIDs(expected.emails, same.emails, d.emails);
    takeIDs(expected.urls, same.urls, d.urls);
    // Addresses and links are other types than Field, so the helper doesn't take them and their
    // ids are carried over by hand.
    ASSERT_EQ(same.addresses.size(), 1);
    EXPECT_NE(same.addresses[0].id, "a1");
    expected.addresses[0].id = same.addresses[0].id;
    expected.addresses[0].isNew = true;
    ASSERT_EQ(same.links.size(), 1);
    EXPECT_NE(same.links[0].id, "m1");
    // The link gets a new id and the set of message link ids is emptied, so the Telegram message
    // would be written as a profile, as the store test above shows.
    expected.links[0].id = same.links[0].id;
    expected.links[0].isNew = true;
    EXPECT_EQ(same, expected);

    // The draft takes on the id it is given, and the account is dropped here as well.
    EXPECT_EQ(d.withFreshIDs(QStringLiteral("c9")).id, "c9");
    EXPECT_FALSE(d.withFreshIDs(QStringLiteral("c9")).accountID);
}

// ---------------------------------------------------------------- labels

TEST(ContactDraftLabels, ListsAndNames)
{
    // The lists are compared with their order, so moving a label is a change this test notices.
    EXPECT_EQ(ContactDraft::phoneLabels(),
              (QStringList{labels::phoneMobile, labels::phoneIPhone, labels::home, labels::work, labels::phoneMain,
                           labels::phoneHomeFax, labels::phoneWorkFax, labels::other}));
    EXPECT_EQ(ContactDraft::emailLabels(),
              (QStringList{labels::home, labels::work, labels::emailICloud, labels::other}));
    EXPECT_EQ(ContactDraft::urlLabels(), (QStringList{labels::urlHomePage, labels::home, labels::work, labels::other}));
    EXPECT_EQ(ContactDraft::addressLabels(), (QStringList{labels::home, labels::work, labels::other}));

    EXPECT_EQ(ContactDraft::labelName(QString()), "no label");
    // Blanks are a label of their own and go to labels::displayName(); the text "no label" is for
    // the empty string.
    EXPECT_EQ(ContactDraft::labelName("  "), labels::displayName("  "));
    EXPECT_NE(ContactDraft::labelName("  "), "no label");
    EXPECT_EQ(ContactDraft::labelName(labels::work), labels::displayName(labels::work));
    // The stored form of a standard label differs from the text shown, while a custom label such
    // as "boat" is shown as it is.
    EXPECT_NE(ContactDraft::labelName(labels::work), labels::work);
    EXPECT_EQ(ContactDraft::labelName("boat"), "boat");
}
