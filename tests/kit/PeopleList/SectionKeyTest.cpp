// Section keys: the titles made from them, their stored form, the keys of
// the English titles earlier snapshots stored, and the list's sections and
// reversal deciding by key whatever the titles read.
#include "SolContactsKit/PeopleList/SectionKey.h"

#include "SolContactsKit/Model/AreaCodes.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "tests/common/People.h"
#include "tests/common/Translators.h"
#include "tests/kit/PeopleList/SectionsShape.h"

#include <gtest/gtest.h>

using namespace sol;
using test::shape;
using K = SectionKey::Kind;
using O = SortOrder;

namespace {

// The expected pair for one kind of key. One table of these drives three checks: key to title, key
// to stored form and back, and English title to key.
struct Titled
{
    SectionKey key;
    QString title;
};

// Every kind of key, with the title the list has always shown for it.
QList<Titled> everyKind()
{
    // The table holds the edge values as well as the plain ones: "#" both as an initial and as a
    // postal code, 1 beside 0 and 2 for the singular, and no circle at all.
    return {{SectionKey::initial("A"), "A"},
            {SectionKey::initial(QString::fromUtf8("É")), QString::fromUtf8("É")},
            {SectionKey::initial("#"), "#"},
            {SectionKey::circle(ContactCircle::closest), QString::fromUtf8("Closest · 5")},
            {SectionKey::circle(ContactCircle::known), QString::fromUtf8("Known · 500")},
            {SectionKey::circle(ContactCircle::acquaintance), "Acquaintance"},
            {SectionKey::circle(std::nullopt), "No Circle"},
            {SectionKey::areaCode("212"), AreaCodes::label("212")},
            {SectionKey::areaCode("+44"), AreaCodes::label("+44")},
            {SectionKey::areaCode("+999"), AreaCodes::label("+999")},
            {SectionKey::of(K::otherNumbers), "Other Numbers"},
            {SectionKey::of(K::noPhone), "No Phone"},
            {SectionKey::postalCode("SW1A 1AA"), "SW1A 1AA"},
            {SectionKey::postalCode("#"), "#"},
            {SectionKey::of(K::noAddress), "No Address"},
            {SectionKey::fields(0), "0 fields"},
            {SectionKey::fields(1), "1 field"},
            {SectionKey::fields(2), "2 fields"},
            {SectionKey::fields(12), "12 fields"},
            {SectionKey::of(K::picture), "Picture"},
            {SectionKey::of(K::noPicture), "No Picture"}};
}

// Reading an English title needs the order it was shown in, because the same text can stand for
// different keys. A new kind of key needs a case here, or its titles are read as those of the
// last-name order.
O orderOf(K kind)
{
    switch (kind) {
    case K::initial:
    case K::noInitial: return O::lastName;
    case K::circle:
    case K::noCircle: return O::circle;
    case K::areaCode:
    case K::otherNumbers:
    case K::noPhone: return O::areaCode;
    case K::postalCode:
    case K::noAddress: return O::zip;
    case K::fields: return O::completeness;
    case K::picture:
    case K::noPicture: return O::photo;
    }
    // Reached only by a value outside the cases above; it gives the function a result on every
    // path.
    return O::lastName;
}

QList<Person> withZips(const QList<std::pair<QString, QStringList>>& people)
{
    QList<Person> result;
    for (const auto& [id, zips] : people)
        result.append(test::record(id, {}, id).zips(zips));
    return result;
}

} // namespace

TEST(SectionKey, TitlesStoredFormsAndEarlierTitles)
{
    for (const Titled& t : everyKind()) {
        // Names the key in a failure, since all rows share the same three checks.
        SCOPED_TRACE(t.key.stored().toStdString());
        EXPECT_EQ(t.key.title(), t.title);
        EXPECT_EQ(SectionKey::fromStored(t.key.stored()), t.key);
        // The order settles "#": under lastName it must give the noInitial key, under zip the
        // postal code "#".
        EXPECT_EQ(SectionKey::fromEnglishTitle(orderOf(t.key.kind()), t.title), t.key);
    }
    // "#" of the name orders stands for every name without a letter; a
    // postal code "#" is a code like any other.
    EXPECT_EQ(SectionKey::initial("#").kind(), K::noInitial);
    EXPECT_NE(SectionKey::initial("#"), SectionKey::postalCode("#"));
    EXPECT_EQ(SectionKey::initial("#").stored(), "noInitial");
    EXPECT_EQ(SectionKey::circle(ContactCircle::friends).stored(), "circle:3");
    // A value may hold a colon itself. Only the first colon parts the kind from the value, so
    // "A:B" comes back whole.
    EXPECT_EQ(SectionKey::postalCode("A:B").stored(), "postalCode:A:B");
    EXPECT_EQ(SectionKey::fromStored("postalCode:A:B"), SectionKey::postalCode("A:B"));
}

TEST(SectionKey, WhatIsNoKeyGivesNone)
{
    // Covers a missing value, a value that is no circle, an empty value, a value on a kind that
    // takes none, an unknown kind and a kind in the wrong letter case.
    for (const char* stored : {"", "initial", "circle", "circle:x", "fields:", "noPhone:1", "letter:A", "Initial:A"})
        EXPECT_FALSE(SectionKey::fromStored(stored)) << stored;
    // A title must match in full and in its own order: "Closest" lacks its "· 5", "No Phone"
    // belongs to the area codes, and "1 fields" is not the singular the title uses.
    const std::pair<O, const char*> titles[] = {{O::circle, "Closest"},
                                                {O::circle, "No Phone"},
                                                {O::completeness, "1 fields"},
                                                {O::completeness, "many fields"},
                                                {O::photo, "Pictures"}};
    for (const auto& [order, title] : titles)
        EXPECT_FALSE(SectionKey::fromEnglishTitle(order, title)) << title;
}

TEST(SectionKey, KeysNotTitlesKeepTheGroupsWithoutAValueLast)
{
    // A postal code written "#" reads like the name orders' group of names
    // without a letter, and still sorts and reverses as the code it is.
    const QList<Person> people = withZips({{"a", {"!"}}, {"b", {"#"}}, {"c", {"10001"}}, {"d", {}}});
    const QList<PeopleList::Section> ascending = PeopleList::sections(people, O::zip);
    EXPECT_EQ(shape(ascending), "!: a | #: b | 10001: c | No Address: d");
    // The three codes turn round while d stays at the end, because its key is noAddress. Deciding
    // by the title "#" would have held b back too.
    EXPECT_EQ(shape(PeopleList::reversedSections(ascending)), "10001: c | #: b | !: a | No Address: d");
}

TEST(SectionKey, ATranslationChangesTheTitlesAndNothingElse)
{
    const QList<Person> people = withZips({{"a", {"10001"}}, {"b", {}}, {"c", {"20002"}}});
    // Made before the translator is installed, so that it can be compared with the list made under
    // it.
    const QList<PeopleList::Section> english = PeopleList::sections(people, O::zip);
    test::InstalledTranslator french([](const QString& source) {
        if (source == "No Address")
            return QString::fromUtf8("Sans adresse");
        if (source == "%n fields")
            return QStringLiteral("%n champs");
        // A null string means no translation, so the source text is shown.
        return QString();
    });
    const QList<PeopleList::Section> translated = PeopleList::sections(people, O::zip);
    // The sections compare equal although their titles now read differently.
    EXPECT_EQ(translated, english);
    EXPECT_EQ(shape(PeopleList::reversedSections(translated)), "20002: c | 10001: a | Sans adresse: b");
    EXPECT_EQ(SectionKey::fields(3).title(), "3 champs");
    // The singular is a source text of its own, which the translator above does not know, so it
    // stays English.
    EXPECT_EQ(SectionKey::fields(1).title(), "1 field");
    // Stored English titles must still be understood while another language is shown.
    EXPECT_EQ(SectionKey::fromEnglishTitle(O::zip, "No Address"), SectionKey::of(K::noAddress));
}
