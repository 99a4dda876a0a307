#pragma once
// Small Unicode character tests shared by the contact model's text rules
// (phone digits, area codes, search words, address lines). They work on code
// points, so numerals and blanks outside the Basic Multilingual Plane count.
#include <QString>
#include <QStringView>

namespace sol::text {

// Unicode numbers: decimal digits, letter numerals and other numerals.
bool isNumber(char32_t c);
// Unicode space separators and the tab: the white space that trimming removes
// while leaving line breaks alone.
bool isSpaceOrTab(char32_t c);
// Unicode white space, line breaks included.
bool isWhiteSpace(char32_t c);

// The number characters of the text, in order.
QString numerals(QStringView s);
// The text with space separators and tabs removed from both ends.
QStringView trimmedSpaces(QStringView s);

// The invisible marks that steer the direction of text: the implicit marks,
// embeddings, overrides, isolates and their ends.
bool isBidiControl(char32_t c);
// The text with every direction control removed.
QString withoutBidiControls(QStringView s);
// The text as first-strong isolates, one a line, whose controls are balanced:
// however its direction runs, it cannot reorder the text around it. The
// text's own controls stay, so a name written with them still reads as meant.
QString isolated(QStringView s);
// The text isolated when it holds a direction control, else as it is: a name
// followed by the app's own words can then not turn them around.
QString isolatedIfSteering(QStringView s);
// The text with its direction controls dropped, each line forced to run left
// to right in an isolate of its own: every character shows in the order it is
// stored, as phone numbers, e-mail and web addresses are used.
QString inStoredOrder(QStringView s);

// Calls f(codePoint, start, length) for each code point of s; an unpaired
// surrogate is passed on as it is.
template<typename F>
void forEachCodePoint(QStringView s, F&& f)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, s[i + 1].unicode()), i, qsizetype(2));
            i += 2;
        } else {
            f(char32_t(c), i, qsizetype(1));
            ++i;
        }
    }
}

} // namespace sol::text
