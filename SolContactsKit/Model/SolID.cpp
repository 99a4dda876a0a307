#include "SolContactsKit/Model/SolID.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace sol::SolID {
namespace {

// Characters of a query name or value that stay as they are; "&", "=", "#",
// "+" and "%" are among those always escaped.
const QByteArray queryKeep = QByteArrayLiteral("!$'()*,;:@/?");

QString encodeQueryPart(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, queryKeep));
}

QString decodeQueryPart(const QString& text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    // Only "%" and two hex digits is an escape; anything else, such as a
    // lone "%" typed into the card, stays as it stands.
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const int high = in[i] == '%' && i + 2 < in.size() ? hex(in[i + 1]) : -1;
        const int low = high >= 0 ? hex(in[i + 2]) : -1;
        if (low >= 0) {
            out.append(char(high * 16 + low));
            i += 2;
        } else {
            out.append(in[i]);
        }
    }
    return QString::fromUtf8(out);
}

// Calls f(codePoint, index, units) for each code point of the text.
template<typename F>
void forEachCodePoint(const QString& text, qsizetype from, F f)
{
    for (qsizetype i = from; i < text.size();) {
        char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        if (!f(c, i, units))
            return;
        i += units;
    }
}

// The identifier as written into a URL: identifiers are letters and digits,
// which stay as they are; anything else is escaped, so an identifier can
// never add a path, query or fragment of its own.
QString encodeIdentifier(const QString& id)
{
    QString out;
    out.reserve(id.size());
    forEachCodePoint(id, 0, [&](char32_t c, qsizetype i, qsizetype units) {
        if (QChar::isLetterOrNumber(c))
            out.append(id.mid(i, units));
        else
            out.append(QString::fromLatin1(QUrl::toPercentEncoding(id.mid(i, units))));
        return true;
    });
    return out;
}

std::optional<QString> identifierOf(const QString& url)
{
    if (!isAnchor(url))
        return std::nullopt;
    qsizetype end = prefix.size();
    forEachCodePoint(url, prefix.size(), [&](char32_t c, qsizetype i, qsizetype units) {
        if (!QChar::isLetterOrNumber(c))
            return false;
        end = i + units;
        return true;
    });
    if (end == prefix.size())
        return std::nullopt;
    return url.mid(prefix.size(), end - prefix.size()).toUpper();
}

std::optional<ContactCircle> circleFromText(const std::optional<QString>& value)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!value || !integer.match(*value).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong n = value->toLongLong(&ok);
    return ok ? contactCircleFromRawValue(n) : std::nullopt;
}

} // namespace

bool isAnchor(const QString& url)
{
    return url.size() >= prefix.size() && url.left(prefix.size()).toLower() == prefix;
}

QString url(const QString& id)
{
    return prefix + encodeIdentifier(id);
}

QString generate()
{
    // With 32 characters the top five bits of a uniform 64-bit number are
    // uniform over the alphabet, and no draw ever has to be repeated.
    static_assert(32 == (1 << 5));
    QRandomGenerator* random = QRandomGenerator::system();
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out.append(alphabet.at(qsizetype(random->generate64() >> 59)));
    return out;
}

std::optional<QString> id(const QStringList& urls)
{
    for (const QString& url : urls)
        if (auto found = identifierOf(url))
            return found;
    return std::nullopt;
}

Anchor::Anchor(QString id, bool hidden, std::optional<ContactCircle> circle)
    : id(std::move(id)), hidden(hidden), circle(circle)
{
}

std::optional<Anchor> Anchor::fromUrls(const QStringList& urls)
{
    const auto first = std::find_if(urls.begin(), urls.end(), isAnchor);
    if (first == urls.end())
        return std::nullopt;
    const auto identifier = identifierOf(*first);
    if (!identifier)
        return std::nullopt;

    Anchor anchor(*identifier, false, std::nullopt);
    const qsizetype question = first->indexOf(QLatin1Char('?'));
    if (question < 0)
        return anchor;
    QString query = first->mid(question + 1);
    const qsizetype hash = query.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        query.truncate(hash); // a fragment is no part of the query

    for (const QString& part : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        QueryItem item{decodeQueryPart(eq < 0 ? part : part.left(eq)),
                       eq < 0 ? std::nullopt : std::optional(decodeQueryPart(part.mid(eq + 1)))};
        if (item.name == QLatin1String("h"))
            anchor.hidden = item.value == QLatin1String("1");
        else if (item.name == QLatin1String("r"))
            anchor.circle = circleFromText(item.value);
        else if (item.name == QLatin1String("p"))
            anchor.primary = item.value == QLatin1String("1");
        else
            anchor.other.append(std::move(item));
    }
    return anchor;
}

QString Anchor::urlString() const
{
    QStringList items;
    if (hidden)
        items << QStringLiteral("h=1");
    if (circle)
        items << QStringLiteral("r=") + QString::number(rawValue(*circle));
    if (primary)
        items << QStringLiteral("p=1");
    for (const QueryItem& item : other)
        items << (item.value ? encodeQueryPart(item.name) + QLatin1Char('=') + encodeQueryPart(*item.value)
                             : encodeQueryPart(item.name));
    QString text = url(id);
    if (!items.isEmpty())
        text += QLatin1Char('?') + items.join(QLatin1Char('&'));
    return text;
}

} // namespace sol::SolID
