#pragma once
// Linked accounts: a contact's accounts on thirteen social and messaging
// services, kept on the card as social-profile and instant-message entries.
// LinkService is the closed set of services with their names, hints and web
// hosts, and the text work around them: cleaning what people type or paste
// into a handle, finding the service and handle of a profile address, and
// phone numbers for the services reached by number. LinkedAccount is one
// link (service and handle) with the addresses that open it.
//
// Addresses are only ever built with the fixed schemes of the services
// (https and the apps' own schemes), and every part taken from a card is
// percent-encoded into them, so card text can never choose where a link goes
// beyond the account's own page (or, for Mastodon, the server it names).
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <utility>

namespace sol {

enum class LinkService {
    signal,
    whatsapp,
    telegram,
    instagram,
    facebook,
    linkedin,
    x,
    threads,
    bluesky,
    mastodon,
    tiktok,
    youtube,
    github,
};

// The raw value is the case name; it is also the service's identity and its
// coded form.
QString rawValue(LinkService s);
std::optional<LinkService> linkServiceFromRawValue(const QString& raw);
const QList<LinkService>& allLinkServices();
QString displayName(LinkService s);
// The input hint of the links editor.
QString placeholder(LinkService s);
// Reached by phone number: the editor offers the contact's own numbers.
bool usesPhoneNumber(LinkService s);
// The web hosts, lower-case, without "www." or "m."; the first is the host
// web addresses are built with. Mastodon has none: every server is its own.
const QStringList& hosts(LinkService s);

// The service a card entry's service name stands for: letters only, any
// case, compared with display names and raw values; "twitter" is x.
std::optional<LinkService> linkServiceFromServiceName(const QString& serviceName);

// The handle as it should be shown and written: trimmed, reduced to the
// handle inside a pasted profile address, without one leading "@", and
// (except for Mastodon) without blanks.
QString cleanHandle(LinkService s, const QString& handle);

// The handle inside a profile address of the service, if any.
std::optional<QString> handleFromURL(LinkService s, const QString& address);

// The service and handle of a profile address on a known host. Mastodon is
// never recognised.
std::optional<std::pair<LinkService, QString>> detectLinkService(const QString& address);

// Not empty, only the characters "+0123456789 ()-." and at least 7 digits.
bool looksLikePhone(const QString& text);

// "+" and the digits of a text that looks like a phone number: ten digits get
// "+1", a leading "00" becomes "+"; absent for anything else.
std::optional<QString> linkPhoneNumber(const QString& text);

QJsonValue toJson(LinkService s);
// Throws DecodingError for anything but a known raw value.
LinkService linkServiceFromJson(const QJsonValue& v);

inline size_t qHash(LinkService s, size_t seed = 0) noexcept
{
    return ::qHash(int(s), seed);
}

struct LinkedAccount
{
    // The card entry the link was read from, or a new UUID text for a link
    // added in the editor.
    QString id;
    LinkService service = LinkService::signal;
    // As read or typed, not cleaned.
    QString handle;
    // Added in the editor and not on the card yet.
    bool isNew = false;

    bool operator==(const LinkedAccount&) const = default;

    // A link from a social-profile entry: the service from its service name
    // (with the user name, else the handle in its address), or, for an
    // unknown service name, whatever its address is recognised as.
    static std::optional<LinkedAccount> fromProfile(const QString& serviceName, const QString& username,
                                                    const QString& urlString, const QString& id);
    // A link from an instant-message entry: a known service and a non-empty
    // user name.
    static std::optional<LinkedAccount> fromMessage(const QString& serviceName, const QString& username,
                                                    const QString& id);

    QString cleanHandle() const;
    // The address that opens the service's own app (Signal, WhatsApp,
    // Telegram, Instagram and X have one).
    std::optional<QUrl> appURL() const;
    // The account's web address.
    std::optional<QUrl> webURL() const;

    // Two links with the same key are the same account: the raw value, ":"
    // and the last ten digits for numbers, the lower-cased handle otherwise.
    static QString dedupeKey(LinkService service, const QString& handle);
    // The first link of each key, sorted by service (stable).
    static QList<LinkedAccount> keyed(const QList<LinkedAccount>& links);
};

size_t qHash(const LinkedAccount& link, size_t seed = 0) noexcept;

} // namespace sol
