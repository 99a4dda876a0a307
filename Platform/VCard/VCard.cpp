#include "Platform/VCard/VCard.h"

namespace sol::vcard {

QString escapeText(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case ',': out += QLatin1String("\\,"); break;
        case ';': out += QLatin1String("\\;"); break;
        case '\r':
            if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\\n");
            break;
        case '\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

static QString unescape(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar n = raw.at(++i);
            if (n == QLatin1Char('n') || n == QLatin1Char('N'))
                out += QLatin1Char('\n');
            else
                out += n;   // \, \; \\ and unknown escapes such as \: keep the character
        } else {
            out += c;
        }
    }
    return out;
}

QStringList splitEscaped(const QString& raw, QChar separator)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == separator) {
            parts << unescape(QStringView(raw).mid(start, i - start));
            start = i + 1;
        }
    }
    parts << unescape(QStringView(raw).mid(start));
    return parts;
}

QString Property::text() const
{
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
            if (v.contains(QLatin1Char(',')))
                out += v.split(QLatin1Char(','));
            else
                out += v;
        }
    }
    return out;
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
    p.rawValue = escaped.join(QLatin1Char(';'));
    return p;
}

const Property* Card::first(const QString& name) const
{
    for (const Property& p : properties) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

QList<const Property*> Card::all(const QString& name) const
{
    QList<const Property*> out;
    for (const Property& p : properties) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            out << &p;
    }
    return out;
}

ParseResult parse(const QByteArray& bytes, const ParseLimits& limits)
{
    Q_UNUSED(limits);
    ParseResult r;
    if (bytes.trimmed().isEmpty())
        r.skipReason = QStringLiteral("empty file");
    else
        r.skipReason = QStringLiteral("not a vCard");
    return r;
}

QByteArray serialize(const Card& card)
{
    Q_UNUSED(card);
    return {};
}

QByteArray decodeBinary(const Property& p)
{
    Q_UNUSED(p);
    return {};
}

Property binary(const QString& name, const QByteArray& bytes, const QString& mimeType)
{
    Property p;
    p.name = name.toUpper();
    p.parameters << Parameter{QStringLiteral("ENCODING"), {QStringLiteral("b")}};
    if (!mimeType.isEmpty())
        p.parameters << Parameter{QStringLiteral("TYPE"), {mimeType.section(QLatin1Char('/'), -1).toUpper()}};
    p.rawValue = QString::fromLatin1(bytes.toBase64());
    return p;
}

} // namespace sol::vcard
