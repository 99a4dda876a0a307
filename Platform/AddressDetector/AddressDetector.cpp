#include "Platform/AddressDetector/AddressDetector.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace sol {
namespace {

// One comma-separated part of one line of the text.
struct Part
{
    QString text; // trimmed, as written
    QString core; // without trailing sentence signs, for matching
    int line = 0;
};

struct Locality
{
    QString city;
    QString state;
    QString zip;
    QString country;
};

const char* const kStateCodes[] = {
    // United States, its capital and territories
    "AL",
    "AK",
    "AZ",
    "AR",
    "CA",
    "CO",
    "CT",
    "DE",
    "FL",
    "GA",
    "HI",
    "ID",
    "IL",
    "IN",
    "IA",
    "KS",
    "KY",
    "LA",
    "ME",
    "MD",
    "MA",
    "MI",
    "MN",
    "MS",
    "MO",
    "MT",
    "NE",
    "NV",
    "NH",
    "NJ",
    "NM",
    "NY",
    "NC",
    "ND",
    "OH",
    "OK",
    "OR",
    "PA",
    "RI",
    "SC",
    "SD",
    "TN",
    "TX",
    "UT",
    "VT",
    "VA",
    "WA",
    "WV",
    "WI",
    "WY",
    "DC",
    "PR",
    "GU",
    "VI",
    "AS",
    "MP",
    // Canada
    "AB",
    "BC",
    "MB",
    "NB",
    "NL",
    "NS",
    "NT",
    "NU",
    "ON",
    "PE",
    "QC",
    "SK",
    "YT",
    // Australia (WA, SA and NT share their codes with the lists above)
    "NSW",
    "VIC",
    "QLD",
    "TAS",
    "ACT",
};

const char* const kStateNames[] = {
    "Alabama",
    "Alaska",
    "Arizona",
    "Arkansas",
    "California",
    "Colorado",
    "Connecticut",
    "Delaware",
    "Florida",
    "Georgia",
    "Hawaii",
    "Idaho",
    "Illinois",
    "Indiana",
    "Iowa",
    "Kansas",
    "Kentucky",
    "Louisiana",
    "Maine",
    "Maryland",
    "Massachusetts",
    "Michigan",
    "Minnesota",
    "Mississippi",
    "Missouri",
    "Montana",
    "Nebraska",
    "Nevada",
    "New Hampshire",
    "New Jersey",
    "New Mexico",
    "New York",
    "North Carolina",
    "North Dakota",
    "Ohio",
    "Oklahoma",
    "Oregon",
    "Pennsylvania",
    "Rhode Island",
    "South Carolina",
    "South Dakota",
    "Tennessee",
    "Texas",
    "Utah",
    "Vermont",
    "Virginia",
    "Washington",
    "West Virginia",
    "Wisconsin",
    "Wyoming",
    "District of Columbia",
    "Puerto Rico",
    "Alberta",
    "British Columbia",
    "Manitoba",
    "New Brunswick",
    "Newfoundland and Labrador",
    "Newfoundland",
    "Nova Scotia",
    "Ontario",
    "Prince Edward Island",
    "Quebec",
    "Québec",
    "Saskatchewan",
    "Yukon",
    "Northwest Territories",
    "Nunavut",
    "New South Wales",
    "Victoria",
    "Queensland",
    "Tasmania",
};

const char* const kCountries[] = {
    "USA",
    "U.S.A.",
    "US",
    "U.S.",
    "United States",
    "United States of America",
    "America",
    "Canada",
    "UK",
    "U.K.",
    "United Kingdom",
    "Great Britain",
    "England",
    "Scotland",
    "Wales",
    "Northern Ireland",
    "Ireland",
    "Germany",
    "Deutschland",
    "France",
    "Spain",
    "España",
    "Italy",
    "Italia",
    "Netherlands",
    "The Netherlands",
    "Belgium",
    "Switzerland",
    "Schweiz",
    "Suisse",
    "Austria",
    "Österreich",
    "Australia",
    "New Zealand",
    "Mexico",
    "México",
    "Japan",
    "Sweden",
    "Norway",
    "Denmark",
    "Finland",
    "Poland",
    "Portugal",
    "Brazil",
    "Brasil",
    "India",
    "China",
};

const char kStreetWords[] =
    "street|st|avenue|ave|av|road|rd|boulevard|blvd|lane|ln|drive|dr|way|court|ct|place|pl|parkway|pkwy|highway|"
    "hwy|terrace|ter|circle|cir|square|sq|trail|trl|alley|row|crescent|cres|close|plaza|loop|pike|"
    "strasse|straße|str|weg|gasse|platz|rue|via|calle|avenida";
const char kUnitWords[] = "apt|apartment|suite|ste|unit|fl|floor|rm|room|bldg|building";
const char kUsZip[] = R"(\d{5}(?:-\d{4})?)";
const char kCanadaPostal[] = R"([a-z]\d[a-z][ -]?\d[a-z]\d)";
const char kUkPostcode[] = R"([a-z]{1,2}\d[a-z\d]?\s*\d[a-z]{2})";

QString alternation(const QStringList& words)
{
    QStringList sorted = words;
    // Longest first, so "New York" wins over "NY"-like prefixes and names
    // that contain others ("West Virginia", "Virginia") match whole.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (QString& w : sorted)
        w = QRegularExpression::escape(w);
    return sorted.join(QLatin1Char('|'));
}

template<size_t N>
QStringList toList(const char* const (&items)[N])
{
    QStringList out;
    for (const char* s : items)
        out << QString::fromUtf8(s);
    return out;
}

QRegularExpression pattern(const QString& source)
{
    return QRegularExpression(source, QRegularExpression::CaseInsensitiveOption
                                          | QRegularExpression::UseUnicodePropertiesOption);
}

const QString& states()
{
    static const QString s = alternation(toList(kStateCodes) + toList(kStateNames));
    return s;
}

const QString& countries()
{
    static const QString s = alternation(toList(kCountries));
    return s;
}

QString anyPostalCode()
{
    return QStringLiteral("(?:%1|%2|%3|\\d{4})")
        .arg(QLatin1String(kUsZip), QLatin1String(kCanadaPostal), QLatin1String(kUkPostcode));
}

bool isStateCode(const QString& state)
{
    static const QStringList codes = toList(kStateCodes);
    return codes.contains(state, Qt::CaseInsensitive);
}

bool isCountry(const QString& text)
{
    static const QRegularExpression re = pattern(QStringLiteral("^(?:%1)$").arg(countries()));
    return re.match(text).hasMatch();
}

bool isUnitPart(const QString& text)
{
    static const QRegularExpression re = pattern(
        QStringLiteral(R"(^(?:(?:%1)\b\.?\s*[\w-]+|#\s*[\w-]+)$)").arg(QLatin1String(kUnitWords)));
    return re.match(text).hasMatch();
}

bool hasStreetWord(const QString& text)
{
    static const QRegularExpression re = pattern(QStringLiteral(R"(\b(?:%1)\b)").arg(QLatin1String(kStreetWords)));
    return re.match(text).hasMatch();
}

// A part that reads as (part of) a street line: a house number first, a
// street word, a post-office box, a unit, or a house number after the
// street name as continental addresses write it.
bool isStreetLike(const QString& text)
{
    static const QRegularExpression numberFirst = pattern(QStringLiteral(R"(^\d+[a-z]?(?:[-/]\d+[a-z]?)?\s+\S)"));
    static const QRegularExpression box = pattern(QStringLiteral(R"(^(?:p\.?\s*o\.?\s*box|post\s+office\s+box)\b)"));
    static const QRegularExpression numberLast = pattern(QStringLiteral(R"(^\D.*\s\d+[a-z]?$)"));
    return numberFirst.match(text).hasMatch() || hasStreetWord(text) || box.match(text).hasMatch() || isUnitPart(text)
           || numberLast.match(text).hasMatch();
}

QList<Part> splitParts(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    static const QRegularExpression trailingSigns(QStringLiteral(R"([\s.;:!?]+$)"));
    QList<Part> parts;
    int line = 0;
    for (const QString& l : text.split(lineBreak)) {
        for (const QString& piece : l.split(QLatin1Char(','))) {
            const QString trimmed = piece.trimmed();
            if (trimmed.isEmpty())
                continue;
            QString core = trimmed;
            core.remove(trailingSigns);
            parts.append({trimmed, core.isEmpty() ? trimmed : core, line});
        }
        ++line;
    }
    return parts;
}

// The forms of a locality that carry a postal code.
std::optional<Locality> postalLocality(const QString& text, bool hasPartBefore)
{
    static const QRegularExpression stateZip = pattern(
        QStringLiteral(R"(^(?<city>.*?)\s*\b(?<state>%1)\.?\s+(?<zip>%2)(?:\s+(?<country>%3))?$)")
            .arg(states(), anyPostalCode(), countries()));
    static const QRegularExpression cityPostcode = pattern(
        QStringLiteral(R"(^(?<city>.+?)\s+(?<zip>%1|%2)$)")
            .arg(QLatin1String(kUkPostcode), QLatin1String(kCanadaPostal)));
    static const QRegularExpression zipCity = pattern(
        QStringLiteral(R"(^(?<zip>\d{4,5}(?:-\d{4})?)\s+(?<city>[^\d\s].*)$)"));
    static const QRegularExpression zipAlone = pattern(QStringLiteral(R"(^(?<zip>%1)$)").arg(anyPostalCode()));
    static const QRegularExpression cityZip = pattern(
        QStringLiteral(R"(^(?<city>[^\d\s].*?)\s+(?<zip>%1)$)").arg(QLatin1String(kUsZip)));

    if (const auto m = stateZip.match(text); m.hasMatch())
        return Locality{m.captured(u"city"), m.captured(u"state"), m.captured(u"zip"), m.captured(u"country")};
    // An address inside a sentence may go on after its postal code
    // ("... NY 10118 by Friday"): a state with a postal code is strong
    // enough to drop a few words after it.
    QStringView shorter(text);
    for (int dropped = 0; dropped < 4; ++dropped) {
        const qsizetype blank = shorter.lastIndexOf(QLatin1Char(' '));
        if (blank <= 0)
            break;
        shorter = shorter.left(blank).trimmed();
        if (const auto m = stateZip.match(shorter); m.hasMatch())
            return Locality{m.captured(u"city"), m.captured(u"state"), m.captured(u"zip"), m.captured(u"country")};
    }
    if (const auto m = cityPostcode.match(text); m.hasMatch() && !isStreetLike(m.captured(u"city")))
        return Locality{m.captured(u"city"), {}, m.captured(u"zip"), {}};
    // The forms below are weaker; they need a street or city before them.
    if (!hasPartBefore)
        return std::nullopt;
    if (const auto m = zipCity.match(text); m.hasMatch() && !hasStreetWord(text))
        return Locality{m.captured(u"city"), {}, m.captured(u"zip"), {}};
    if (const auto m = zipAlone.match(text); m.hasMatch())
        return Locality{{}, {}, m.captured(u"zip"), {}};
    if (const auto m = cityZip.match(text); m.hasMatch() && !isStreetLike(m.captured(u"city")))
        return Locality{m.captured(u"city"), {}, m.captured(u"zip"), {}};
    return std::nullopt;
}

// A state without a postal code: a part of its own after the city, or after
// the city in the same part. A two-letter code inside a part must be written
// in capitals, so that words such as "in" or "me" are not taken for states.
std::optional<Locality> stateLocality(const QString& text, bool hasPartBefore)
{
    static const QRegularExpression cityState = pattern(
        QStringLiteral(R"(^(?<city>.*?)\s*\b(?<state>%1)\.?$)").arg(states()));
    const auto m = cityState.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString city = m.captured(u"city");
    const QString state = m.captured(u"state");
    if (city.isEmpty() && !hasPartBefore)
        return std::nullopt;
    if (!city.isEmpty() && isStateCode(state) && state != state.toUpper())
        return std::nullopt;
    return Locality{city, state, {}, {}};
}

// "Send it to 350 Fifth Avenue" → "350 Fifth Avenue": words before a house
// number that starts a street belong to the sentence around the address.
QString withoutLeadingWords(const QString& street)
{
    static const QRegularExpression leading = pattern(
        QStringLiteral(R"(^(?<lead>\D*?\S)\s+(?<street>\d+[a-z]?\s+\S.*)$)"));
    static const QRegularExpression unitBefore = pattern(
        QStringLiteral(R"((?:\b(?:%1)\.?|#)$)").arg(QLatin1String(kUnitWords)));
    const auto m = leading.match(street);
    if (!m.hasMatch() || isStreetLike(m.captured(u"lead")) || unitBefore.match(m.captured(u"lead")).hasMatch())
        return street;
    return m.captured(u"street");
}

// "500 Main St Apt 3 Springfield" → ("500 Main St Apt 3", "Springfield"): a
// street and a city written without a comma between them, cut after the last
// street word (and its direction or unit).
std::optional<std::pair<QString, QString>> splitStreetAndCity(const QString& text)
{
    static const QRegularExpression afterStreetWord = pattern(
        QStringLiteral(R"(^(?<street>\d+\S*\s+.*\b(?:%1)\b\.?(?:\s+(?:n|s|e|w|ne|nw|se|sw)\b\.?)?)"
                       R"((?:\s+(?:(?:%2)\b\.?\s*[\w-]+|#\s*[\w-]+))?)\s+(?<city>[^\d\s].*)$)")
            .arg(QLatin1String(kStreetWords), QLatin1String(kUnitWords)));
    static const QRegularExpression numberFirst = pattern(
        QStringLiteral(R"(^(?<street>\d+\S*\s+.*\S)\s+(?<city>[^\d\s]\S*)$)"));
    if (const auto m = afterStreetWord.match(text); m.hasMatch())
        return std::pair{m.captured(u"street"), m.captured(u"city")};
    // No street word: the last word is taken for the city.
    if (const auto m = numberFirst.match(text); m.hasMatch())
        return std::pair{m.captured(u"street"), m.captured(u"city")};
    return std::nullopt;
}

} // namespace

std::optional<DetectedAddress> AddressDetector::firstAddress(const QString& text)
{
    const QList<Part> parts = splitParts(text);

    qsizetype at = -1;
    std::optional<Locality> locality;
    for (qsizetype i = 0; i < parts.size() && !locality; ++i) {
        if ((locality = postalLocality(parts[i].core, i > 0)))
            at = i;
    }
    for (qsizetype i = 0; i < parts.size() && !locality; ++i) {
        if ((locality = stateLocality(parts[i].core, i > 0)))
            at = i;
    }
    if (!locality)
        return std::nullopt;

    DetectedAddress found;
    QStringList streetParts; // in text order
    QList<int> streetLines;
    qsizetype firstStreetCandidate = at - 1;

    QString city = locality->city.trimmed();
    if (city.isEmpty()) {
        // The city is the part before the locality, unless that is the street.
        if (at > 0 && !isStreetLike(parts[at - 1].core)) {
            city = parts[at - 1].core;
            firstStreetCandidate = at - 2;
        } else if (at > 0) {
            if (const auto split = splitStreetAndCity(parts[at - 1].core)) {
                city = split->second;
                streetParts << split->first;
                streetLines << parts[at - 1].line;
                firstStreetCandidate = at - 2;
            }
        }
    } else if (at == 0 || isStreetLike(city)) {
        if (const auto split = splitStreetAndCity(withoutLeadingWords(city))) {
            streetParts << split->first;
            streetLines << parts[at].line;
            city = split->second;
        }
    }

    // Up to three street lines before the city: the street and its units.
    for (qsizetype k = firstStreetCandidate; k >= 0 && streetParts.size() < 3; --k) {
        if (!isStreetLike(parts[k].core))
            break;
        streetParts.prepend(parts[k].text);
        streetLines.prepend(parts[k].line);
    }
    if (!streetParts.isEmpty()) {
        QString street = withoutLeadingWords(streetParts.first());
        for (qsizetype k = 1; k < streetParts.size(); ++k)
            street += (streetLines[k] == streetLines[k - 1] ? QStringLiteral(", ") : QStringLiteral("\n"))
                      + streetParts[k];
        found.street = street;
    }

    QString country = locality->country;
    if (country.isEmpty() && at + 1 < parts.size() && isCountry(parts[at + 1].core))
        country = parts[at + 1].core;

    const auto set = [](std::optional<QString>& field, const QString& value) {
        if (!value.trimmed().isEmpty())
            field = value.trimmed();
    };
    set(found.city, city);
    set(found.state, locality->state);
    set(found.zip, locality->zip);
    set(found.country, country);
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

} // namespace sol
