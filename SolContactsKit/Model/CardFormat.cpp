/*
 * Turns a locale's long date format into a pattern for a card's date and prints the date with it.
 * The pattern is cut into fields and literals, the weekday and, on request, the year are dropped
 * along with a neighbouring literal, and the rest is joined again. Literals keep their quotes
 * throughout, so the joined text can still be read as a date pattern.
 */
#include "SolContactsKit/Model/CardFormat.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

namespace sol::cardformat {

namespace {

struct Token
{
    QString text;
    bool field = false;
};

bool isPatternLetter(QChar c)
{
    return c.isLetter() && c.unicode() < 128;
}

// Splits a date pattern into fields (runs of one pattern letter) and the
// literal text between them (quoted parts included).
QList<Token> tokenize(const QString& pattern)
{
    QList<Token> out;
    // Merging keeps a whole separator in one token, which removeField relies on when it takes a
    // single neighbour: the blank, quoted 'de' and blank between two fields are one literal, not
    // three.
    const auto appendLiteral = [&out](const QString& s) {
        if (!out.isEmpty() && !out.last().field)
            out.last().text += s;
        else
            out.append({s, false});
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            // An unclosed quote runs to the end of the pattern.
            qsizetype end = pattern.indexOf(QLatin1Char('\''), i + 1);
            end = end < 0 ? pattern.size() : end + 1;
            appendLiteral(pattern.mid(i, end - i));
            i = end;
        } else if (isPatternLetter(c)) {
            qsizetype end = i;
            while (end < pattern.size() && pattern[end] == c)
                ++end;
            out.append({pattern.mid(i, end - i), true});
            i = end;
        } else {
            appendLiteral(QString(c));
            ++i;
        }
    }
    return out;
}

bool isPunctuationOnly(const QString& literal)
{
    for (QChar c : literal)
        if (!c.isSpace() && !c.isPunct())
            return false;
    return true;
}

// Removes the field at `i` with the literal that ties it to its neighbour.
void removeField(QList<Token>& tokens, qsizetype i, bool anyPrecedingLiteral)
{
    const bool hasBefore = i > 0 && !tokens[i - 1].field;
    const bool hasAfter = i + 1 < tokens.size() && !tokens[i + 1].field;
    // In "d 'de' MMMM 'de' yyyy" dropping the year also takes the second 'de'; the weekday's call
    // takes a preceding literal only if it holds no words.
    if (hasBefore && (anyPrecedingLiteral || isPunctuationOnly(tokens[i - 1].text))) {
        tokens.remove(i - 1, 2);
    } else if (hasAfter && (i == 0 || isPunctuationOnly(tokens[i + 1].text))) {
        tokens.remove(i, 2);
    } else {
        tokens.remove(i);
    }
}

} // namespace

QString datePattern(const QLocale& locale, bool withYear)
{
    QList<Token> tokens = tokenize(locale.dateFormat(QLocale::LongFormat));
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // Three or more d's name the weekday; d and dd are the day of the month and stay.
        if (tokens[i].field && tokens[i].text.startsWith(QLatin1Char('d')) && tokens[i].text.size() >= 3) {
            removeField(tokens, i, false);
            break;
        }
    }
    if (!withYear) {
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            if (tokens[i].field && tokens[i].text.startsWith(QLatin1Char('y'))) {
                removeField(tokens, i, true);
                break;
            }
        }
    }
    QString out;
    // Only MMM is widened; numeric M and MM stay as the locale has them.
    for (const Token& t : tokens)
        out += (t.field && t.text.startsWith(QLatin1Char('M')) && t.text.size() == 3) ? QStringLiteral("MMMM") : t.text;
    return out.trimmed();
}

std::optional<QString> dateText(const DateComponents& components, const QLocale& locale)
{
    if (!components.month || !components.day)
        return std::nullopt;
    const QDate date(components.year.value_or(2000), *components.month, *components.day);
    if (!date.isValid())
        return std::nullopt;
    const QDateTime noon(date, QTime(12, 0), QTimeZone::systemTimeZone());
    if (!noon.isValid())
        return std::nullopt;
    // Without a year the pattern has no year field, so the filler 2000 is not shown.
    return locale.toString(noon.date(), datePattern(locale, components.year.has_value()));
}

} // namespace sol::cardformat
