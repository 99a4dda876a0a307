// Writing vCard 3.0 and 4.0.
//
// A card is written in its own version (4.0 as 4.0, anything else as 3.0). What did not change since
// it was read is written as the bytes it was read from, so an edit leaves every other line alone.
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
void appendFolded(QByteArray& out, QByteArrayView line, QByteArrayView eol)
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
        syntax::appendGrowing(out, " ", pos > 0 ? 1 : 0);
        syntax::appendGrowing(out, line.data() + pos, take);
        syntax::appendGrowing(out, eol);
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

bool isBinaryB(const Property& p)
{
    for (const Parameter& param : p.parameters) {
        if (param.name.compare(QLatin1String("ENCODING"), Qt::CaseInsensitive) == 0)
            for (const QString& v : param.values)
                if (v.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0
                    || v.compare(QLatin1String("BASE64"), Qt::CaseInsensitive) == 0)
                    return true;
    }
    return false;
}

bool isParameter(const Parameter& param, QLatin1String name)
{
    return param.name.compare(name, Qt::CaseInsensitive) == 0;
}

// The property as the target version writes it: 4.0 has no ENCODING=b, a data: URI instead.
Property inVersion(const Property& p, bool v4)
{
    if (v4 && isBinaryB(p)) {
        Property out = p;
        const QString mime = binaryMimeType(p);
        out.parameters.removeIf([](const Parameter& param) {
            return isParameter(param, QLatin1String("ENCODING")) || isParameter(param, QLatin1String("TYPE"));
        });
        out.rawValue = QStringLiteral("data:") + (mime.isEmpty() ? QStringLiteral("application/octet-stream") : mime)
                       + QStringLiteral(";base64,") + p.rawValue;
        return out;
    }
    return p;
}

void appendProperty(QByteArray& out, QByteArray& line, const Property& p, QByteArrayView eol)
{
    line.resize(0);
    if (!p.group.isEmpty() && appendName(line, p.group, false))
        line += '.';
    if (!appendName(line, p.name))
        return;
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
    appendFolded(out, line, eol);
}

void appendSpan(QByteArray& out, const CardSource& source, CardSource::Span span, QByteArrayView eol)
{
    syntax::appendGrowing(out, source.bytes.constData() + span.start, span.end - span.start);
    if (span.openSoftBreak) {
        // A soft break at the very end of a value joins nothing in it; kept, it would join the
        // line written next.
        qsizetype keep = out.size();
        while (keep > 0 && (out[keep - 1] == '\n' || out[keep - 1] == '\r'))
            --keep;
        const QByteArray lineEnd = out.sliced(keep);
        if (keep > 0 && out[keep - 1] == '=') {
            out.truncate(keep - 1);
            out += lineEnd;
        }
    }
    if (!out.endsWith('\n') && !out.endsWith('\r'))
        out += eol; // the last line of a file without a final line break
}

// A verbatim line written in another version than it was read in: unfolded and folded again, so
// the folding of the old version (2.1 continues Base64 without indent) cannot break the new one.
void appendLineRefolded(QByteArray& out, QByteArrayView bytes, bool openSoftBreak, QByteArrayView eol)
{
    QByteArray logical;
    logical.reserve(bytes.size());
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        qsizetype e = i;
        while (e < n && bytes[e] != '\r' && bytes[e] != '\n')
            ++e;
        QByteArrayView physical = bytes.sliced(i, e - i);
        if (!logical.isEmpty() && !physical.isEmpty() && syntax::isSpace(physical[0]))
            physical = physical.sliced(1);
        else if (logical.endsWith('='))
            logical.chop(1); // a quoted-printable soft line break
        logical += physical;
        if (e < n && bytes[e] == '\r' && e + 1 < n && bytes[e + 1] == '\n')
            ++e;
        i = e + 1;
    }
    if (openSoftBreak && logical.endsWith('='))
        logical.chop(1);
    if (!logical.isEmpty())
        appendFolded(out, logical, eol);
}

// A verbatim run, each of its lines refolded on its own.
void appendRefolded(QByteArray& out, const CardSource& source, CardSource::Span span, QByteArrayView eol)
{
    const QByteArrayView bytes = QByteArrayView(source.bytes).sliced(span.start, span.end - span.start);
    const QList<qsizetype> starts = syntax::contentLineStarts(bytes);
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const bool last = i + 1 == starts.size();
        const qsizetype end = last ? bytes.size() : starts[i + 1];
        // Only the run's last line can end in an open soft break: one inside it joins the next.
        appendLineRefolded(out, bytes.sliced(starts[i], end - starts[i]), last && span.openSoftBreak, eol);
    }
}

// Versions whose lines are written alike: a card without VERSION was read as 3.0.
bool writtenAs4(const QString& version)
{
    return version == QLatin1String("4.0");
}

bool sameSyntax(const QString& sourceVersion, bool v4)
{
    if (v4)
        return sourceVersion == QLatin1String("4.0");
    return sourceVersion == QLatin1String("3.0") || sourceVersion.isEmpty();
}

} // namespace

QByteArray serialize(const Card& card)
{
    const bool v4 = writtenAs4(card.version);
    const CardSource& source = card.source;
    const bool hasSource = !source.bytes.isNull();
    const bool keepLines = hasSource && sameSyntax(source.version, v4);
    const QByteArray eol = keepLines && !source.lineEnd.isEmpty() ? source.lineEnd : QByteArrayLiteral("\r\n");
    const auto spanOk = [&](CardSource::Span span) { return span.end > span.start && span.end <= source.bytes.size(); };

    QByteArray out;
    out.reserve(256 + card.properties.size() * 64);
    if (keepLines && spanOk(source.begin))
        appendSpan(out, source, source.begin, eol);
    else
        out += "BEGIN:VCARD" + eol;
    if (keepLines && spanOk(source.versionLine))
        appendSpan(out, source, source.versionLine, eol);
    else
        out += (v4 ? QByteArrayLiteral("VERSION:4.0") : QByteArrayLiteral("VERSION:3.0")) + eol;

    QByteArray line;
    line.reserve(256);
    for (const Property& p : card.properties) {
        if (isFrameName(p.name))
            continue;
        const qsizetype index = p.sourceLine;
        const bool fromSource = hasSource && index >= 0 && index < source.lines.size()
                                && index < source.properties.size() && spanOk(source.lines[index]);
        if (fromSource && keepLines && p == source.properties[index]) {
            appendSpan(out, source, source.lines[index], eol);
            continue;
        }
        if (p.verbatim) {
            if (fromSource && source.properties[index].verbatim)
                appendRefolded(out, source, source.lines[index], eol);
            continue;
        }
        appendProperty(out, line, inVersion(p, v4), eol);
    }

    if (keepLines && spanOk(source.end))
        appendSpan(out, source, source.end, eol);
    else
        out += "END:VCARD" + eol;
    return out;
}

} // namespace sol::vcard
