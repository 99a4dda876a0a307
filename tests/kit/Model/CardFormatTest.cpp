// Date texts of the card reads.
#include "SolContactsKit/Model/CardFormat.h"

#include <gtest/gtest.h>

using namespace sol;

// Each row passes its own locale to dateText, so the three languages are checked side by side
// without changing the default locale.
TEST(CardFormat, DateTextWithAndWithoutYear)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    struct Case
    {
        DateComponents date;
        QLocale locale;
        // Holds no value where the month or day is missing, or the day does not exist: February 29
        // has no text in 2001, yet has one without a year.
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {{1980, 5, 17}, us, QStringLiteral("May 17, 1980")},
        {{std::nullopt, 5, 17}, us, QStringLiteral("May 17")},
        {{std::nullopt, 2, 29}, us, QStringLiteral("February 29")},
        {{1980, 5, 17}, de, QStringLiteral("17. Mai 1980")},
        {{std::nullopt, 5, 17}, de, QStringLiteral("17. Mai")},
        {{std::nullopt, 5, 17}, es, QStringLiteral("17 de mayo")},
        {{1980, 5, std::nullopt}, us, std::nullopt},
        {{1980, std::nullopt, 5}, us, std::nullopt},
        {{2001, 2, 29}, us, std::nullopt},
        {{2001, 4, 31}, us, std::nullopt},
    };
    // An empty optional equals only another empty one, so an empty string would fail those rows;
    // the message prints "-" for them.
    for (const Case& c : cases)
        EXPECT_EQ(cardformat::dateText(c.date, c.locale), c.expected)
            << c.locale.name().toStdString() << " " << c.expected.value_or(QStringLiteral("-")).toStdString();
}
