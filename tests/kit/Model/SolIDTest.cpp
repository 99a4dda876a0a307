#include "SolContactsKit/Model/SolID.h"

#include <QHash>
#include <QSet>
#include <gtest/gtest.h>

using namespace sol;
using SolID::Anchor;
using SolID::QueryItem;

namespace {
// Gives the empty optional the type that SolID::id returns, so both sides of a comparison have one
// type.
std::optional<QString> none()
{
    return std::nullopt;
}
} // namespace

namespace sol::SolID {
// GoogleTest finds this by the namespace of its argument, so it has to stay in the one QueryItem
// belongs to. It tells an item without a value from one whose value is empty, which compare as
// different.
void PrintTo(const QueryItem& item, std::ostream* os)
{
    *os << item.name.toStdString() << (item.value ? "=" + item.value->toStdString() : std::string(" (no value)"));
}
} // namespace sol::SolID

TEST(SolID, CardsWithoutAnAnchorHaveNoIdentifier)
{
    // The near misses are another scheme, a missing slash, x in place of c, and a leading blank.
    // Accepting one of them would give the list an identifier.
    for (const QStringList& urls : {QStringList{}, QStringList{"https://example.org/c/ABC", "solcontacts:/c/ABC",
                                                               "solcontacts://x/ABC", " solcontacts://c/ABC"}}) {
        EXPECT_EQ(SolID::id(urls), none());
        EXPECT_FALSE(Anchor::fromUrls(urls).has_value());
    }
}

TEST(SolID, IdentifierIsTheRunOfLettersAndDigitsUpperCased)
{
    struct Row
    {
        const char* url;
        const char* id;
    };
    // The identifier ends at the first character that is neither letter nor number, so AB-CD gives
    // AB. The last row's digit takes two UTF-16 units, and a check of single units would end the
    // identifier after X.
    const Row rows[] = {
        {"solcontacts://c/7K2M9QXA", "7K2M9QXA"},
        {"SOLCONTACTS://C/7k2m9qxa", "7K2M9QXA"},
        {"SolContacts://c/aBc", "ABC"},   // no length check
        {"solcontacts://c/OIL1", "OIL1"}, // no alphabet check
        {"solcontacts://c/AB/CD", "AB"},
        {"solcontacts://c/AB-CD?h=1", "AB"},
        {"solcontacts://c/AB?r=2", "AB"},
        {"solcontacts://c/émile", "ÉMILE"},               // Unicode letters count
        {"solcontacts://c/x\U0001D7D9y", "X\U0001D7D9Y"}, // and numbers beyond the BMP
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        EXPECT_TRUE(SolID::isAnchor(QString::fromUtf8(r.url)));
        EXPECT_EQ(SolID::id({QString::fromUtf8(r.url)}), QString::fromUtf8(r.id));
        const auto anchor = Anchor::fromUrls({"https://x.org", QString::fromUtf8(r.url)});
        ASSERT_TRUE(anchor.has_value());
        EXPECT_EQ(anchor->id, QString::fromUtf8(r.id));
    }
}

TEST(SolID, AnEmptyFirstAnchorHidesLaterOnesFromTheParseButNotFromTheIdentifier)
{
    // The first two are anchors with nothing after the slash. Anchor::fromUrls settles on the
    // first anchor and gives up, while SolID::id goes on to GOOD.
    const QStringList urls = {"solcontacts://c/?h=1", "solcontacts://c/", "solcontacts://c/GOOD"};
    EXPECT_FALSE(Anchor::fromUrls(urls).has_value());
    EXPECT_EQ(SolID::id(urls), QString("GOOD"));
}

TEST(SolID, QueryItemsSetTheFlagsAndCircleOrAreKept)
{
    struct Row
    {
        const char* query;
        bool hidden;
        std::optional<ContactCircle> circle;
        bool primary;
        QList<QueryItem> other;
    };
    const auto goodFriends = ContactCircle::goodFriends;
    // A flag is set by exactly 1, so 01 and true leave it off. For r, a plus sign and leading
    // zeros are accepted, but the blank decoded from %20 is not, nor is a number too large or
    // outside the circles. A last item that is invalid still wins: r=2 followed by r=9 leaves no
    // circle. Names and values are decoded after the split, so %26 and %3D stay inside a value.
    const Row rows[] = {
        {"h=1", true, {}, false, {}},
        {"h=true", false, {}, false, {}},
        {"h=0", false, {}, false, {}},
        {"h", false, {}, false, {}},
        {"h=", false, {}, false, {}},
        {"p=1", false, {}, true, {}},
        {"p=01", false, {}, false, {}},
        {"r=2", false, goodFriends, false, {}},
        {"r=+2", false, goodFriends, false, {}},
        {"r=002", false, goodFriends, false, {}},
        {"r=0", false, {}, false, {}},
        {"r=7", false, {}, false, {}},
        {"r=-1", false, {}, false, {}},
        {"r=a", false, {}, false, {}},
        {"r=", false, {}, false, {}},
        {"r", false, {}, false, {}},
        {"r=%202", false, {}, false, {}},
        {"r=99999999999999999999999", false, {}, false, {}},
        // The last item of a name wins.
        {"h=1&h=0&r=2&r=9&p=1&p=1", false, {}, true, {}},
        {"r=9&r=6", false, ContactCircle::acquaintance, false, {}},
        // Unknown names, upper-case H/R/P included, are kept in order.
        {"H=1&x=y&h=1&R=2&flag&e=", true, {}, false, {{"H", "1"}, {"x", "y"}, {"R", "2"}, {"flag", {}}, {"e", ""}}},
        {"n%20a=v%26w%3Dz&%C3%BC=%2B", false, {}, false, {{"n a", "v&w=z"}, {"ü", "+"}}},
        // Bad escapes never make the read fail.
        {"bad=%&worse=%zz&h=1", true, {}, false, {{"bad", "%"}, {"worse", "%zz"}}},
        // A fragment ends the query; empty items are skipped.
        {"&&h=1#p=1", true, {}, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.query);
        const auto anchor = Anchor::fromUrls({QString("solcontacts://c/ABCD1234?") + QString::fromUtf8(r.query)});
        ASSERT_TRUE(anchor.has_value());
        EXPECT_EQ(anchor->id, "ABCD1234");
        EXPECT_EQ(anchor->hidden, r.hidden);
        EXPECT_EQ(anchor->circle, r.circle);
        EXPECT_EQ(anchor->primary, r.primary);
        EXPECT_EQ(anchor->other, r.other);
    }
}

TEST(SolID, WrittenFormIsCanonicalAndReadsBackEqual)
{
    struct Row
    {
        const char* read;
        const char* written;
    };
    // Settings are written in the order h, r, p, followed by the kept items in the order they were
    // read. Those that are off or invalid are left out, and so is a question mark with nothing
    // after it.
    const Row rows[] = {
        {"solcontacts://c/7K2M9QXA", "solcontacts://c/7K2M9QXA"},
        {"solcontacts://c/7K2M9QXA?", "solcontacts://c/7K2M9QXA"},
        {"solcontacts://c/7K2M9QXA?h=0&r=8&p=", "solcontacts://c/7K2M9QXA"},
        {"Solcontacts://c/7k2m9qxa?x=1&p=1&r=2&h=1&h=1", "solcontacts://c/7K2M9QXA?h=1&r=2&p=1&x=1"},
        {"solcontacts://c/AB?R=2&flag&e=", "solcontacts://c/AB?R=2&flag&e="},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.read);
        const auto anchor = Anchor::fromUrls({r.read});
        ASSERT_TRUE(anchor.has_value());
        EXPECT_EQ(anchor->urlString(), r.written);
        EXPECT_EQ(Anchor::fromUrls({anchor->urlString()}), anchor);
    }

    Anchor made("7K2M9QXA", true, ContactCircle::goodFriends);
    EXPECT_FALSE(made.primary);
    EXPECT_TRUE(made.other.isEmpty());
    made.primary = true;
    EXPECT_EQ(made.urlString(), "solcontacts://c/7K2M9QXA?h=1&r=2&p=1");
    EXPECT_EQ(SolID::url("7K2M9QXA"), "solcontacts://c/7K2M9QXA");
}

TEST(SolID, KeptItemsAndIdentifiersAreEscapedSoTheyCannotAddSettings)
{
    Anchor anchor("ABC", false, std::nullopt);
    // Written as it stands, the first name would end at its ampersand and h=1 would hide the card.
    // The other items cover a blank, a plus and a percent sign, a missing value beside an empty
    // one, and an empty name.
    anchor.other = {{"a&h=1", "c=d#e&p=1"}, {"sp ace", "ü+%"}, {"novalue", {}}, {"empty", ""}, {"", "x"}};
    const QString written = anchor.urlString();
    EXPECT_FALSE(written.contains(' '));
    EXPECT_FALSE(written.contains('#'));
    const auto back = Anchor::fromUrls({written});
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, anchor);

    // An identifier never carries a query of its own into the URL.
    const QString url = SolID::url("AB?h=1#x");
    EXPECT_FALSE(url.contains('?'));
    EXPECT_FALSE(url.contains('#'));
    // The escaped question mark is no letter or number, so the identifier read back ends before
    // it.
    const auto parsed = Anchor::fromUrls({url});
    ASSERT_TRUE(parsed.has_value());
    EXPECT_FALSE(parsed->hidden);
    EXPECT_EQ(parsed->id, "AB");
}

TEST(SolID, GeneratedIdentifiersUseTheAlphabetUniformly)
{
    // A character that is never drawn gets no entry, and the loop over the counts would pass over
    // it; the check for 32 entries catches that.
    QHash<QChar, int> counts;
    QSet<QString> seen;
    constexpr int ids = 4000;
    for (int i = 0; i < ids; ++i) {
        const QString id = SolID::generate();
        ASSERT_EQ(id.size(), 8);
        for (QChar c : id) {
            ASSERT_TRUE(SolID::alphabet.contains(c)) << id.toStdString();
            ++counts[c];
        }
        // Checked apart from the alphabet, so adding one of these letters to it would fail here.
        for (QChar banned : QString("ILOU"))
            EXPECT_FALSE(id.contains(banned));
        seen.insert(id);
    }
    // Eight characters out of 32 allow 2^40 identifiers, about 1.1 trillion. Among 4,000 draws the
    // chance of a repeat is about 7 in a million, so a failure points to the generator.
    EXPECT_EQ(seen.size(), ids);
    // 32,000 draws: 1,000 expected per character; far outside chance below 800.
    ASSERT_EQ(counts.size(), 32);
    // The standard deviation of each count is about 31, which puts 800 more than six deviations
    // below the expected 1,000.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        EXPECT_GT(it.value(), 800) << QString(it.key()).toStdString();
}
