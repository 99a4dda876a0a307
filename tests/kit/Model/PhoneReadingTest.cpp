// What phone numbers compared together mean, whatever form and country each
// is written in, and the keys pairing finds them by.
#include "SolContactsKit/Model/EntryPairing.h"
#include "SolContactsKit/Model/PhoneReading.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

using namespace sol;

namespace {

using Field = ContactDraft::Field;

// The user's locale for one test, the one before it back afterwards.
class LocaleFor
{
public:
    explicit LocaleFor(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleFor() { QLocale::setDefault(m_was); }
    LocaleFor(const LocaleFor&) = delete;
    LocaleFor& operator=(const LocaleFor&) = delete;

private:
    QLocale m_was;
};

TEST(PhoneMeaning, OneNumberInEveryFormIsOneMeaningAndOtherNumbersAreOthers)
{
    struct Writing
    {
        const char* value;
        // The region a number without a country code is read with.
        const char* region;
    };
    struct Row
    {
        const char* what;
        QString meaning;
        QList<Writing> writings;
    };
    const Row rows[] = {
        {"United States",
         "+13125551931",
         {{"(312) 555-1931", "US"},
          {"312.555.1931", "US"},
          {"1-312-555-1931", "US"},
          {"+1 312-555-1931", "FR"},
          {"011 1 312 555 1931", "US"},
          {"001 312 555 1931", "DE"}}},
        {"United Kingdom",
         "+442079460958",
         {{"020 7946 0958", "GB"},
          {"(020) 7946-0958", "GB"},
          {"+44 20 7946 0958", "US"},
          {"+44 (0)20 7946 0958", "US"},
          {"0044 20 7946 0958", "FR"}}},
        {"France",
         "+33612345678",
         {{"06 12 34 56 78", "FR"},
          {"06.12.34.56.78", "FR"},
          {"+33 6 12 34 56 78", "US"},
          {"+33 (0)6 12 34 56 78", "GB"},
          {"0033 6 12 34 56 78", "DE"}}},
        {"Germany, and 00 where the region's own prefix is 011",
         "+49301234567",
         {{"030 1234567", "DE"},
          {"(030) 123-4567", "DE"},
          {"+49 30 1234567", "FR"},
          {"0049 30 1234567", "US"},
          {"0049 (30) 123 45 67", "DE"}}},
        {"Switzerland",
         "+41446681800",
         {{"044 668 18 00", "CH"}, {"+41 44 668 18 00", "US"}, {"+41 (0)44 668 18 00", "DE"}, {"0041-44-668-18-00", "FR"}}},
        {"Australia, 0011 its own international prefix",
         "+61293744000",
         {{"(02) 9374 4000", "AU"}, {"02 9374 4000", "AU"}, {"+61 2 9374 4000", "GB"}, {"0011 61 2 9374 4000", "AU"}}},
        {"the Netherlands",
         "+31201234567",
         {{"020-123 4567", "NL"}, {"020 123 45 67", "NL"}, {"+31 20 123 4567", "US"}, {"+31 (0)20 123 4567", "DE"}}},
        {"the same digits under another country code",
         "+443125551931",
         {{"+44 312 555 1931", "US"}, {"(0312) 555 1931", "GB"}}},
        {"a French number read in the Netherlands",
         "+31612345678",
         {{"06 12 34 56 78", "NL"}, {"+31 6 1234 5678", "FR"}}},
        {"another number of the same country", "+33612345679", {{"06 12 34 56 79", "FR"}}},
        // Forms the library reads by its parsing rules: a mobile's 15 after
        // the area code, and the 9 written after the code instead.
        {"an Argentine mobile",
         "+5491123453567",
         {{"011 15-2345-3567", "AR"}, {"+54 9 11 2345-3567", "US"}, {"+54 11 15 2345-3567", "FR"}}},
        {"a Mexican mobile with the 1 once written after the code",
         "+525512345678",
         {{"+52 1 55 1234 5678", "US"}, {"+52 55 1234 5678", "US"}, {"55 1234 5678", "MX"}}},
        {"a Brazilian mobile with a carrier code", "+5511912345678", {{"041 11 91234-5678", "BR"}, {"(11) 91234-5678", "BR"}}},
        {"a Chinese mobile with a dialling prefix", "+8613812345678", {{"17951 138 1234 5678", "CN"}, {"138 1234 5678", "CN"}}},
        {"a Belarusian mobile with its trunk 8", "+375294911911", {{"8 029 491-19-11", "BY"}, {"+375 29 491-19-11", "US"}}},
        {"letters on a keypad", "+18003569377", {{"1-800-FLOWERS", "US"}, {"+1 800 FLOWERS", "FR"}}},
        {"an extension is part of the number",
         "+13125551931;ext=12",
         {{"(312) 555-1931 x12", "US"}, {"+1 312 555 1931 ext. 12", "GB"}}},
    };
    QSet<QString> meanings;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(meanings.contains(row.meaning)) << "two rows of one meaning";
        meanings.insert(row.meaning);
        for (const Writing& w : row.writings) {
            const QString value = QString::fromUtf8(w.value);
            const QString region = QString::fromLatin1(w.region);
            // Beside another text ending in the same digits, which makes the
            // country matter and tells none: read by its form and the region.
            const QString other = QStringLiteral("9") + row.meaning.section(QLatin1Char(';'), 0, 0).right(6);
            EXPECT_EQ(PhoneReading({value, other}, region).of(value).meaning, row.meaning)
                << w.value << " read in " << w.region;
            // Beside its international form, which tells the country.
            const QString international = row.meaning.section(QLatin1Char(';'), 0, 0);
            EXPECT_EQ(PhoneReading({value, international}, region).of(value).meaning.section(QLatin1Char(';'), 0, 0),
                      international)
                << w.value << " beside " << international.toStdString();
        }
    }
}

// What cannot be read as a number is keyed as one is, by its digits without
// leading zeros, and means those digits; one without digits, its words.
TEST(PhoneMeaning, WhatIsNoNumberIsTakenByItsDigits)
{
    struct Row
    {
        const char* value;
        const char* key;
        const char* meaning;
    };
    const Row rows[] = {
        {"12", "12", "#12"},
        {"0012", "12", "#12"},
        {"+999 1234", "9991234", "#9991234"},
        {"N/A", "", "?n/a"},
    };
    for (const Row& row : rows) {
        const QString value = QString::fromUtf8(row.value);
        // With another text of its digits, so that it is read in earnest.
        const PhoneReading reading({value, value + QStringLiteral(" x")}, QStringLiteral("US"));
        EXPECT_EQ(reading.of(value).key, QString::fromUtf8(row.key)) << row.value;
        EXPECT_EQ(reading.of(value).meaning, QString::fromUtf8(row.meaning)) << row.value;
    }
}

// Texts read together under a region, and what the first of them means.
struct CountryRow
{
    const char* what;
    const char* region;
    QStringList texts;
    // The first text's meaning.
    const char* meaning;
};

// Each row's first text means what the row says, in either order of its texts.
template <size_t N>
void expectFirstMeanings(const CountryRow (&rows)[N])
{
    for (const CountryRow& row : rows) {
        SCOPED_TRACE(row.what);
        QStringList texts = row.texts;
        for (int turn = 0; turn < 2; ++turn) {
            EXPECT_EQ(PhoneReading(texts, QString::fromLatin1(row.region)).of(row.texts.first()).meaning,
                      QString::fromLatin1(row.meaning))
                << texts.join(QStringLiteral(", ")).toStdString();
            std::reverse(texts.begin(), texts.end());
        }
    }
}

// A number written without its code reads, in every version and on every
// card alike, in the country of a code another text writes this very number
// with; else the locale's, where valid there; else the code the other texts
// are written with most, where valid there; else the locale's reading.
TEST(PhoneMeaning, ANumberWithoutACodeTakesTheCountryTheComparedTextsTell)
{
    const CountryRow rows[] = {
        {"another text writes the number with its code",
         "US",
         {"06 12 34 56 78", "+33 6 12 34 56 78"},
         "+33612345678"},
        {"so does a text with 00 before the code", "DE", {"0033 6 12 34 56 78", "+33 6 12 34 56 78"}, "+33612345678"},
        {"a trunk prefix other than 0 before the number",
         "US",
         {"1 512 237 3075", "+49 30 2612 4410", "+1-512-237-3075", "+1 212 607 0194"},
         "+15122373075"},
        {"a national number that keeps its 0", "IT", {"06 1234 5678", "+39 06 1234 5678"}, "+390612345678"},
        {"short national numbers with their trunk 0",
         "FR",
         {"030 1234567", "+49 30 1234567", "044 668 18 00", "+41 44 668 18 00"},
         "+49301234567"},
        {"the locale's country before the code the others are written with",
         "US",
         {"(650) 253-0000", "650.253.0000 x1", "+44 20 7946 0958", "+44 7911 123456"},
         "+16502530000"},
        {"a number no valid one in the locale's country: the code the others are written with",
         "US",
         {"06 12 34 56 78", "06 12 34 56 78 x2", "+33 1 23 45 67 89"},
         "+33612345678"},
        {"no codes anywhere: the locale's country", "FR", {"06 12 34 56 78", "6 12 34 56 78"}, "+33612345678"},
    };
    expectFirstMeanings(rows);
}

// Where the compared texts name countries equally, the locale decides, and
// where it cannot, none is taken; a country's count is of its numbers, not of
// the forms they are written in.
TEST(PhoneMeaning, CountriesNamedEquallyAndCountedOncePerNumber)
{
    const CountryRow rows[] = {
        // Rule 1: both write this very number; the Dutch user's is the
        // Netherlands'.
        {"one number written with two codes: the locale's",
         "NL",
         {"06 12 34 56 78", "+33 6 12 34 56 78", "+31 6 12 34 56 78"},
         "+31612345678"},
        // Rule 3: valid in France and in Belgium, each written once, neither
        // the locale's: no country, and the locale's reading.
        {"valid in two countries written equally often: neither",
         "US",
         {"04 50 12 34 56", "04 50 12 34 56 x1", "+33 1 23 45 67 89", "+32 2 555 12 12"},
         "+10450123456"},
        // Rule 3: two French numbers, one Belgian written three ways: France.
        {"a number written three ways counts once",
         "US",
         {"04 50 12 34 56", "04 50 12 34 56 x1", "+33 1 23 45 67 89", "+33 6 12 34 56 78", "+32 2 555 12 12",
          "+32 (0)2 555 12 12", "0032 2 555 12 12"},
         "+33450123456"},
    };
    expectFirstMeanings(rows);
}

// The locale's country is the default locale's; one text reads one way in
// every version the pairing compares.
TEST(PhoneMeaning, EveryVersionReadsOneTextOneWay)
{
    const LocaleFor brazil(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Each version's other numbers name another country; the shared text is
    // one number in both.
    const QList<Field> first{{QStringLiteral("a"), QStringLiteral("home"), QStringLiteral("+351 21 123 4567")},
                             {QStringLiteral("b"), QStringLiteral("mobile"), QStringLiteral("(11) 91234-5678")}};
    const QList<Field> second{{QStringLiteral("c"), QStringLiteral("work"), QStringLiteral("+55 11 3456-7890")},
                              {QStringLiteral("d"), QStringLiteral("mobile"), QStringLiteral("(11) 91234-5678")},
                              {QStringLiteral("e"), QStringLiteral("mobile"), QStringLiteral("(11) 91234-5679")}};
    const auto keys = EntryPairing::keysOf(&ContactDraft::phones, {&first, &second});
    EXPECT_EQ(keys[0][1].key, keys[1][1].key);
    EXPECT_EQ(keys[0][1].meaning, keys[1][1].meaning);
    EXPECT_NE(keys[1][1].key, keys[1][2].key);
    // An extension is part of the key and the meaning.
    const QList<Field> twelve{{QStringLiteral("a"), QStringLiteral("work"), QStringLiteral("+1 312-555-1931 ext. 12")}};
    const QList<Field> thirteen{{QStringLiteral("a"), QStringLiteral("work"), QStringLiteral("+1 312-555-1931 ext. 13")}};
    const auto ext = EntryPairing::keysOf(&ContactDraft::phones, {&twelve, &thirteen});
    EXPECT_NE(ext[0][0].key, ext[1][0].key);
    EXPECT_NE(ext[0][0].meaning, ext[1][0].meaning);
}

} // namespace
