// Which entry of one version of a card is which entry of another: a phone
// number's meaning whatever form and country it is written in, and the keys
// pairing reads it by.
#include "SolContactsKit/Model/EntryPairing.h"

#include <QLocale>
#include <QSet>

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
        {"an extension is part of the number",
         "+13125551931;ext=12",
         {{"(312) 555-1931 x12", "US"}, {"+1 312 555 1931 ext. 12", "GB"}}},
    };
    QSet<QString> meanings;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(meanings.contains(row.meaning)) << "two rows of one meaning";
        meanings.insert(row.meaning);
        for (const Writing& w : row.writings)
            EXPECT_EQ(EntryPairing::phoneMeaning(QString::fromUtf8(w.value), QString::fromLatin1(w.region)), row.meaning)
                << w.value << " read in " << w.region;
    }
    // What is no number has no meaning: it is compared by its digits.
    for (const char* value : {"", "n/a", "12", "+999 1234"})
        EXPECT_EQ(EntryPairing::phoneMeaning(QString::fromUtf8(value), QStringLiteral("US")), QString()) << value;
}

QList<Field> phones(const QStringList& values)
{
    QList<Field> out;
    for (const QString& v : values)
        out << Field{QStringLiteral("p%1").arg(out.size()), QStringLiteral("mobile"), v};
    return out;
}

// The region a number written without a code is read with comes from the
// card's other numbers: its own version's, else the other versions' other
// numbers, else the user's locale; a number that is no valid one there is
// read where another version writes it, if it is valid there.
TEST(PhoneMeaning, ANumberWithoutACodeTakesTheCountryTheCardsOtherNumbersTell)
{
    const LocaleFor us(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Row
    {
        const char* what;
        QStringList first;
        QStringList second;
        // Whether the first numbers of the two versions mean one number.
        bool same;
    };
    const Row rows[] = {
        {"its own version's other numbers",
         {"06 12 34 56 78", "+33 1 23 45 67 89"},
         {"+33 6 12 34 56 78"},
         true},
        {"a version that writes no code: the other version's other numbers",
         {"06 12 34 56 78"},
         {"+33 6 12 34 56 78", "+33 1 23 45 67 89"},
         true},
        {"a number valid in the locale's country is read there, whatever its other version says",
         {"(312) 555-1931"},
         {"+44 312 555 1931"},
         false},
        {"a number no valid one in the locale's country is read where its other version puts it",
         {"06 12 34 56 78"},
         {"+33 6 12 34 56 78"},
         true},

        {"its own version's code before the other version's",
         {"(312) 555-1931", "+1 208 555 0001"},
         {"+44 312 555 1931", "+44 20 7946 0958"},
         false},
        {"no codes anywhere: both read in the locale's country",
         {"(312) 555-1931"},
         {"312.555.1931"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QList<Field> first = phones(row.first);
        const QList<Field> second = phones(row.second);
        const auto keys = EntryPairing::keysOf(&ContactDraft::phones, {&first, &second});
        const EntryPairing::Keys& a = keys[0][0];
        const EntryPairing::Keys& b = keys[1][0];
        EXPECT_EQ(a.meaning == b.meaning, row.same) << a.meaning.toStdString() << " / " << b.meaning.toStdString();
        // Whatever the country, the value key pairs the two as one entry:
        // another country code is that entry changed.
        EXPECT_EQ(a.key, b.key);
    }

    // With nothing else to go by, the locale's country.
    const LocaleFor france(QLocale(QLocale::French, QLocale::France));
    const QList<Field> alone = phones({"06 12 34 56 78"});
    const QList<Field> abroad = phones({"+33 6 12 34 56 78"});
    const auto keys = EntryPairing::keysOf(&ContactDraft::phones, {&alone, &abroad});
    EXPECT_EQ(keys[0][0].meaning, keys[1][0].meaning);
}

} // namespace
