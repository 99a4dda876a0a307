// Every form the phone-number library writes or reads of a number is that
// number: generated from the library itself, not picked by hand. For every
// region it knows and every kind of number it has an example of, the example
// in each format the library writes it in, and in the local forms the
// region's parsing rules accept (a carrier code, each of its national
// prefixes for parsing, before the national number and after the country
// code), read in one comparison, is one key and the library's own meaning.
#include "SolContactsKit/Model/PhoneReading.h"

#include <QRegularExpression>
#include <QStringList>

#include <phonenumbers/phonemetadata.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

// The library's own tables, as it loads them (no header declares them).
namespace i18n::phonenumbers {
int metadata_size();
const void* metadata_get();
} // namespace i18n::phonenumbers

using namespace sol;

namespace {

namespace pn = i18n::phonenumbers;

const pn::PhoneNumberUtil& library()
{
    return *pn::PhoneNumberUtil::GetInstance();
}

// Each region's national prefix for parsing, as the library's tables hold it.
const std::map<std::string, std::string>& prefixesForParsing()
{
    static const std::map<std::string, std::string> byRegion = [] {
        std::map<std::string, std::string> out;
        pn::PhoneMetadataCollection all;
        if (!all.ParseFromArray(pn::metadata_get(), pn::metadata_size()))
            return out;
        for (const pn::PhoneMetadata& m : all.metadata())
            out[m.id()] = m.national_prefix_for_parsing();
        return out;
    }();
    return byRegion;
}

// The shortest few digit strings the pattern matches whole: the national
// prefixes (with any carrier or dialling code) a region's numbers may be
// written after.
QStringList prefixesOf(const std::string& pattern)
{
    QStringList out;
    if (pattern.empty())
        return out;
    const QRegularExpression re(QStringLiteral("\\A(?:%1)\\z").arg(QString::fromStdString(pattern)));
    QStringList level{QString()};
    for (int length = 1; length <= 5 && out.size() < 4 && !level.isEmpty(); ++length) {
        QStringList next;
        for (const QString& start : std::as_const(level))
            for (char d = '0'; d <= '9'; ++d) {
                const QString s = start + QLatin1Char(d);
                const QRegularExpressionMatch m =
                    re.match(s, 0, QRegularExpression::PartialPreferFirstMatch);
                if (m.hasMatch() && out.size() < 4)
                    out << s;
                // Partial: longer strings beginning so may match.
                if ((m.hasPartialMatch() || m.hasMatch()) && next.size() < 200)
                    next << s;
            }
        level = next;
    }
    return out;
}

std::string meaningOf(const pn::PhoneNumber& n)
{
    std::string national;
    library().GetNationalSignificantNumber(n, &national);
    return '+' + std::to_string(n.country_code()) + national;
}

// The forms of `example` the library reads back as it, in `region`.
QStringList formsOf(const pn::PhoneNumber& example, const std::string& region)
{
    const std::string meaning = meaningOf(example);
    std::vector<std::string> candidates;
    for (const auto format : {pn::PhoneNumberUtil::E164, pn::PhoneNumberUtil::INTERNATIONAL,
                              pn::PhoneNumberUtil::NATIONAL, pn::PhoneNumberUtil::RFC3966}) {
        std::string text;
        library().Format(example, format, &text);
        candidates.push_back(text);
    }
    std::string national;
    library().Format(example, pn::PhoneNumberUtil::NATIONAL, &national);
    std::string nsn;
    library().GetNationalSignificantNumber(example, &nsn);
    // A carrier code where the region writes one: the first the region's
    // parsing takes back.
    {
        std::string probe;
        library().FormatNationalNumberWithCarrierCode(example, "99", &probe);
        if (probe != national) {
            for (int c = 0; c < 110; ++c) {
                const std::string carrier = c < 10 ? std::to_string(c) : (c < 20 ? "0" : "") + std::to_string(c - 10);
                std::string text;
                library().FormatNationalNumberWithCarrierCode(example, carrier, &text);
                pn::PhoneNumber back;
                if (library().Parse(text, region, &back) == pn::PhoneNumberUtil::NO_PARSING_ERROR
                    && meaningOf(back) == meaning) {
                    candidates.push_back(text);
                    break;
                }
            }
        }
    }
    // Each national prefix for parsing before the national number, and
    // after the country code.
    const auto prefixes = prefixesForParsing().find(region);
    if (prefixes != prefixesForParsing().end())
        for (const QString& prefix : prefixesOf(prefixes->second)) {
            candidates.push_back(prefix.toStdString() + ' ' + nsn);
            candidates.push_back('+' + std::to_string(example.country_code()) + " (" + prefix.toStdString() + ") "
                                 + nsn);
        }
    QStringList out;
    for (const std::string& text : candidates) {
        pn::PhoneNumber back;
        if (library().Parse(text, region, &back) == pn::PhoneNumberUtil::NO_PARSING_ERROR
            && meaningOf(back) == meaning && !back.has_extension() && !out.contains(QString::fromStdString(text)))
            out << QString::fromStdString(text);
    }
    return out;
}

TEST(PhoneReadingLibrary, EveryFormOfEveryRegionsExamplesIsOneNumberAsTheLibraryReadsIt)
{
    ASSERT_FALSE(prefixesForParsing().empty()) << "the library's tables did not load";
    std::set<std::string> regions;
    library().GetSupportedRegions(&regions);
    const pn::PhoneNumberUtil::PhoneNumberType types[] = {
        pn::PhoneNumberUtil::FIXED_LINE,  pn::PhoneNumberUtil::MOBILE,          pn::PhoneNumberUtil::TOLL_FREE,
        pn::PhoneNumberUtil::PREMIUM_RATE, pn::PhoneNumberUtil::SHARED_COST,    pn::PhoneNumberUtil::VOIP,
        pn::PhoneNumberUtil::PERSONAL_NUMBER, pn::PhoneNumberUtil::PAGER,       pn::PhoneNumberUtil::UAN,
        pn::PhoneNumberUtil::VOICEMAIL,
    };
    int numbers = 0;
    int forms = 0;
    QStringList wrong;
    for (const std::string& region : regions) {
        std::set<std::string> seen;
        for (const auto type : types) {
            pn::PhoneNumber example;
            if (!library().GetExampleNumberForType(region, type, &example))
                continue;
            const std::string meaning = meaningOf(example);
            if (!seen.insert(meaning).second)
                continue;
            const QStringList texts = formsOf(example, region);
            ++numbers;
            forms += int(texts.size());
            const QString qRegion = QString::fromStdString(region);
            const PhoneReading reading(texts, qRegion);
            const QString key = reading.of(texts.first()).key;
            for (const QString& text : texts) {
                const PhoneReading::Read read = reading.of(text);
                if (read.meaning.toStdString() != meaning || read.key != key)
                    wrong << QStringLiteral("%1 \"%2\": %3 (key %4), the library %5 (key %6)")
                                 .arg(qRegion, text, read.meaning, read.key, QString::fromStdString(meaning), key);
            }
        }
    }
    EXPECT_GT(numbers, 1000);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " of " << forms << " forms of " << numbers
                                 << " numbers read otherwise:\n"
                                 << wrong.mid(0, 60).join(QLatin1Char('\n')).toStdString();
}

// The reading without the library (a text of digits and punctuation read by
// the library's tables) is the library's: numbers drawn near every region's
// examples, with and without the region's prefixes, its code and "+", and
// digits changed, each read both ways in its region.
TEST(PhoneReadingLibrary, ATextReadWithoutTheLibraryReadsAsTheLibraryReadsIt)
{
    std::set<std::string> regions;
    library().GetSupportedRegions(&regions);
    std::mt19937 random(1977);
    const auto digit = [&] { return char('0' + std::uniform_int_distribution<int>(0, 9)(random)); };
    int texts = 0;
    QStringList wrong;
    for (const std::string& region : regions) {
        const int code = library().GetCountryCodeForRegion(region);
        std::vector<std::string> starts{"", "0", "00", "1", "8", "011", "810", std::to_string(code)};
        std::string trunk;
        library().GetNddPrefixForRegion(region, true, &trunk);
        starts.push_back(trunk);
        const auto prefixes = prefixesForParsing().find(region);
        if (prefixes != prefixesForParsing().end())
            for (const QString& prefix : prefixesOf(prefixes->second))
                starts.push_back(prefix.toStdString());
        for (const auto type : {pn::PhoneNumberUtil::FIXED_LINE, pn::PhoneNumberUtil::MOBILE,
                                pn::PhoneNumberUtil::TOLL_FREE}) {
            pn::PhoneNumber example;
            if (!library().GetExampleNumberForType(region, type, &example))
                continue;
            std::string nsn;
            library().GetNationalSignificantNumber(example, &nsn);
            for (const std::string& start : starts) {
                for (int draw = 0; draw < 3; ++draw) {
                    std::string number = nsn;
                    // The same, a digit more or less, or other digits at the end.
                    if (draw == 1)
                        number += digit();
                    else if (draw == 2 && number.size() > 4)
                        for (size_t i = number.size() - 3; i < number.size(); ++i)
                            number[i] = digit();
                    for (const std::string& text :
                         {start + " " + number, "+" + std::to_string(code) + " " + start + " " + number,
                          "(" + start + ") " + number.substr(0, 2) + "-" + number.substr(2)}) {
                        ++texts;
                        pn::PhoneNumber n;
                        std::string expected;
                        if (library().Parse(text, region, &n) == pn::PhoneNumberUtil::NO_PARSING_ERROR)
                            expected = meaningOf(n);
                        const auto read = PhoneReading::readIn(QString::fromStdString(text),
                                                               QString::fromStdString(region));
                        const std::string got = read ? read->meaning.toStdString() : std::string();
                        if (got != expected)
                            wrong << QStringLiteral("%1 \"%2\": %3, the library %4")
                                         .arg(QString::fromStdString(region), QString::fromStdString(text),
                                              QString::fromStdString(got), QString::fromStdString(expected));
                    }
                }
            }
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " of " << texts << " texts read otherwise:\n"
                                 << wrong.mid(0, 60).join(QLatin1Char('\n')).toStdString();
}

} // namespace
