/*
 * Checks the address parser from its smallest step up: raising initials, splitting a unit off the
 * street, tidying a parsed address, and parsing pasted text whole. The table tests run each row
 * under a trace naming its input, so a failing row is identified and the later ones still run. The
 * last two tests build on the first steps: the street of a parsed address comes out both split and
 * capitalised.
 */
#include "SolContactsKit/Model/AddressParser.h"

#include "tests/common/Utf8.h"

#include <gtest/gtest.h>

using namespace sol;
using test::u;
using test::utf8List;

TEST(AddressParser, UnitPatternIsCompiled)
{
    EXPECT_TRUE(AddressParser::unitPattern().isValid());
    // The length pins the pattern's text, so an edit that adds or drops a character must change
    // this number too.
    EXPECT_EQ(AddressParser::unitPattern().pattern().size(), 105);
}

// A word is raised by its first character alone and nothing is lowered. A word that already holds
// a capital stays as typed, so iPhone does not become IPhone, and a hyphen starts no new word.
TEST(AddressParser, TitleCase)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"springfield", "Springfield"},
        {"SPRINGFIELD", "SPRINGFIELD"},
        {"san josé", "San José"},
        {"winston-salem", "Winston-salem"},
        {"McAllen iPhone NY", "McAllen iPhone NY"},
        {"3rd street", "3rd Street"},
        {"  two  blanks ", "  Two  Blanks "},
        {"élan", "Élan"},
        {"e\u0301lan", "E\u0301lan"}, // the whole first character, accent and all
        {"ßtraße", "SStraße"},        // an upper case that is longer than one letter
        {"#12 apt", "#12 Apt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(AddressParser::titleCased(u(c.in)), u(c.out));
    }
}

// A single line is split before a unit at its end, and the commas and blanks around both parts go.
TEST(AddressParser, StreetLines)
{
    struct Case
    {
        const char* in;
        QStringList out;
    };
    const Case cases[] = {
        {"", {}},
        {" \n\t\r\n", {}},
        {"12 elm street apt 3", utf8List({"12 elm street", "apt 3"})},
        {"Apt 5", utf8List({"Apt 5"})}, // the unit starts the line
        {"500 Main St, Fl 3", utf8List({"500 Main St", "Fl 3"})},
        {"12 Suitehouse Rd", utf8List({"12 Suitehouse Rd"})}, // a unit word inside a longer word
        {"12 Fl Ave", utf8List({"12", "Fl Ave"})},            // only the end of the line is looked at
        {"500 Main St # 12", utf8List({"500 Main St", "#12"})},
        {"  12 Elm St,  Ste. 100 , ", utf8List({"12 Elm St", "Ste. 100"})},
        {"9 Rue Haute, Bldg C-2", utf8List({"9 Rue Haute", "Bldg C-2"})},
        {"12 Main St Apartment 4B", utf8List({"12 Main St", "Apartment 4B"})},
        {"Line one\n  \nLine two apt 3\r\n", utf8List({"Line one", "Line two apt 3"})}, // two lines stay
        {"1 Main St\u2028Suite 2", utf8List({"1 Main St", "Suite 2"})},
        {", # 7", utf8List({", # 7"})}, // nothing before the unit but commas
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(AddressParser::streetLines(u(c.in)), c.out);
    }
}

// A state of two letters becomes capitals, while a longer one is treated like a city: "il" gives
// "IL", but "qc." with its dot has three characters and gives "Qc.". Postal codes are raised
// throughout.
TEST(AddressParser, Tidy)
{
    using P = AddressParser::Parsed;
    struct Case
    {
        P in;
        P out;
    };
    const Case cases[] = {
        {{"12 elm street apt 3", "springfield", "il", "", ""}, {"12 Elm Street\nApt 3", "Springfield", "IL", "", ""}},
        {{"1 main st\nsuite 2", "new york", "new york", "10001", "united states"},
         {"1 Main St\nSuite 2", "New York", "New York", "10001", "United States"}},
        {{"", "SPRINGFIELD", "NEW YORK", "sw1a 1aa", "UK"}, {"", "SPRINGFIELD", "NEW YORK", "SW1A 1AA", "UK"}},
        {{"", "", "ca", "k1a 0b1", ""}, {"", "", "CA", "K1A 0B1", ""}},
        {{"", "", "qc.", "", ""}, {"", "", "Qc.", "", ""}},
    };
    for (const Case& c : cases) {
        // The state is in the trace because three rows have an empty street.
        SCOPED_TRACE(c.in.street.toStdString() + "|" + c.in.state.toStdString());
        EXPECT_EQ(AddressParser::tidy(c.in), c.out);
    }
}

TEST(AddressParser, ParsesThePastedText)
{
    const auto parsed = AddressParser::parse(u("12 elm street apt 3, springfield, il"));
    // Stops the test here on failure, since reading an empty optional below would be undefined.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, (AddressParser::Parsed{"12 Elm Street\nApt 3", "Springfield", "IL", "", ""}));

    const auto multi = AddressParser::parse(u("500 main st # 12\nsan josé, ca 95112\nusa"));
    ASSERT_TRUE(multi.has_value());
    EXPECT_EQ(*multi, (AddressParser::Parsed{"500 Main St\n#12", "San José", "CA", "95112", "Usa"}));

    // A street without a city and state is not enough for an address, and the result is then empty
    // rather than partly filled.
    for (const char* text : {"", "12 Elm Street", "just a note"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(AddressParser::parse(u(text)).has_value());
    }
}
