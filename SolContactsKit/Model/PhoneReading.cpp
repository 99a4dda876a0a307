#include "SolContactsKit/Model/PhoneReading.h"

#include "SolContactsKit/Model/UnicodeText.h"

#include <QLocale>

#include <phonenumbers/phonenumberutil.h>

#include <QVarLengthArray>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    // Nothing but digits, spaces and punctuation: no letters or marks a
    // reading would have to understand.
    bool plain = true;

    // Texts of one form read alike; a text with letters is a form of its own.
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
                if (!started)
                    f.plus = true;
            } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
                mark();
            } else if (c == '#' || c == ';' || c == ',' || c == '*') {
                mark();
            }
            continue;
        }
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

// Digits written after "+": the country code and the national number after
// it, without the country's trunk prefix ("+44 (0)20 …" is "+44 20 …";
// "+39 02 …" keeps its 0).
struct Coded
{
    int code = 0;
    std::string national;
};

std::optional<Coded> splitCoded(std::string_view digits)
{
    const Codes& table = codes();
    int code = 0;
    for (size_t n = 0; n < 3 && n < digits.size(); ++n) {
        code = code * 10 + (digits[n] - '0');
        if (code == 0)
            return std::nullopt;
        if (table.known[code]) {
            // A trunk 0 written after the code ("(0)") is no part of the
            // number; another trunk prefix there would be a digit of it.
            std::string_view national = digits.substr(n + 1);
            if (table.prefix[code] == "0" && national.size() > 1 && national.front() == '0')
                national.remove_prefix(1);
            // Shorter than any country's numbers, or longer: no number.
            const size_t length = withoutLeadingZeros(national).size();
            if (length < 3 || length > 14)
                return std::nullopt;
            return Coded{code, std::string(national)};
        }
    }
    return std::nullopt;
}

// A number as the library reads it.
struct Number
{
    int code = 0;
    std::string national;
    std::string extension;
};

PhoneReading::Read readAs(const Number& n)
{
    return readAs(n.code, n.national, n.extension);
}

// The library's reading of `text` in `region`: one it stands by (a number of
// a length its country uses), or with `valid`, a valid number there.
std::optional<Number> libraryRead(const std::string& text, const std::string& region, bool valid)
{
    pn::PhoneNumber n;
    if (library().Parse(text, region, &n) != pn::PhoneNumberUtil::NO_PARSING_ERROR)
        return std::nullopt;
    if (valid ? !library().IsValidNumber(n) : !library().IsPossibleNumber(n))
        return std::nullopt;
    std::string national;
    library().GetNationalSignificantNumber(n, &national);
    return Number{n.country_code(), std::move(national), n.has_extension() ? n.extension() : std::string()};
}

// The last digits two forms of one number share whatever else is written
// before them: a trunk prefix, a country code.
std::string_view identityOf(std::string_view national)
{
    return national.size() > 6 ? national.substr(national.size() - 6) : national;
}

// Strings hashed and found by views of them.
struct Hash
{
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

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
    pn::PhoneNumber n;
    library().Parse("+1 312 555 1931", "US", &n);
    library().IsValidNumber(n);
}

PhoneReading::PhoneReading(const QStringList& texts, const QString& region) : m_region(region.toUpper())
{
    if (texts.isEmpty())
        return;
    if (m_region.isEmpty())
        m_region = localeRegion();

    // Texts of one form (digits, "+", extension) read alike: each form is
    // read once.
    struct Class
    {
        QString text;
        Form form;
        // The digits before an extension without leading zeros; for a number
        // read with its code, its national number.
        std::string national;
        std::optional<Read> read;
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
            c.national = std::string(withoutLeadingZeros(form.digits));
            c.form = std::move(form);
        }
        m_classOf.insert(text, at->second);
    }

    // Numbers written with their code are read as written ("+", or "00"
    // before a number valid abroad). Their national
    // numbers, with the codes each is written with, tell the country of the
    // same number written without one; the codes, counted once per number,
    // the country of the others.
    struct Written
    {
        int code = 0;
        int count = 0;
        // As the meaning has it: with a 0 that is part of the number.
        std::string national;
    };
    // By national number without leading zeros.
    std::unordered_map<std::string, QVarLengthArray<Written, 2>, Hash, std::equal_to<>> codesOf;
    QHash<int, int> codeCount;
    const auto coded = [&](Class& c, int code, std::string national) {
        c.read = readAs(code, national, c.form.extension);
        c.national = std::string(withoutLeadingZeros(national));
        auto& written = codesOf[c.national];
        for (Written& w : written)
            if (w.code == code) {
                ++w.count;
                return;
            }
        written.append(Written{code, 1, std::move(national)});
        ++codeCount[code];
    };
    for (Class& c : classes) {
        if (!c.form.plus) {
            // "00" before a number valid abroad: the international prefix of
            // most of the world. Only the library can tell it from a
            // national number beginning with zeros.
            const std::string& digits = c.form.digits;
            if (digits.size() > 4 && digits.compare(0, 2, "00") == 0 && digits[2] != '0') {
                std::string international = "+" + digits.substr(2);
                if (!c.form.extension.empty())
                    international += " ext. " + c.form.extension;
                if (auto read = libraryRead(international, "ZZ", true)) {
                    c.form.extension = read->extension;
                    coded(c, read->code, std::move(read->national));
                }
            }
            continue;
        }
        if (c.form.plain) {
            if (auto split = splitCoded(c.form.digits))
                coded(c, split->code, std::move(split->national));
        } else if (auto read = libraryRead(c.text.toStdString(), "ZZ", false)) {
            c.form.extension = read->extension;
            coded(c, read->code, std::move(read->national));
        }
    }

    const int localeCode = library().GetCountryCodeForRegion(m_region.toStdString());
    const Codes& table = codes();
    // 1. The country another text writes this very number with: its digits
    // are that text's national number, alone or after the country's trunk
    // prefix ("1 512 …" in the United States), or its whole international
    // number after an international prefix ("00", "011", "0011").
    const auto writtenElsewhere = [&](const Class& c) -> std::optional<Read> {
        const std::string_view all = c.form.digits;
        const std::string_view digits = withoutLeadingZeros(all);
        QVarLengthArray<Coded, 4> found;
        int best = 0;
        const auto consider = [&](int code, std::string_view national, int count) {
            if (count > best) {
                best = count;
                found.clear();
            }
            if (count == best)
                found.append(Coded{code, std::string(national)});
        };
        for (size_t skip = 0; skip <= 2 && skip < digits.size(); ++skip) {
            const auto at = codesOf.find(digits.substr(skip));
            if (at == codesOf.end())
                continue;
            // Read in that country, the text is exactly that number: a 0
            // is its trunk prefix only where the country has one (an
            // Italian "0331 …" is not "+39 331 …").
            for (const Written& w : at->second) {
                const std::string& trunk = table.prefix[w.code];
                if (all == w.national
                    || (all.size() == trunk.size() + w.national.size() && all.substr(0, trunk.size()) == trunk
                        && all.substr(trunk.size()) == w.national))
                    consider(w.code, w.national, w.count);
            }
        }
        for (size_t prefix = 2; prefix <= 4 && prefix + 4 < all.size(); ++prefix) {
            if (all[0] != '0' || all[prefix] == '0')
                continue;
            if (const auto split = splitCoded(all.substr(prefix))) {
                const auto at = codesOf.find(withoutLeadingZeros(split->national));
                if (at == codesOf.end())
                    continue;
                for (const Written& w : at->second)
                    if (w.code == split->code)
                        consider(w.code, w.national, w.count);
            }
        }
        if (found.isEmpty())
            return std::nullopt;
        // Of equals, the locale's; else only where one country is named.
        for (const Coded& f : found)
            if (f.code == localeCode)
                return readAs(f.code, f.national, c.form.extension);
        for (const Coded& f : found)
            if (f.code != found.front().code)
                return std::nullopt;
        return readAs(found.front().code, found.front().national, c.form.extension);
    };
    std::vector<Class*> open;
    for (Class& c : classes) {
        if (c.read)
            continue;
        if (c.form.plus || c.form.digits.empty())
            c.read = byDigits(c.form, c.text);
        else if (!(c.read = writtenElsewhere(c)))
            open.push_back(&c);
    }

    // Which last digits more than one of the forms left ends in: only
    // there does a country change what is compared.
    std::unordered_map<std::string_view, int> identities;
    for (const Class* c : open)
        ++identities[identityOf(c->national)];

    // The codes the texts are written with most.
    int most = 0;
    for (auto it = codeCount.cbegin(); it != codeCount.cend(); ++it)
        most = std::max(most, it.value());
    QList<int> mostCommon;
    for (auto it = codeCount.cbegin(); it != codeCount.cend(); ++it)
        if (it.value() == most)
            mostCommon << it.key();

    const std::string locale = m_region.toStdString();
    for (Class* c : open) {
        if (identities[identityOf(c->national)] < 2) {
            c->read = byDigits(c->form, c->text);
            continue;
        }
        const std::string text = c->text.toStdString();
        // 2. The user's country, where it is a valid number there.
        if (const auto read = libraryRead(text, locale, true)) {
            c->read = readAs(*read);
            continue;
        }
        // 3. The code the other numbers are written with most, where valid
        // there; of equals, the locale's (tried), else only where one of them
        // reads it so.
        if (!mostCommon.contains(localeCode)) {
            std::optional<Number> only;
            int valid = 0;
            for (const int code : std::as_const(mostCommon))
                if (const auto read = libraryRead(text, table.region[code], true)) {
                    only = read;
                    ++valid;
                }
            if (valid == 1) {
                c->read = readAs(*only);
                continue;
            }
        }
        // 4. The locale's reading, where it reads as a number at all.
        const auto read = libraryRead(text, locale, false);
        c->read = read ? readAs(*read) : byDigits(c->form, c->text);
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
