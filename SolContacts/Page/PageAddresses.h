#pragma once
// The addresses the person page opens: the action buttons' tel:, sms:,
// facetime: and mailto: addresses, the links of e-mail and web rows, and
// opening them. Card text comes from other accounts, so it never chooses a
// scheme beyond the allowed few, and what goes into a mailto: or sms: is
// percent-encoded so that it cannot add headers or parameters.
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/Person.h"

#include <QCoroTask>
#include <QUrl>
#include <optional>

namespace sol::page {

// The characters of a phone number that are "+" or a digit, in order.
QString phoneDigits(const QString& phone);

// "mailto:" with the address percent-encoded; absent for an empty address.
std::optional<QUrl> mailtoUrl(const QString& address);
// scheme + ":" + the text percent-encoded (its "+" and "@" kept).
std::optional<QUrl> schemeUrl(const QString& scheme, const QString& text);

struct ActionUrls
{
    std::optional<QUrl> message;
    std::optional<QUrl> call;
    std::optional<QUrl> video;
    std::optional<QUrl> mail;
};

// With a card, its first phone and e-mail address that are not former;
// without, the person's first ones, former or not.
ActionUrls actionUrls(const Person& person, const std::optional<ContactCard>& card);

// A web row's link: the value itself when it holds "://" and its scheme is
// http, https or mailto; "https://" + the value when it holds no "://";
// absent otherwise.
std::optional<QUrl> webUrl(const QString& value);

// Whether the desktop has a handler for the scheme (http, https and mailto
// are taken to have one). Reads the desktop's MIME defaults: call it off the
// GUI thread.
bool schemeHasHandler(const QString& scheme);

// Opens the first address whose scheme the desktop can handle, trying the
// fallback when the first has none; nothing outside the allow-list opens.
QCoro::Task<void> openAddress(QUrl first, std::optional<QUrl> fallback = std::nullopt);

// The schemes an address from card data may have.
bool allowedScheme(const QString& scheme);

} // namespace sol::page
