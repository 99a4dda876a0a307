/*
 * Converts between the escaped text a Property holds in rawValue and the plain strings, lists and
 * bytes that callers work with. rawValue stays escaped throughout: the builders escape once and
 * the accessors unescape on each call, so a structured value has to be split before it is
 * unescaped. Card lookups return pointers into the card's own property list, which hold only as
 * long as that list is not changed.
 */
#include "Platform/VCard/VCard.h"

#include "Platform/VCard/VCardSyntax.h"

namespace sol::vcard {

QString escapeText(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (syntax::appendLineBreakEscape(out, value, i))
            continue;
        const QChar c = value.at(i);
        // The backslash is escaped along with the separators, since unescape() would otherwise
        // swallow it: a;b\c becomes a\;b\\c and reads back unchanged.
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

static QString unescape(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // A backslash that ends the value has nothing to escape and is kept as an ordinary
        // character.
        if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar n = raw.at(++i);
            if (n == QLatin1Char('n') || n == QLatin1Char('N'))
                out += QLatin1Char('\n');
            else
                out += n; // \, \; \\ and unknown escapes such as \: keep the character
        } else {
            out += c;
        }
    }
    return out;
}

// Splits first and unescapes each part afterwards, so a\;b;c gives "a;b" and "c". Empty parts are
// kept, which leaves the position of each component meaningful.
QStringList splitEscaped(const QString& raw, QChar separator)
{
    // Most values hold no escape at all: split without building each part character by character.
    if (!raw.contains(QLatin1Char('\\')))
        return raw.split(separator);
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\\')) {
            // Steps over the escaped character so that it cannot count as a separator. The escape
            // itself stays in the slice for unescape() to resolve.
            ++i;
        } else if (c == separator) {
            parts << unescape(QStringView(raw).mid(start, i - start));
            start = i + 1;
        }
    }
    // The last part has no separator behind it; for a value ending in one, this adds the empty
    // part.
    parts << unescape(QStringView(raw).mid(start));
    return parts;
}

QString Property::text() const
{
    // Most values hold no escape: the value itself, shared rather than copied.
    if (!rawValue.contains(QLatin1Char('\\')))
        return rawValue;
    return unescape(rawValue);
}

QStringList Property::components() const
{
    return splitEscaped(rawValue, QLatin1Char(';'));
}

QStringList Property::parameterValues(const QString& wanted) const
{
    QStringList out;
    for (const Parameter& p : parameters) {
        if (p.name.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString& v : p.values) {
            // A quoted list can be held as one string, so the values "a,b" and "c" come out as a,
            // b and c. Parts are not trimmed here, which is why hasType() and binaryMimeType()
            // trim them.
            if (v.contains(QLatin1Char(',')))
                out += v.split(QLatin1Char(','));
            else
                out += v;
        }
    }
    return out;
}

QString Property::parameterText(const QString& wanted) const
{
    for (const Parameter& p : parameters) {
        // A parameter without values is passed over, so a later one of the same name can still
        // answer.
        if (p.name.compare(wanted, Qt::CaseInsensitive) == 0 && !p.values.isEmpty())
            return p.values.first();
    }
    return {};
}

bool Property::hasType(const QString& type) const
{
    const QStringList types = parameterValues(QStringLiteral("TYPE"));
    for (const QString& t : types) {
        if (t.trimmed().compare(type, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

Property Property::text(const QString& name, const QString& value)
{
    Property p;
    p.name = name.toUpper();
    p.rawValue = escapeText(value);
    return p;
}

Property Property::structured(const QString& name, const QStringList& parts)
{
    Property p;
    p.name = name.toUpper();
    QStringList escaped;
    escaped.reserve(parts.size());
    for (const QString& part : parts)
        escaped << escapeText(part);
    // Joined only after each part is escaped: "a;b" and "c" give a\;b;c, which components() splits
    // back into the same two parts.
    p.rawValue = escaped.join(QLatin1Char(';'));
    return p;
}

const Property* Card::first(const QString& name) const
{
    for (const Property& p : properties) {
        if (!p.verbatim && p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

QList<const Property*> Card::all(const QString& name) const
{
    QList<const Property*> out;
    for (const Property& p : properties) {
        if (!p.verbatim && p.name.compare(name, Qt::CaseInsensitive) == 0)
            out << &p;
    }
    return out;
}

static bool isDataUri(const QString& value)
{
    return value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

static bool isEncodedB(const Property& p)
{
    const QStringList encodings = p.parameterValues(QStringLiteral("ENCODING"));
    for (const QString& e : encodings) {
        if (e.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0
            || e.compare(QLatin1String("BASE64"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray decodeBinary(const Property& p)
{
    // The declared encoding is tested before the data: prefix. Base64 has no backslash in its
    // alphabet, so the raw value needs no unescaping.
    if (isEncodedB(p))
        return QByteArray::fromBase64(p.rawValue.toLatin1());
    if (isDataUri(p.rawValue)) {
        // Some 3.0 writers escape the comma of a data: URI as text.
        const QString uri = p.text();
        const qsizetype comma = uri.indexOf(QLatin1Char(','));
        if (comma < 0)
            return {};
        // 5 is the length of "data:", which holds no comma, so the length cannot go negative. In
        // data:image/png;base64,AAAA the comma is at 21 and meta is image/png;base64.
        const QStringView meta = QStringView(uri).sliced(5, comma - 5);
        const QStringView payload = QStringView(uri).sliced(comma + 1);
        if (meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
            return QByteArray::fromBase64(payload.toLatin1());
        return QByteArray::fromPercentEncoding(payload.toUtf8());
    }
    return {};
}

QString binaryMimeType(const Property& p)
{
    if (isDataUri(p.rawValue)) {
        qsizetype end = 5;
        // This scans the value still escaped, so a backslash also ends the type:
        // data:image/png\;base64 gives image/png.
        while (end < p.rawValue.size() && p.rawValue.at(end) != QLatin1Char(';')
               && p.rawValue.at(end) != QLatin1Char(',') && p.rawValue.at(end) != QLatin1Char('\\'))
            ++end;
        return p.rawValue.mid(5, end - 5).toLower();
    }
    const QStringList mediaTypes = p.parameterValues(QStringLiteral("MEDIATYPE"));
    if (!mediaTypes.isEmpty())
        return mediaTypes.first().toLower();
    // TYPE names a picture format only beside Base64 data; on a plain URI it is not taken for a
    // media type.
    if (!isEncodedB(p))
        return {};
    const QStringList types = p.parameterValues(QStringLiteral("TYPE"));
    for (const QString& t : types) {
        const QString lower = t.trimmed().toLower();
        if (lower.contains(QLatin1Char('/')))
            return lower;
        if (lower == QLatin1String("jpeg") || lower == QLatin1String("jpg"))
            return QStringLiteral("image/jpeg");
        if (lower == QLatin1String("png") || lower == QLatin1String("gif") || lower == QLatin1String("bmp")
            || lower == QLatin1String("tiff") || lower == QLatin1String("heic") || lower == QLatin1String("webp"))
            return QStringLiteral("image/") + lower;
    }
    return {};
}
Property binary(const QString& name, const QByteArray& bytes, const QString& mimeType)
{
    Property p;
    p.name = name.toUpper();
    p.parameters << Parameter{QStringLiteral("ENCODING"), {QStringLiteral("b")}};
    // Only the part after the slash is written: image/jpeg becomes TYPE=JPEG, which
    // binaryMimeType() maps back to image/jpeg.
    if (!mimeType.isEmpty())
        p.parameters << Parameter{QStringLiteral("TYPE"), {mimeType.section(QLatin1Char('/'), -1).toUpper()}};
    p.rawValue = QString::fromLatin1(bytes.toBase64());
    return p;
}

} // namespace sol::vcard
