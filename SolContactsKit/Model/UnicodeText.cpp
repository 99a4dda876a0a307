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

} // namespace sol::text
