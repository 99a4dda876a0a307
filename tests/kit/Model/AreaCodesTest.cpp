/*
 * Checks how a phone number is reduced to a key and how a key becomes a heading. A key is either a
 * three-digit North American area code or a plus followed by a country's calling code, and the
 * plus decides which kind of place the heading names. The last test counts the tables behind the
 * headings, so an entry lost or added by accident shows.
 */
#include "SolContactsKit/Model/AreaCodes.h"
#include "SolContactsKit/Model/Person.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace sol;

// An international number needs at least four digits after its calling code: "+441234" leaves 1234
// and gives "+44", while "+44123" leaves 123 and gives nothing. Under code 1, ten further digits
// give the area code instead of "+1".
TEST(AreaCodes, AreaCodeOfPhoneNumbers)
{
    struct Case
    {
        const char* phone;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {"(212) 555-0100", "212"},
        {"1-800-555-0100", "800"},
        {"555-0100", std::nullopt},
        {"0612 345 678", std::nullopt},   // ten digits, but a national 0 leads
        {"1 061 234 5678", std::nullopt}, // ten digits after the 1, but a 0 leads
        {"+44 20 7946 0000", "+44"},
        {"0044 20 7946 0000", "+44"},
        {" \t+7 495 123 45 67", "+7"},
        {"+351 21 123 4567", "+351"}, // 35 is no two-digit code
        {"+1 242 555 0100", "242"},
        {"001 212 555 0100", "212"},
        {"+1 555", std::nullopt}, // three digits after the code
        {"+12345", "+1"},
        {"+44123", std::nullopt},
        {"+441234", "+44"},
        {"212-555-0100 ext 7", std::nullopt}, // eleven digits not led by 1
        {"+", std::nullopt},
        {"no digits", std::nullopt},
        {"", std::nullopt},
        {"\n(212) 555-0100", "212"},          // a leading line break is not trimmed, but harmless
        {"\n+44 20 7946 0000", std::nullopt}, // ... here it hides the plus: a national number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone);
        EXPECT_EQ(Person::areaCode(QString::fromUtf8(c.phone)), c.code);
    }
}

// The length can exceed the input: "4" begins no complete code and still gives 3, so a caller must
// check that enough digits are there before cutting.
TEST(AreaCodes, CallingCodeLength)
{
    struct Case
    {
        const char* digits;
        int length;
    };
    const Case cases[] = {
        {"", 0}, {"1", 1}, {"7495", 1}, {"44207", 2}, {"4", 3}, {"35121", 3}, {"21234", 3}, {"98", 2}, {"99", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(AreaCodes::callingCodeLength(QString::fromLatin1(c.digits)), c.length);
    }
}

TEST(AreaCodes, Headings)
{
    struct Case
    {
        const char* key;
        const char* label;
    };
    // A key found in no table is its own heading, and a place without a region, such as 800, ends
    // after its name.
    const Case cases[] = {
        {"212", "212 · New York · Northeast"},
        {"800", "800 · Toll-free"},
        {"441", "441 · Bermuda · Atlantic"},
        {"867", "867 · Yukon / NWT / Nunavut · Canada"},
        {"787", "787 · Puerto Rico · US Territory"},
        {"202", "202 · Washington DC · South"},
        {"+44", "+44 · United Kingdom"},
        {"+1", "+1 · North America"},
        {"+977", "+977 · Nepal"},
        {"+999", "+999"},
        {"999", "999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(AreaCodes::label(QString::fromUtf8(c.key)), QString::fromUtf8(c.label));
    }
}

TEST(AreaCodes, TablesHoldTheirFullContent)
{
    const auto& na = AreaCodes::northAmerica();
    EXPECT_EQ(na.size(), 442);
    QMap<QString, int> perRegion;
    for (auto it = na.cbegin(); it != na.cend(); ++it) {
        const QString& key = it.key();
        // The size is tested first, so a shorter key fails the expectation without being indexed
        // past its end.
        EXPECT_TRUE(key.size() == 3 && key.at(0).isDigit() && key.at(1).isDigit() && key.at(2).isDigit())
            << key.toStdString();
        ++perRegion[it->region];
    }
    // The counts add up to the 442 entries above. Moving a code between regions keeps that total
    // but changes two counts here.
    const QMap<QString, int> expected{{"Northeast", 62}, {"Midwest", 90},     {"South", 129},
                                      {"West", 73},      {"US Territory", 6}, {"Canada", 54},
                                      {"Caribbean", 20}, {"Atlantic", 1},     {"", 7}};
    EXPECT_EQ(perRegion, expected);

    EXPECT_EQ(AreaCodes::countries().size(), 91);
    // Built from the country table, whose keys carry no plus, to compare with the separate set of
    // two-digit codes: a country with such a code must be entered in both.
    QSet<QString> twoDigitKeys;
    for (const QString& code : AreaCodes::countries().keys()) {
        if (code.size() == 2)
            twoDigitKeys.insert(code);
    }
    EXPECT_EQ(AreaCodes::twoDigitCallingCodes().size(), 44);
    EXPECT_EQ(twoDigitKeys, AreaCodes::twoDigitCallingCodes());
}
