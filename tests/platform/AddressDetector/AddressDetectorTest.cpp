/*
 * Checks that the detector pulls the first postal address out of free text and splits it into
 * street, city, state, zip and country. One table pairs each text with the parts expected from it,
 * and a second test lists texts that must give no address at all. Both pass the text through UTF-8
 * decoding, and they trace it so that a failure names its input.
 */
#include "Platform/AddressDetector/AddressDetector.h"

#include <gtest/gtest.h>

using namespace sol;

namespace {

// A null pointer becomes an empty optional, so a part expected to be absent differs from a part
// found as an empty string.
std::optional<QString> opt(const char* s)
{
    return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
}

} // namespace

TEST(AddressDetector, FindsTheUsualAddressForms)
{
    // A nullptr in a part means that the detector must leave that part unset, not merely blank.
    struct Case
    {
        const char* text;
        const char* street;
        const char* city;
        const char* state;
        const char* zip;
        const char* country;
    };
    // The parts come back as written in the text, whatever their order: "10117 Berlin" gives zip
    // "10117" and city "Berlin", and "il" stays lower case. Commas and line breaks both separate
    // parts, yet a street may hold either, as in "500 Main St, Suite 200" or "Flat 2\n10 Downing
    // Street".
    const Case cases[] = {
        {"12 elm street apt 3, springfield, il", "12 elm street apt 3", "springfield", "il", nullptr, nullptr},
        {"1 Infinite Loop\nCupertino, CA 95014\nUnited States", "1 Infinite Loop", "Cupertino", "CA", "95014",
         "United States"},
        {"500 Main St, Suite 200, Springfield, IL 62701-1234, USA", "500 Main St, Suite 200", "Springfield", "IL",
         "62701-1234", "USA"},
        {"Acme Corp\n12 Elm St.\nSpringfield IL 62701", "12 Elm St.", "Springfield", "IL", "62701", nullptr},
        // Street and city without a comma between them.
        {"500 Main St Springfield IL 62701", "500 Main St", "Springfield", "IL", "62701", nullptr},
        {"1600 Pennsylvania Ave NW Washington DC 20500", "1600 Pennsylvania Ave NW", "Washington", "DC", "20500",
         nullptr},
        {"12 Elm St Apt 3 Springfield, IL", "12 Elm St Apt 3", "Springfield", "IL", nullptr, nullptr},
        {"Brooklyn, New York 11201", nullptr, "Brooklyn", "New York", "11201", nullptr},
        {"221B Baker Street\nLondon NW1 6XE\nUK", "221B Baker Street", "London", nullptr, "NW1 6XE", "UK"},
        {"Flat 2\n10 Downing Street\nLondon\nSW1A 2AA", "Flat 2\n10 Downing Street", "London", nullptr, "SW1A 2AA",
         nullptr},
        {"Unter den Linden 77, 10117 Berlin, Germany", "Unter den Linden 77", "Berlin", nullptr, "10117", "Germany"},
        {"24 Sussex Dr, Ottawa ON K1A 0B1", "24 Sussex Dr", "Ottawa", "ON", "K1A 0B1", nullptr},
        {"Sydney NSW 2000, Australia", nullptr, "Sydney", "NSW", "2000", "Australia"},
        {"Portland, Oregon", nullptr, "Portland", "Oregon", nullptr, nullptr},
        {"Washington, DC", nullptr, "Washington", "DC", nullptr, nullptr},
        // An address inside a sentence: words around it are dropped, a unit before the number is kept.
        {"Send it to 350 Fifth Avenue, New York, NY 10118 by Friday", "350 Fifth Avenue", "New York", "NY", "10118",
         nullptr},
        {"Meet me at 1600 Amphitheatre Pkwy Mountain View CA 94043 at noon", "1600 Amphitheatre Pkwy", "Mountain View",
         "CA", "94043", nullptr},
        {"Suite 5 12 Elm St, Austin, TX", "Suite 5 12 Elm St", "Austin", "TX", nullptr, nullptr},
        {"PO Box 123, Austin TX 78701", "PO Box 123", "Austin", "TX", "78701", nullptr},
        // The first of two addresses.
        {"12 Elm St, Springfield, IL 62701\n\n9 Oak Ave, Austin, TX 78701", "12 Elm St", "Springfield", "IL", "62701",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<DetectedAddress> found = AddressDetector::firstAddress(QString::fromUtf8(c.text));
        // A miss ends the whole test here, because the lines below dereference the optional; cases
        // after the failing one don't run.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->street, opt(c.street));
        EXPECT_EQ(found->city, opt(c.city));
        EXPECT_EQ(found->state, opt(c.state));
        EXPECT_EQ(found->zip, opt(c.zip));
        EXPECT_EQ(found->country, opt(c.country));
    }
}

TEST(AddressDetector, FindsNothingInTextWithoutALocality)
{
    // A street or a city alone is not enough, nor is a bare number, though "Portland, Oregon"
    // above is found without a street. "Room 12, Building C" has a comma and a number but still
    // names no place.
    for (const char* text : {"", "   \n ", "12 Elm Street", "Call me in the morning", "meet me in", "Springfield",
                             "12345", "Room 12, Building C"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(AddressDetector::firstAddress(QString::fromUtf8(text)).has_value());
    }
}
