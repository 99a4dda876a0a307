/*
 * Checks how text from a contact card becomes a link to a messaging or social account. A service
 * is found from its name or from the host of an address, a handle is read from typed text or an
 * address, and the two together give an app address, a web address and a key for finding repeated
 * links. The first tests cover the free functions for services, handles and phone numbers; the
 * later ones cover LinkedAccount, whose results show the same rules at work. Most tests are tables
 * in which an empty optional means that no result is expected.
 */
#include "SolContactsKit/Model/LinkService.h"

#include "Platform/Coding.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace sol;

namespace {

// A missing address stays distinct from an empty one. Full encoding keeps the percent escapes in
// the text, so the tables can compare them exactly.
std::optional<QString> urlText(const std::optional<QUrl>& url)
{
    if (!url)
        return std::nullopt;
    return url->toString(QUrl::FullyEncoded);
}

// The id matters only to the test that checks which of several links is kept, so the address tests
// leave it at the default.
LinkedAccount link(LinkService s, const QString& handle, const QString& id = "e1")
{
    return LinkedAccount{id, s, handle, false};
}

} // namespace

TEST(LinkService, TableOfServices)
{
    const QList<LinkService>& all = allLinkServices();
    // The count is asserted first because the loop below uses the same index into raws and names,
    // which list the services in the same order.
    ASSERT_EQ(all.size(), 13);
    const QStringList raws = {"signal",  "whatsapp", "telegram", "instagram", "facebook", "linkedin", "x",
                              "threads", "bluesky",  "mastodon", "tiktok",    "youtube",  "github"};
    const QStringList names = {"Signal",  "WhatsApp", "Telegram", "Instagram", "Facebook", "LinkedIn", "X",
                               "Threads", "Bluesky",  "Mastodon", "TikTok",    "YouTube",  "GitHub"};
    for (qsizetype i = 0; i < all.size(); ++i) {
        const LinkService s = all[i];
        EXPECT_EQ(rawValue(s), raws[i]);
        EXPECT_EQ(displayName(s), names[i]);
        EXPECT_EQ(linkServiceFromRawValue(raws[i]), s);
        EXPECT_EQ(linkServiceFromJson(toJson(s)), s);
        // Only these two services take nothing but a phone number. Telegram accepts a user name as
        // well, so it is not among them.
        EXPECT_EQ(usesPhoneNumber(s), s == LinkService::signal || s == LinkService::whatsapp);
        EXPECT_FALSE(placeholder(s).isEmpty());
        // Mastodon has no fixed host: the server is part of the handle. This is also why an
        // address on a Mastodon server is not detected further down.
        EXPECT_EQ(hosts(s).isEmpty(), s == LinkService::mastodon);
        for (const QString& host : hosts(s))
            EXPECT_TRUE(host == host.toLower() && !host.startsWith("www.") && !host.startsWith("m."));
    }
    EXPECT_EQ(placeholder(LinkService::telegram), "Username or phone");
    EXPECT_EQ(placeholder(LinkService::mastodon), "user@server");
    EXPECT_TRUE(placeholder(LinkService::bluesky).startsWith("name."));
    // Raw values are matched in exact case, unlike the service names on cards in the next test.
    EXPECT_FALSE(linkServiceFromRawValue("Signal").has_value());
    // Wrong case, a wrong JSON type and null all throw instead of giving an empty result.
    for (const QJsonValue& bad : {QJsonValue("Signal"), QJsonValue(1), QJsonValue()})
        EXPECT_THROW(linkServiceFromJson(bad), DecodingError);
}

TEST(LinkService, ServiceFromACardEntrysServiceName)
{
    struct Row
    {
        const char* name;
        std::optional<LinkService> service;
    };
    // Case, blanks and hyphens do not matter, so "Linked-In" finds linkedin, and the digit in "x2"
    // is ignored too. The rest must match as a whole: "Facebook Messenger" does not count as
    // facebook.
    const Row rows[] = {
        {"LinkedIn", LinkService::linkedin},
        {"linked in", LinkService::linkedin},
        {"Linked-In", LinkService::linkedin},
        {"Twitter", LinkService::x},
        {"twitter", LinkService::x},
        {"X", LinkService::x},
        {"GitHub", LinkService::github},
        {"whatsapp", LinkService::whatsapp},
        {"Facebook Messenger", {}},
        {"Skype", {}},
        {"", {}},
        {"x2", LinkService::x},
    };
    for (const Row& r : rows)
        EXPECT_EQ(linkServiceFromServiceName(r.name), r.service) << r.name;
}

TEST(LinkService, CleaningHandles)
{
    struct Row
    {
        LinkService s;
        const char* typed;
        const char* clean;
    };
    // For a plain handle the outer white space goes first, then a single leading @, then the inner
    // blanks: "  @jane doe \n" becomes "janedoe", while "@@jane" keeps its second @. Mastodon
    // handles keep inner blanks. An address is replaced by its handle; if it holds none, the
    // address itself is kept as the handle, with its blanks removed as in the Share row.
    const Row rows[] = {
        {LinkService::instagram, "  @jane doe \n", "janedoe"},
        {LinkService::instagram, "@@jane", "@jane"},
        {LinkService::instagram, "ja\tne", "ja\tne"}, // only U+0020 is removed inside
        {LinkService::mastodon, " @jane doe@mastodon.social ", "jane doe@mastodon.social"},
        {LinkService::x, "https://x.com/jane/status/1", "jane"},
        {LinkService::x, "https://twitter.com/intent/tweet", "https://twitter.com/intent/tweet"},
        {LinkService::x, " https://x.com/Share/a b ", "https://x.com/Share/ab"},
        {LinkService::linkedin, "linkedin.com/in/jane-doe/", "jane-doe"},
        {LinkService::linkedin, "linkedin.com/company/acme", "linkedin.com/company/acme"},
        {LinkService::youtube, "https://www.youtube.com/@jane", "jane"},
        {LinkService::signal, "https://signal.me/#p/+15551234567", "+15551234567"},
        {LinkService::whatsapp, "https://wa.me/send?phone=15551234567", "15551234567"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(cleanHandle(r.s, QString::fromUtf8(r.typed)), QString::fromUtf8(r.clean)) << r.typed;
}

TEST(LinkService, HandleFromAProfileAddress)
{
    struct Row
    {
        LinkService s;
        const char* address;
        std::optional<QString> handle;
    };
    // An empty optional means the address has no place for a handle, while an empty string means
    // the place is there but blank, as after "#p/" or "phone=". LinkedIn's path words are matched
    // in exact case, but words reserved on x are refused in any case, so "SHARE" is no handle.
    // Escapes are decoded, and the first phone parameter wins: "%2B4930123" gives "+4930123" and
    // the later 1 is ignored.
    const Row rows[] = {
        {LinkService::linkedin, "https://www.linkedin.com/in/jane-doe/", "jane-doe"},
        {LinkService::linkedin, "https://www.linkedin.com/pub/jane", "jane"},
        {LinkService::linkedin, "https://www.linkedin.com/company/acme", {}},
        {LinkService::linkedin, "https://www.linkedin.com/In/jane", {}}, // exact case
        {LinkService::linkedin, "https://www.linkedin.com/in", {}},
        {LinkService::youtube, "youtube.com/channel/UC123", "UC123"},
        {LinkService::youtube, "youtube.com/user/jane", "jane"},
        {LinkService::youtube, "youtube.com/@jane", "jane"},
        {LinkService::youtube, "youtube.com/watch?v=1", {}},
        {LinkService::bluesky, "https://bsky.app/profile/jane.bsky.social", "jane.bsky.social"},
        {LinkService::bluesky, "https://bsky.app/jane", {}},
        {LinkService::signal, "https://signal.me/#p/+15551234567", "+15551234567"},
        {LinkService::signal, "https://signal.me/#p/", ""},
        {LinkService::signal, "https://signal.me/p/+15551234567", {}},
        {LinkService::whatsapp, "https://wa.me/send?text=hi&phone=%2B4930123&phone=1", "+4930123"},
        {LinkService::whatsapp, "https://wa.me/send?phone=", ""},
        {LinkService::whatsapp, "https://wa.me/4930123456", "4930123456"},
        {LinkService::x, "https://x.com/jane/status/1", "jane"},
        {LinkService::x, "https://x.com/SHARE", {}},
        {LinkService::x, "https://x.com/@", {}},
        {LinkService::x, "https://x.com/", {}},
        {LinkService::instagram, "https://instagram.com/p/abc", {}},
        {LinkService::facebook, "https://facebook.com/jane%20doe", "jane doe"},
    };
    // Both the service and the address are printed, since the same service fills several rows.
    for (const Row& r : rows)
        EXPECT_EQ(handleFromURL(r.s, r.address), r.handle) << rawValue(r.s).toStdString() << " " << r.address;
}

TEST(LinkService, DetectingTheServiceOfAnAddress)
{
    struct Row
    {
        const char* address;
        std::optional<LinkService> s;
        const char* handle;
    };
    const Row rows[] = {
        {"https://m.facebook.com/jane", LinkService::facebook, "jane"},
        {"https://www.instagram.com/jane/", LinkService::instagram, "jane"},
        {"twitter.com/jane", LinkService::x, "jane"},
        {"HTTPS://WWW.GITHUB.COM/Jane", LinkService::github, "Jane"},
        {"https://t.me/jane", LinkService::telegram, "jane"},
        {"https://www.linkedin.com/company/acme", {}, ""}, // known host, no handle
        {"https://example.org/jane", {}, ""},
        {"https://mastodon.social/@jane", {}, ""},
        {"not a url at all", {}, ""},
        {"", {}, ""},
    };
    for (const Row& r : rows) {
        const auto found = detectLinkService(r.address);
        // ASSERT is needed because the code below dereferences r.s whenever something was found.
        // Past this line, both are present or both are absent.
        ASSERT_EQ(found.has_value(), r.s.has_value()) << r.address;
        if (found) {
            EXPECT_EQ(found->first, *r.s) << r.address;
            EXPECT_EQ(found->second, r.handle) << r.address;
        }
    }
}

TEST(LinkService, PhoneNumbers)
{
    struct Row
    {
        const char* text;
        bool looks;
        std::optional<QString> number;
    };
    // Seven digits are the least that looks like a number, and a letter rules the text out. A
    // leading 00 becomes a plus. Without either sign, ten digits get +1, so "(555) 123-4567" gives
    // +15551234567; other lengths only get a plus, so the eleven digits of "030 12345678" give
    // +03012345678.
    const Row rows[] = {
        {"(555) 123-4567", true, "+15551234567"},
        {"0049 30 1234567", true, "+49301234567"},
        {"+49 30 1234567", true, "+49301234567"},
        {"  +44 20 7946 0958", true, "+442079460958"},
        {"1 555 123 4567", true, "+15551234567"},
        {"030.1234567", true, "+10301234567"}, // ten digits read as a US number
        {"030 12345678", true, "+03012345678"},
        {"12345", false, {}},
        {"123456", false, {}},
        {"1234567", true, "+1234567"},
        {"555 123 4567 x", false, {}},
        {"", false, {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(looksLikePhone(r.text), r.looks) << r.text;
        EXPECT_EQ(linkPhoneNumber(r.text), r.number) << r.text;
    }
}

TEST(LinkedAccount, LinksFromCardEntries)
{
    // Profiles: user name first, else the handle in the address.
    EXPECT_EQ(LinkedAccount::fromProfile("Twitter", "jane", "https://x.com/other", "p1"),
              LinkedAccount({"p1", LinkService::x, "jane", false}));
    // With no user name, the handle is taken from the address.
    EXPECT_EQ(LinkedAccount::fromProfile("linkedin", "", "https://linkedin.com/in/jane", "p2"),
              LinkedAccount({"p2", LinkService::linkedin, "jane", false}));
    // The name is known here, but there is neither a user name nor a handle in the address, so no
    // link is made.
    EXPECT_FALSE(LinkedAccount::fromProfile("linkedin", "", "https://linkedin.com/company/acme", "p3"));
    // An unknown service name falls back to the address's host.
    EXPECT_EQ(LinkedAccount::fromProfile("Other", "ignored", "https://github.com/jane", "p4"),
              LinkedAccount({"p4", LinkService::github, "jane", false}));
    // Without an address there is nothing to fall back on for an unknown name, even though a user
    // name is given.
    EXPECT_FALSE(LinkedAccount::fromProfile("Skype", "jane", "", "p5"));
    // Handles are kept as read, not cleaned.
    EXPECT_EQ(LinkedAccount::fromProfile("Instagram", " @Jane ", "", "p6")->handle, " @Jane ");

    // A message entry carries no address, so an unknown service or an empty handle yields no link.
    // The leading @ is kept, as the handle is not cleaned on reading.
    EXPECT_EQ(LinkedAccount::fromMessage("Telegram", "@jane", "m1"),
              LinkedAccount({"m1", LinkService::telegram, "@jane", false}));
    EXPECT_FALSE(LinkedAccount::fromMessage("Telegram", "", "m2"));
    EXPECT_FALSE(LinkedAccount::fromMessage("ICQ", "123", "m3"));
}

TEST(LinkedAccount, AppAndWebAddresses)
{
    struct Row
    {
        LinkService s;
        const char* handle;
        std::optional<QString> app;
        std::optional<QString> web;
    };
    // Number services need a valid number in the handle, so "jane" on Signal has no address at
    // all. The plus stays for Signal but is dropped for WhatsApp; Telegram drops it in the app
    // address and keeps it on the web. In "jané+1" the plus is escaped in the query, where it
    // could be read as a blank, but not in the path. A Mastodon handle needs exactly one @ between
    // user and server, after an optional leading one.
    const Row rows[] = {
        {LinkService::signal, "+1 555 123 4567", "sgnl://signal.me/#p/+15551234567",
         "https://signal.me/#p/+15551234567"},
        {LinkService::signal, "jane", {}, {}},
        {LinkService::whatsapp, "(555) 123-4567", "whatsapp://send?phone=15551234567", "https://wa.me/15551234567"},
        {LinkService::telegram, "+49 30 1234567", "tg://resolve?phone=49301234567", "https://t.me/+49301234567"},
        {LinkService::telegram, "@jane_doe", "tg://resolve?domain=jane_doe", "https://t.me/jane_doe"},
        {LinkService::instagram, "jané+1", "instagram://user?username=jan%C3%A9%2B1",
         "https://www.instagram.com/jan%C3%A9+1"},
        {LinkService::instagram, "@jane", "instagram://user?username=jane", "https://www.instagram.com/jane"},
        {LinkService::facebook, "jane.doe", {}, "https://www.facebook.com/jane.doe"},
        {LinkService::linkedin, "jane-doe", {}, "https://www.linkedin.com/in/jane-doe"},
        {LinkService::x, "jane", "twitter://user?screen_name=jane", "https://x.com/jane"},
        {LinkService::threads, "jane", {}, "https://www.threads.com/@jane"},
        {LinkService::bluesky, "jane.bsky.social", {}, "https://bsky.app/profile/jane.bsky.social"},
        {LinkService::mastodon, "@jane@mastodon.social", {}, "https://mastodon.social/@jane"},
        {LinkService::mastodon, "jane", {}, {}},
        {LinkService::mastodon, "jane@", {}, {}},
        {LinkService::mastodon, "a@b@c", {}, {}},
        {LinkService::tiktok, "jane", {}, "https://www.tiktok.com/@jane"},
        {LinkService::youtube, "jane", {}, "https://www.youtube.com/@jane"},
        {LinkService::github, "jane", {}, "https://github.com/jane"},
        {LinkService::github, "  ", {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(rawValue(r.s).toStdString() + " " + r.handle);
        // The table holds UTF-8 bytes, so the conversion is spelled out for the accented handle.
        const LinkedAccount l = link(r.s, QString::fromUtf8(r.handle));
        EXPECT_EQ(urlText(l.appURL()), r.app);
        EXPECT_EQ(urlText(l.webURL()), r.web);
    }
}

TEST(LinkedAccount, CardTextCannotSteerAnAddressElsewhere)
{
    // Characters that would add a query, fragment, path or host are escaped,
    // and every address keeps the service's fixed scheme and host.
    const QStringList hostile = {"jane?x=1#frag", "jane/../../logout",  "jane%2F..", "évé\"<b>",
                                 "a&b=c",         "javascript:alert(1)"};
    // Crossing all services with all handles means that a newly added service is covered without
    // touching this test.
    for (LinkService s : allLinkServices()) {
        for (const QString& handle : hostile) {
            SCOPED_TRACE(rawValue(s).toStdString() + " " + handle.toStdString());
            const LinkedAccount l = link(s, handle);
            // Some pairs have no address, for example a Signal link whose handle is no number, so
            // the checks apply only where one was built.
            if (const auto web = l.webURL()) {
                EXPECT_EQ(web->scheme(), "https");
                EXPECT_TRUE(hosts(s).contains(web->host().remove(QRegularExpression("^www\\."))));
                EXPECT_FALSE(web->hasQuery());
                EXPECT_FALSE(web->hasFragment());
                // Slashes are counted in the encoded path, where one from the handle must appear
                // as an escape. LinkedIn and Bluesky have a fixed segment before the handle and so
                // two slashes; the others have one. Left unescaped, "jane/../../logout" would add
                // three.
                EXPECT_EQ(web->path(QUrl::FullyEncoded).count('/'),
                          s == LinkService::linkedin || s == LinkService::bluesky ? 2 : 1);
            }
            if (const auto app = l.appURL()) {
                // The app schemes of Signal and WhatsApp are absent because none of these handles
                // is a phone number, so those services build no address here.
                EXPECT_TRUE(QStringList({"tg", "instagram", "twitter"}).contains(app->scheme()));
                EXPECT_FALSE(app->hasFragment());
                // The one equals sign belongs to the service's own parameter. Unescaped, "a&b=c"
                // would bring a second one and an ampersand, and so a second parameter.
                EXPECT_EQ(app->query(QUrl::FullyEncoded).count('='), 1);
                EXPECT_EQ(app->query(QUrl::FullyEncoded).count('&'), 0);
            }
        }
    }
    // A Mastodon server must be a plain host name (with an optional port).
    for (const char* handle :
         {"jane@evil.org/phish", "jane@evil.org?x", "jane@evil.org#x", "jane@ev il.org", "jane@.org"})
        EXPECT_FALSE(link(LinkService::mastodon, handle).webURL().has_value()) << handle;
    EXPECT_EQ(urlText(link(LinkService::mastodon, "jane@social.example:8443").webURL()),
              "https://social.example:8443/@jane");
    // A blank in the user part is escaped, whereas one in the server part, as in the list above,
    // means no address.
    EXPECT_EQ(urlText(link(LinkService::mastodon, "ja ne@social.example").webURL()), "https://social.example/@ja%20ne");
}

TEST(LinkedAccount, KeysAndOneLinkPerAccount)
{
    // Phone keys use the last ten digits, so the country code and the leading zero drop out:
    // 4915123456789 and 015123456789 both end in 5123456789.
    EXPECT_EQ(LinkedAccount::dedupeKey(LinkService::whatsapp, "+49 151 2345 6789"),
              LinkedAccount::dedupeKey(LinkService::whatsapp, "015123456789"));
    EXPECT_EQ(LinkedAccount::dedupeKey(LinkService::whatsapp, "+49 151 2345 6789"), "whatsapp:5123456789");
    EXPECT_EQ(LinkedAccount::dedupeKey(LinkService::telegram, "@Jane"), "telegram:jane");
    // A Telegram handle that looks like a number is keyed by its digits, any other by its
    // lower-case text without the leading @.
    EXPECT_EQ(LinkedAccount::dedupeKey(LinkService::telegram, "+1 555 123 4567"), "telegram:5551234567");
    // Fewer than ten digits are used as they are.
    EXPECT_EQ(LinkedAccount::dedupeKey(LinkService::signal, "123"), "signal:123");
    EXPECT_EQ(LinkedAccount::dedupeKey(LinkService::signal, "jane"), "signal:");
    // The service is part of the key, so the same handle on two services stays two links.
    EXPECT_NE(LinkedAccount::dedupeKey(LinkService::x, "jane"), LinkedAccount::dedupeKey(LinkService::github, "jane"));

    // a and c share the key telegram:jane, and d and e share signal:5551234567. The first of each
    // pair must be the one that stays.
    const QList<LinkedAccount> links = {
        link(LinkService::telegram, "Jane", "a"),         link(LinkService::instagram, "jane", "b"),
        link(LinkService::telegram, "@jane", "c"),        link(LinkService::signal, "+1 555 123 4567", "d"),
        link(LinkService::signal, "(555) 123-4567", "e"), link(LinkService::telegram, "john", "f"),
    };
    QStringList ids;
    for (const LinkedAccount& l : LinkedAccount::keyed(links))
        ids << l.id;
    // The result follows the order of the service table, not of the input: Signal's d, then
    // Telegram's a and f, then Instagram's b.
    EXPECT_EQ(ids, QStringList({"d", "a", "f", "b"}));
    EXPECT_TRUE(LinkedAccount::keyed({}).isEmpty());

    // The set relies on equality and hash agreeing: links[0], given twice, is stored once.
    EXPECT_EQ(QSet<LinkedAccount>({links[0], links[0], links[1]}).size(), 2);
}
