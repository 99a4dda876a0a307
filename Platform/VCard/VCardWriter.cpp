// Writing vCard 3.0.
//
// Values are written as they are held (escapes in place), so properties the codec does not know keep
// their exact text. Nothing a card holds can break the line structure: line breaks in values become
// \n, in parameter values ^n, and properties or parameters with names that are not legal are left out.
#include "Platform/VCard/VCard.h"
#include "Platform/VCard/VCardSyntax.h"

#include <QStringEncoder>

#include <algorithm>

namespace sol::vcard {

namespace {

constexpr qsizetype kFoldOctets = 75;

// Folds one content line at 75 octets (the leading space of a continuation counts) and never
// between the bytes of one UTF-8 character.
void appendFolded(QByteArray& out, QByteArrayView line)
{
    qsizetype pos = 0;
    qsizetype room = kFoldOctets;
    const qsizetype n = line.size();
    do {
        qsizetype take = std::min(room, n - pos);
        if (pos + take < n) {
            qsizetype cut = take;
            while (cut > 0 && (uchar(line[pos + cut]) & 0xC0) == 0x80)
                --cut;
            if (cut > 0)
                take = cut;
        }
        if (pos > 0)
            out += ' ';
        out.append(line.data() + pos, take);
        out += "\r\n";
        pos += take;
        room = kFoldOctets - 1;
    } while (pos < n);
}

// Appends text as UTF-8 without a temporary buffer.
void appendUtf8(QByteArray& out, QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const qsizetype start = out.size();
    out.resize(start + encoder.requiredSpace(text.size()));
    char* end = encoder.appendToBuffer(out.data() + start, text);
    out.resize(end - out.constData());
}

// A property or parameter name in upper case, a group as it is; false when it holds anything but
// letters, digits and '-', in which case nothing is appended.
bool appendName(QByteArray& out, const QString& name, bool upper = true)
{
    if (!syntax::isName(name))
        return false;
    for (QChar c : name)
        out += upper ? syntax::toUpper(char(c.unicode())) : char(c.unicode());
    return true;
}

// RFC 6868 caret encoding, quoted when the value holds a separator.
void appendParameterValue(QByteArray& line, const QString& value)
{
    const qsizetype start = line.size();
    appendUtf8(line, value);
    bool special = false;
    bool quote = false;
    for (qsizetype i = start; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '^' || c == '"' || c == '\r' || c == '\n')
            special = true;
        else if (c == ',' || c == ';' || c == ':')
            quote = true;
    }
    if (special) {
        const QByteArray utf8 = line.sliced(start);
        line.truncate(start);
        for (qsizetype i = 0; i < utf8.size(); ++i) {
            const char c = utf8[i];
            switch (c) {
            case '^': line += "^^"; break;
            case '"': line += "^'"; break;
            case '\r':
                if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                    ++i;
                line += "^n";
                break;
            case '\n': line += "^n"; break;
            default: line += c;
            }
        }
    }
    if (quote) {
        line.insert(start, '"');
        line += '"';
    }
}

// Line breaks cannot stand in a content line: they become the \n escape.
void appendValue(QByteArray& line, const QString& rawValue)
{
    const qsizetype start = line.size();
    appendUtf8(line, rawValue);
    if (!QByteArrayView(line).sliced(start).contains('\r') && !QByteArrayView(line).sliced(start).contains('\n'))
        return;
    const QByteArray utf8 = line.sliced(start);
    line.truncate(start);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r') {
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            line += "\\n";
        } else if (c == '\n') {
            line += "\\n";
        } else {
            line += c;
        }
    }
}

bool isFrameName(const QString& name)
{
    return name.compare(QLatin1String("BEGIN"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("END"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("VERSION"), Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArray serialize(const Card& card)
{
    QByteArray out;
    out.reserve(256 + card.properties.size() * 64);
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    QByteArray line;
    line.reserve(256);
    for (const Property& p : card.properties) {
        if (isFrameName(p.name))
            continue;
        line.resize(0);
        if (!p.group.isEmpty() && appendName(line, p.group, false))
            line += '.';
        if (!appendName(line, p.name))
            continue;
        for (const Parameter& param : p.parameters) {
            const qsizetype mark = line.size();
            line += ';';
            if (!appendName(line, param.name)) {
                line.truncate(mark);
                continue;
            }
            if (param.values.isEmpty())
                continue;
            line += '=';
            for (qsizetype i = 0; i < param.values.size(); ++i) {
                if (i > 0)
                    line += ',';
                appendParameterValue(line, param.values.at(i));
            }
        }
        line += ':';
        appendValue(line, p.rawValue);
        appendFolded(out, line);
    }
    out += "END:VCARD\r\n";
    return out;
}

} // namespace sol::vcard
