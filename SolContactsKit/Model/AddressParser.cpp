/*
 * Turns free text into a tidied postal address. parse() takes the first address the detector finds
 * and rejects it unless it has a city, state or postal code. tidy() then corrects letter case part
 * by part, with streetLines() first breaking the street into lines and moving a trailing unit onto
 * its own. The compiled pattern is the one thing kept between calls.
 */
#include "SolContactsKit/Model/AddressParser.h"

#include "Platform/AddressDetector/AddressDetector.h"
#include "SolContactsKit/Model/UnicodeText.h"

#include <QTextBoundaryFinder>

namespace sol {
namespace {

qsizetype firstGraphemeLength(const QString& text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype next = graphemes.toNextBoundary();
    return next < 0 ? text.size() : next;
}

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // toNextBoundary() gives -1 once the end is passed, so empty text counts 0.
    while (graphemes.toNextBoundary() > 0)
        ++count;
    return count;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

QString trimmedBlanksAndCommas(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    const auto trims = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char(','); };
    while (begin < end && trims(s[begin]))
        ++begin;
    while (end > begin && trims(s[end - 1]))
        --end;
    return s.mid(begin, end - begin).toString();
}

} // namespace

const QRegularExpression& AddressParser::unitPattern()
{
    // Anchored at the end, so a unit counts only when it closes the line. Group 1 leaves out the
    // blanks and commas around it: in "12 Main St, Apt 4" the match starts at the comma and group
    // 1 is "Apt 4".
    static const QRegularExpression pattern(
        QStringLiteral(
            R"([\s,]*(\b(?:apt|apartment|suite|ste|unit|fl|floor|rm|room|bldg|building)\b\.?\s*[\w-]+|#\s*[\w-]+)[\s,]*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

std::optional<AddressParser::Parsed> AddressParser::parse(const QString& text)
{
    const std::optional<DetectedAddress> found = AddressDetector::firstAddress(text);
    if (!found || found->isEmpty())
        return std::nullopt;
    const Parsed raw{found->street.value_or(QString()), found->city.value_or(QString()),
                     found->state.value_or(QString()), found->zip.value_or(QString()),
                     found->country.value_or(QString())};
    // A street or a country alone is not an address.
    if (raw.city.isEmpty() && raw.state.isEmpty() && raw.postalCode.isEmpty())
        return std::nullopt;
    return tidy(raw);
}

AddressParser::Parsed AddressParser::tidy(const Parsed& a)
{
    QStringList lines = streetLines(a.street);
    for (QString& line : lines)
        line = titleCased(line);
    Parsed out;
    out.street = lines.join(QLatin1Char('\n'));
    out.city = titleCased(a.city);
    // Two characters are taken as an abbreviation: "ca" becomes "CA", while "ohio" becomes "Ohio".
    out.state = graphemeCount(a.state) == 2 ? a.state.toUpper() : titleCased(a.state);
    out.postalCode = a.postalCode.toUpper();
    out.country = titleCased(a.country);
    return out;
}

QStringList AddressParser::streetLines(const QString& street)
{
    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the last character so that the final line is added too; the empty piece
    // inside "\r\n" is dropped.
    for (qsizetype i = 0; i <= street.size(); ++i) {
        if (i == street.size() || isLineBreak(street.at(i))) {
            const QString line = text::trimmedSpaces(QStringView(street).mid(start, i - start)).toString();
            if (!line.isEmpty())
                lines << line;
            start = i + 1;
        }
    }
    // A street already on several lines keeps its own division, and first() below needs a line to
    // exist.
    if (lines.size() != 1)
        return lines;

    const QString& line = lines.first();
    const QRegularExpressionMatch m = unitPattern().match(line);
    // A match at 0 means the line is nothing but a unit, with no street to part it from.
    if (!m.hasMatch() || m.capturedStart(0) == 0)
        return lines;
    const QString head = trimmedBlanksAndCommas(QStringView(line).left(m.capturedStart(0)));
    QString unit = text::trimmedSpaces(m.capturedView(1)).toString();
    // Closes the gap after the sign: "# 4" becomes "#4".
    if (unit.startsWith(QLatin1Char('#')))
        unit = QLatin1Char('#') + unit.mid(1).trimmed();
    if (head.isEmpty())
        return lines;
    return {head, unit};
}

QString AddressParser::titleCased(const QString& text)
{
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        // A word holding a capital, such as "McDonald", keeps its spelling.
        if (word.isEmpty() || word != word.toLower())
            continue;
        const char32_t first = word.at(0).isHighSurrogate() && word.size() > 1
                                   ? QChar::surrogateToUcs4(word.at(0), word.at(1))
                                   : char32_t(word.at(0).unicode());
        if (!QChar::isLetter(first))
            continue;
        // Cut by grapheme, so a letter and its combining accents are raised together.
        const qsizetype n = firstGraphemeLength(word);
        word = word.left(n).toUpper() + word.mid(n);
    }
    return words.join(QLatin1Char(' '));
}

} // namespace sol
