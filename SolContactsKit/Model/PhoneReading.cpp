#include "SolContactsKit/Model/PhoneReading.h"

#include "SolContactsKit/Model/UnicodeText.h"

#include <QLocale>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <phonenumbers/phonemetadata.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The library's tables, as it loads them itself (no installed header
// declares them).
namespace i18n::phonenumbers {
int metadata_size();
const void* metadata_get();
} // namespace i18n::phonenumbers

namespace sol {

namespace {

namespace pn = i18n::phonenumbers;

const pn::PhoneNumberUtil& library()
{
    return *pn::PhoneNumberUtil::GetInstance();
}

// What the library says of the country codes, asked once per process: which
// codes there are (no code is the start of another), each one's main
// region, and its trunk prefix ("0" in France, "1" in the United States,
// "" in Italy, where the 0 is part of the number).
struct Codes
{
    std::array<bool, 1000> known{};
    std::array<std::string, 1000> region;
    std::array<std::string, 1000> prefix;
};

std::string_view withoutLeadingZeros(std::string_view digits)
{
    while (!digits.empty() && digits.front() == '0')
        digits.remove_prefix(1);
    return digits;
}

const Codes& codes()
{
    static const Codes table = [] {
        Codes t;
        std::set<int> all;
        library().GetSupportedCallingCodes(&all);
        for (const int code : all) {
            if (code <= 0 || code >= 1000)
                continue;
            t.known[code] = true;
            library().GetRegionCodeForCountryCode(code, &t.region[code]);
            std::string ndd;
            if (t.region[code] != "001" && t.region[code] != "ZZ")
                library().GetNddPrefixForRegion(t.region[code], true, &ndd);
            t.prefix[code] = ndd;
        }
        return t;
    }();
    return table;
}

// A text as it is written: its digits (as ASCII, whatever script), those
// after an extension mark apart.
struct Form
{
    bool plus = false;
    std::string digits;
    std::string extension;
    // ASCII digits, a leading "+" and the punctuation the library passes
    // over ("(030) 123-45.67", "+33 6 12 34 56 78"), nothing else: no
    // letters, marks or other scripts a reading would have to understand.
    bool plain = true;

    // Texts of one form read alike; a text that is not plain is a form of
    // its own.
    std::string key(const QString& text) const
    {
        std::string k;
        k.reserve(digits.size() + extension.size() + 3);
        if (plus)
            k += '+';
        k += digits;
        k += '|';
        k += extension;
        if (!plain)
            k += '|' + text.toStdString();
        return k;
    }
};

Form formOf(const QString& text)
{
    Form f;
    f.digits.reserve(size_t(text.size()));
    bool started = false;
    bool inExtension = false;
    const auto mark = [&] {
        f.plain = false;
        // An extension mark ("x", "ext.", "#", ";ext=") after the number.
        if (started)
            inExtension = true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            if (c >= '0' && c <= '9') {
                (inExtension ? f.extension : f.digits) += char(c);
                started = true;
            } else if (c == '+') {
                if (!started && f.digits.empty())
                    f.plus = true;
                else
                    f.plain = false;
            } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
                mark();
            } else if (c == '#' || c == ';' || c == ',' || c == '*') {
                mark();
            } else if (!(c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || c == '/' || c == '['
                         || c == ']' || c == '~')) {
                f.plain = false;
            }
            continue;
        }
        f.plain = false;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (QChar::isNumber(c)) {
            const int d = QChar::digitValue(c);
            if (d < 0 || d > 9)
                continue;
            (inExtension ? f.extension : f.digits) += char('0' + d);
            started = true;
        } else if (c == 0xFF0B) {
            if (!started)
                f.plus = true;
        } else if (QChar::isLetter(c)) {
            mark();
        }
    }
    return f;
}

QString latin1(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

PhoneReading::Read readAs(int code, std::string_view national, std::string_view extension)
{
    const auto latin = [](std::string_view v) { return QLatin1String(v.data(), qsizetype(v.size())); };
    const std::string prefix = '+' + std::to_string(code);
    PhoneReading::Read r;
    r.key.reserve(qsizetype(national.size() + extension.size() + 1));
    r.key += latin(withoutLeadingZeros(national));
    r.meaning.reserve(qsizetype(prefix.size() + national.size() + extension.size() + 5));
    r.meaning += latin(prefix);
    r.meaning += latin(national);
    if (!extension.empty()) {
        r.key += QLatin1Char(';');
        r.key += latin(extension);
        r.meaning += QLatin1String(";ext=");
        r.meaning += latin(extension);
    }
    return r;
}

PhoneReading::Read byDigits(const Form& f, const QString& text)
{
    PhoneReading::Read r;
    r.key = latin1(withoutLeadingZeros(f.digits));
    if (!f.extension.empty())
        r.key += QLatin1Char(';') + latin1(f.extension);
    // Without digits only its words tell it from another.
    r.meaning = r.key.isEmpty() ? QLatin1Char('?') + text::trimmedSpaces(text).toString().toCaseFolded()
                                : QLatin1Char('#') + r.key;
    return r;
}

// A number as the library reads it.
struct Number
{
    int code = 0;
    std::string national;
    std::string extension;

    bool operator==(const Number&) const = default;
};

PhoneReading::Read readAs(const Number& n)
{
    return readAs(n.code, n.national, n.extension);
}

// ---- The library's reading, without the library where its tables make it plain
//
// The library reads a text without letters ("(030) 123-4567", "+49 30 123")
// by its digits and the tables of one region: after "+", the country code
// and the tables of the code's main region; else the given region's, where
// its international prefix or its country code may start the number. It
// then takes off what its national prefix for parsing matches at the start
// (a trunk prefix, a carrier code, a dialling prefix; some regions turn it
// into other digits), where what is left is still a number there. Below,
// where neither prefix can match or the national prefix is taken off as is,
// the digits are read here as the library would; anything else is asked of
// the library. The test generated from every region's examples and the
// comparison of both on drawn numbers of every region hold this.

// What one region's tables (or a code's of no region) say for that.
struct Plan
{
    int code = 0;
    std::string codeText;
    std::string iddPattern;
    std::string prefixPattern;
    std::string generalPattern;
    bool transform = false;
    std::vector<int> lengths;
    std::vector<int> localLengths;

    // Compiled on first use.
    std::once_flag once;
    QRegularExpression idd;
    QRegularExpression prefix;
    QRegularExpression general;
    // By a number's first two digits: whether the international prefix may
    // match a number beginning so, and whether the national prefix may take
    // any of its digits.
    std::bitset<100> iddMay;
    std::bitset<100> prefixMay;

    void compile()
    {
        std::call_once(once, [this] {
            // The library matches both prefixes at the start of the digits,
            // the pattern of its numbers on all of them.
            idd = QRegularExpression(QStringLiteral("\\A(?:%1)").arg(QString::fromStdString(iddPattern)));
            prefix = QRegularExpression(QStringLiteral("\\A(?:%1)").arg(QString::fromStdString(prefixPattern)));
            general = QRegularExpression(QStringLiteral("\\A(?:%1)\\z").arg(QString::fromStdString(generalPattern)));
            // Taking at least one digit.
            const QRegularExpression takes(
                QStringLiteral("\\A(?:%1)(?<=.)").arg(QString::fromStdString(prefixPattern)));
            for (int two = 0; two < 100; ++two) {
                const QString start = QString::number(two).rightJustified(2, QLatin1Char('0'));
                const auto may = [&](const QRegularExpression& re) {
                    const QRegularExpressionMatch m =
                        re.match(start, 0, QRegularExpression::PartialPreferFirstMatch);
                    return !re.isValid() || m.hasMatch() || m.hasPartialMatch();
                };
                iddMay[size_t(two)] = may(idd);
                prefixMay[size_t(two)] = !prefixPattern.empty() && may(takes);
            }
        });
    }

    bool isNumber(std::string_view digits) const
    {
        return !generalPattern.empty() && general.match(QLatin1String(digits.data(), qsizetype(digits.size()))).hasMatch();
    }

    // The library's test of a national number's length: whether it keeps a
    // national prefix taken off (a possible length, or too long).
    std::optional<bool> lengthKeeps(size_t length) const
    {
        if (lengths.empty())
            return std::nullopt;
        const int actual = int(length);
        if (lengths.front() == -1 || std::find(localLengths.begin(), localLengths.end(), actual) != localLengths.end())
            return false;
        if (lengths.front() >= actual)
            return lengths.front() == actual;
        if (lengths.back() < actual)
            return true;
        return std::find(lengths.begin() + 1, lengths.end(), actual) != lengths.end();
    }

    // The national number of `digits` once the national prefix for parsing
    // is taken off where the library takes it; nothing where only the
    // library can tell.
    std::optional<std::string_view> national(std::string_view digits) const
    {
        const size_t two = size_t((digits[0] - '0') * 10 + (digits[1] - '0'));
        if (!prefixMay[two])
            return digits;
        const QRegularExpressionMatch m = prefix.match(QLatin1String(digits.data(), qsizetype(digits.size())));
        if (!m.hasMatch() || m.capturedLength() == 0)
            return digits;
        if (transform)
            return std::nullopt;
        const std::string_view rest = digits.substr(size_t(m.capturedLength()));
        if (isNumber(digits) && !isNumber(rest))
            return digits;
        const std::optional<bool> keeps = lengthKeeps(rest.size());
        if (!keeps)
            return std::nullopt;
        return *keeps ? rest : digits;
    }
};

struct Plans
{
    std::vector<std::unique_ptr<Plan>> all;
    std::unordered_map<std::string, Plan*> byRegion;
    std::unordered_map<int, Plan*> byCode;
};

const Plans& plans()
{
    static const Plans table = [] {
        Plans t;
        pn::PhoneMetadataCollection collection;
        if (!collection.ParseFromArray(pn::metadata_get(), pn::metadata_size()))
            return t;
        for (const pn::PhoneMetadata& m : collection.metadata()) {
            auto plan = std::make_unique<Plan>();
            plan->code = m.country_code();
            plan->codeText = std::to_string(m.country_code());
            plan->iddPattern = m.international_prefix();
            plan->prefixPattern = m.national_prefix_for_parsing();
            plan->transform = !m.national_prefix_transform_rule().empty();
            plan->generalPattern = m.general_desc().national_number_pattern();
            plan->lengths.assign(m.general_desc().possible_length().begin(), m.general_desc().possible_length().end());
            plan->localLengths.assign(m.general_desc().possible_length_local_only().begin(),
                                      m.general_desc().possible_length_local_only().end());
            t.byRegion.emplace(m.id(), plan.get());
            t.all.push_back(std::move(plan));
        }
        // A code's numbers written with it are read by its main region's
        // tables, or by its own where it has no region.
        for (const auto& plan : t.all) {
            std::string region;
            library().GetRegionCodeForCountryCode(plan->code, &region);
            const auto at = t.byRegion.find(region);
            if (region == "001")
                t.byCode.emplace(plan->code, plan.get());
            else if (at != t.byRegion.end())
                t.byCode.emplace(plan->code, at->second);
        }
        return t;
    }();
    return table;
}

Plan* planFor(const std::string& region)
{
    const auto at = plans().byRegion.find(region);
    if (at == plans().byRegion.end() || region == "001")
        return nullptr;
    at->second->compile();
    return at->second;
}

Plan* planForCode(int code)
{
    const auto at = plans().byCode.find(code);
    if (at == plans().byCode.end())
        return nullptr;
    at->second->compile();
    return at->second;
}

// A plain text's reading in `region` where it is the library's without
// asking it; nothing where only the library can tell.
std::optional<Number> plainRead(const Form& f, const std::string& region)
{
    std::string_view digits = f.digits;
    const Plan* plan = nullptr;
    if (f.plus) {
        if (digits.size() <= 2 || digits[0] == '0')
            return std::nullopt;
        const Codes& table = codes();
        int code = 0;
        size_t n = 0;
        for (; n < 3; ++n) {
            code = code * 10 + (digits[n] - '0');
            if (table.known[code])
                break;
        }
        if (n == 3 || !(plan = planForCode(code)))
            return std::nullopt;
        digits.remove_prefix(n + 1);
        if (digits.size() < 2)
            return std::nullopt;
    } else {
        plan = planFor(region);
        if (!plan || digits.size() < 3)
            return std::nullopt;
        // An international prefix, or the region's own code, before the number.
        const size_t two = size_t((digits[0] - '0') * 10 + (digits[1] - '0'));
        if (plan->iddMay[two] && plan->idd.match(QLatin1String(digits.data(), qsizetype(digits.size()))).hasMatch())
            return std::nullopt;
        if (digits.substr(0, plan->codeText.size()) == plan->codeText)
            return std::nullopt;
    }
    const std::optional<std::string_view> national = plan->national(digits);
    if (!national || national->size() < 2 || national->size() > 17)
        return std::nullopt;
    return Number{plan->code, std::string(*national), {}};
}

// The library's reading of `text` in `region` ("ZZ" for none: only what is
// written with its code).
std::optional<Number> libraryRead(const std::string& text, const std::string& region)
{
    pn::PhoneNumber n;
    if (library().Parse(text, region, &n) != pn::PhoneNumberUtil::NO_PARSING_ERROR)
        return std::nullopt;
    std::string national;
    library().GetNationalSignificantNumber(n, &national);
    return Number{n.country_code(), std::move(national), n.has_extension() ? n.extension() : std::string()};
}

pn::PhoneNumber asLibraryNumber(const Number& n)
{
    pn::PhoneNumber out;
    out.set_country_code(n.code);
    if (n.national.size() > 1 && n.national.front() == '0') {
        out.set_italian_leading_zero(true);
        const size_t zeros = std::min(n.national.find_first_not_of('0'), n.national.size() - 1);
        if (zeros != 1)
            out.set_number_of_leading_zeros(int(zeros));
    }
    out.set_national_number(std::stoull(n.national));
    if (!n.extension.empty())
        out.set_extension(n.extension);
    return out;
}

bool isValid(const Number& n)
{
    return library().IsValidNumber(asLibraryNumber(n));
}

bool isPossible(const Number& n)
{
    return library().IsPossibleNumber(asLibraryNumber(n));
}

// The last digits every form of one number ends in, whatever is written
// before them: a trunk prefix, a carrier code, a country code (the library
// takes off or turns into other digits only what comes first).
std::string_view identityOf(std::string_view digits)
{
    return digits.size() > 4 ? digits.substr(digits.size() - 4) : digits;
}

} // namespace

QString PhoneReading::localeRegion()
{
    const QLocale::Territory territory = QLocale().territory();
    const QString code = territory == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(territory);
    if (code.size() == 2 && library().GetCountryCodeForRegion(code.toStdString()) != 0)
        return code;
    return QStringLiteral("US");
}

void PhoneReading::warmUp()
{
    codes();
    plans();
    if (Plan* plan = planFor(localeRegion().toStdString()))
        plan->compile();
    pn::PhoneNumber n;
    library().Parse("+1 312 555 1931", "US", &n);
    library().IsValidNumber(n);
}

std::optional<PhoneReading::Read> PhoneReading::readIn(const QString& text, const QString& region)
{
    const Form form = formOf(text);
    std::optional<Number> n;
    if (form.plain)
        n = plainRead(form, region.toStdString());
    if (!n)
        n = libraryRead(text.toStdString(), region.toStdString());
    if (!n)
        return std::nullopt;
    return readAs(*n);
}

PhoneReading::PhoneReading(const QStringList& texts, const QString& region) : m_region(region.toUpper())
{
    if (texts.isEmpty())
        return;
    if (m_region.isEmpty())
        m_region = localeRegion();
    const std::string locale = m_region.toStdString();

    // Texts of one form (digits, "+", extension) read alike: each form is
    // read once in each country it is read in.
    struct Class
    {
        QString text;
        Form form;
        // The last digits its number ends in, as written and (for what is
        // not plain) as the library reads it.
        QVarLengthArray<std::string, 2> identities;
        std::optional<Read> read;
        // Read with its code: its national number.
        std::optional<std::string> coded;
        // Few texts are read in more than one region: kept out of line, so
        // the classes of a long card stay small.
        std::vector<std::pair<std::string, std::optional<Number>>> readings;

        // Its reading in `region`: the library's.
        const std::optional<Number>& in(const std::string& region)
        {
            for (const auto& [r, n] : readings)
                if (r == region)
                    return n;
            std::optional<Number> n;
            if (form.plain)
                n = plainRead(form, region);
            if (!n)
                n = libraryRead(text.toStdString(), region);
            readings.emplace_back(region, std::move(n));
            return readings.back().second;
        }
    };
    std::vector<Class> classes;
    std::unordered_map<std::string, qsizetype> classOf;
    classes.reserve(size_t(texts.size()));
    classOf.reserve(size_t(texts.size()));
    m_classOf.reserve(texts.size());
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        auto known = m_classOf.find(text);
        if (known != m_classOf.end())
            continue;
        Form form = formOf(text);
        std::string key = form.key(text);
        auto [at, added] = classOf.try_emplace(std::move(key), qsizetype(classes.size()));
        if (added) {
            Class& c = classes.emplace_back();
            c.text = text;
            c.form = std::move(form);
        }
        m_classOf.insert(text, at->second);
    }

    // Numbers written with their code are read as written ("+", or "00"
    // before a number valid abroad). Their national numbers, with the codes
    // each is written with, tell the country of the same number written
    // without one; the codes, counted once per number, the country of the
    // others.
    struct Written
    {
        int code = 0;
        int count = 0;
        // As the meaning has it: with a 0 that is part of the number.
        std::string national;
    };
    // By the last digits of the national number.
    std::unordered_map<std::string, QVarLengthArray<Written, 2>> codesOf;
    QHash<int, int> codeCount;
    const auto coded = [&](Class& c, const Number& n) {
        c.read = readAs(n);
        c.coded = n.national;
        auto& written = codesOf[std::string(identityOf(n.national))];
        for (Written& w : written)
            if (w.code == n.code && w.national == n.national) {
                ++w.count;
                return;
            }
        written.append(Written{n.code, 1, n.national});
        ++codeCount[n.code];
    };
    for (Class& c : classes) {
        if (c.form.plus) {
            if (const std::optional<Number>& n = c.in("ZZ"))
                coded(c, *n);
            else
                c.read = byDigits(c.form, c.text);
            continue;
        }
        // "00" before a number valid abroad: the international prefix of
        // most of the world, wherever the user is.
        const std::string& digits = c.form.digits;
        if (digits.size() > 4 && digits.compare(0, 2, "00") == 0 && digits[2] != '0') {
            std::string international = "+" + digits.substr(2);
            if (!c.form.extension.empty())
                international += " ext. " + c.form.extension;
            if (const auto n = libraryRead(international, "ZZ"); n && isValid(*n))
                coded(c, *n);
        }
    }

    // Which last digits each form may end in, and how many forms end in each:
    // only where two do can a country change what is compared.
    std::unordered_map<std::string, int> identities;
    for (Class& c : classes) {
        c.identities.append(std::string(identityOf(c.form.digits)));
        if (c.coded)
            c.identities.append(std::string(identityOf(*c.coded)));
        else if (!c.form.plain)
            if (const std::optional<Number>& n = c.in(locale))
                c.identities.append(std::string(identityOf(n->national)));
        std::sort(c.identities.begin(), c.identities.end());
        c.identities.erase(std::unique(c.identities.begin(), c.identities.end()), c.identities.end());
        for (const std::string& identity : std::as_const(c.identities))
            ++identities[identity];
    }

    const int localeCode = library().GetCountryCodeForRegion(locale);
    const Codes& table = codes();
    // 1. The country another text writes this very number with: read in
    // that country, the text is the number that text writes.
    const auto writtenElsewhere = [&](Class& c) -> std::optional<Read> {
        QVarLengthArray<Number, 4> found;
        int best = 0;
        for (const std::string& identity : std::as_const(c.identities)) {
            const auto at = codesOf.find(identity);
            if (at == codesOf.end())
                continue;
            for (const Written& w : at->second) {
                const std::string& region = table.region[w.code];
                if (region == "001" || region == "ZZ")
                    continue;
                const std::optional<Number>& n = c.in(region);
                if (!n || n->code != w.code || n->national != w.national)
                    continue;
                if (w.count > best) {
                    best = w.count;
                    found.clear();
                }
                if (w.count == best)
                    found.append(*n);
            }
        }
        if (found.isEmpty())
            return std::nullopt;
        // Of equals, the locale's; else only where one country is named.
        for (const Number& n : found)
            if (n.code == localeCode)
                return readAs(n);
        for (const Number& n : found)
            if (n.code != found.front().code)
                return std::nullopt;
        return readAs(found.front());
    };

    // The codes the texts are written with most.
    int most = 0;
    for (auto it = codeCount.cbegin(); it != codeCount.cend(); ++it)
        most = std::max(most, it.value());
    QList<int> mostCommon;
    for (auto it = codeCount.cbegin(); it != codeCount.cend(); ++it)
        if (it.value() == most)
            mostCommon << it.key();

    for (Class& c : classes) {
        if (c.read)
            continue;
        if (c.form.digits.empty()) {
            c.read = byDigits(c.form, c.text);
            continue;
        }
        if ((c.read = writtenElsewhere(c)))
            continue;
        // A plain text no other form may be: nothing it is compared with
        // could mean the same, so no country is needed.
        if (c.form.plain && std::all_of(c.identities.cbegin(), c.identities.cend(),
                                        [&](const std::string& i) { return identities[i] < 2; })) {
            c.read = byDigits(c.form, c.text);
            continue;
        }
        // 2. The user's country, where it is a valid number there.
        if (const std::optional<Number>& n = c.in(locale); n && isValid(*n)) {
            c.read = readAs(*n);
            continue;
        }
        // 3. The code the other numbers are written with most, where valid
        // there; of equals, the locale's (tried), else only where one of them
        // reads it so.
        if (!mostCommon.contains(localeCode)) {
            std::optional<Number> only;
            int valid = 0;
            for (const int code : std::as_const(mostCommon)) {
                const std::string& region = table.region[code];
                if (region == "001" || region == "ZZ")
                    continue;
                if (const std::optional<Number>& n = c.in(region); n && isValid(*n)) {
                    only = n;
                    ++valid;
                }
            }
            if (valid == 1) {
                c.read = readAs(*only);
                continue;
            }
        }
        // 4. The locale's reading, where it reads as a number at all.
        const std::optional<Number>& n = c.in(locale);
        c.read = n && isPossible(*n) ? readAs(*n) : byDigits(c.form, c.text);
    }

    m_reads.reserve(qsizetype(classes.size()));
    for (Class& c : classes)
        m_reads << std::move(*c.read);
}

PhoneReading::Read PhoneReading::of(const QString& text) const
{
    if (const auto at = m_classOf.constFind(text); at != m_classOf.cend())
        return m_reads[*at];
    const PhoneReading alone(QStringList{text}, m_region);
    return alone.m_reads.value(0);
}

} // namespace sol
