// Mailing-address texts of postal addresses.
#include "Platform/ContactStore/PostalAddressFormatter.h"

#include <gtest/gtest.h>

using namespace sol;

// Checks the complete text formatPostalAddress returns for a table of addresses, whose country
// code decides the order of the town line: us puts the postal code last, DE puts it before the
// city.
TEST(PostalAddressFormatter, LinesFollowTheCountryAndSkipEmptyParts)
{
    struct Case
    {
        PostalAddress address;
        QString expected;
    };
    // Fields are filled by position, with the country code last. A street may span several lines,
    // and one of blanks counts as empty, leaving no text at all.
    const QList<Case> cases = {
        {{QStringLiteral("1 Main St"),
          {},
          QStringLiteral("Springfield"),
          {},
          QStringLiteral("IL"),
          QStringLiteral("62701"),
          QStringLiteral("USA"),
          QStringLiteral("us")},
         QStringLiteral("1 Main St\nSpringfield IL 62701\nUSA")},
        {{QStringLiteral("Unter den Linden 1\nHinterhaus"),
          {},
          QStringLiteral("Berlin"),
          {},
          {},
          QStringLiteral("10117"),
          QStringLiteral("Germany"),
          QStringLiteral("DE")},
         QStringLiteral("Unter den Linden 1\nHinterhaus\n10117 Berlin\nGermany")},
        {{{}, {}, QStringLiteral("Paris"), {}, {}, {}, {}, {}}, QStringLiteral("Paris")},
        {{QStringLiteral("  "), {}, {}, {}, {}, {}, {}, {}}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatPostalAddress(c.address), c.expected);
}
