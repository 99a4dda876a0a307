// Reading vCard 2.1, 3.0 and 4.0.
//
// The reader works on byte spans of the file: physical lines are found with memchr, folded lines are
// joined on bytes (a fold may split a UTF-8 character), and text is decoded only once per value.
// It never throws and never gives up on a card because of one bad line: what it drops or repairs is
// reported in the card's warnings, and a card read only partly is marked damaged.
#include "Platform/VCard/VCard.h"
#include "Platform/VCard/VCardSyntax.h"

#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace sol::vcard {

using namespace syntax;

namespace {

constexpr int kMaxWarnings = 100;
// How far the encoding of a line is looked for among its parameters.
constexpr int kEncodingScanValues = 64;

// ---------------------------------------------------------------------------------------------
// Text decoding

// Windows-1252 for 0x80..0x9F; the five unassigned bytes map to the C1 controls of the same value,
// so every byte decodes to something and nothing becomes U+FFFD.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeWindows1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (char ch : bytes) {
        const uchar c = uchar(ch);
        *d++ = (c >= 0x80 && c < 0xA0) ? QChar(kCp1252High[c - 0x80]) : QChar(c);
    }
    return out;
}

bool isAscii(QByteArrayView bytes)
{
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    while (n >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ULL)
            return false;
        p += 8;
        n -= 8;
    }
    while (n-- > 0) {
        if (uchar(*p++) & 0x80)
            return false;
    }
    return true;
}

// Strict UTF-8: nullopt when the bytes are not valid UTF-8 (a truncated sequence at the end counts).
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

struct DecodeOutcome
{
    bool fellBackTo1252 = false;
    bool unknownCharset = false;
};

bool isWindows1252Alias(const QByteArray& upper)
{
    return upper == "ISO-8859-1" || upper == "ISO8859-1" || upper == "LATIN1" || upper == "LATIN-1"
           || upper == "WINDOWS-1252" || upper == "CP1252" || upper == "US-ASCII" || upper == "ASCII";
}

// Decodes value bytes. Without a charset, or with UTF-8 that does not decode, the bytes are read as
// Windows-1252: files from old Windows tools are the usual cause, and 1252 never loses a byte.
// A value declared UTF-8 in quoted-printable keeps U+FFFD for its broken bytes: the declaration is
// explicit and the rest of the value is valid.
QString decodeText(QByteArrayView bytes, const QByteArray& charsetUpper, bool lenientDeclaredUtf8,
                   DecodeOutcome& outcome)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes.data(), bytes.size());
    if (charsetUpper.isEmpty() || charsetUpper == "UTF-8" || charsetUpper == "UTF8") {
        if (auto text = decodeUtf8Strict(bytes))
            return *text;
        if (!charsetUpper.isEmpty() && lenientDeclaredUtf8)
            return QString::fromUtf8(bytes.data(), bytes.size());
        outcome.fellBackTo1252 = true;
        return decodeWindows1252(bytes);
    }
    if (isWindows1252Alias(charsetUpper))
        return decodeWindows1252(bytes);
    QStringDecoder decoder(charsetUpper.constData(), QStringDecoder::Flag::Stateless);
    if (decoder.isValid()) {
        QString text = decoder.decode(bytes);
        if (!decoder.hasError())
            return text;
    } else {
        outcome.unknownCharset = true;
    }
    if (auto text = decodeUtf8Strict(bytes))
        return *text;
    outcome.fellBackTo1252 = true;
    return decodeWindows1252(bytes);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Quoted-printable over the whole (already joined) value, so an encoded character split by a soft
// line break decodes whole. Invalid escapes stay as written; a trailing '=' is a soft break.
QByteArray decodeQuotedPrintable(QByteArrayView in, bool& invalidEscapes)
{
    QByteArray out;
    out.reserve(in.size());
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = in[i];
        if (c != '=') {
            out += c;
            continue;
        }
        if (i + 2 < n) {
            const int hi = hexValue(in[i + 1]);
            const int lo = hexValue(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        if (i == n - 1)
            continue; // soft break at the end of the value
        invalidEscapes = true;
        out += '=';
    }
    return out;
}

// RFC 6868: ^n newline, ^^ caret, ^' double quote; any other caret stays as written.
QString decodeCarets(const QString& value)
{
    if (!value.contains(QLatin1Char('^')))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('^') && i + 1 < value.size()) {
            const QChar n = value.at(i + 1);
            if (n == QLatin1Char('n') || n == QLatin1Char('N')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (n == QLatin1Char('^')) {
                out += QLatin1Char('^');
                ++i;
                continue;
            }
            if (n == QLatin1Char('\'')) {
                out += QLatin1Char('"');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Literal line breaks (from quoted-printable) become the \n escape.
QString escapeLineBreaks(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i)
        if (!syntax::appendLineBreakEscape(out, value, i))
            out += value.at(i);
    return out;
}

// A 2.1 value in the escaped text form of 3.0: commas are literal in 2.1, a backslash escapes only
// ';', ',', '\' and 'n', and line breaks come literally out of quoted-printable.
QString escapeFrom21(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (syntax::appendLineBreakEscape(out, value, i))
            continue;
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case '\\': {
            const QChar n = i + 1 < value.size() ? value.at(i + 1) : QChar();
            if (n == QLatin1Char(';') || n == QLatin1Char(',') || n == QLatin1Char('\\') || n == QLatin1Char('n')
                || n == QLatin1Char('N')) {
                out += c;
                out += n;
                ++i;
            } else {
                out += QLatin1String("\\\\");
            }
            break;
        }
        case ',': out += QLatin1String("\\,"); break;
        default: out += c;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Lines

struct PhysicalLine
{
    QByteArrayView text; // without its line break
    int number = 0;      // 1-based
    qsizetype start = 0;
    qsizetype next = 0; // offset of the following line
};

// CRLF, LF and lone CR all end a line.
class LineReader
{
    struct Found
    {
        qsizetype from = 0; // searched from here
        qsizetype at = -1;  // up to this hit
    };

public:
    explicit LineReader(QByteArrayView data) : m_data(data) {}

    bool next(PhysicalLine& out)
    {
        if (m_havePeek) {
            out = m_peek;
            m_havePeek = false;
        } else if (!read(m_pos, m_line, out)) {
            return false;
        }
        m_pos = out.next;
        m_line = out.number;
        return true;
    }

    const PhysicalLine* peek()
    {
        if (!m_havePeek) {
            if (!read(m_pos, m_line, m_peek))
                return nullptr;
            m_havePeek = true;
        }
        return &m_peek;
    }

    // Continues reading at pos, which starts the line after line number lineBefore.
    void seek(qsizetype pos, int lineBefore)
    {
        m_pos = pos;
        m_line = lineBefore;
        m_havePeek = false;
    }

private:
    bool read(qsizetype pos, int line, PhysicalLine& out) const
    {
        const qsizetype n = m_data.size();
        if (pos >= n)
            return false;
        const char* base = m_data.data();
        const qsizetype lf = nextOf('\n', pos, m_nextLf);
        const qsizetype cr = nextOf('\r', pos, m_nextCr);
        qsizetype end = std::min(lf, cr);
        qsizetype next = end < n ? end + 1 : n;
        // lf is the data's size when there is no LF: a bare CR as the last byte is no CRLF.
        if (end == cr && lf < n && cr + 1 == lf)
            next = lf + 1; // CRLF
        out.text = QByteArrayView(base + pos, end - pos);
        out.number = line + 1;
        out.start = pos;
        out.next = next;
        return true;
    }

    // The offset of the next c at or after pos (the size of the data when there is none). The last
    // answer is kept, so a file that never holds one of CR and LF is searched once, not once a line.
    qsizetype nextOf(char c, qsizetype pos, Found& found) const
    {
        const qsizetype n = m_data.size();
        if (pos < found.from || pos > found.at) {
            const void* hit = std::memchr(m_data.data() + pos, c, size_t(n - pos));
            found.from = pos;
            found.at = hit ? static_cast<const char*>(hit) - m_data.data() : n;
        }
        return found.at;
    }

    QByteArrayView m_data;
    mutable Found m_nextLf;
    mutable Found m_nextCr;
    qsizetype m_pos = 0;
    int m_line = 0;
    PhysicalLine m_peek;
    bool m_havePeek = false;
};

bool isMarker(QByteArrayView line, QByteArrayView keyword)
{
    if (line.isEmpty() || isSpace(line[0]))
        return false;
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return false;
    return equalsUpper(trimmed(line.first(colon)), keyword) && equalsUpper(trimmed(line.sliced(colon + 1)), "VCARD");
}

bool isBeginVCard(QByteArrayView line)
{
    return isMarker(line, "BEGIN");
}
bool isEndVCard(QByteArrayView line)
{
    return isMarker(line, "END");
}

bool isBlank(QByteArrayView line)
{
    for (char c : line) {
        if (!isSpace(c))
            return false;
    }
    return true;
}

enum class Encoding { Unknown, None, QuotedPrintable, Base64 };
Encoding declaredEncoding(QByteArrayView text);

bool isBase64Line(QByteArrayView line)
{
    if (line.isEmpty())
        return false;
    for (char c : line) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
              || c == '='))
            return false;
    }
    return true;
}

struct LogicalLine
{
    QByteArrayView text;
    int number = 0; // physical line where it starts
    qsizetype start = 0;
    qsizetype end = 0; // after the line break of its last physical line
    int physicalLines = 0;
    bool softBreakBeforeEnd = false;
    bool openSoftBreak = false; // ends in a quoted-printable soft break that nothing follows
};

// Joins folded lines (a continuation starts with a space or TAB, which is removed) and the soft
// line breaks of quoted-printable values (a line ending in '=' continues on the next line as it
// stands). A soft break never swallows END:VCARD.
class LogicalReader
{
public:
    explicit LogicalReader(QByteArrayView data) : m_lines(data) {}

    bool next(LogicalLine& out)
    {
        PhysicalLine first;
        do {
            if (!m_lines.next(first))
                return false;
        } while (isBlank(first.text));

        out.number = first.number;
        out.start = first.start;
        out.end = first.next;
        out.physicalLines = 1;
        out.softBreakBeforeEnd = false;
        QByteArrayView text = first.text;
        bool copied = false;
        // The encoding is looked at only when a line could continue by it, and is known once the
        // line holds its ':'.
        // Decided once, so a long line is scanned a bounded number of times.
        Encoding encoding = Encoding::Unknown;
        qsizetype colonSearched = 0;
        auto encodingNow = [&] {
            if (encoding == Encoding::Unknown) {
                if (text.sliced(colonSearched).contains(':')) {
                    encoding = declaredEncoding(text);
                    if (encoding == Encoding::Unknown)
                        encoding = Encoding::None;
                } else {
                    colonSearched = text.size();
                }
            }
            return encoding;
        };
        auto ensureCopied = [&] {
            if (!copied) {
                m_scratch.resize(0);
                m_scratch.append(text.data(), text.size());
                copied = true;
            }
        };
        PhysicalLine consumed;
        while (const PhysicalLine* n = m_lines.peek()) {
            if (!text.isEmpty() && text.back() == '=' && encodingNow() == Encoding::QuotedPrintable) {
                if (isEndVCard(n->text)) {
                    out.softBreakBeforeEnd = true;
                    break;
                }
                ensureCopied();
                m_scratch.chop(1);
                appendGrowing(m_scratch, n->text);
                text = m_scratch;
                m_lines.next(consumed);
                out.end = consumed.next;
                ++out.physicalLines;
                continue;
            }
            if (!n->text.isEmpty() && isSpace(n->text[0])) {
                ensureCopied();
                appendGrowing(m_scratch, n->text.data() + 1, n->text.size() - 1);
                text = m_scratch;
                m_lines.next(consumed);
                out.end = consumed.next;
                ++out.physicalLines;
                continue;
            }
            // Some 2.1 writers continue Base64 on lines that are not indented; such a line holds
            // only Base64 characters, where every property line holds a ':'.
            if (isBase64Line(n->text) && encodingNow() == Encoding::Base64) {
                ensureCopied();
                appendGrowing(m_scratch, n->text);
                text = m_scratch;
                m_lines.next(consumed);
                out.end = consumed.next;
                ++out.physicalLines;
                continue;
            }
            break;
        }
        // A soft break with no line after it (END:VCARD follows, or the data ends) continues
        // whatever is written after this line next time.
        out.openSoftBreak = !text.isEmpty() && text.back() == '=' && encodingNow() == Encoding::QuotedPrintable;
        out.text = text;
        return true;
    }

    void seek(qsizetype pos, int lineBefore) { m_lines.seek(pos, lineBefore); }

private:
    LineReader m_lines;
    QByteArray m_scratch;
};

// ---------------------------------------------------------------------------------------------
// Content lines

struct RawParameter
{
    QByteArrayView name;
    QVarLengthArray<QByteArrayView, 3> values;
    bool bare = false;
};

struct RawLine
{
    QByteArrayView group;
    QByteArrayView name; // the whole name part when it is illegal
    QVarLengthArray<RawParameter, 4> parameters;
    QByteArrayView value;
};

enum class LineProblem { None, NoColon, IllegalName, TooManyValues };

// Splits a content line into its parts. Past maxValues parameter values (a quoted list counts each
// of its commas) it stops with TooManyValues, holding what it read so far, so a line of millions of
// empty parameters costs neither time nor memory beyond the cap.
LineProblem splitLine(QByteArrayView text, RawLine& out, int maxValues)
{
    if (!text.contains(':'))
        return LineProblem::NoColon;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] != ';' && text[i] != ':')
        ++i;
    const QByteArrayView fullName = text.first(i);
    const qsizetype dot = fullName.indexOf('.');
    if (dot >= 0) {
        out.group = fullName.first(dot);
        out.name = fullName.sliced(dot + 1);
    } else {
        out.group = {};
        out.name = fullName;
    }
    if (!isName(out.name) || (dot >= 0 && !isName(out.group))) {
        out.name = fullName;
        return LineProblem::IllegalName;
    }

    qsizetype values = 0;
    while (i < n && text[i] == ';') {
        if (++values > maxValues)
            return LineProblem::TooManyValues;
        ++i;
        const qsizetype nameStart = i;
        while (i < n && text[i] != '=' && text[i] != ';' && text[i] != ':')
            ++i;
        RawParameter p;
        p.name = trimmed(text.sliced(nameStart, i - nameStart));
        if (i < n && text[i] == '=') {
            ++i;
            for (;;) {
                qsizetype close = -1;
                if (i < n && text[i] == '"')
                    close = text.indexOf('"', i + 1);
                if (close >= 0) {
                    const QByteArrayView quoted = text.sliced(i + 1, close - i - 1);
                    values += std::count(quoted.begin(), quoted.end(), ',');
                    p.values.append(quoted);
                    i = close + 1;
                    while (i < n && text[i] != ',' && text[i] != ';' && text[i] != ':')
                        ++i; // stray text after the closing quote
                } else {
                    const qsizetype valueStart = i;
                    while (i < n && text[i] != ',' && text[i] != ';' && text[i] != ':')
                        ++i;
                    p.values.append(text.sliced(valueStart, i - valueStart));
                }
                if (values > maxValues)
                    return LineProblem::TooManyValues;
                if (i < n && text[i] == ',') {
                    ++i;
                    ++values;
                    continue;
                }
                break;
            }
        } else {
            p.bare = true;
        }
        if (!p.name.isEmpty())
            out.parameters.append(p);
    }
    if (i >= n || text[i] != ':')
        return LineProblem::NoColon;
    out.value = text.sliced(i + 1);
    return LineProblem::None;
}

// The same tests the property reader applies: ENCODING=QUOTED-PRINTABLE or =B / =BASE64, or the
// bare 2.1 words. Unknown while the line has no ':' yet (a fold inside the parameters).
Encoding declaredEncoding(QByteArrayView text)
{
    RawLine raw;
    switch (splitLine(text, raw, kEncodingScanValues)) {
    case LineProblem::NoColon: return Encoding::Unknown;
    case LineProblem::IllegalName: return Encoding::None;
    case LineProblem::TooManyValues: break; // the parameters read so far decide
    case LineProblem::None: break;
    }
    for (const RawParameter& p : raw.parameters) {
        QByteArrayView word;
        if (p.bare)
            word = p.name;
        else if (equalsUpper(p.name, "ENCODING") && !p.values.isEmpty())
            word = trimmed(p.values.first());
        else
            continue;
        if (equalsUpper(word, "QUOTED-PRINTABLE"))
            return Encoding::QuotedPrintable;
        if (equalsUpper(word, "BASE64") || equalsUpper(word, "B"))
            return Encoding::Base64;
    }
    return Encoding::None;
}

QString upperLatin1(QByteArrayView s)
{
    QString out(s.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (char c : s)
        *d++ = QLatin1Char(toUpper(c));
    return out;
}

QByteArray upperBytes(QByteArrayView s)
{
    QByteArray out(s.size(), Qt::Uninitialized);
    char* d = out.data();
    for (char c : s)
        *d++ = toUpper(c);
    return out;
}

// The versions every card names, shared instead of allocated for each card.
QString versionText(QByteArrayView bytes)
{
    static const QString known[] = {QStringLiteral("3.0"), QStringLiteral("4.0"), QStringLiteral("2.1")};
    for (const QString& k : known) {
        if (QLatin1StringView(bytes.data(), bytes.size()) == k)
            return k;
    }
    return QString::fromLatin1(bytes);
}

// Property and parameter names repeat in every card: share one string for the common ones.
QString internedUpper(QByteArrayView name)
{
    static const QString known[] = {
        QStringLiteral("FN"),         QStringLiteral("N"),      QStringLiteral("TEL"),      QStringLiteral("EMAIL"),
        QStringLiteral("ADR"),        QStringLiteral("ORG"),    QStringLiteral("TITLE"),    QStringLiteral("UID"),
        QStringLiteral("NOTE"),       QStringLiteral("URL"),    QStringLiteral("BDAY"),     QStringLiteral("PHOTO"),
        QStringLiteral("REV"),        QStringLiteral("PRODID"), QStringLiteral("NICKNAME"), QStringLiteral("X-ABLABEL"),
        QStringLiteral("CATEGORIES"), QStringLiteral("TYPE"),   QStringLiteral("VALUE"),    QStringLiteral("PREF"),
        QStringLiteral("ENCODING"),   QStringLiteral("LABEL"),  QStringLiteral("IMPP"),     QStringLiteral("ROLE"),
    };
    for (const QString& k : known) {
        if (k.size() != name.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < name.size() && same; ++i)
            same = toUpper(name[i]) == char(k.at(i).unicode());
        if (same)
            return k;
    }
    return upperLatin1(name);
}

// The parameter values nearly every card repeats, shared instead of allocated each time.
const QString* commonParameterValue(QByteArrayView bytes)
{
    static const QString common[] = {
        QStringLiteral("HOME"),     QStringLiteral("WORK"),  QStringLiteral("CELL"), QStringLiteral("VOICE"),
        QStringLiteral("INTERNET"), QStringLiteral("pref"),  QStringLiteral("PREF"), QStringLiteral("FAX"),
        QStringLiteral("home"),     QStringLiteral("work"),  QStringLiteral("cell"), QStringLiteral("voice"),
        QStringLiteral("uri"),      QStringLiteral("text"),  QStringLiteral("JPEG"), QStringLiteral("IPHONE"),
        QStringLiteral("MAIN"),     QStringLiteral("OTHER"), QStringLiteral("1"),    QStringLiteral("2"),
    };
    if (bytes.size() > 8)
        return nullptr;
    for (const QString& c : common) {
        if (c.size() == bytes.size() && QLatin1StringView(bytes.data(), bytes.size()) == c)
            return &c;
    }
    return nullptr;
}

// Values of these properties are not text in 2.1 either, so they keep their commas and backslashes.
bool isTextIn21(const Property& p)
{
    static const QStringList nonText = {QStringLiteral("URL"),  QStringLiteral("GEO"),   QStringLiteral("PHOTO"),
                                        QStringLiteral("LOGO"), QStringLiteral("SOUND"), QStringLiteral("KEY")};
    if (nonText.contains(p.name))
        return false;
    for (const Parameter& param : p.parameters) {
        if (param.name == QLatin1String("ENCODING"))
            return false;
    }
    return true;
}

qsizetype estimatedBinaryBytes(const QString& value, bool encodedB)
{
    if (encodedB)
        return value.size() / 4 * 3;
    if (value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const qsizetype comma = value.indexOf(QLatin1Char(','));
        const qsizetype payload = comma < 0 ? value.size() : value.size() - comma - 1;
        const bool base64 = comma > 0
                            && QStringView(value).first(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive);
        return base64 ? payload / 4 * 3 : payload;
    }
    return 0;
}

QString withoutWhitespace(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}

// How a line's parameters say its value is encoded.
struct ValueEncoding
{
    bool quotedPrintable = false;
    bool base64 = false;
    QByteArray charset;
};

// A parameter value as text: 2.1 has no caret escapes, later versions do.
QString parameterText(QByteArrayView bytes, bool v21, DecodeOutcome& outcome)
{
    if (const QString* common = commonParameterValue(bytes))
        return *common;
    QString text = decodeText(bytes, {}, false, outcome);
    return v21 ? text : decodeCarets(text);
}

Parameter readParameter(const RawParameter& rp, bool v21, DecodeOutcome& outcome)
{
    Parameter param;
    param.name = internedUpper(rp.name);
    param.values.reserve(rp.values.size());
    // A TYPE value never holds a comma, so 4.0's TYPE="work,voice" is the list it means and is
    // written back as 3.0 readers expect it.
    const bool isType = param.name == QLatin1String("TYPE");
    for (QByteArrayView v : rp.values) {
        if (isType && v.contains(','))
            param.values += parameterText(v, v21, outcome).split(QLatin1Char(','));
        else
            param.values << parameterText(v, v21, outcome);
    }
    return param;
}

// ---------------------------------------------------------------------------------------------
// Cards

struct Marker
{
    qsizetype start = 0;
    qsizetype next = 0;
    int number = 0;
    bool begin = false;
    int match = -1; // BEGIN: index of its END; END: index of its BEGIN
};

class Reader
{
public:
    // data lies inside file, which every card keeps as its source.
    Reader(const QByteArray& file, QByteArrayView data, const ParseLimits& limits)
        : m_file(file), m_base(data.data() - file.constData()), m_data(data), m_lines(data), m_limits(limits)
    {
    }

    void run(ParseResult& result)
    {
        LogicalLine line;
        bool sawContent = false;
        bool strayOutside = false;
        while (m_lines.next(line)) {
            sawContent = true;
            if (!m_inCard) {
                if (isBeginVCard(line.text))
                    startCard(line);
                else
                    strayOutside = true;
                continue;
            }
            handleInCard(line, result);
        }
        if (m_inCard) {
            warn(QStringLiteral("missing END:VCARD"));
            m_card.damaged = true;
            dropCutLastProperty();
            finishCard(result);
        }
        if (m_droppedCards > 0)
            result.warnings << QStringLiteral("%1 damaged card(s) with nothing readable dropped").arg(m_droppedCards);
        if (result.cards.isEmpty()) {
            if (!sawContent)
                result.skipReason = QStringLiteral("empty file");
            else if (m_cardsStarted == 0)
                result.skipReason = QStringLiteral("not a vCard");
            else
                result.skipReason = QStringLiteral("no readable card");
        } else if (strayOutside) {
            result.warnings << QStringLiteral("text outside BEGIN:VCARD ... END:VCARD ignored");
        }
    }

private:
    void startCard(const LogicalLine& line)
    {
        m_inCard = true;
        ++m_cardsStarted;
        m_card = Card();
        m_card.source.bytes = m_file;
        m_card.source.begin = span(line);
        m_card.source.lineEnd = lineEndOf(line);
        m_lastLine = {};
        m_cardBegin = line.start;
        m_lineBreakValues.clear();
        m_illegalNames.clear();
        m_illegalParameters.clear();
        m_moreIllegalNames = 0;
        m_moreIllegalParameters = 0;
        m_keptLines = 0;
        m_lastVerbatimName.resize(0);
        m_warnedInvalidQp = false;
        m_warnedFallback = false;
        m_warnedUnknownCharset = false;
        m_warnedTooMany = false;
    }

    // Takes the text, or a function that makes it: a warning about one line is made only while
    // there is room for it, so a card of a million bad lines formats a hundred warnings, not a
    // million.
    template<typename Text>
    void warn(Text&& text)
    {
        if (m_card.warnings.size() < kMaxWarnings) {
            if constexpr (std::is_invocable_v<Text>)
                m_card.warnings << text();
            else
                m_card.warnings << std::forward<Text>(text);
        } else if (m_card.warnings.size() == kMaxWarnings) {
            m_card.warnings << QStringLiteral("further warnings left out");
        }
    }

    // Something of the card is kept unread because of a limit.
    void meet(Limit limit)
    {
        m_card.damaged = true;
        if (m_card.limitMet == Limit::none)
            m_card.limitMet = limit;
    }

    // A name of an illegal property or parameter for the card's warning; past the cap only counted.
    static void noteIllegal(QStringList& names, qsizetype& more, QByteArrayView name)
    {
        if (names.size() < kMaxWarnings)
            names << QString::fromUtf8(name.data(), name.size());
        else
            ++more;
    }

    static QString illegalList(const QStringList& names, qsizetype more)
    {
        QString out = names.join(QLatin1String(", "));
        if (more > 0)
            out += QStringLiteral(" and %1 more").arg(more);
        return out;
    }

    CardSource::Span span(const LogicalLine& line) const
    {
        return {m_base + line.start, m_base + line.end, line.openSoftBreak};
    }

    QByteArray lineEndOf(const LogicalLine& line) const
    {
        const QByteArrayView bytes = m_data.sliced(line.start, line.end - line.start);
        if (bytes.endsWith("\r\n"))
            return QByteArrayLiteral("\r\n");
        if (bytes.endsWith('\n'))
            return QByteArrayLiteral("\n");
        if (bytes.endsWith('\r'))
            return QByteArrayLiteral("\r");
        return QByteArrayLiteral("\r\n");
    }

    // Keeps a line as it was read, uninterpreted. A line that starts with white space (a
    // continuation after a blank line) cannot stand on its own: written back it would continue the
    // line before it, so it is dropped. A line that starts where the card's last verbatim line
    // ended joins its run: the run's one span grows over it.
    void addVerbatim(const LogicalLine& line, QByteArrayView group, QByteArrayView name)
    {
        if (!line.text.isEmpty() && isSpace(line.text[0])) {
            warn([&] { return QStringLiteral("line %1 starts with white space and was dropped").arg(line.number); });
            return;
        }
        if (!m_card.properties.isEmpty() && m_card.properties.last().verbatim
            && m_card.source.lines.last().end == m_base + line.start) {
            Property& run = m_card.properties.last();
            CardSource::Span& runSpan = m_card.source.lines.last();
            runSpan.end = m_base + line.end;
            runSpan.openSoftBreak = line.openSoftBreak;
            if (group != m_runGroup || !sameName(name, m_runName)) {
                // The lines of the run go by different names: the run has none.
                run.group.clear();
                run.name.clear();
                m_runGroup.resize(0);
                m_runName.resize(0);
            }
            keepBytes(m_lastVerbatimName, name);
            ++m_keptLines;
            m_lastLine = line;
            return;
        }
        Property prop;
        if (!group.isEmpty())
            prop.group = QString::fromLatin1(group);
        if (!name.isEmpty())
            prop.name = internedUpper(name);
        prop.verbatim = true;
        keepBytes(m_runGroup, group);
        keepBytes(m_runName, name);
        keepBytes(m_lastVerbatimName, name);
        append(std::move(prop), line);
    }

    static void keepBytes(QByteArray& to, QByteArrayView bytes)
    {
        to.resize(0);
        to.append(bytes.data(), bytes.size());
    }

    static bool sameName(QByteArrayView a, QByteArrayView b)
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (toUpper(a[i]) != toUpper(b[i]))
                return false;
        }
        return true;
    }

    void append(Property&& prop, const LogicalLine& line)
    {
        prop.sourceLine = int(m_card.source.lines.size());
        m_card.source.lines.append(span(line));
        m_card.properties.append(std::move(prop));
        ++m_keptLines;
        m_lastLine = line;
    }

    // A card that ends with the file, without END:VCARD, was cut by a torn write or is unfinished:
    // its last line can be trusted whole only when it ended with a line break and could not have
    // gone on (not folded, shorter than a fold). Otherwise it goes, so a cut photo or text is never
    // shown or written back as if it were whole.
    void dropCutLastProperty()
    {
        if (m_card.properties.isEmpty() || m_card.properties.last().sourceLine != m_card.source.lines.size() - 1)
            return;
        const LogicalLine& last = m_lastLine;
        const QByteArrayView bytes = m_data.sliced(last.start, last.end - last.start);
        const bool endsLine = bytes.endsWith('\n') || bytes.endsWith('\r');
        if (endsLine && last.physicalLines == 1 && last.text.size() < 75)
            return;
        const Property& lastProperty = m_card.properties.last();
        CardSource::Span& lastSpan = m_card.source.lines.last();
        const QString name = !lastProperty.verbatim         ? lastProperty.name
                             : m_lastVerbatimName.isEmpty() ? QString()
                                                            : internedUpper(m_lastVerbatimName);
        if (lastProperty.verbatim && lastSpan.start < m_base + last.start) {
            // Only the run's last line goes; the lines before it ended where it starts.
            lastSpan.end = m_base + last.start;
            lastSpan.openSoftBreak = false;
        } else {
            m_card.properties.removeLast();
            m_card.source.lines.removeLast();
            m_lineBreakValues.removeAll(m_card.properties.size());
        }
        warn(QStringLiteral("%1 at the end of the file may be cut off and was dropped")
                 .arg(name.isEmpty() ? QStringLiteral("a line") : name));
    }

    void handleInCard(const LogicalLine& line, ParseResult& result)
    {
        RawLine raw;
        switch (splitLine(line.text, raw, m_limits.maxParameterValues)) {
        case LineProblem::NoColon:
            warn([&] { return QStringLiteral("line %1 has no ':' and was kept as it is").arg(line.number); });
            m_card.damaged = true;
            addVerbatim(line, {}, {});
            return;
        case LineProblem::IllegalName:
            noteIllegal(m_illegalNames, m_moreIllegalNames, raw.name);
            m_card.damaged = true;
            addVerbatim(line, {}, {});
            return;
        case LineProblem::TooManyValues:
            warn([&] {
                return QStringLiteral("line %1: %2 has more than %3 parameter values and was kept unread")
                    .arg(line.number)
                    .arg(upperLatin1(raw.name))
                    .arg(m_limits.maxParameterValues);
            });
            meet(Limit::parameterValues);
            addVerbatim(line, raw.group, raw.name);
            return;
        case LineProblem::None: break;
        }

        if (raw.group.isEmpty()) {
            if (equalsUpper(raw.name, "END")) {
                if (equalsUpper(trimmed(raw.value), "VCARD")) {
                    m_card.source.end = span(line);
                    finishCard(result);
                } else {
                    warn([&] { return QStringLiteral("line %1: END without BEGIN dropped").arg(line.number); });
                    m_card.damaged = true;
                }
                return;
            }
            if (equalsUpper(raw.name, "BEGIN")) {
                handleNestedBegin(line, trimmed(raw.value), result);
                return;
            }
            if (equalsUpper(raw.name, "VERSION")) {
                if (m_card.version.isEmpty()) {
                    m_card.version = versionText(trimmed(raw.value));
                    m_card.source.versionLine = span(line);
                }
                return;
            }
        } else if (equalsUpper(raw.name, "BEGIN") || equalsUpper(raw.name, "END") || equalsUpper(raw.name, "VERSION")) {
            warn([&] {
                return QStringLiteral("line %1: grouped %2 dropped").arg(line.number).arg(upperLatin1(raw.name));
            });
            m_card.damaged = true;
            return;
        }

        // N, ADR and ORG are split at their ';': millions of parts would cost the mapping time and
        // memory out of all proportion, so such a value is kept unread like too many parameters.
        if ((equalsUpper(raw.name, "N") || equalsUpper(raw.name, "ADR") || equalsUpper(raw.name, "ORG"))
            && std::count(raw.value.begin(), raw.value.end(), ';') > m_limits.maxParameterValues) {
            warn([&] {
                return QStringLiteral("line %1: %2 has more than %3 parts and was kept unread")
                    .arg(line.number)
                    .arg(upperLatin1(raw.name))
                    .arg(m_limits.maxParameterValues);
            });
            meet(Limit::parameterValues);
            addVerbatim(line, raw.group, raw.name);
            return;
        }
        if (m_keptLines >= m_limits.maxProperties) {
            if (!m_warnedTooMany) {
                warn(QStringLiteral("more than %1 properties; the rest was kept unread").arg(m_limits.maxProperties));
                m_warnedTooMany = true;
            }
            meet(Limit::properties);
            addVerbatim(line, raw.group, raw.name);
            return;
        }
        addProperty(raw, line);
    }

    void addProperty(const RawLine& raw, const LogicalLine& line)
    {
        Property prop;
        if (!raw.group.isEmpty())
            prop.group = QString::fromLatin1(raw.group);
        prop.name = internedUpper(raw.name);

        DecodeOutcome outcome;
        const ValueEncoding encoding = readParameters(raw, prop, outcome);
        prop.rawValue = decodeValue(raw.value, line, encoding, outcome);

        if (encoding.base64 && (prop.rawValue.contains(QLatin1Char(' ')) || prop.rawValue.contains(QLatin1Char('\t'))))
            prop.rawValue = withoutWhitespace(prop.rawValue);
        const qsizetype binaryBytes = estimatedBinaryBytes(prop.rawValue, encoding.base64);
        if (binaryBytes > m_limits.maxPhotoBytes) {
            warn([&] {
                return QStringLiteral("%1 of about %2 bytes exceeds the limit of %3 bytes and was kept unread")
                    .arg(prop.name)
                    .arg(binaryBytes)
                    .arg(m_limits.maxPhotoBytes);
            });
            meet(Limit::photoBytes);
            addVerbatim(line, raw.group, raw.name);
            return;
        }
        if (encoding.quotedPrintable
            && (prop.rawValue.contains(QLatin1Char('\n')) || prop.rawValue.contains(QLatin1Char('\r'))))
            m_lineBreakValues << m_card.properties.size();
        append(std::move(prop), line);
    }

    // Reads the parameters of a line into the property. The encoding and charset are taken out of
    // them, since the value is decoded here and written back as UTF-8 text; only ENCODING=b stays,
    // once, because the value is still Base64 after reading.
    ValueEncoding readParameters(const RawLine& raw, Property& prop, DecodeOutcome& outcome)
    {
        const bool v21 = m_card.version == QLatin1String("2.1");
        ValueEncoding encoding;
        qsizetype bareTypes = -1;

        auto addEncodingB = [&] {
            if (!encoding.base64)
                prop.parameters.append(Parameter{QStringLiteral("ENCODING"), {QStringLiteral("b")}});
            encoding.base64 = true;
        };
        prop.parameters.reserve(raw.parameters.size());

        for (const RawParameter& rp : raw.parameters) {
            if (!isName(rp.name)) {
                // Could not be written back, and no reader would agree on what it means.
                noteIllegal(m_illegalParameters, m_moreIllegalParameters, rp.name);
                m_card.damaged = true;
                continue;
            }
            if (rp.bare) {
                // 2.1 writes TEL;WORK;VOICE: bare words are types, or an encoding.
                const QByteArrayView word = rp.name;
                if (equalsUpper(word, "QUOTED-PRINTABLE")) {
                    encoding.quotedPrintable = true;
                } else if (equalsUpper(word, "BASE64") || equalsUpper(word, "B")) {
                    addEncodingB();
                } else if (equalsUpper(word, "8BIT") || equalsUpper(word, "7BIT")) {
                    // plain text after decoding
                } else {
                    if (bareTypes < 0) {
                        bareTypes = prop.parameters.size();
                        prop.parameters.append(Parameter{QStringLiteral("TYPE"), {}});
                    }
                    prop.parameters[bareTypes].values << parameterText(rp.name, v21, outcome);
                }
                continue;
            }
            if (equalsUpper(rp.name, "ENCODING")) {
                const QByteArrayView value = rp.values.isEmpty() ? QByteArrayView() : trimmed(rp.values.first());
                if (equalsUpper(value, "QUOTED-PRINTABLE")) {
                    encoding.quotedPrintable = true;
                    continue;
                }
                if (equalsUpper(value, "B") || equalsUpper(value, "BASE64")) {
                    addEncodingB();
                    continue;
                }
                if (equalsUpper(value, "8BIT") || equalsUpper(value, "7BIT"))
                    continue;
            } else if (equalsUpper(rp.name, "CHARSET")) {
                // Values are decoded here and always written as UTF-8, so the charset goes.
                if (!rp.values.isEmpty())
                    encoding.charset = upperBytes(trimmed(rp.values.first()));
                continue;
            }
            prop.parameters.append(readParameter(rp, v21, outcome));
        }
        return encoding;
    }

    // Decodes a value from its transfer encoding and charset to text, warning once a card for each
    // kind of repair. The outcome may already hold what decoding the parameters met.
    QString decodeValue(QByteArrayView valueBytes, const LogicalLine& line, const ValueEncoding& encoding,
                        DecodeOutcome& outcome)
    {
        QByteArray decoded;
        if (encoding.quotedPrintable) {
            bool invalid = false;
            decoded = decodeQuotedPrintable(valueBytes, invalid);
            valueBytes = decoded;
            if (invalid && !m_warnedInvalidQp) {
                warn(QStringLiteral("invalid quoted-printable escapes kept literally"));
                m_warnedInvalidQp = true;
                m_card.damaged = true;
            }
        }
        if (line.softBreakBeforeEnd) {
            warn(QStringLiteral("soft line break before END:VCARD ignored"));
            m_card.damaged = true;
        }
        QString text = decodeText(valueBytes, encoding.charset, encoding.quotedPrintable, outcome);
        if (outcome.fellBackTo1252 && !m_warnedFallback) {
            warn(QStringLiteral("not UTF-8; decoded as Windows-1252"));
            m_warnedFallback = true;
            m_card.damaged = true;
        }
        if (outcome.unknownCharset && !m_warnedUnknownCharset) {
            warn(QStringLiteral("unknown charset %1; read as UTF-8 or Windows-1252")
                     .arg(QString::fromLatin1(encoding.charset)));
            m_warnedUnknownCharset = true;
            m_card.damaged = true;
        }
        return text;
    }

    void handleNestedBegin(const LogicalLine& line, QByteArrayView kind, ParseResult& result)
    {
        if (!equalsUpper(kind, "VCARD")) {
            skipBlock(kind);
            return;
        }
        // Either a card pasted inside this one (this card's END follows the inner block) or this
        // card was torn and a new one starts here (no END of its own).
        const QList<Marker>& markers = this->markers();
        const int outer = markerAt(m_cardBegin);
        const int inner = markerAt(line.start);
        if (outer >= 0 && markers[outer].match < 0) {
            warn(QStringLiteral("missing END:VCARD"));
            m_card.damaged = true;
            finishCard(result);
            startCard(line);
            return;
        }
        warn(QStringLiteral("nested BEGIN:VCARD ... END:VCARD ignored"));
        m_card.damaged = true;
        if (inner >= 0 && markers[inner].match >= 0) {
            const Marker& end = markers[markers[inner].match];
            m_lines.seek(end.next, end.number);
        } else {
            skipBlock("VCARD");
        }
    }

    // Skips logical lines up to the END matching a BEGIN of this kind.
    void skipBlock(QByteArrayView kind)
    {
        const QString name = QString::fromUtf8(kind.data(), kind.size()).toUpper();
        if (!equalsUpper(kind, "VCARD")) {
            warn(QStringLiteral("nested BEGIN:%1 ... END:%1 ignored").arg(name));
            m_card.damaged = true;
        }
        int depth = 1;
        LogicalLine line;
        while (depth > 0 && m_lines.next(line)) {
            RawLine raw;
            if (splitLine(line.text, raw, m_limits.maxParameterValues) != LineProblem::None || !raw.group.isEmpty())
                continue;
            const QByteArrayView value = trimmed(raw.value);
            if (value.size() != kind.size() || upperBytes(value) != upperBytes(kind))
                continue;
            if (equalsUpper(raw.name, "BEGIN"))
                ++depth;
            else if (equalsUpper(raw.name, "END"))
                --depth;
        }
    }

    // BEGIN:VCARD and END:VCARD lines of the whole file, paired like brackets. Built only when a
    // card holds a nested BEGIN, so ordinary files never pay for it.
    const QList<Marker>& markers()
    {
        if (m_markersBuilt)
            return m_markers;
        m_markersBuilt = true;
        LineReader lines(m_data);
        PhysicalLine line;
        QList<int> open;
        while (lines.next(line)) {
            const bool begin = isBeginVCard(line.text);
            if (!begin && !isEndVCard(line.text))
                continue;
            Marker m;
            m.start = line.start;
            m.next = line.next;
            m.number = line.number;
            m.begin = begin;
            if (begin) {
                open << int(m_markers.size());
            } else if (!open.isEmpty()) {
                const int b = open.takeLast();
                m.match = b;
                m_markers[b].match = int(m_markers.size());
            }
            m_markers << m;
        }
        return m_markers;
    }

    int markerAt(qsizetype start) const
    {
        const auto it = std::lower_bound(m_markers.cbegin(), m_markers.cend(), start,
                                         [](const Marker& m, qsizetype s) { return m.start < s; });
        if (it == m_markers.cend() || it->start != start)
            return -1;
        return int(it - m_markers.cbegin());
    }

    void finishCard(ParseResult& result)
    {
        m_inCard = false;
        Card& card = m_card;
        const QString& v = card.version;
        if (v == QLatin1String("2.1") || v == QLatin1String("2.0")) {
            for (Property& p : card.properties) {
                if (isTextIn21(p))
                    p.rawValue = escapeFrom21(p.rawValue);
                else if (p.rawValue.contains(QLatin1Char('\n')) || p.rawValue.contains(QLatin1Char('\r')))
                    p.rawValue = escapeLineBreaks(p.rawValue);
            }
        } else {
            for (qsizetype i : std::as_const(m_lineBreakValues))
                card.properties[i].rawValue = escapeLineBreaks(card.properties[i].rawValue);
            if (v.isEmpty()) {
                warn(QStringLiteral("no VERSION; read as 3.0"));
            } else if (v != QLatin1String("3.0") && v != QLatin1String("4.0")) {
                warn(QStringLiteral("unsupported VERSION %1; read with 4.0 rules, read-only").arg(v));
                card.readOnly = true;
            }
        }
        if (!m_illegalNames.isEmpty())
            warn(illegalList(m_illegalNames, m_moreIllegalNames)
                 + QStringLiteral(": illegal property names, lines dropped"));
        if (!m_illegalParameters.isEmpty())
            warn(illegalList(m_illegalParameters, m_moreIllegalParameters)
                 + QStringLiteral(": illegal parameter names, parameters dropped"));
        if (result.limitMet == Limit::none)
            result.limitMet = card.limitMet;
        const bool nothingRead = std::all_of(card.properties.cbegin(), card.properties.cend(),
                                             [](const Property& p) { return p.verbatim; });
        if (card.damaged && nothingRead) {
            ++m_droppedCards;
            return;
        }
        card.source.version = card.version;
        card.source.properties = card.properties;
        result.cards.append(std::move(card));
        card = Card();
    }

    QByteArray m_file;
    qsizetype m_base = 0; // offset of m_data in m_file
    QByteArrayView m_data;
    LogicalReader m_lines;
    const ParseLimits& m_limits;
    LogicalLine m_lastLine; // of the last property

    bool m_inCard = false;
    int m_cardsStarted = 0;
    int m_droppedCards = 0;
    Card m_card;
    qsizetype m_cardBegin = 0;
    QList<qsizetype> m_lineBreakValues;
    QStringList m_illegalNames;
    QStringList m_illegalParameters;
    qsizetype m_moreIllegalNames = 0;
    qsizetype m_moreIllegalParameters = 0;
    // Lines kept in the card, each line of a verbatim run counted: what the property limit counts.
    int m_keptLines = 0;
    // The verbatim run the card ends with: the group and name its lines share, and the name of its
    // last line (all empty where the lines have none). Copies, since a folded line's name lies in
    // the joining buffer that the next line overwrites; set by keepBytes, which reuses their room.
    QByteArray m_runGroup;
    QByteArray m_runName;
    QByteArray m_lastVerbatimName;
    bool m_warnedInvalidQp = false;
    bool m_warnedFallback = false;
    bool m_warnedUnknownCharset = false;
    bool m_warnedTooMany = false;

    QList<Marker> m_markers;
    bool m_markersBuilt = false;
};

} // namespace

QList<qsizetype> syntax::contentLineStarts(QByteArrayView bytes)
{
    QList<qsizetype> starts;
    LogicalReader lines(bytes);
    LogicalLine line;
    while (lines.next(line))
        starts << line.start;
    return starts;
}

ParseResult parse(const QByteArray& bytes, const ParseLimits& limits)
{
    return parse(bytes, 0, bytes.size(), limits);
}

ParseResult parse(const QByteArray& bytes, qsizetype begin, qsizetype end, const ParseLimits& limits)
{
    ParseResult result;
    begin = std::clamp<qsizetype>(begin, 0, bytes.size());
    end = std::clamp<qsizetype>(end, begin, bytes.size());
    QByteArrayView data = QByteArrayView(bytes).sliced(begin, end - begin);
    if (limits.maxFileBytes >= 0 && data.size() > limits.maxFileBytes) {
        data = data.first(limits.maxFileBytes);
        result.warnings << QStringLiteral("file is larger than %1 bytes; only the first %1 bytes were read")
                               .arg(limits.maxFileBytes);
        result.limitMet = Limit::fileBytes;
    }

    QByteArray converted;
    const QByteArray* file = &bytes;
    if (data.startsWith("\xEF\xBB\xBF")) {
        data = data.sliced(3);
    } else if (data.size() >= 2
               && ((uchar(data[0]) == 0xFF && uchar(data[1]) == 0xFE)
                   || (uchar(data[0]) == 0xFE && uchar(data[1]) == 0xFF))) {
        // Some Windows exports are UTF-16 with a byte order mark.
        const auto encoding = uchar(data.at(0)) == 0xFF ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
        QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(data.sliced(2));
        converted = text.toUtf8();
        data = converted;
        file = &converted;
    }

    Reader reader(*file, data, limits);
    reader.run(result);
    return result;
}

} // namespace sol::vcard

namespace sol::vcard {

Limit limitMet(const QByteArray& bytes, const ParseLimits& limits)
{
    if (limits.maxFileBytes >= 0 && bytes.size() > limits.maxFileBytes)
        return Limit::fileBytes;
    // What the reader counts against each limit has a bound in the bytes: every property it keeps
    // starts a line with something other than white space (a line starting with white space
    // continues the one before, or is dropped), every parameter value and every part of an N, ADR
    // or ORG follows a ';' or ',', and a binary value decodes to no more characters than its bytes.
    // Bytes within every bound cannot meet a limit; only others are read. Text in UTF-16 is read
    // as UTF-8 first, which these counts do not follow.
    const QByteArrayView view(bytes);
    bool within = !view.startsWith("\xFF\xFE") && !view.startsWith("\xFE\xFF")
                  && (limits.maxPhotoBytes < 0 || bytes.size() <= limits.maxPhotoBytes);
    if (within) {
        qsizetype lineStarts = 0;
        qsizetype separators = 0;
        bool atLineStart = true;
        for (const char c : view) {
            switch (c) {
            case '\n':
            case '\r': atLineStart = true; continue;
            case ';':
            case ',': ++separators; break;
            default: break;
            }
            if (atLineStart && c != ' ' && c != '\t')
                ++lineStarts;
            atLineStart = false;
        }
        within = lineStarts <= limits.maxProperties && separators <= limits.maxParameterValues;
    }
    if (within)
        return Limit::none;
    return parse(bytes, limits).limitMet;
}

} // namespace sol::vcard
