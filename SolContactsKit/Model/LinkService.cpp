/*
 * Turns accounts on messaging and social services into links that open them, and reads such links
 * back into a service and a handle. One table describes the services, and the lookups by name,
 * host or stored value search it. LinkedAccount keeps the handle as it was given; cleanHandle
 * reduces it to its bare form when a link or a duplicate key is built. In the other direction,
 * detectLinkService finds the service by its host and handleFromURL then takes the handle from the
 * part of the address where that service puts it.
 */
#include "SolContactsKit/Model/LinkService.h"

#include "Platform/Coding.h"

#include <QHash>
#include <QHashFunctions>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace sol {
namespace {

// The fixed facts of one service. A new service needs a row in the table and a look at three
// switches: handleFromURL falls back to the general rule and appURL to no link, while webURL gives
// no link for a service it does not list.
struct ServiceInfo
{
    LinkService service;
    // Written to JSON and put in front of each duplicate key. Changing it makes accounts saved
    // under the old value unreadable, since linkServiceFromJson throws on a value that no row has.
    QString raw;
    QString name;
    QString hint;
    // Read by usesPhoneNumber alone. The link builders and dedupeKey name Signal and WhatsApp
    // themselves, so setting this for another row does not change how its links or keys are made.
    bool phone;
    QStringList hosts;
};

const QList<ServiceInfo>& table()
{
    static const QList<ServiceInfo> services = {
        {LinkService::signal, "signal", "Signal", "Phone number", true, {"signal.me"}},
        {LinkService::whatsapp, "whatsapp", "WhatsApp", "Phone number", true, {"wa.me", "whatsapp.com"}},
        {LinkService::telegram, "telegram", "Telegram", "Username or phone", false, {"t.me", "telegram.me"}},
        {LinkService::instagram, "instagram", "Instagram", "Username", false, {"instagram.com"}},
        {LinkService::facebook, "facebook", "Facebook", "Username", false, {"facebook.com", "fb.com"}},
        {LinkService::linkedin, "linkedin", "LinkedIn", "Username", false, {"linkedin.com"}},
        {LinkService::x, "x", "X", "Username", false, {"x.com", "twitter.com"}},
        {LinkService::threads, "threads", "Threads", "Username", false, {"threads.com", "threads.net"}},
        {LinkService::bluesky, "bluesky", "Bluesky", "name.bsky.social", false, {"bsky.app"}},
        {LinkService::mastodon, "mastodon", "Mastodon", "user@server", false, {}},
        {LinkService::tiktok, "tiktok", "TikTok", "Username", false, {"tiktok.com"}},
        {LinkService::youtube, "youtube", "YouTube", "Username", false, {"youtube.com"}},
        {LinkService::github, "github", "GitHub", "Username", false, {"github.com"}},
    };
    return services;
}

const ServiceInfo& info(LinkService s)
{
    // The numeric value of the service is its row number. The table must therefore keep one row
    // for each service in the order of the enumeration, or a service gets the name and hosts of
    // another.
    return table().at(qsizetype(s));
}

// Path segments that lead to a page of the service and not to a person, so generalRule refuses
// them as handles. They must be in lower case, because the segment is lower-cased before the
// lookup.
const QSet<QString>& reservedWords()
{
    static const QSet<QString> words = {"share", "sharer", "home",   "explore", "p",      "reel",
                                        "watch", "pages",  "groups", "status",  "intent", "hashtag"};
    return words;
}

const QString& phoneCharacters()
{
    static const QString chars = QStringLiteral("+0123456789 ()-.");
    return chars;
}

// Calls f(codePoint, text of that code point) for each code point.
template<typename F>
void forEachCodePoint(const QString& text, F f)
{
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        // A surrogate pair goes out as one piece. Split in two, neither half would have the
        // category of the real character or a valid UTF-8 encoding.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        f(c, QStringView(text).mid(i, units));
        i += units;
    }
}

// Percent-encodes every code point that `keep` refuses, as UTF-8.
template<typename Keep>
QString encode(const QString& text, Keep keep)
{
    QString out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, QStringView piece) {
        if (keep(c))
            out.append(piece);
        else
            out.append(QString::fromLatin1(QUrl::toPercentEncoding(piece.toString())));
    });
    return out;
}

// App addresses: only letters, marks and numbers stay.
QString encodeForApp(const QString& text)
{
    return encode(text, [](char32_t c) {
        const QChar::Category cat = QChar::category(c);
        return QChar::isLetterOrNumber(c) || cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining
               || cat == QChar::Mark_Enclosing;
    });
}

// Web addresses: the characters of one URL path segment stay (RFC 3986
// pchar: unreserved, sub-delimiters, ":" and "@"). "/" is escaped too, so a
// handle stays one segment of the account's own page.
QString encodeForPath(const QString& text)
{
    return encode(text, [](char32_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || (c < 0x80 && QByteArrayView("-._~!$&'()*+,;=:@").contains(char(c)));
    });
}

std::optional<QUrl> makeURL(const QString& text)
{
    // Strict mode refuses characters that are not allowed in a URL where the default mode would
    // repair them, so callers encode the handle before they build the text.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// The address as a URL, with "https://" in front when it has no scheme.
std::optional<QUrl> parseAddress(const QString& address)
{
    // Without a scheme, "instagram.com/ada" would parse as a bare path with no host, and neither
    // the host lookup nor the path segments would come out right.
    const QUrl url(address.contains(QLatin1String("://")) ? address : QStringLiteral("https://") + address);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QString> generalRule(const QStringList& segments, qsizetype index)
{
    if (index >= segments.size())
        return std::nullopt;
    const QString& segment = segments.at(index);
    // The reserved words are checked before the "@" is dropped: "/explore" gives no handle, but
    // "/@explore" gives "explore", since the sign marks it as an account.
    if (reservedWords().contains(segment.toLower()))
        return std::nullopt;
    const QString handle = segment.startsWith(QLatin1Char('@')) ? segment.mid(1) : segment;
    if (handle.isEmpty())
        return std::nullopt;
    return handle;
}

// The value of the first query item of that name: absent when there is no
// such item or it has no "=" at all.
std::optional<QString> firstQueryValue(const QUrl& url, const QString& name)
{
    if (!url.hasQuery())
        return std::nullopt;
    // The query is split while still encoded and each part decoded afterwards, so an escaped "&"
    // or "=" inside a value does not cut it. For "text=hi&phone=%2B13125551931" the value of
    // "phone" is "+13125551931".
    for (const QString& part : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (QUrl::fromPercentEncoding((eq < 0 ? part : part.left(eq)).toUtf8()) != name)
            continue;
        if (eq < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(part.mid(eq + 1).toUtf8());
    }
    return std::nullopt;
}

QString digitsOf(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

// A Mastodon server as typed: a host name, optionally with a port, nothing
// that could add a path, query or credentials.
bool isServerName(const QString& server)
{
    static const QRegularExpression form(QStringLiteral("^[\\p{L}\\p{N}\\p{M}._-]+(:[0-9]{1,5})?$"));
    return form.match(server).hasMatch() && !server.startsWith(QLatin1Char('.'));
}

} // namespace

QString rawValue(LinkService s)
{
    return info(s).raw;
}

std::optional<LinkService> linkServiceFromRawValue(const QString& raw)
{
    for (const ServiceInfo& i : table())
        if (i.raw == raw)
            return i.service;
    return std::nullopt;
}

const QList<LinkService>& allLinkServices()
{
    // Built from the table once, so the order here is the order of its rows.
    static const QList<LinkService> all = [] {
        QList<LinkService> out;
        for (const ServiceInfo& i : table())
            out << i.service;
        return out;
    }();
    return all;
}

QString displayName(LinkService s)
{
    return info(s).name;
}

QString placeholder(LinkService s)
{
    return info(s).hint;
}

bool usesPhoneNumber(LinkService s)
{
    return info(s).phone;
}

const QStringList& hosts(LinkService s)
{
    return info(s).hosts;
}

std::optional<LinkService> linkServiceFromServiceName(const QString& serviceName)
{
    QString letters;
    // Only letters are compared, so spaces, punctuation and capitals do not matter: "Linked-In"
    // becomes "linkedin" and matches. A name without letters matches no row.
    forEachCodePoint(serviceName.toLower(), [&](char32_t c, QStringView piece) {
        if (QChar::isLetter(c))
            letters.append(piece);
    });
    // The older name of the service appears in no row as a name or raw value, so it needs its own
    // case.
    if (letters == QLatin1String("twitter"))
        return LinkService::x;
    for (const ServiceInfo& i : table())
        if (i.name.toLower() == letters || i.raw == letters)
            return i.service;
    return std::nullopt;
}

QString cleanHandle(LinkService s, const QString& handle)
{
    QString text = handle.trimmed();
    if (text.contains(QLatin1Char('/'))) {
        if (auto inner = handleFromURL(s, text))
            text = *inner;
    }
    if (text.startsWith(QLatin1Char('@')))
        text.remove(0, 1);
    if (s != LinkService::mastodon)
        text.remove(QLatin1Char(' '));
    return text;
}

// The host is not compared with the service; detectLinkService does that before it calls this.
// Empty segments are skipped, so doubled or trailing slashes do not shift the positions used
// below.
std::optional<QString> handleFromURL(LinkService s, const QString& address)
{
    const auto url = parseAddress(address);
    if (!url)
        return std::nullopt;
    const QStringList segments = url->path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);

    switch (s) {
    case LinkService::signal: {
        // Signal puts the number after the "#", as in "signal.me/#p/+13125551931", so the path
        // holds nothing to read. Dropping the two characters "p/" leaves the number.
        const QString fragment = url->fragment(QUrl::FullyDecoded);
        if (!url->hasFragment() || !fragment.startsWith(QLatin1String("p/")))
            return std::nullopt;
        return fragment.mid(2);
    }
    case LinkService::whatsapp:
        // The form "whatsapp.com/send?phone=13125551931" carries the number in the query, whereas
        // "wa.me/13125551931" has it as the first segment.
        if (!segments.isEmpty() && segments.first() == QLatin1String("send")) {
            if (auto phone = firstQueryValue(*url, QStringLiteral("phone")))
                return phone;
        }
        return generalRule(segments, 0);
    case LinkService::linkedin:
        // A profile has its handle in the second segment. Other pages, such as "/company/acme",
        // give nothing, where the general rule would have taken "company" for a handle.
        if (segments.size() >= 2
            && (segments.first() == QLatin1String("in") || segments.first() == QLatin1String("pub")))
            return generalRule(segments, 1);
        return std::nullopt;
    case LinkService::bluesky:
        if (segments.size() >= 2 && segments.first() == QLatin1String("profile"))
            return generalRule(segments, 1);
        return std::nullopt;
    case LinkService::youtube:
        // "/c/ada" and "/user/ada" hold the name in the second segment, "/@ada" and "/ada" in the
        // first; all four give "ada".
        if (segments.size() >= 2
            && (segments.first() == QLatin1String("c") || segments.first() == QLatin1String("user")
                || segments.first() == QLatin1String("channel")))
            return generalRule(segments, 1);
        return generalRule(segments, 0);
    default: return generalRule(segments, 0);
    }
}

std::optional<std::pair<LinkService, QString>> detectLinkService(const QString& address)
{
    const auto url = parseAddress(address);
    if (!url || url->host().isEmpty())
        return std::nullopt;
    QString host = url->host().toLower();
    // One prefix at most is removed, so "m.facebook.com" is looked up as "facebook.com". Other
    // subdomains stay and match no row.
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    else if (host.startsWith(QLatin1String("m.")))
        host.remove(0, 2);
    for (const ServiceInfo& i : table()) {
        // Mastodon has no hosts in the table, since its accounts live on many servers, so an
        // address is never detected as one of its accounts.
        if (!i.hosts.contains(host))
            continue;
        if (auto handle = handleFromURL(i.service, address))
            return std::pair(i.service, *handle);
    }
    return std::nullopt;
}

// True for a text made up only of phone characters with at least seven digits. "555-1931" passes
// with exactly seven; a single letter is enough to fail, which keeps usernames such as
// "ada1234567" out.
bool looksLikePhone(const QString& text)
{
    if (text.isEmpty())
        return false;
    int digits = 0;
    for (QChar c : text) {
        if (!phoneCharacters().contains(c))
            return false;
        if (c.isDigit())
            ++digits;
    }
    return digits > 6;
}

// Gives the number as a plus sign and digits only, or nothing when the text does not look like a
// phone number. Callers rely on that leading plus: where a service wants bare digits they cut it
// off with mid(1).
std::optional<QString> linkPhoneNumber(const QString& text)
{
    if (!looksLikePhone(text))
        return std::nullopt;
    const QString digits = digitsOf(text);
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' '))
        ++start;
    // A typed plus sign means the country code is already there, so this test comes before the
    // ones that count digits. Leading spaces are passed over because the text may arrive
    // untrimmed.
    if (text.mid(start).startsWith(QLatin1Char('+')))
        return QLatin1Char('+') + digits;
    // Ten digits without a plus are taken as a North American number: "(312) 555-1931" becomes
    // "+13125551931". With its leading 1 typed, the same number has eleven digits and gets only
    // the plus.
    if (digits.size() == 10)
        return QStringLiteral("+1") + digits;
    if (digits.size() == 11 && digits.startsWith(QLatin1Char('1')))
        return QLatin1Char('+') + digits;
    // The international prefix 00 stands for the plus sign: "0033 6 12 34 56 78" becomes
    // "+33612345678".
    if (digits.startsWith(QLatin1String("00")))
        return QLatin1Char('+') + digits.mid(2);
    return QLatin1Char('+') + digits;
}

QJsonValue toJson(LinkService s)
{
    return rawValue(s);
}

LinkService linkServiceFromJson(const QJsonValue& v)
{
    if (v.isString())
        if (auto s = linkServiceFromRawValue(v.toString()))
            return *s;
    throw DecodingError(QStringLiteral("The data couldn't be read: not a known linked-account service."));
}

std::optional<LinkedAccount> LinkedAccount::fromProfile(const QString& serviceName, const QString& username,
                                                        const QString& urlString, const QString& id)
{
    // A known service name decides the service, whatever the address says, and the username goes
    // before a handle read from the address. With neither there is no account. The address picks
    // the service only when the name is unknown.
    if (const auto service = linkServiceFromServiceName(serviceName)) {
        const QString handle = !username.isEmpty() ? username : handleFromURL(*service, urlString).value_or(QString());
        if (handle.isEmpty())
            return std::nullopt;
        // The handle is stored as received. Links and duplicate keys clean it when they are made,
        // so the original text is still there to show or save.
        return LinkedAccount{id, *service, handle, false};
    }
    if (const auto found = detectLinkService(urlString))
        return LinkedAccount{id, found->first, found->second, false};
    return std::nullopt;
}

std::optional<LinkedAccount> LinkedAccount::fromMessage(const QString& serviceName, const QString& username,
                                                        const QString& id)
{
    const auto service = linkServiceFromServiceName(serviceName);
    // There is no address to fall back on here, so both a known service and a username are
    // required.
    if (!service || username.isEmpty())
        return std::nullopt;
    return LinkedAccount{id, *service, username, false};
}

QString LinkedAccount::cleanHandle() const
{
    return sol::cleanHandle(service, handle);
}

std::optional<QUrl> LinkedAccount::appURL() const
{
    const QString clean = cleanHandle();
    if (clean.isEmpty())
        return std::nullopt;
    const QString encoded = encodeForApp(clean);
    switch (service) {
    case LinkService::signal:
        // Signal takes the number with its plus sign, while WhatsApp below takes the digits alone.
        // A handle that is not a phone number gives no link for either.
        if (const auto phone = linkPhoneNumber(clean))
            return makeURL(QStringLiteral("sgnl://") + hosts(service).first() + QStringLiteral("/#p/") + *phone);
        return std::nullopt;
    case LinkService::whatsapp:
        if (const auto phone = linkPhoneNumber(clean))
            return makeURL(QStringLiteral("whatsapp://send?phone=") + phone->mid(1));
        return std::nullopt;
    case LinkService::telegram:
        // Telegram accounts may be named by number or by username, and each has its own query
        // item; a number sent as "domain" would be looked up as a username.
        if (looksLikePhone(clean)) {
            if (const auto phone = linkPhoneNumber(clean))
                return makeURL(QStringLiteral("tg://resolve?phone=") + phone->mid(1));
        }
        return makeURL(QStringLiteral("tg://resolve?domain=") + encoded);
    case LinkService::instagram: return makeURL(QStringLiteral("instagram://user?username=") + encoded);
    case LinkService::x: return makeURL(QStringLiteral("twitter://user?screen_name=") + encoded);
    default: return std::nullopt;
    }
}

std::optional<QUrl> LinkedAccount::webURL() const
{
    const QString clean = cleanHandle();
    if (clean.isEmpty())
        return std::nullopt;
    const QString encoded = encodeForPath(clean);
    // Mastodon has no hosts, so this must be value(0), which gives an empty string for an empty
    // list; its case below uses the server from the handle.
    const QString host = hosts(service).value(0);
    const QString https = QStringLiteral("https://");
    const QString httpsWww = QStringLiteral("https://www.");
    switch (service) {
    case LinkService::signal:
        if (const auto phone = linkPhoneNumber(clean))
            return makeURL(https + host + QStringLiteral("/#p/") + *phone);
        return std::nullopt;
    case LinkService::whatsapp:
        if (const auto phone = linkPhoneNumber(clean))
            return makeURL(https + host + QLatin1Char('/') + phone->mid(1));
        return std::nullopt;
    case LinkService::telegram:
        if (looksLikePhone(clean)) {
            if (const auto phone = linkPhoneNumber(clean))
                return makeURL(https + host + QLatin1Char('/') + *phone);
        }
        return makeURL(https + host + QLatin1Char('/') + encoded);
    case LinkService::instagram:
    case LinkService::facebook: return makeURL(httpsWww + host + QLatin1Char('/') + encoded);
    case LinkService::linkedin: return makeURL(httpsWww + host + QStringLiteral("/in/") + encoded);
    case LinkService::x:
    case LinkService::github: return makeURL(https + host + QLatin1Char('/') + encoded);
    case LinkService::threads:
    case LinkService::tiktok:
    case LinkService::youtube: return makeURL(httpsWww + host + QStringLiteral("/@") + encoded);
    case LinkService::bluesky: return makeURL(https + host + QStringLiteral("/profile/") + encoded);
    case LinkService::mastodon: {
        const QStringList pieces = clean.split(QLatin1Char('@'), Qt::SkipEmptyParts);
        if (pieces.size() != 2 || !isServerName(pieces.at(1)))
            return std::nullopt;
        return makeURL(https + pieces.at(1) + QStringLiteral("/@") + encodeForPath(pieces.at(0)));
    }
    }
    return std::nullopt;
}

// Two handles of one service with the same key count as the same account, however they were typed.
// Signal and WhatsApp handles are always compared by their digits, those of other services only
// when they look like a phone number.
QString LinkedAccount::dedupeKey(LinkService service, const QString& handle)
{
    const QString clean = sol::cleanHandle(service, handle);
    QString tail;
    if (service == LinkService::signal || service == LinkService::whatsapp || looksLikePhone(clean)) {
        QStringList numbers;
        forEachCodePoint(clean, [&](char32_t c, QStringView piece) {
            if (QChar::isNumber(c))
                numbers << piece.toString();
        });
        // Only the last ten digits count, so a number matches with or without its country code:
        // "+1 312-555-1931" and "(312) 555-1931" on WhatsApp both give "whatsapp:3125551931". A
        // shorter number is kept whole.
        tail = numbers.mid(std::max<qsizetype>(0, numbers.size() - 10)).join(QString());
    } else {
        tail = clean.toLower();
    }
    return rawValue(service) + QLatin1Char(':') + tail;
}

QList<LinkedAccount> LinkedAccount::keyed(const QList<LinkedAccount>& links)
{
    QSet<QString> seen;
    QList<LinkedAccount> kept;
    for (const LinkedAccount& link : links) {
        // The first account with a key is kept with its own identifier and spelling, and later
        // ones are dropped, so the order of the input decides which survives.
        const QString key = dedupeKey(link.service, link.handle);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept << link;
    }
    // Sorting by service gives the order of the table. The sort must be stable, so that several
    // accounts of one service stay in the order they were given.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const LinkedAccount& a, const LinkedAccount& b) { return a.service < b.service; });
    return kept;
}

size_t qHash(const LinkedAccount& link, size_t seed) noexcept
{
    // The handle is hashed as stored, not cleaned, so two spellings of one account are different
    // values here even where dedupeKey makes them equal.
    return qHashMulti(seed, link.id, link.service, link.handle, link.isNew);
}

} // namespace sol
