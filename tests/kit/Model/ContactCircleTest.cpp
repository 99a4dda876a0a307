/*
 * Checks that the contact circles and the coded form of a circle suggestion stay stable. The first
 * test walks a table that ties a circle to its raw number, texts and size limit, then checks the
 * sort order. The second turns a suggestion into JSON and back, then damages copies of that JSON
 * and expects decoding to throw.
 */
#include "SolContactsKit/Model/ContactCircle.h"

#include "Platform/Coding.h"

#include <QJsonDocument>
#include <algorithm>
#include <gtest/gtest.h>

using namespace sol;

TEST(ContactCircle, TableOfCircles)
{
    struct Row
    {
        ContactCircle c;
        int raw;
        const char* title;
        const char* badge;
        // Without a value the circle has no upper size; its badge is then a letter instead of the
        // limit as text.
        std::optional<int> limit;
    };
    const Row rows[] = {
        {ContactCircle::closest, 1, "Closest", "5", 5},
        {ContactCircle::goodFriends, 2, "Good Friends", "15", 15},
        {ContactCircle::friends, 3, "Friends", "50", 50},
        {ContactCircle::meaningful, 4, "Meaningful", "150", 150},
        {ContactCircle::known, 5, "Known", "500", 500},
        {ContactCircle::acquaintance, 6, "Acquaintance", "A", std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(rawValue(r.c), r.raw);
        EXPECT_EQ(contactCircleFromRawValue(r.raw), r.c);
        EXPECT_EQ(title(r.c), QString::fromUtf8(r.title));
        EXPECT_EQ(badge(r.c), QString::fromUtf8(r.badge));
        EXPECT_EQ(limit(r.c), r.limit);
        EXPECT_FALSE(blurb(r.c).isEmpty());
    }
    // 0 and 7 lie just outside the range 1 to 6.
    for (qint64 bad : {0, 7, -1})
        EXPECT_FALSE(contactCircleFromRawValue(bad).has_value());

    QList<ContactCircle> shuffled = {ContactCircle::acquaintance, ContactCircle::closest,
                                     ContactCircle::known,        ContactCircle::friends,
                                     ContactCircle::goodFriends,  ContactCircle::meaningful};
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, allContactCircles());
}

TEST(CircleSuggestion, CodedFormRoundTripsAndRejectsBadRecords)
{
    CircleSuggestion s{ContactCircle::friends,
                       0.82,
                       {"Calls weekly", "Same city"},
                       "manual",
                       QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC)};
    const QJsonObject coded = s.toJson();
    EXPECT_EQ(coded.value("madeAt").toString(), "2025-03-01T09:30:00Z");
    EXPECT_EQ(coded.value("circle").toInt(), 3);
    EXPECT_EQ(CircleSuggestion::fromJson(coded), s);

    CircleSuggestion empty = s;
    // An empty list must still be written as an array, not left out.
    empty.reasons.clear();
    EXPECT_TRUE(empty.toJson().value("reasons").isArray());
    EXPECT_EQ(CircleSuggestion::fromJson(empty.toJson()), empty);

    QJsonObject noSource = coded;
    noSource.remove("source");
    EXPECT_THROW(CircleSuggestion::fromJson(noSource), DecodingError);
    QJsonObject badCircle = coded;
    // 9 is no raw circle value, so the whole record is refused.
    badCircle["circle"] = 9;
    EXPECT_THROW(CircleSuggestion::fromJson(badCircle), DecodingError);
    QJsonObject fractional = coded;
    // Valid ISO 8601, yet fractions of a second are refused.
    fractional["madeAt"] = "2025-03-01T09:30:00.250Z";
    EXPECT_THROW(CircleSuggestion::fromJson(fractional), DecodingError);
}
