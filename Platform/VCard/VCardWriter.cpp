// Writing vCard 3.0.
//
// Values are written as they are held (escapes in place), so properties the codec does not know keep
// their exact text. Nothing a card holds can break the line structure: line breaks in values become
// \n, in parameter values ^n, and properties or parameters with names that are not legal are left out.
#include "Platform/VCard/VCard.h"
#include "Platform/VCard/VCardSyntax.h"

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

// RFC 6868 caret encoding, quoted when the value holds a separator.
void appendParameterValue(QByteArray& line, const QString& value)
{
    QByteArray encoded;
    encoded.reserve(value.size() + 2);
    bool quote = false;
    const QByteArray utf8 = value.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
        case '^': encoded += "^^"; break;
        case '"': encoded += "^'"; break;
        case '\r':
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            encoded += "^n";
            break;
        case '\n': encoded += "^n"; break;
        case ',':
        case ';':
        case ':':
            quote = true;
            encoded += c;
            break;
        default: encoded += c;
        }
    }
    if (quote)
        line += '"';
    line += encoded;
    if (quote)
        line += '"';
}

void appendValue(QByteArray& line, const QString& rawValue)
{
    const QByteArray utf8 = rawValue.toUtf8();
    if (!utf8.contains('\r') && !utf8.contains('\n')) {
        line += utf8;
        return;
    }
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

bool isFrameName(const QString& upperName)
{
    return upperName == QLatin1String("BEGIN") || upperName == QLatin1String("END")
        || upperName == QLatin1String("VERSION");
}

} // namespace

QByteArray serialize(const Card& card)
{
    QByteArray out;
    out.reserve(256 + card.properties.size() * 48);
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    QByteArray line;
    for (const Property& p : card.properties) {
        const QString name = p.name.toUpper();
        if (!syntax::isName(name) || isFrameName(name))
            continue;
        line.resize(0);
        if (!p.group.isEmpty() && syntax::isName(p.group)) {
            line += p.group.toLatin1();
            line += '.';
        }
        line += name.toLatin1();
        for (const Parameter& param : p.parameters) {
            const QString paramName = param.name.toUpper();
            if (!syntax::isName(paramName))
                continue;
            line += ';';
            line += paramName.toLatin1();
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
