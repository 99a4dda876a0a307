/*
 * Checks how typed text becomes a SearchQuery and which people it then finds. The preparation test
 * looks at the query alone: its folded whole text, and its words with their phone digits. Most
 * matching tests run over the four people of fixture(), so a change to a person there can change
 * the expected results of several tests. The last two build their own people, one to compare long
 * texts with QString's own search, the other to use people after the thread that made them has
 * ended.
 */
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/Model/SearchQuery.h"
#include "tests/common/Utf8.h"

#include <thread>
#include <gtest/gtest.h>

using namespace sol;
using test::u;

namespace {

// Keeps the order of the list, so expected values name their ids in that order.
QStringList ids(const QList<Person>& people, const SearchQuery& q, std::optional<QByteArrayView> extra = {})
{
    QStringList out;
    for (const Person& p : people) {
        if (p.matches(q, extra))
            out << p.id();
    }
    return out;
}

// The people are chosen to collide: 212 stands in smith's phone number and in zola's street
// address, Émile and EMILE must fold to one text, and brun's two numbers would hold 1234 if their
// digits were run together.
QList<Person> fixture()
{
    return {
        Person({.id = "smith",
                .givenName = "John",
                .familyName = "Smith",
                .phoneNumbers = {"+1 (212) 555-0100"},
                .emailAddresses = {"john@example.com"},
                .postalCodes = {"62701"},
                .places = {"12 Elm St Springfield IL"}}),
        Person({.id = "zola",
                .givenName = u("Émile"),
                .familyName = "Zola",
                .organization = "Acme",
                .places = {"212 Rue de Rivoli Paris"}}),
        Person({.id = "brun", .givenName = "EMILE", .familyName = "Brun", .phoneNumbers = {"555-12", "34 99"}}),
        Person({.id = "ann", .givenName = "Ann"}),
    };
}

} // namespace

TEST(SearchQuery, PreparesWholeTextAndWords)
{
    struct Case
    {
        const char* text;
        const char* whole;
        QList<std::pair<const char*, const char*>> words; // folded bytes, digit bytes
    };
    // Folding and trimming leave blanks inside the whole text alone, so the two between emile and
    // zola survive. A word has digits when it is made of digits and phone signs: 1.5 gives 15, but
    // 4a and #5 give none. Arabic digits stay in their own script.
    const Case cases[] = {
        {"", "", {}},
        {" \t ", "", {}},
        {"  Émile  ZOLA\t", "emile  zola", {{"emile", ""}, {"zola", ""}}},
        {"(212) 555-0100", "(212) 555-0100", {{"(212)", "212"}, {"555-0100", "5550100"}}},
        {"+44 1.5", "+44 1.5", {{"+44", "44"}, {"1.5", "15"}}},
        {"4a #5 + ٢١٢", "4a #5 + ٢١٢", {{"4a", ""}, {"#5", ""}, {"+", ""}, {"٢١٢", "٢١٢"}}},
        // Line breaks are not trimmed but do cut words.
        {"\n\n", "\n\n", {}},
        {"\r", "\r", {}},
        {"ann\nlee", "ann\nlee", {{"ann", ""}, {"lee", ""}}},
        // A no-break space is a blank for trimming and for cutting words.
        {"\u00A0ann\u00A0lee\u2003", "ann\u00A0lee", {{"ann", ""}, {"lee", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SearchQuery q{u(c.text)};
        EXPECT_EQ(q.whole, u(c.whole));
        EXPECT_EQ(q.wholeBytes, QByteArray(c.whole));
        QList<SearchQuery::Word> expected;
        for (const auto& [bytes, digits] : c.words)
            expected.append({QByteArray(bytes), QByteArray(digits)});
        EXPECT_EQ(q.words, expected);
    }
}

TEST(SearchQuery, MatchesWholeTextWordsAndPhoneDigits)
{
    const QList<Person> people = fixture();
    struct Case
    {
        const char* query;
        QStringList expected;
    };
    // Phone digits are compared without signs and one number at a time. The query 212-555 gives
    // 212555, which lies inside smith's 12125550100. The numbers of brun give 55512 and 3499: 1234
    // is in neither, while 555 and 99 each find one.
    const Case cases[] = {
        {"", {"smith", "zola", "brun", "ann"}},
        {" \t", {"smith", "zola", "brun", "ann"}},
        {"\n", {"smith", "zola", "brun", "ann"}}, // every search text joins fields by line feeds
        {"\r", {}},                               // not empty, but no words and found nowhere
        {"smith john", {"smith"}},                // words in any order, in different fields
        {"mit", {"smith"}},
        {"Émile", {"zola", "brun"}},
        {"emile", {"zola", "brun"}},
        {"EMILE zola", {"zola"}},
        {"212", {"smith", "zola"}}, // digits of a phone, or the text of a place
        {"212-555", {"smith"}},
        {"(212) 555-0100", {"smith"}},
        {"+", {}}, // signs alone are no phone number
        {"+4", {"brun"}},
        {"1234", {}},         // digits split across two numbers
        {"555 99", {"brun"}}, // different words, different numbers
        {"springfield il", {"smith"}},
        {"john zzz", {}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ids(people, SearchQuery(u(c.query))), c.expected);
    }
}

TEST(SearchQuery, ExtraTextIsSearchedLikeTheSearchText)
{
    const QList<Person> people = fixture();
    // Handed over already folded, in lower case, with a line feed between its parts as in a search
    // text.
    const QByteArray former = QByteArray("tandrill corp\nengineer");
    EXPECT_EQ(ids(people, SearchQuery("Tandrill"), former), QStringList({"smith", "zola", "brun", "ann"}));
    EXPECT_EQ(ids(people, SearchQuery("Tandrill")), QStringList());
    // One word is found in the person and the other in the extra text, so neither has to hold the
    // whole query.
    EXPECT_EQ(ids(people, SearchQuery("john engineer"), former), QStringList({"smith"}));
    EXPECT_EQ(ids(people, SearchQuery("tandrill corp"), former).size(), 4);
}

TEST(SearchQuery, PlainAndTextForms)
{
    const Person p = fixture().first();
    EXPECT_TRUE(p.matches(QString("JOHN smith")));
    EXPECT_FALSE(p.matches(QString("john zzz")));

    // The second argument is phone digits, an alternative to the text: zzz is found nowhere, yet
    // 2125 lies in 12125550100. Empty digits must not count as found, or zzz would match with
    // them.
    EXPECT_TRUE(p.matches(QString(), QString()));
    EXPECT_TRUE(p.matches(QString("elm st"), QString()));
    EXPECT_FALSE(p.matches(QString("zzz"), QString()));
    EXPECT_TRUE(p.matches(QString("zzz"), QString("2125")));
    EXPECT_FALSE(p.matches(QString("zzz"), QString("999")));
}

TEST(SearchQuery, ByteSearchFindsEveryPositionOfLongTexts)
{
    // Texts longer than the block the search compares at once, with the
    // needle at every position: the result must agree with a plain search.
    QString org;
    // Steps of 7 through 26 letters visit each letter once before repeating, as 7 and 26 share no
    // factor: a, h, o, v, c and so on.
    for (int i = 0; org.size() < 150; ++i)
        org += QChar(u'a' + (i * 7) % 26);
    const Person p({.organization = org});
    for (int length : {1, 2, 3, 17, 40}) {
        for (qsizetype at = 0; at + length <= org.size(); ++at) {
            const QString needle = org.mid(at, length);
            ASSERT_TRUE(p.matches(SearchQuery(needle))) << needle.toStdString();
            // Only the last character is changed, and # is nowhere in the text, so a search that
            // compared just the start of a needle would fail here.
            QString miss = needle;
            miss[length - 1] = u'#';
            EXPECT_EQ(p.matches(SearchQuery(miss)), p.searchText().contains(miss)) << miss.toStdString();
        }
    }
}

TEST(SearchQuery, PeopleOutliveTheThreadThatBuiltThem)
{
    QList<Person> people;
    std::thread reader([&people] {
        for (int i = 0; i < 500; ++i)
            people.append(
                Person({.id = QString::number(i),
                        .givenName = QStringLiteral("Name%1").arg(i),
                        .phoneNumbers = {QStringLiteral("+1 (818) 555-%1").arg(i, 4, 10, QLatin1Char('0'))}}));
        // One person whose texts are far larger than usual.
        people.append(Person({.id = "big", .organization = QString(20000, u'x') + "needle"}));
    });
    // Must come before the first read of the list, which the thread fills without a lock. Whatever
    // lived only as long as that thread is gone from here on.
    reader.join();
    int named = 0;
    for (const Person& p : people)
        named += p.matches(SearchQuery("name49")) ? 1 : 0;
    EXPECT_EQ(named, 11); // name49 and name490 to name499
    // The index is padded to four digits, so 8185550123 lies in the number of person 123 alone.
    EXPECT_EQ(ids(people, SearchQuery("818-555-0123")), QStringList({"123"}));
    EXPECT_EQ(ids(people, SearchQuery("needle")), QStringList({"big"}));

    // Shares the list's data until clear() lets go of it; after that the copy alone keeps the
    // people alive.
    const QList<Person> copies = people;
    people.clear();
    EXPECT_EQ(ids(copies, SearchQuery("name123")), QStringList({"123"}));
}
