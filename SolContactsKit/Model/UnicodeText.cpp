#include "SolContactsKit/Model/UnicodeText.h"

namespace sol::text {

bool isNumber(char32_t c)
{
    return QChar::isNumber(c);
}

bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isWhiteSpace(char32_t c)
{
    // Space, line and paragraph separators, the controls 0x09 to 0x0D and NEL.
    return QChar::isSpace(c);
}

QString numerals(QStringView s)
{
    // Written in place into room for every code unit, then cut to length:
    // one allocation however many numerals there are.
    QString out(s.size(), Qt::Uninitialized);
    QChar* o = out.data();
    qsizetype n = 0;
    forEachCodePoint(s, [&](char32_t c, qsizetype start, qsizetype length) {
        // The only ASCII numbers are the digits 0 to 9.
        if (c < 0x80 ? (c >= U'0' && c <= U'9') : isNumber(c)) {
            for (qsizetype i = 0; i < length; ++i)
                o[n++] = s[start + i];
        }
    });
    out.truncate(n);
    return out;
}

QStringView trimmedSpaces(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    // Space separators all sit in the Basic Multilingual Plane, so looking at
    // single code units is enough here.
    while (begin < end && isSpaceOrTab(s[begin].unicode()))
        ++begin;
    while (end > begin && isSpaceOrTab(s[end - 1].unicode()))
        --end;
    return s.mid(begin, end - begin);
}

bool isBidiControl(char32_t c)
{
    switch (c) {
    case U'\u061C': // Arabic letter mark
    case U'\u200E': // left-to-right mark
    case U'\u200F': // right-to-left mark
        return true;
    default:
        // Embeddings, overrides and their end (202A to 202E); isolates and
        // their end (2066 to 2069).
        return (c >= U'\u202A' && c <= U'\u202E') || (c >= U'\u2066' && c <= U'\u2069');
    }
}

QString withoutBidiControls(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!isBidiControl(c.unicode()))
            out.append(c);
    return out;
}

namespace {

constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kLeftToRightIsolate(0x2066);
constexpr QChar kLeftToRightOverride(0x202D);
constexpr QChar kPopDirectionalFormatting(0x202C);
constexpr QChar kPopDirectionalIsolate(0x2069);

// A paragraph separator ends every isolate, so each line is wrapped alone.
bool endsParagraph(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || (u >= 0x1C && u <= 0x1E) || u == 0x85 || u == 0x2029;
}

template<typename Wrap>
QString eachLine(QStringView s, Wrap&& wrap)
{
    QString out;
    out.reserve(s.size() + 4);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i < s.size() && !endsParagraph(s[i]))
            continue;
        // An empty line stays empty, so an empty value still reads as one.
        if (i > start)
            wrap(out, s.mid(start, i - start));
        if (i < s.size())
            out.append(s[i]);
        start = i + 1;
    }
    return out;
}

} // namespace

QString isolated(QStringView s)
{
    return eachLine(s, [](QString& out, QStringView line) {
        out.append(kFirstStrongIsolate);
        // A stray end of isolate would close ours early and let the rest
        // steer what follows; an isolate left open would take our end as its
        // own. Drop the first, close the second.
        int open = 0;
        for (QChar c : line) {
            const char16_t u = c.unicode();
            if (u >= 0x2066 && u <= 0x2068) {
                ++open;
            } else if (u == 0x2069) {
                if (open == 0)
                    continue;
                --open;
            }
            out.append(c);
        }
        out.append(QString(open, kPopDirectionalIsolate));
        out.append(kPopDirectionalIsolate);
    });
}

QString isolatedIfSteering(QStringView s)
{
    bool steers = false;
    forEachCodePoint(s, [&](char32_t c, qsizetype, qsizetype) { steers = steers || isBidiControl(c); });
    return steers ? isolated(s) : s.toString();
}

QString inStoredOrder(QStringView s)
{
    return eachLine(s, [](QString& out, QStringView line) {
        out.append(kLeftToRightIsolate);
        out.append(kLeftToRightOverride);
        for (QChar c : line)
            if (!isBidiControl(c.unicode()))
                out.append(c);
        out.append(kPopDirectionalFormatting);
        out.append(kPopDirectionalIsolate);
    });
}

} // namespace sol::text
