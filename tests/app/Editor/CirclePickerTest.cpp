// The circle picker on a real address book: refusals name the circle that
// is full, a person addressed by any of their cards counts as inside their
// circle, and the suggestion row reads as it should.
#include "SolContacts/Editor/CirclePicker.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"

#include <QPushButton>
#include <QTest>

namespace sol::test {
namespace {

class CirclePickerTest : public AppFixture
{
protected:
    void put(const QString& name, std::optional<ContactCircle> c)
    {
        tasks::waitFor(list().edits().setCircle(c, idOf(name)));
    }

    void addPeople(int n)
    {
        for (int i = 0; i < n; ++i)
            writeCard("home", QStringLiteral("x%1.vcf").arg(i), QStringLiteral("Extra%1").arg(i), QStringLiteral("Ex"));
        tasks::waitFor(list().load());
    }
};

TEST_F(CirclePickerTest, AFullCircleIsRefusedWithItsOwnNumbers)
{
    // Closest holds 3, good friends 12 more: 15 of 15 counted together.
    addPeople(10);
    const QStringList closest = {"Ann Abbot", "Bea Brook", "Bob Brook"};
    for (const QString& n : closest)
        put(n, ContactCircle::closest);
    int placed = 0;
    const QList<Person> people = list().people(); // setCircle changes the list
    for (const Person& p : people)
        if (!p.circle() && p.displayName() != "Cy Cole" && placed < 12) {
            tasks::waitFor(list().edits().setCircle(ContactCircle::goodFriends, p.id()));
            ++placed;
        }
    ASSERT_EQ(placed, 12);

    CirclePicker picker(list(), idOf("Cy Cole"), std::nullopt);
    EXPECT_EQ(picker.countText(ContactCircle::closest), "3/5");
    EXPECT_FALSE(picker.room(ContactCircle::closest));
    EXPECT_TRUE(picker.notchToolTip(ContactCircle::closest).endsWith(" Full."));
    picker.pick(ContactCircle::closest);
    EXPECT_EQ(picker.message(), "Your 15 is full (15 of 15). Move someone out of it first.");
    EXPECT_EQ(list().person(idOf("Cy Cole"))->circle(), std::nullopt);

    // Another person's picker does not inherit the message.
    picker.setPerson(idOf("Ann Abbot"), std::nullopt);
    EXPECT_FALSE(picker.message());
    // Moving outwards always has room; a pick with room clears the message at once.
    picker.setPerson(idOf("Cy Cole"), std::nullopt);
    picker.pick(ContactCircle::closest);
    ASSERT_TRUE(picker.message());
    picker.pick(ContactCircle::acquaintance);
    EXPECT_FALSE(picker.message());
    EXPECT_TRUE(waitUntil([&] { return list().person(idOf("Cy Cole"))->circle() == ContactCircle::acquaintance; }));
}

TEST_F(CirclePickerTest, APersonNamedByAnyOfTheirCardsCountsAsInTheirCircle)
{
    // Dana's two cards are one person in the closest circle, which is full.
    writeFile("work/dup1.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dunn;Dana;;;\r\nFN:Dana Dunn\r\n"
                               "URL:solcontacts://c/DANA2345?r=1\r\nEND:VCARD\r\n");
    writeFile("home/dup2.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dunn;Dana;;;\r\nFN:Dana Dunn\r\n"
                               "URL:solcontacts://c/DANA2345?r=1\r\nEND:VCARD\r\n");
    tasks::waitFor(list().load());
    for (const char* n : {"Ann Abbot", "Bea Brook", "Bob Brook", "Cy Cole"})
        put(QString::fromLatin1(n), ContactCircle::closest);
    const Person dana = *list().person(idOf("Dana Dunn"));
    ASSERT_EQ(dana.memberIDs().size(), 2);
    const QString other = dana.memberIDs()[0] == dana.id() ? dana.memberIDs()[1] : dana.memberIDs()[0];

    CirclePicker picker(list(), other, std::nullopt);
    EXPECT_EQ(picker.current(), ContactCircle::closest);
    EXPECT_TRUE(picker.room(ContactCircle::closest));
    picker.pick(ContactCircle::closest);
    EXPECT_FALSE(picker.message());
}

TEST_F(CirclePickerTest, SuggestionRowReadsTitleAndPercentAndHidesForTheCurrentCircle)
{
    const struct
    {
        double confidence;
        const char* text;
    } cases[] = {{0.736, "Suggests Friends \u00B7 74%"}, {0.125, "Suggests Friends \u00B7 13%"}};
    for (const auto& c : cases) {
        CirclePicker picker(list(), idOf("Cy Cole"),
                            CircleSuggestion{ContactCircle::friends, c.confidence, {}, QStringLiteral("tone"), {}});
        EXPECT_EQ(picker.suggestionText(), QString::fromUtf8(c.text));
        EXPECT_TRUE(picker.useButton()->isEnabled());
    }
    put("Cy Cole", ContactCircle::friends);
    CirclePicker picker(
        list(), idOf("Cy Cole"),
        CircleSuggestion{ContactCircle::friends, 0.5, {QStringLiteral("weekly")}, QStringLiteral("demo"), {}});
    EXPECT_FALSE(picker.suggestionShown());
    EXPECT_EQ(CirclePicker::notchDiameter(std::nullopt), 18);
    EXPECT_EQ(CirclePicker::notchDiameter(ContactCircle::closest), 33);
    EXPECT_EQ(CirclePicker::notchDiameter(ContactCircle::acquaintance), 20.5);
}

} // namespace
} // namespace sol::test
