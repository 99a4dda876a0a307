// The inspect dump on a real address book.
#include "SolContacts/SelfChecks/Checks.h"
#include "tests/app/SelfChecks/SelfCheckFixture.h"

namespace sol::test {
namespace {

using InspectTest = SelfCheckFixture;

// Writes raw cards to two accounts, runs the inspect dump and reads its lines back from the log.
// The dump opens with the number of matches, lists people and cards, and closes with a done line.
TEST_F(InspectTest, EveryCardUnderItsOwnAccountWithItsWebAddresses)
{
    // The item1 prefix ties the label to the first address, which prints as "anchor="; the second
    // address has no label and prints as "-=".
    writeFile("home/zz1.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Test;ZZ SolContacts;;;\r\nFN:ZZ SolContacts Test\r\n"
                              "item1.URL:solcontacts://c/ABCD2345?p=1\r\nitem1.X-ABLabel:anchor\r\n"
                              "URL:https://example.com/zz\r\nEND:VCARD\r\n");
    writeFile("work/zz2.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Test;ZZ SolContacts;;;\r\nFN:ZZ SolContacts Test\r\n"
                              "END:VCARD\r\n");

    runInspect(QStringLiteral("ZZ SolContacts"), QStringLiteral("inspect"));

    const QStringList lines = messages();
    // One heading, two unified lines, two card lines and the closing line make six.
    ASSERT_EQ(lines.size(), 6) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("inspect: 2 unified matches for ZZ SolContacts"));
    // The same name in two accounts still gives two matches, one for each card.
    EXPECT_EQ(lines.filter(QStringLiteral("unified id=")).size(), 2);
    const QStringList cards = lines.filter(QStringLiteral("card id="));
    ASSERT_EQ(cards.size(), 2);
    // Accounts in the store's order, each card once, under its own account.
    EXPECT_TRUE(cards.at(0).contains(
        QStringLiteral(" account=Home urls=anchor=solcontacts://c/ABCD2345?p=1 | -=https://example.com/zz")))
        << cards.at(0).toStdString();
    // A card without addresses keeps the empty "urls=" at its end.
    EXPECT_TRUE(cards.at(1).endsWith(QStringLiteral(" account=Work urls="))) << cards.at(1).toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("inspect: done"));
}

TEST_F(InspectTest, AQueryThatFindsNobodyGivesTwoLines)
{
    runInspect(QStringLiteral("Nobody Here"), QStringLiteral("inspect"));
    EXPECT_EQ(messages(), (QStringList{"inspect: 0 unified matches for Nobody Here", "inspect: done"}));
}

} // namespace
} // namespace sol::test
