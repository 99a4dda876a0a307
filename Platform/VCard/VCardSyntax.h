#pragma once
// Helpers shared by the vCard reader, the writer and the card's values: the
// byte-level tests of names and lines, and the one escape of a line break.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <algorithm>

namespace sol::vcard::syntax {

// Property names and groups: letters, digits and '-', and the '_' many writers use in their own
// names (X-MY_APP-ID), which other readers accept as well.
inline bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

inline bool isName(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    for (char c : s) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

inline bool isName(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c.unicode() > 0x7f || !isNameChar(char(c.unicode())))
            return false;
    }
    return true;
}

inline char toUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}

// Case-insensitive comparison with an upper-case ASCII literal.
inline bool equalsUpper(QByteArrayView s, QByteArrayView upper)
{
    if (s.size() != upper.size())
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (toUpper(s[i]) != upper[i])
            return false;
    }
    return true;
}

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

inline QByteArrayView trimmed(QByteArrayView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

// Appends bytes, growing the capacity geometrically: Qt 6.4 grows a QByteArray by exactly what one
// append needs, so a value built from many pieces (a folded photo, thousands of folds) would be
// copied once per piece.
inline void appendGrowing(QByteArray& out, const char* data, qsizetype size)
{
    const qsizetype need = out.size() + size;
    if (need > out.capacity())
        out.reserve(std::max(need, out.capacity() * 2));
    out.append(data, size);
}

inline void appendGrowing(QByteArray& out, QByteArrayView bytes)
{
    appendGrowing(out, bytes.data(), bytes.size());
}

// A text value's line break of any kind (CR LF, a lone CR, a lone LF) is written as the one escape
// \n. When value[i] starts a break, appends the escape, leaves i on the break's last character and
// gives true; otherwise appends nothing and gives false.
inline bool appendLineBreakEscape(QString& out, const QString& value, qsizetype& i)
{
    const QChar c = value.at(i);
    if (c == QLatin1Char('\r')) {
        if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
            ++i;
    } else if (c != QLatin1Char('\n')) {
        return false;
    }
    out += QLatin1String("\\n");
    return true;
}

// Where each content line of the bytes starts, with its folded and soft-broken continuations
// joined to it the way the reader joins them and blank lines passed over: how the writer tells
// apart the lines of a verbatim run it has to fold again. Defined with the reader.
QList<qsizetype> contentLineStarts(QByteArrayView bytes);

} // namespace sol::vcard::syntax
