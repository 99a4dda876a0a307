// Mailing-address texts and date texts of the card reads.
#include "SolContactsKit/CardFormat.h"

#include <gtest/gtest.h>

using namespace sol;

// Each case compares the whole text, so the line breaks, the order within the city line and the
// lack of blank lines are all checked at once.
TEST(CardFormat, MailingAddressPutsTheCityLineInTheCountrysOrder)
{
    struct Case
    {
        PostalAddress address;
        QString expected;
    };
    // street, district, city, state, postal code, country, country code
    const auto a = [](QString street, QString district, QString city, QString state, QString code, QString country,
                      QString iso) {
        PostalAddress p;
        p.street = street;
        p.subLocality = district;
        p.city = city;
        p.state = state;
        p.postalCode = code;
        p.country = country;
        p.isoCountryCode = iso;
        return p;
    };
    // A null string stands for a part the address does not have.
    const QString none;
    // The first two cases differ in city line: "us" expects city, state, code, while "DE" expects
    // the code before the city. The codes come in both letter cases. Missing parts must leave no
    // empty line or stray space, so Paris alone is just "Paris", and an address with no parts
    // gives an empty text.
    const QList<Case> cases = {
        {a(QStringLiteral("1 Main St"), none, QStringLiteral("Springfield"), QStringLiteral("IL"), QStringLiteral("62701"),
           QStringLiteral("USA"), QStringLiteral("us")),
         QStringLiteral("1 Main St\nSpringfield IL 62701\nUSA")},
        {a(QStringLiteral("Hauptstr. 5\nHinterhaus"), none, QStringLiteral("Berlin"), none, QStringLiteral("10115"),
           QStringLiteral("Germany"), QStringLiteral("DE")),
         QStringLiteral("Hauptstr. 5\nHinterhaus\n10115 Berlin\nGermany")},
        {a(none, none, QStringLiteral("Paris"), none, none, none, none), QStringLiteral("Paris")},
        {a(QStringLiteral("Rue 1"), QStringLiteral("Marais"), none, none, none, QStringLiteral("France"), none),
         QStringLiteral("Rue 1\nMarais\nFrance")},
        {PostalAddress(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cardformat::mailingAddress(c.address), c.expected);
}

TEST(CardFormat, DateTextWithAndWithoutYear)
{
    // Named locales keep the expected texts independent of the locale of the machine running the
    // test.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    struct Case
    {
        DateComponents date;
        QLocale locale;
        // Holds nullopt where the date has no text at all, which is not equal to an empty string.
        std::optional<QString> expected;
    };
    // February 29 without a year is accepted, since no year rules it out, but 2001-02-29 is
    // refused because 2001 is not a leap year. A missing day or month also gives nullopt, even
    // with the year known.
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
    // The message names the locale because several cases share one date; "-" stands in where no
    // text is expected.
    for (const Case& c : cases)
        EXPECT_EQ(cardformat::dateText(c.date, c.locale), c.expected)
            << c.locale.name().toStdString() << " " << c.expected.value_or(QStringLiteral("-")).toStdString();
}
