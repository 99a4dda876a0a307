/*
 * Checks how contact data becomes links and panels: the addresses behind the action buttons, the
 * escaping and scheme rules for text taken from a card, and the order and content of the detail
 * panels. The cases build a person and a card in memory and call the page functions directly, so
 * no window or address book is needed. Links are compared as strings.
 */
#include "SolContacts/Page/PageAddresses.h"
#include "SolContacts/Page/PagePanels.h"
#include "tests/common/People.h"

#include <gtest/gtest.h>

namespace sol {
namespace {

ContactCard::Item item(const char* label, const char* value, const char* id = "")
{
    return {QString::fromUtf8(label), QString::fromUtf8(value), QString::fromLatin1(id)};
}

Person person(const QStringList& phones, const QStringList& emails)
{
    return test::person(QStringLiteral("p"), QStringLiteral("Pat"), {}, phones, emails);
}

// An absent link becomes "-", so present and missing links go through the same comparison.
// FullyEncoded keeps the percent escapes in the string, which the escaping cases below compare.
QString text(const std::optional<QUrl>& url)
{
    return url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("-");
}

TEST(PageAddressesTest, ActionButtonsTakeTheFirstCurrentPhoneAndEmail)
{
    ContactCard card(QStringLiteral("p"));
    card.phones = {item("mobile", "+1 (555) 010-1234")};
    card.emails = {item("home", "a@b.c")};
    // The person has no numbers here, so these links must come from the card. The phone is reduced
    // to its plus sign and digits: +1 (555) 010-1234 becomes +15550101234.
    page::ActionUrls urls = page::actionUrls(person({}, {}), card);
    EXPECT_EQ(text(urls.call), "tel:+15550101234");
    EXPECT_EQ(text(urls.message), "sms:+15550101234");
    EXPECT_EQ(text(urls.video), "facetime:+15550101234");
    EXPECT_EQ(text(urls.mail), "mailto:a@b.c");

    // A former phone is passed over: no Call, and Message and FaceTime reach the address.
    card.phones = {item("ex-mobile", "555 0100")};
    urls = page::actionUrls(person({}, {}), card);
    EXPECT_EQ(text(urls.call), "-");
    EXPECT_EQ(text(urls.message), "sms:a@b.c");
    EXPECT_EQ(text(urls.video), "facetime:a@b.c");

    // Without a card the person's first numbers count, former or not.
    urls = page::actionUrls(person({QStringLiteral("555-0199")}, {}), std::nullopt);
    EXPECT_EQ(text(urls.call), "tel:5550199");
    EXPECT_EQ(text(urls.mail), "-");
    urls = page::actionUrls(person({}, {}), std::nullopt);
    EXPECT_EQ(text(urls.message), "-");
}

TEST(PageAddressesTest, CardTextCannotAddHeadersOrChooseTheScheme)
{
    // The query would have added a header to the new message.
    EXPECT_EQ(text(page::mailtoUrl(QStringLiteral("a@b.c?bcc=eve@x.org&body=hi"))),
              "mailto:a@b.c%3Fbcc%3Deve@x.org%26body%3Dhi");
    EXPECT_EQ(text(page::schemeUrl(QStringLiteral("sms"), QStringLiteral("a@b.c;body=x"))), "sms:a@b.c%3Bbody%3Dx");

    const struct
    {
        const char* value;
        const char* link;
    } web[] = {
        {"example.com/x", "https://example.com/x"},
        {"http://example.com/a?b=c", "http://example.com/a?b=c"},
        {"HTTPS://Example.com", "https://example.com"},
        {"file:///etc/passwd", "-"},
        {"javascript://%0Aalert(1)", "-"},
        {"smb://server/share", "-"},
        {"  ", "-"},
    };
    for (const auto& c : web)
        EXPECT_EQ(text(page::webUrl(QString::fromUtf8(c.value))), c.link) << c.value;

    EXPECT_TRUE(page::allowedScheme(QStringLiteral("tel")));
    EXPECT_FALSE(page::allowedScheme(QStringLiteral("file")));
}

TEST(PageAddressesTest, PanelsComeInTheirOrderAndOnlyWithEntries)
{
    ContactCard card(QStringLiteral("p"));
    card.phones = {item("mobile", "555-0100", "t1")};
    card.emails = {item("home", "a@b.c", "e1")};
    card.addresses = {item("home", "1 Main St\nSpringfield", "ad")};
    card.urls = {item("home page", "example.com/x", "u1")};
    card.birthday = QStringLiteral("May 4, 1980");
    card.dates = {item("anniversary", "June 1")};
    card.relations = {item("sister", "Ann")};
    card.links = {LinkedAccount{QStringLiteral("l"), LinkService::signal, QStringLiteral("+15550100"), false}};
    card.social = {item("Flickr", "pat")};
    card.messaging = {item("IRC", "pat")};
    const QList<PastJob> jobs = {PastJob(QString(), QStringLiteral("Clerk"), QString())};

    const QList<PanelModel> panels = panelModels(person({}, {}), card, jobs);
    QStringList titles;
    for (const PanelModel& p : panels)
        titles.append(p.title);
    // Past jobs come from their own argument, not the card, yet their panel sits between Web and
    // Birthday. The indices below follow this order: 3 is Web, 4 Previously, 5 Birthday and 8
    // Linked Accounts.
    EXPECT_EQ(titles, QStringList({"Phone", "Email", "Address", "Web", "Previously", "Birthday", "Dates", "Related",
                                   "Linked Accounts", "Social", "Messaging"}));
    EXPECT_EQ(text(panels[3].rows[0].url), "https://example.com/x");
    EXPECT_EQ(panels[4].rows[0].item.value, "Clerk"); // a title without company stands alone
    EXPECT_FALSE(panels[4].kind);
    EXPECT_EQ(panels[5].kind, FieldKind::birthday);
    EXPECT_EQ(panels[8].rows[0].type, PanelRow::Type::link);

    // A card with nothing but a name has no panels; without a card only the
    // person's numbers and addresses show, read-only.
    EXPECT_TRUE(panelModels(person({}, {}), ContactCard(QStringLiteral("p")), {}).isEmpty());
    // The jobs are passed here too but give no panel without a card, hence two panels and not
    // three.
    const QList<PanelModel> before = panelModels(person({QStringLiteral("555")}, {QStringLiteral("a@b.c")}),
                                                 std::nullopt, jobs);
    ASSERT_EQ(before.size(), 2);
    EXPECT_FALSE(before[0].kind);
    EXPECT_FALSE(before[1].kind);
    EXPECT_EQ(text(before[1].rows[0].url), "mailto:a@b.c");
}

} // namespace
} // namespace sol
