/*
 * Checks the JSON field readers, the two date codings and the mapping between stored contact
 * labels and the names shown for them. The readers and the date parser must throw DecodingError on
 * bad input, while an unknown label is no error.
 */
#include "Platform/Coding.h"
#include "Platform/ContactStore/Labels.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace sol;

TEST(Coding, StrictReadersRejectMissingNullAndWrongTypes)
{
    // The key "null" is present with a JSON null, which the tests below tell apart from the key
    // "missing" that isn't there at all.
    const QJsonObject o{{"s", "x"},
                        {"n", 3},
                        {"f", 2.5},
                        {"b", true},
                        {"l", QJsonArray{"a", "b"}},
                        {"null", QJsonValue::Null},
                        {"mixed", QJsonArray{"a", 1}}};
    EXPECT_EQ(coding::requireString(o, "s"), "x");
    EXPECT_EQ(coding::requireInt64(o, "n"), 3);
    EXPECT_EQ(coding::requireStringList(o, "l"), QStringList({"a", "b"}));
    EXPECT_THROW(coding::requireString(o, "missing"), DecodingError);
    EXPECT_THROW(coding::requireString(o, "null"), DecodingError);
    EXPECT_THROW(coding::requireString(o, "n"), DecodingError);
    // A number with a fraction is refused rather than rounded or cut to 2.
    EXPECT_THROW(coding::requireInt64(o, "f"), DecodingError);
    EXPECT_THROW(coding::requireBool(o, "s"), DecodingError);
    // One element of the wrong type rejects the whole list.
    EXPECT_THROW(coding::requireStringList(o, "mixed"), DecodingError);
    // Null and missing both read as no value, but a value of the wrong type still throws.
    EXPECT_FALSE(coding::optionalString(o, "null").has_value());
    EXPECT_FALSE(coding::optionalString(o, "missing").has_value());
    EXPECT_THROW(coding::optionalString(o, "n"), DecodingError);
}

TEST(Coding, DatesInBothCodedForms)
{
    const QDateTime t(QDate(2025, 3, 1), QTime(9, 30, 0), Qt::UTC);
    EXPECT_DOUBLE_EQ(coding::referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0.0);
    EXPECT_EQ(coding::fromReferenceSeconds(coding::referenceSeconds(t)), t);
    EXPECT_EQ(coding::isoDate(t), "2025-03-01T09:30:00Z");
    EXPECT_EQ(coding::parseIsoDate("2025-03-01T09:30:00Z"), t);
    // An offset is taken into account: 10:30 at +01:00 is 09:30 UTC, the same instant as t.
    EXPECT_EQ(coding::parseIsoDate("2025-03-01T10:30:00+01:00"), t);
    // Refused in turn: fractional seconds, a date without a time, plain words, and month 13.
    for (const char* bad : {"2025-03-01T09:30:00.5Z", "2025-03-01", "yesterday", "2025-13-01T09:30:00Z"})
        EXPECT_THROW(coding::parseIsoDate(QString::fromUtf8(bad)), DecodingError) << bad;
}

TEST(Labels, PredefinedLabelsMapBothWaysAndCustomLabelsPassThrough)
{
    EXPECT_EQ(labels::displayName(labels::home), "home");
    EXPECT_EQ(labels::displayName(labels::phoneMobile), "mobile");
    EXPECT_EQ(labels::displayName("Studio"), "Studio");
    EXPECT_EQ(labels::displayName(""), "");
    // The lookup accepts "Work" with a capital letter.
    EXPECT_EQ(labels::fromDisplayName("Work"), labels::work);
    EXPECT_EQ(labels::fromDisplayName("home fax"), labels::phoneHomeFax);
    EXPECT_FALSE(labels::fromDisplayName("Studio").has_value());
    // This holds only while no two predefined labels share a display name; otherwise one of them
    // would come back as the other.
    for (const QString& raw : labels::predefined())
        EXPECT_EQ(labels::fromDisplayName(labels::displayName(raw)), raw);
}
