/*
 * Checks the contact value: the names, sort keys, search text and phone digits it derives from its
 * fields, the changed copies with() makes, and its coded forms. The coded form is written as a
 * QJsonObject or as compact bytes, and read by fromJson or by the narrower fromPlainJson. Decoding
 * keeps derived values as stored, while building from fields and with() compute them afresh, and
 * several tests turn on that difference. Equality serves as the judge in many of them, so it has
 * its own test, and bytes or single fields are compared where it would be too lenient.
 */
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/Model/PersonTextPool.h"

#include "Platform/Coding.h"
#include "tests/common/Utf8.h"

#include <QJsonDocument>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

using namespace sol;
using test::u;
using test::utf8List;

namespace {

// Gives the tests a person with both optional fields set and two member ids, which make it count
// as merged. The phone numbers cover a "+" prefix, a "00" prefix and a text without digits. The
// plain JSON test searches the coded form for exact pieces such as "nickname":"Mimi" and
// "filledCount":11, so a value changed here has to be changed there as well.
Person full()
{
    return Person({.id = "card-1",
                   .givenName = u("Émile"),
                   .middleName = "Édouard",
                   .familyName = "Zola",
                   .nickname = "Mimi",
                   .organization = "Acme",
                   .jobTitle = "Writer",
                   .department = "Letters",
                   .phoneNumbers = utf8List({"+1 (212) 555-0100", "0044 20 7946 0000", "ext only"}),
                   .emailAddresses = utf8List({"emile@example.com"}),
                   .accountIDs = utf8List({"local", "work"}),
                   .hasImage = true,
                   .postalCodes = utf8List({"75001"}),
                   .places = utf8List({"12 Rue de Rivoli Paris"}),
                   .filledCount = 11,
                   .detailed = true,
                   .solID = QString("AB12CD34"),
                   .hidden = true,
                   .circle = ContactCircle::friends,
                   .isPrimaryCard = true,
                   .memberIDs = utf8List({"card-1", "card-2"})});
}

} // namespace

TEST(Person, DerivesNamesSortKeysAndLetters)
{
    struct Case
    {
        const char* given;
        const char* family;
        const char* org;
        QStringList emails;
        QStringList phones;
        const char* display;
        const char* sortKey;
        const char* letter;
        const char* firstKey;
        const char* firstLetter;
    };
    // The sort key is the family name, a blank and the given name, folded; an empty family name is
    // replaced by the display name. "Ann" alone thus gives "ann ann", and "Acme" alone gives "acme
    // " with nothing after the blank. The first-name key swaps the two parts, so "Zola" alone
    // gives "zola zola". Each section letter comes from the start of its own key, which is why
    // "Ann" with a family name of one blank is under "#" in one order and under "A" in the other.
    const Case cases[] = {
        {"Émile", "Zola", "", {}, {}, "Émile Zola", "zola emile", "Z", "emile zola", "E"},
        {"", "", "Acme", {}, {}, "Acme", "acme ", "A", "acme ", "A"},
        {"", "", "", {}, {}, "No Name", "no name ", "N", "no name ", "N"},
        {"", "", "", {}, {"+1 555 0100"}, "+1 555 0100", "+1 555 0100 ", "#", "+1 555 0100 ", "#"},
        {"Ann", "", "", {}, {}, "Ann", "ann ann", "A", "ann ", "A"},
        {"", "Zola", "", {}, {}, "Zola", "zola ", "Z", "zola zola", "Z"},
        // A leading blank files under "#"; a family name of one blank too.
        {" Ann", "", "", {}, {}, " Ann", " ann  ann", "#", " ann ", "#"},
        {"Ann", " ", "", {}, {}, "Ann  ", "  ann", "#", "ann  ", "A"},
        // Letters outside ASCII go under "#"; an accent is folded away first.
        {"Søren", "Øster", "", {}, {}, "Søren Øster", "øster søren", "#", "søren øster", "S"},
        {"Ελένη", "Жукова", "", {}, {}, "Ελένη Жукова", "жукова ελενη", "#", "ελενη жукова", "#"},
        {"Élodie", "", "", {}, {}, "Élodie", "elodie elodie", "E", "elodie ", "E"},
        // A spacing mark makes the first character more than a plain letter.
        {"a\u0903b", "", "", {}, {}, "a\u0903b", "a\u0903b a\u0903b", "#", "a\u0903b ", "#"},
        // Only an e-mail address: shown, and filed under its first letter.
        {"",
         "",
         "",
         utf8List({"bob@example.com"}),
         {"555"},
         "bob@example.com",
         "bob@example.com ",
         "B",
         "bob@example.com ",
         "B"},
        {"",
         "",
         "",
         utf8List({"9lives@example.com"}),
         {},
         "9lives@example.com",
         "9lives@example.com ",
         "#",
         "9lives@example.com ",
         "#"},
        // An empty first address is still the first one available.
        {"", "", "", utf8List({"", "x@example.com"}), {"555"}, "", " ", "#", " ", "#"},
        // Middle name and nickname play no part in the names.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        const Person p({.givenName = u(c.given),
                        .middleName = "Middle",
                        .familyName = u(c.family),
                        .nickname = "Nick",
                        .organization = u(c.org),
                        .phoneNumbers = c.phones,
                        .emailAddresses = c.emails});
        EXPECT_EQ(p.displayName(), u(c.display));
        EXPECT_EQ(p.sortKey(), u(c.sortKey));
        EXPECT_EQ(p.sectionLetter(), u(c.letter));
        EXPECT_EQ(p.firstNameSortKey(), u(c.firstKey));
        EXPECT_EQ(p.firstNameSectionLetter(), u(c.firstLetter));
    }
    // A person built from no fields takes the placeholder name too, and is filed under the
    // placeholder's own first letter rather than under "#".
    EXPECT_EQ(Person().displayName(), "No Name");
    EXPECT_EQ(Person().sectionLetter(), "N");
}

TEST(Person, DerivesSearchTextPhoneDigitsAndAreaCodes)
{
    const Person p = full();
    // One line for each single text in a fixed order, the display name after the department, then
    // the e-mail addresses, places and postal codes. All of it is folded, so "Édouard" is found as
    // "edouard".
    EXPECT_EQ(p.searchText(), u("emile\nedouard\nzola\nmimi\nacme\nwriter\nletters\nemile zola\nemile@example.com\n"
                                "12 rue de rivoli paris\n75001"));
    // There is one entry for each phone number, so "ext only" leaves an empty text in its place.
    // The area codes below have no such gaps: three numbers give two codes, and positions in the
    // two lists do not correspond.
    EXPECT_EQ(p.phoneDigits(), utf8List({"12125550100", "00442079460000", ""}));
    EXPECT_EQ(p.areaCodes(), utf8List({"212", "+44"}));

    // Empty texts keep their place; phone numbers stay out of the search text
    // unless one became the display name. Numerals outside ASCII are digits.
    const Person q(
        {.phoneNumbers = utf8List({"(212) 555-0100", "(212) 555-0199", "٢١٢"}), .postalCodes = utf8List({"90210"})});
    // Seven empty texts give the seven line breaks before the display name, which is the first
    // phone number here. Empty lists add no line, so the postal code follows at once.
    EXPECT_EQ(q.searchText(), u("\n\n\n\n\n\n\n(212) 555-0100\n90210"));
    // Codes are listed once per number and not made unique; the third number yields none.
    EXPECT_EQ(q.areaCodes(), utf8List({"212", "212"}));
    EXPECT_EQ(q.phoneDigits(), utf8List({"2125550100", "2125550199", "٢١٢"}));

    const Person none({.givenName = "Ann"});
    EXPECT_TRUE(none.phoneDigits().isEmpty());
    EXPECT_TRUE(none.areaCodes().isEmpty());
}

TEST(Person, WithReplacesOnlyTheGivenFields)
{
    const Person p = full();
    EXPECT_EQ(p.with(), p);
    EXPECT_EQ(p.with({}).circle(), ContactCircle::friends);

    // The change holds an optional inside an optional. Leaving the outer one unset keeps the
    // circle, while setting it to an empty inner one removes the circle. The inner type is spelled
    // out because a bare {} or std::nullopt would leave the outer one unset and so change nothing.
    const Person removed = p.with({.circle = std::optional<ContactCircle>{}});
    EXPECT_FALSE(removed.circle().has_value());
    EXPECT_EQ(removed.with({.circle = ContactCircle::closest}).circle(), ContactCircle::closest);

    const Person changed = p.with({.accountIDs = utf8List({"gmail"}),
                                   .hidden = false,
                                   .solID = QString("ZZ99ZZ99"),
                                   .isPrimaryCard = false,
                                   .memberIDs = utf8List({"card-1"})});
    EXPECT_EQ(changed.accountIDs(), utf8List({"gmail"}));
    EXPECT_FALSE(changed.hidden());
    EXPECT_EQ(changed.solID(), QString("ZZ99ZZ99"));
    EXPECT_FALSE(changed.isPrimaryCard());
    EXPECT_EQ(changed.circle(), ContactCircle::friends);
    EXPECT_EQ(changed.displayName(), p.displayName());
    EXPECT_EQ(changed.searchText(), p.searchText());
    // One member id does not make a merged person; the two in the original do.
    EXPECT_FALSE(changed.isMerged());
    EXPECT_TRUE(p.isMerged());

    // An identifier can be replaced but never removed.
    EXPECT_EQ(p.with({.hidden = false}).solID(), QString("AB12CD34"));
}

// Works out the expected person the long way, by taking the fields, writing in the changes and
// building anew, and holds with() to the same result. Any shortcut with() takes for values that
// did not change must not show.
TEST(Person, WithGivesWhatBuildingTheChangedFieldsGivesAndLeavesTheOriginal)
{
    PersonTextPool pool;
    // The second person is built through a pool, so with() is also tried on a person whose texts
    // may be shared.
    const Person people[] = {
        full(), Person({.id = "c2", .givenName = "Ann", .phoneNumbers = utf8List({"212 555 0100"})}, &pool)};
    // C++ wants designated initializers in the order of declaration. Changes takes circle before
    // solID, whereas Fields takes solID before hidden and circle, so a list cannot simply be
    // carried over from one to the other.
    const Person::Changes changes[] = {
        {},
        {.accountIDs = utf8List({"gmail", "icloud"})},
        {.hidden = false, .circle = std::optional<ContactCircle>{}},
        {.circle = ContactCircle::closest, .solID = QString("NEW12345")},
        {.isPrimaryCard = false, .memberIDs = QStringList()},
    };
    for (const Person& p : people) {
        // Rebuilt from the fields instead of copied: a copy could share its data with p and change
        // along with it, and the comparison at the end of the loop would then notice nothing.
        const Person before = Person(p.fields());
        for (size_t i = 0; i < std::size(changes); ++i) {
            SCOPED_TRACE(p.id().toStdString() + " change " + std::to_string(i));
            const Person::Changes& c = changes[i];
            Person::Fields f = p.fields();
            if (c.accountIDs)
                f.accountIDs = *c.accountIDs;
            if (c.hidden)
                f.hidden = *c.hidden;
            // Tests the outer optional only. An empty inner one passes the test and is assigned,
            // which clears the circle, as the third change requires.
            if (c.circle)
                f.circle = *c.circle;
            if (c.solID)
                f.solID = *c.solID;
            if (c.isPrimaryCard)
                f.isPrimaryCard = *c.isPrimaryCard;
            if (c.memberIDs)
                f.memberIDs = *c.memberIDs;
            const Person changed = p.with(c);
            EXPECT_EQ(changed, Person(f));
            EXPECT_EQ(changed.fields().accountIDs, f.accountIDs);
            // Phone numbers are not in the search text of these people, so the match has to come
            // from the digits: "555 0100" becomes 5550100, which is part of 12125550100 and of
            // 2125550100. It shows that a changed copy still carries its digits.
            EXPECT_TRUE(changed.matches(QString("555 0100")));
            EXPECT_EQ(p, before);
        }
    }
}

TEST(Person, EqualityAndHashCoverEveryFieldAndCanonicalEquivalence)
{
    const Person p = full();
    Person::Fields decomposed = p.fields();
    // The same name with the accent as a separate combining mark. Its code units differ from those
    // of "Émile", yet the two must be equal, and must hash alike or the set below would keep both.
    decomposed.givenName = u("E\u0301mile");
    const Person q(decomposed);
    EXPECT_EQ(p, q);
    EXPECT_EQ(qHash(p), qHash(q));

    QSet<Person> set{p, q};
    EXPECT_EQ(set.size(), 1);

    Person::Fields f = p.fields();
    f.filledCount = 12;
    EXPECT_NE(p, Person(f));
    // Starts again from the original fields; otherwise the count of 12 would make the next pair
    // differ whatever the places held.
    f = p.fields();
    f.places = utf8List({"12 Rue de Rivoli Paris", ""});
    EXPECT_NE(p, Person(f));
    EXPECT_NE(p, p.with({.hidden = false}));
    EXPECT_NE(p, p.with({.circle = std::optional<ContactCircle>{}}));
}

TEST(Person, CodedFormRoundTrips)
{
    const Person p = full();
    const QJsonObject coded = p.toJson();
    // All keys, with solID and circle both present. The plain person further down has neither, and
    // an unset one is left out rather than written as null, which gives 27.
    EXPECT_EQ(coded.size(), 29);
    EXPECT_EQ(coded.value("circle"), QJsonValue(3));
    EXPECT_EQ(coded.value("filledCount"), QJsonValue(11));
    EXPECT_EQ(coded.value("phoneDigits").toArray().size(), 3);
    // Goes through real JSON text, so that the numbers and the accented names have to survive
    // writing and parsing, not just a copy of the object.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(coded).toJson()).object();
    EXPECT_EQ(Person::fromJson(reread), p);

    const Person plain({.id = "c2", .givenName = "Ann"});
    const QJsonObject plainCoded = plain.toJson();
    EXPECT_EQ(plainCoded.size(), 27);
    EXPECT_FALSE(plainCoded.contains("solID"));
    EXPECT_FALSE(plainCoded.contains("circle"));
    EXPECT_EQ(Person::fromJson(plainCoded), plain);

    // Derived fields are taken as stored, not recomputed; matching uses them.
    QJsonObject stale = plainCoded;
    stale["displayName"] = "Someone Else";
    stale["searchText"] = "stored text";
    stale["extra"] = "ignored";
    const Person decoded = Person::fromJson(stale);
    EXPECT_EQ(decoded.displayName(), "Someone Else");
    EXPECT_TRUE(decoded.matches(QString("stored")));
    EXPECT_FALSE(decoded.matches(QString("ann")));
}

TEST(Person, EachSeldomSetFieldAloneKeepsItsValueThroughCodingAndWith)
{
    // A middle name, nickname, department or identifier is held apart from
    // the other fields and only when set: each one alone, and an identifier
    // present but empty, must stay distinct from the person without it.
    const Person::Fields plain{.id = "c2", .givenName = "Ann", .phoneNumbers = utf8List({"212 555 0100"})};
    // The last setter gives an identifier that is present but empty, which is not the same as the
    // unset one in the plain person.
    const std::function<void(Person::Fields&)> setters[] = {
        [](Person::Fields& f) { f.middleName = "Beth"; },  [](Person::Fields& f) { f.nickname = "Annie"; },
        [](Person::Fields& f) { f.department = "Sales"; }, [](Person::Fields& f) { f.solID = QString("AB12CD34"); },
        [](Person::Fields& f) { f.solID = QString(); },
    };
    for (size_t i = 0; i < std::size(setters); ++i) {
        SCOPED_TRACE("field " + std::to_string(i));
        Person::Fields f = plain;
        setters[i](f);
        const Person p(f);
        EXPECT_NE(p, Person(plain));
        const Person::Fields back = p.fields();
        EXPECT_EQ(back.middleName, f.middleName);
        EXPECT_EQ(back.nickname, f.nickname);
        EXPECT_EQ(back.department, f.department);
        // Qt treats a null QString and an empty one as equal, so for the last setter this checks
        // that the identifier is still present, not which of the two it holds.
        EXPECT_EQ(back.solID, f.solID);

        EXPECT_EQ(Person::fromJson(p.toJson()), p);
        QByteArray json;
        p.appendCompactJson(json);
        const std::optional<Person> decoded = Person::fromPlainJson(json);
        // ASSERT rather than EXPECT, since the value is dereferenced next.
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, p);
        EXPECT_EQ(decoded->solID(), f.solID);

        const Person changed = p.with({.hidden = true});
        EXPECT_EQ(changed.fields().middleName, f.middleName);
        EXPECT_EQ(changed.fields().solID, f.solID);
        // Hiding and unhiding must lead back to an equal person, which fails if either step drops
        // the field set apart.
        EXPECT_EQ(changed.with({.hidden = false}), p);
        // Gives an identifier to a person that had none of these fields, and no middle name may
        // appear with it. Setters that leave solID unset use "X1" instead.
        EXPECT_EQ(Person(plain).with({.solID = f.solID.value_or("X1")}).middleName(), QString());
    }
}

TEST(Person, StoredSearchTextComesBackExactlyAndComparesByItsText)
{
    // The search text is kept as the UTF-8 that matching reads; texts UTF-8
    // cannot carry as they are (an unpaired surrogate) must still come back
    // whole and differ from their replacement character.
    const QString lone = QString("a") + QChar(0xD800) + QString("b");
    const QString replaced = QString("a") + QChar(0xFFFD) + QString("b");
    const QString texts[] = {"", "plain text", u("zoë 山田 😀\nörsted"), lone, replaced, QString(QChar(0xDC00))};
    const QJsonObject coded = Person({.id = "c5", .givenName = "Ann"}).toJson();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QJsonObject o = coded;
        o["searchText"] = text;
        const Person decoded = Person::fromJson(o);
        EXPECT_EQ(decoded.searchText(), text);
        EXPECT_EQ(decoded.toJson().value("searchText").toString(), text);
        // Decoded a second time instead of copied, so equality and hash have to agree for two
        // people made separately.
        const Person again = Person::fromJson(o);
        EXPECT_EQ(decoded, again);
        EXPECT_EQ(qHash(decoded), qHash(again));
        for (const QString& other : texts) {
            if (other == text)
                continue;
            // Reuses the object under test; the person decoded from it above keeps its own text.
            // Over the whole loop, each text is compared with the five others in both directions.
            o["searchText"] = other;
            EXPECT_NE(decoded, Person::fromJson(o)) << other.toStdString();
        }
    }
}

TEST(Person, DecodingIsStrict)
{
    const QJsonObject good = full().toJson();
    struct Case
    {
        const char* key;
        QJsonValue value;
        bool ok;
    };
    // Null stands for "not set" in solID and circle but is refused for a name. Values are not
    // converted: the text "3" is no circle, "true" no flag, and 2.5 or 1.5 is refused rather than
    // rounded. Elements of a list are checked too, as the number among the account ids shows.
    const Case cases[] = {
        {"solID", QJsonValue::Null, true},
        {"circle", QJsonValue::Null, true},
        {"circle", 6, true},
        {"circle", 7, false},
        {"circle", 0, false},
        {"circle", "3", false},
        {"circle", 2.5, false},
        {"givenName", QJsonValue::Null, false},
        {"hasImage", "true", false},
        {"filledCount", 1.5, false},
        {"filledCount", "11", false},
        {"phoneNumbers", "555", false},
        {"accountIDs", QJsonArray{1}, false},
        {"solID", 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + QJsonDocument(QJsonArray{c.value}).toJson().toStdString());
        QJsonObject o = good;
        o[c.key] = c.value;
        if (c.ok)
            EXPECT_NO_THROW(Person::fromJson(o));
        else
            EXPECT_THROW(Person::fromJson(o), DecodingError);
    }
    QJsonObject noSolID = good;
    noSolID["solID"] = QJsonValue::Null;
    EXPECT_FALSE(Person::fromJson(noSolID).solID().has_value());

    // Every key other than solID and circle is required.
    for (const QString& key : good.keys()) {
        if (key == "solID" || key == "circle")
            continue;
        SCOPED_TRACE(key.toStdString());
        QJsonObject o = good;
        o.remove(key);
        EXPECT_THROW(Person::fromJson(o), DecodingError);
    }
}

TEST(Person, WithRecomputesDerivedFieldsOfADecodedPerson)
{
    QJsonObject coded = Person({.id = "c3", .givenName = "Ann", .familyName = "Lee"}).toJson();
    coded["displayName"] = "Stale";
    const Person decoded = Person::fromJson(coded);
    EXPECT_EQ(decoded.displayName(), "Stale");
    // Even without changes, with() derives the names again from the given and family name. It
    // therefore returns an equal person only if the stored derived values were up to date, and the
    // inequality below shows that those values take part in comparison.
    EXPECT_EQ(decoded.with().displayName(), "Ann Lee");
    EXPECT_NE(decoded.with(), decoded);
}

// Qt's own writer is the reference, byte for byte. QJsonObject keeps its keys sorted, so the
// direct writer has to put out its keys in that same order.
TEST(Person, CompactJsonIsWhatQtsWriterWrites)
{
    // Holds the characters that JSON gives a short escape, a slash, two control characters without
    // a short escape and 0x7f, which lies just outside the range that must be escaped.
    const QString controls = QString("q\"b\\s/t\tn\nr\rf\fb\b") + QChar(0x01) + QChar(0x1f) + QChar(0x7f);
    const QString lone = QString("a") + QChar(0xD800) + QString("b");
    // The counts lie at the edge of what a double holds exactly: -9007199254740991 is -(2^53 - 1),
    // and 9007199254740993 is 2^53 + 1, which would turn into ...992 if it passed through a double
    // on the way.
    const Person people[] = {
        full(),
        Person({.id = "c2", .givenName = "Ann"}),
        Person({.id = controls,
                .givenName = u("Zoë Ørsted 😀 山田 e\u0301"),
                .familyName = controls,
                .phoneNumbers = utf8List({"", "+44 ٣٤ 5678"}),
                .filledCount = -9007199254740991,
                .solID = QString(""),
                .circle = ContactCircle::acquaintance}),
        Person({.id = "c4", .givenName = lone, .emailAddresses = {lone}, .filledCount = 9007199254740993}),
    };
    for (const Person& p : people) {
        SCOPED_TRACE(p.id().toStdString());
        // Starting from a filled buffer shows that the writer appends and leaves what is already
        // there alone.
        QByteArray out("prefix");
        p.appendCompactJson(out);
        EXPECT_EQ(out, "prefix" + QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact));
    }
}

TEST(Person, PlainJsonReadsWhatQtReadsOrDeclines)
{
    QByteArray good;
    full().appendCompactJson(good);
    const auto replaced = [&](const char* from, const char* to) {
        QByteArray b = good;
        // If the piece were missing, replace() would return the document unchanged and the row
        // would test nothing. It also changes every occurrence, so the piece has to be one that is
        // found once in the coded form.
        EXPECT_TRUE(b.contains(from)) << from;
        return b.replace(from, to);
    };
    struct Case
    {
        const char* what;
        QByteArray json;
        bool plain;
    };
    // Whitespace between tokens, short escapes and null for the two optional keys are still plain.
    // A repeated key is declined instead of letting one of the values win. 9223372036854775808 is
    // 2^63, one more than a signed 64-bit integer holds. When editing the raw control row, note
    // that a C++ hex escape runs on over hex digits: "\x01mi" ends at the m, but a letter from a
    // to f there would be swallowed.
    const Case cases[] = {
        {"compact", good, true},
        {"indented", QJsonDocument(full().toJson()).toJson(QJsonDocument::Indented), true},
        {"escapes", replaced("\"nickname\":\"Mimi\"", "\"nickname\":\"M\\\"i\\\\m\\/i\\b\\f\\n\\r\\t\""), true},
        {"null solID", replaced("\"solID\":\"AB12CD34\"", "\"solID\":null"), true},
        {"null circle", replaced("\"circle\":3", "\"circle\":null"), true},
        {"negative count", replaced("\"filledCount\":11", "\"filledCount\":-11"), true},
        {"u escape", replaced("\"nickname\":\"Mimi\"", "\"nickname\":\"Mim\\u0069\""), false},
        {"unknown key", replaced("{", "{\"extra\":[1,{}],"), false},
        {"repeated key", replaced("{", "{\"nickname\":\"Other\","), false},
        {"missing key", replaced("\"nickname\":\"Mimi\",", ""), false},
        {"fraction", replaced("\"filledCount\":11", "\"filledCount\":11.0"), false},
        {"exponent", replaced("\"filledCount\":11", "\"filledCount\":1e1"), false},
        {"leading zero", replaced("\"filledCount\":11", "\"filledCount\":011"), false},
        // Beyond 2^53: read exactly, as Qt's parser keeps whole numbers as integers.
        {"huge count", replaced("\"filledCount\":11", "\"filledCount\":12345678901234567"), true},
        {"beyond 64 bits", replaced("\"filledCount\":11", "\"filledCount\":9223372036854775808"), false},
        {"no circle", replaced("\"circle\":3", "\"circle\":7"), false},
        {"string circle", replaced("\"circle\":3", "\"circle\":\"3\""), false},
        {"null name", replaced("\"nickname\":\"Mimi\"", "\"nickname\":null"), false},
        {"word run on", replaced("\"hasImage\":true", "\"hasImage\":truex"), false},
        {"bad UTF-8", replaced("\"nickname\":\"Mimi\"", "\"nickname\":\"Mi\xC3\""), false},
        {"raw control", replaced("\"nickname\":\"Mimi\"", "\"nickname\":\"Mi\x01mi\""), false},
        {"number in list", replaced("\"accountIDs\":[\"local\"", "\"accountIDs\":[1"), false},
        {"trailing bytes", good + "x", false},
        {"cut short", good.chopped(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Person> plain = Person::fromPlainJson(c.json);
        EXPECT_EQ(plain.has_value(), c.plain);
        if (!plain)
            continue;
        // The same bytes through Qt's parser and fromJson give the same person.
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(c.json, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        const Person viaQt = Person::fromJson(doc.object());
        EXPECT_EQ(*plain, viaQt);
        // Equality accepts canonically equivalent spellings of a text, so the bytes are compared
        // as well to show that both readers kept the same characters.
        QByteArray a, b;
        plain->appendCompactJson(a);
        viaQt.appendCompactJson(b);
        EXPECT_EQ(a, b);
    }
    // The loop shows only that both readers agree on null; these two lines settle what it means,
    // namely no identifier and no circle.
    EXPECT_FALSE(Person::fromPlainJson(replaced("\"solID\":\"AB12CD34\"", "\"solID\":null"))->solID().has_value());
    EXPECT_FALSE(Person::fromPlainJson(replaced("\"circle\":3", "\"circle\":null"))->circle().has_value());
}

TEST(Person, PeopleBuiltThroughOnePoolShareTextsAndStayTheSameValues)
{
    const Person first = full();
    // The second person differs in id and given name alone, so the organization, account ids and
    // places are equal and can be shared.
    Person::Fields otherFields = first.fields();
    otherFields.id = "card-2";
    otherFields.givenName = "Ann";
    const Person other(otherFields);
    QByteArray firstJson, otherJson;
    first.appendCompactJson(firstJson);
    other.appendCompactJson(otherJson);

    struct Way
    {
        const char* what;
        std::function<Person(const Person&, const QByteArray&, PersonTextPool&)> build;
    };
    const Way ways[] = {
        {"fields", [](const Person& p, const QByteArray&, PersonTextPool& pool) { return Person(p.fields(), &pool); }},
        {"plain JSON", [](const Person&, const QByteArray& json,
                          PersonTextPool& pool) { return *Person::fromPlainJson(json, &pool); }},
        {"JSON object",
         [](const Person&, const QByteArray& json, PersonTextPool& pool) {
             return Person::fromJson(QJsonDocument::fromJson(json).object(), &pool);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // A new pool for each way, so that texts pooled by an earlier one cannot help the next.
        PersonTextPool pool;
        const Person a = way.build(first, firstJson, pool);
        const Person b = way.build(other, otherJson, pool);
        EXPECT_EQ(a, first);
        EXPECT_EQ(b, other);
        QByteArray aJson;
        a.appendCompactJson(aJson);
        EXPECT_EQ(aJson, firstJson);
        // Compares addresses, not contents: equal pointers mean one stored text. In the two JSON
        // ways the people come from separate parses, so it is the pool that brings them together.
        // For the account ids the list itself is shared, while for the places the check covers the
        // first text.
        EXPECT_EQ(a.organization().constData(), b.organization().constData());
        EXPECT_EQ(a.accountIDs().constData(), b.accountIDs().constData());
        EXPECT_EQ(a.places().first().constData(), b.places().first().constData());

        // A change to one person leaves the other, whose texts it shared, as it was.
        const Person moved = a.with({.accountIDs = utf8List({"gmail"})});
        EXPECT_EQ(moved.accountIDs(), utf8List({"gmail"}));
        EXPECT_EQ(b.accountIDs(), utf8List({"local", "work"}));
        EXPECT_EQ(b, other);
        // The search text of the second person must still answer after the first one was changed.
        EXPECT_TRUE(b.matches(QStringLiteral("acme")));
    }
}
