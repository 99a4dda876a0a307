// Duplicate detection: match keys, the limit on shared keys, transitive
// joining, reasons and the order of the groups.
#include "SolContactsKit/Model/Duplicates.h"
#include "tests/common/People.h"

#include <gtest/gtest.h>

using namespace sol;
using sol::test::person;

namespace {

// Each group as "id+id:reason,reason".
QStringList summary(const QList<DuplicateGroup>& groups)
{
    // The tests compare this text exactly, so it fixes the order of the groups, of the people
    // inside a group and of the reasons, not just which people were joined.
    QStringList out;
    for (const DuplicateGroup& g : groups) {
        QStringList ids;
        for (const Person& p : g.people)
            ids << p.id();
        out << ids.join('+') + ':' + g.reasons.join(',');
    }
    return out;
}

} // namespace

// Rows with an expected list hold two people sharing one kind of key, so the reason in the result
// tells which key matched. Rows with an empty list pin the inputs that must not match.
TEST(Duplicates, MatchKeys)
{
    struct Case
    {
        const char* name;
        QList<Person> people;
        QStringList expected;
    };
    // The name rows count visible characters of the trimmed full name, the blank between the parts
    // included: "Al B" has four and matches, "A B" has three and does not. The thumb with a skin
    // tone is two code points and four UTF-16 units but one visible character, so with the blank
    // and B it also stays at three. In the prefix row eleven digits match ten, so a leading
    // country code 1 must not keep two numbers apart.
    const QList<Case> cases{
        {"empty list", {}, {}},
        {"nothing shared",
         {person("a", "Anna", "Berg", {"0701234567"}, {"anna@example.org"}),
          person("b", "Bo", "Berg", {"0701234568"}, {"bo@example.org"})},
         {}},
        {"name in any case and with diacritics",
         {person("a", "Anna", "Berg"), person("b", "ÄNNA", "BÉRG")},
         {"a+b:same name"}},
        {"given name only never matches", {person("a", "Anna", ""), person("b", "Anna", "")}, {}},
        {"folded name under four characters", {person("a", "A", "B"), person("b", "a", "b")}, {}},
        {"characters, not code units, count",
         {person("a", "\U0001F44D\U0001F3FD", "B"), person("b", "\U0001F44D\U0001F3FD", "B")},
         {}},
        {"four characters are enough", {person("a", "Al", "B"), person("b", "al", "b")}, {"a+b:same name"}},
        {"surrounding blanks do not count towards the length", {person("a", " A", "B "), person("b", " A", "B ")}, {}},
        {"country prefix and punctuation",
         {person("a", "", "", {"+1 (212) 555-0100"}), person("b", "", "", {"212 555 0100"})},
         {"a+b:same phone"}},
        {"six digits never match", {person("a", "", "", {"555-010"}), person("b", "", "", {"555010"})}, {}},
        {"seven digits match",
         {person("a", "", "", {"555-0100"}), person("b", "", "", {"5550100"})},
         {"a+b:same phone"}},
        {"e-mail in any case with blanks",
         {person("a", "", "", {}, {"Anna@Example.org"}), person("b", "", "", {}, {" anna@example.ORG\t"})},
         {"a+b:same email"}},
        {"no @, no match", {person("a", "", "", {}, {"anna"}), person("b", "", "", {}, {"anna"})}, {}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's name
    // tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(summary(Duplicates::groups(c.people)), c.expected) << c.name;
}

TEST(Duplicates, SharedByTooManyPeople)
{
    // Six people with one number is the largest count that still forms a group. They have no names
    // or e-mail addresses, so the number is the only key that can join them.
    QList<Person> six;
    for (int i = 0; i < 6; ++i)
        six << person(QString::number(i), "", "", {"+46 8 123 456 00"});
    const auto groups = Duplicates::groups(six);
    // ASSERT stops the test here when the list is empty, because the next line reads groups[0].
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].people, six);

    QList<Person> seven = six;
    // The other punctuation gives the same digits, 46812345600, so this is a seventh holder of the
    // same key. The key is then ignored altogether: no group is left, not even one of the first
    // six.
    seven << person("6", "", "", {"+46 (8) 123-456-00"});
    EXPECT_TRUE(Duplicates::groups(seven).isEmpty());

    // A person holding a key twice counts once for it: six holders, not seven.
    QList<Person> twice = six.mid(0, 5);
    // Holders of the number are 0 to 4 and x, six in all although x lists it twice. The person y
    // has no phone and joins through the e-mail shared with x. The group thus has seven members,
    // which shows that the limit applies to the holders of one key and not to the size of a group.
    twice << person("x", "", "", {"+46812345600", "46 8 123 456 00"}, {"a@b.c", "A@B.C"})
          << person("y", "", "", {}, {"a@b.c"});
    EXPECT_EQ(summary(Duplicates::groups(twice)), QStringList{"0+1+2+3+4+x+y:same email,same phone"});
}

TEST(Duplicates, JoiningIsTransitive)
{
    // c and a share the phone number, a and b share the e-mail address, and c and b share nothing
    // directly. The three full names differ, so only a can link the other two; x shares no key and
    // must stay out.
    const QList<Person> people{
        person("c", "Anna", "Berg", {"(212) 555-0100"}),
        person("x", "Zed", "Other"),
        person("a", "Ann", "Berg", {"+1 212 555 0100"}, {"ann@example.org"}),
        person("b", "Annie", "Berg", {}, {"ANN@example.org"}),
    };
    const auto groups = Duplicates::groups(people);
    ASSERT_EQ(groups.size(), 1);
    // Members keep their input order, c before a, while the id below is built from sorted ids. The
    // e-mail reason comes first although the phone link is met first in the input.
    EXPECT_EQ(summary(groups), QStringList{"c+a+b:same email,same phone"});
    EXPECT_EQ(groups[0].id(), "a+b+c");
    EXPECT_TRUE(groups[0].hasStrongReason());
}

TEST(Duplicates, ReasonsAndOrder)
{
    // The input order differs from the expected one on purpose. n1 and n2 come first here and have
    // the lowest family name, yet end last because only their name matches. m3 has no e-mail and
    // joins through the name it shares with m2. The group of three precedes Berg, so size weighs
    // more than the sort key.
    const QList<Person> people{
        person("n1", "Zoe", "Adams"),
        person("n2", "Zoe", "Adams"),
        person("pair1", "Cleo", "Young", {"0701111111"}),
        person("pair2", "Cleo", "Young", {"0701111111"}),
        person("m1", "Bo", "Zetterlund", {}, {"bo@example.org"}),
        person("m2", "Bo", "Other", {}, {"bo@example.org"}),
        person("m3", "Bo", "Other", {}, {}),
        person("pairB1", "Al", "Berg", {"0702222222"}),
        person("pairB2", "Al", "Bergman", {"0702222222"}),
    };
    const auto groups = Duplicates::groups(people);
    EXPECT_EQ(summary(groups), (QStringList{
                                   "m1+m2+m3:same email,same name",    // strong, three members
                                   "pairB1+pairB2:same phone",         // strong, two, sort key Berg
                                   "pair1+pair2:same phone,same name", // strong, two, Young
                                   "n1+n2:same name",                  // name only comes last
                               }));
    EXPECT_FALSE(groups.last().hasStrongReason());
}

TEST(Duplicates, GroupIdentityAndEquality)
{
    // The people are given as B, A to show that the id does not depend on their order.
    DuplicateGroup g{{person("B", "", ""), person("A", "", "")}, {Duplicates::sameName}};
    EXPECT_EQ(g.id(), "A+B");
    DuplicateGroup h = g;
    EXPECT_EQ(g, h);
    // Equal groups must hash alike, or hashed containers would keep both.
    EXPECT_EQ(qHash(g), qHash(h));
    h.reasons = {Duplicates::samePhone};
    // The people are still the same here, so equality has to take the reasons into account too.
    EXPECT_NE(g, h);
    EXPECT_TRUE(h.hasStrongReason());
}
