// Sort orders, section titles and the descending direction.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/Model/AreaCodes.h"
#include "tests/common/People.h"
#include "tests/kit/PeopleList/SectionsShape.h"

#include <gtest/gtest.h>

using namespace sol;
using test::shape;
using O = PeopleList::SortOrder;
using sol::test::person;
using sol::test::record;

namespace {

// The people in the ascending sort-key order the list keeps them in.
QList<Person> people(QList<Person> list)
{
    // A stable sort, so people with equal sort keys stay in the order the test gave them. The list
    // is a by-value copy, so the caller's own list is untouched.
    std::stable_sort(list.begin(), list.end(),
                     [](const Person& a, const Person& b) { return compareCodePoints(a.sortKey(), b.sortKey()) < 0; });
    return list;
}

QString ascending(const QList<Person>& list, O order)
{
    return shape(PeopleList::sections(people(list), order));
}

// Turns finished ascending sections round instead of sorting the other way, so reversedSections()
// has to tell from the sections alone which of them stay at the end.
QString descending(const QList<Person>& list, O order)
{
    return shape(PeopleList::reversedSections(PeopleList::sections(people(list), order)));
}

TEST(SortOrders, EmptyListGivesNoSections)
{
    // Runs over allSortOrders(), so an order added there is checked here too, in both directions.
    for (O order : allSortOrders()) {
        EXPECT_TRUE(PeopleList::sections({}, order).isEmpty());
        EXPECT_TRUE(PeopleList::reversedSections(PeopleList::sections({}, order)).isEmpty());
    }
}

TEST(SortOrders, NameOrders)
{
    // Émile and ebb both file under E, so neither an accent nor a lower-case initial opens a
    // section of its own. A digit and a Greek letter share #.
    const QList<Person> list = {record("d", "Dan", "4Runner"), record("g", "Gus", "Ωmega"),
                                record("e", "Eve", "Émile"),   record("a", "Amy", "Zorn"),
                                record("b", "Bea", "ebb"),     record("z", "Zed", "Alder")};
    EXPECT_EQ(ascending(list, O::lastName), "A: z | E: b e | Z: a | #: d g");
    // # stays last while the letters run backwards; only the people inside it turn round, from d g
    // to g d.
    EXPECT_EQ(descending(list, O::lastName), "Z: a | E: e b | A: z | #: g d");
    // The helper still sorts by sortKey(), so the first-name order has to come from sections()
    // itself.
    EXPECT_EQ(ascending(list, O::firstName), "A: a | B: b | D: d | E: e | G: g | Z: z");
}

TEST(SortOrders, CircleOrder)
{
    using C = ContactCircle;
    // Sections run from the closest circle outwards, not by title. Inside Friends the last names
    // decide: Also (b) comes before Friend (f).
    const QList<Person> list = {record("n", "Nia", "Nobody"),
                                record("k", "Kai", "Known").circle(C::known),
                                record("c", "Cal", "Close").circle(C::closest),
                                record("q", "Qin", "Acq").circle(C::acquaintance),
                                record("f", "Fay", "Friend").circle(C::friends),
                                record("b", "Bo", "Also").circle(C::friends)};
    EXPECT_EQ(ascending(list, O::circle),
              "Closest · 5: c | Friends · 50: b f | Known · 500: k | Acquaintance: q | No Circle: n");
    // No Circle keeps its place at the end; the real circles before it are reversed.
    EXPECT_EQ(descending(list, O::circle),
              "Acquaintance: q | Known · 500: k | Friends · 50: f b | Closest · 5: c | No Circle: n");
}

TEST(SortOrders, AreaCodeOrder)
{
    // Person two has a 212 and a 646 number but appears once, under the 212 listed first. 12345
    // yields no area code and goes to Other Numbers, apart from having no phone at all.
    const QList<Person> list = {record("one", "A", "One").phones({"212 555 0101"}),
                                record("two", "B", "Two").phones({"212 555 0102", "646 555 0103"}),
                                record("uk", "C", "Uk").phones({"+44 20 7946 0958"}),
                                record("ie", "D", "Ie").phones({"+353 1 234 5678"}),
                                record("la", "E", "La").phones({"310 555 0100"}),
                                record("odd", "F", "Odd").phones({"12345"}),
                                record("none", "G", "None")};
    // The titles come from AreaCodes, so the expectations hold whatever place name a label
    // carries; the startsWith check below pins the code at the front.
    const QString t212 = AreaCodes::label("212");
    const QString t310 = AreaCodes::label("310");
    const QString t353 = AreaCodes::label("+353");
    const QString t44 = AreaCodes::label("+44");
    EXPECT_TRUE(t212.startsWith("212"));
    // Codes compare as text, not as numbers: +353 comes before +44. Both follow the three-digit
    // codes, although a plain comparison would put the plus sign before any digit.
    EXPECT_EQ(ascending(list, O::areaCode), t212 + ": two one | " + t310 + ": la | " + t353 + ": ie | " + t44
                                                + ": uk | Other Numbers: odd | No Phone: none");
    // The two catch-all sections stay last and keep their own order, Other Numbers before No
    // Phone.
    EXPECT_EQ(descending(list, O::areaCode), t44 + ": uk | " + t353 + ": ie | " + t310 + ": la | " + t212
                                                 + ": one two | Other Numbers: odd | No Phone: none");
}

TEST(SortOrders, ZipOrder)
{
    // The key drops what follows the hyphen, so 10001-1234 joins 10001, and is put in upper case.
    // "--" has nothing before its hyphen and stays whole instead of becoming an empty title. Of
    // two codes the first counts: f is under 02134, not 99999.
    const QList<Person> list = {
        record("a", "A", "Aa").zips({"10001-1234"}), record("b", "B", "Bb").zips({"10001"}),
        record("c", "C", "Cc").zips({"sw1a 1aa"}),   record("d", "D", "Dd"),
        record("e", "E", "Ee").zips({"--"}),         record("f", "F", "Ff").zips({"02134", "99999"})};
    EXPECT_EQ(ascending(list, O::zip), "--: e | 02134: f | 10001: a b | SW1A 1AA: c | No Address: d");
    EXPECT_EQ(descending(list, O::zip), "SW1A 1AA: c | 10001: b a | 02134: f | --: e | No Address: d");
}

TEST(SortOrders, CanonicallyEquivalentZipCodesShareOneSection)
{
    // The same code with a precomposed É and with E and a combining acute.
    const QList<Person> list = {record("a", "A", "Aa").zips({QString::fromUtf8("\u00C9X-1")}),
                                record("b", "B", "Bb").zips({QString::fromUtf8("e\u0301x")}),
                                record("c", "C", "Cc").zips({"EX"})};
    // Plain EX stays a section of its own: accents are composed, not removed. It comes first
    // because E is U+0045 and É is U+00C9.
    EXPECT_EQ(ascending(list, O::zip), QString::fromUtf8("EX: c | \u00C9X: a b"));
    // QString equality compares code units, so this fails unless b's decomposed, lower-case input
    // comes out precomposed and in upper case.
    EXPECT_EQ(PeopleList::zipKey(people(list).at(1)), QString::fromUtf8("\u00C9X"));
}

TEST(SortOrders, CompletenessAndPictureOrders)
{
    // c and d both count 5 fields, so the picture adds nothing to c's count.
    const QList<Person> list = {record("a", "A", "Aa").filled(1), record("b", "B", "Bb"),
                                record("c", "C", "Cc").filled(5).picture(), record("d", "D", "Dd").filled(5)};
    // Ascending means most fields first here. Zero is an ordinary value, not a catch-all, so
    // descending moves it to the front.
    EXPECT_EQ(ascending(list, O::completeness), "5 fields: c d | 1 field: a | 0 fields: b");
    EXPECT_EQ(descending(list, O::completeness), "0 fields: b | 1 field: a | 5 fields: d c");
    EXPECT_EQ(ascending(list, O::photo), "Picture: c | No Picture: a b d");
    // Descending keeps the pictures first and runs the names backwards.
    EXPECT_EQ(descending(list, O::photo), "Picture: c | No Picture: d b a");

    // With no picture in the list there is a single section, and descending must still reverse the
    // names in it.
    const QList<Person> none = {record("a", "A", "Aa"), record("b", "B", "Bb")};
    EXPECT_EQ(descending(none, O::photo), "No Picture: b a");
}

TEST(SortOrders, EqualKeysKeepTheirInputOrder)
{
    // The two differ only in id. After the swap the result must follow the new input order; a tie
    // broken by id would give x y both times.
    QList<Person> list = people({record("x", "Same", "Name").filled(3), record("y", "Same", "Name").filled(3)});
    EXPECT_EQ(shape(PeopleList::sections(list, O::completeness)), "3 fields: x y");
    std::swap(list[0], list[1]);
    EXPECT_EQ(shape(PeopleList::sections(list, O::completeness)), "3 fields: y x");
}

TEST(SortOrders, GroupedCollectsTitlesAndMovesTheLastOne)
{
    const QList<Person> list = people({record("a", "A", "Aa"), record("b", "B", "Bb"), record("c", "C", "Cc")});
    // Puts b between two people of section X, so grouped() has to collect a and c although they
    // are not neighbours.
    const auto key = [](const Person& p) { return SectionKey::initial(p.id() == "b" ? "Y" : "X"); };
    EXPECT_EQ(shape(PeopleList::grouped(list, std::nullopt, key)), "X: a c | Y: b");
    // The second argument names the section to move to the end. A key that no person has, such as
    // Q below, changes nothing and adds no empty section.
    EXPECT_EQ(shape(PeopleList::grouped(list, SectionKey::initial("X"), key)), "Y: b | X: a c");
    EXPECT_EQ(shape(PeopleList::grouped(list, SectionKey::initial("Q"), key)), "X: a c | Y: b");
}

TEST(SortOrders, TextComparesByCodePoint)
{
    // The smiley is U+1F600, stored in UTF-16 as D83D DE00. Its first unit is below FFFD, so
    // comparing units would put it before U+FFFD, while its code point is above.
    const QString smiley = QString::fromUcs4(U"\U0001F600");
    const QString replacement = QString::fromUcs4(U"\uFFFD");
    EXPECT_LT(compareCodePoints(replacement, smiley), 0); // UTF-16 units would say otherwise
    EXPECT_GT(compareCodePoints(smiley, replacement), 0);
    // A prefix comes before the longer text. Case is not folded: Z (U+005A) is less than a
    // (U+0061).
    EXPECT_LT(compareCodePoints(u"ab", u"abc"), 0);
    EXPECT_EQ(compareCodePoints(u"abc", u"abc"), 0);
    EXPECT_LT(compareCodePoints(u"Z", u"a"), 0);
    EXPECT_LT(compareCodePoints(u"z", u"\u00e9"), 0);

    // The sort, which compares packed first characters, agrees.
    QList<Person> list = {person("s", {}, smiley), person("r", {}, replacement), person("z", {}, "zz")};
    // The input is in exactly the reverse of the expected order z, r, s, so a sort that does
    // nothing or compares UTF-16 units fails.
    sortPeople(list, &Person::sortKey);
    EXPECT_EQ(list.at(0).id(), "z");
    EXPECT_EQ(list.at(1).id(), "r");
    EXPECT_EQ(list.at(2).id(), "s");
}

TEST(SortOrders, RawValuesTitlesAndLabels)
{
    EXPECT_EQ(sortOrderFromRawValue("zip"), O::zip);
    // Raw values match exactly, including case; anything else gives no order rather than a
    // default.
    EXPECT_FALSE(sortOrderFromRawValue("Zip"));
    EXPECT_FALSE(sortOrderFromRawValue(""));
    // The round trip covers every listed order, so one whose raw value cannot be read back fails
    // here.
    for (O order : allSortOrders())
        EXPECT_EQ(sortOrderFromRawValue(rawValue(order)), order);
    EXPECT_EQ(title(O::completeness), "Most Complete");
    // The second label is the descending one. It says that pictures stay first, as the photo order
    // above does.
    EXPECT_EQ(directionLabels(O::photo).second, "Pictures First, Z to A");
    EXPECT_FALSE(needsDetails(O::firstName));
    EXPECT_TRUE(needsDetails(O::circle));
}

} // namespace
