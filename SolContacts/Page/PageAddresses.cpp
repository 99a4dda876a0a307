/*
 * Turns phone numbers, e-mail addresses and web text into URLs and opens them on the desktop.
 * Phone and e-mail values are percent-encoded behind a scheme picked by the code, while web text
 * is parsed and kept only if its scheme passes. Opening checks the scheme against a fixed list
 * first, then searches the desktop's handler files on a background task. An absent optional means
 * there is nothing to open.
 */
#include "SolContacts/Page/PageAddresses.h"

#include "SolContactsKit/Tasks.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>

namespace sol::page {

QString phoneDigits(const QString& phone)
{
    QString out;
    // "+1 (555) 010-2030" becomes "+15550102030"; text with no digit or plus gives an empty
    // string, which schemeUrl turns into an absent URL.
    for (QChar c : phone)
        if (c == QLatin1Char('+') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out.append(c);
    return out;
}

std::optional<QUrl> schemeUrl(const QString& scheme, const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray encoded = scheme.toLatin1() + ':' + QUrl::toPercentEncoding(text, "@+");
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> mailtoUrl(const QString& address)
{
    return schemeUrl(QStringLiteral("mailto"), address);
}

ActionUrls actionUrls(const Person& person, const std::optional<ContactCard>& card)
{
    QString phone;
    QString email;
    // A card that has only former entries leaves the value empty; the person's own lists are not
    // consulted then.
    if (card) {
        for (const ContactCard::Item& item : card->phones)
            if (!item.isFormer()) {
                phone = item.value;
                break;
            }
        for (const ContactCard::Item& item : card->emails)
            if (!item.isFormer()) {
                email = item.value;
                break;
            }
    } else {
        // value(0) gives an empty string when the list is empty, so no size check is needed.
        phone = person.phoneNumbers().value(0);
        email = person.emailAddresses().value(0);
    }
    ActionUrls urls;
    // A phone number takes precedence for message, call and video. An e-mail address alone gives
    // message and video but no call.
    if (!phone.isEmpty()) {
        const QString digits = phoneDigits(phone);
        urls.message = schemeUrl(QStringLiteral("sms"), digits);
        urls.call = schemeUrl(QStringLiteral("tel"), digits);
        urls.video = schemeUrl(QStringLiteral("facetime"), digits);
    } else if (!email.isEmpty()) {
        urls.message = schemeUrl(QStringLiteral("sms"), email);
        urls.video = schemeUrl(QStringLiteral("facetime"), email);
    }
    urls.mail = mailtoUrl(email);
    return urls;
}

std::optional<QUrl> webUrl(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text.contains(QStringLiteral("://")) ? text : QStringLiteral("https://") + text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return url;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    return std::nullopt;
}

bool allowedScheme(const QString& scheme)
{
    static const QStringList fixed = {
        QStringLiteral("https"),
        QStringLiteral("http"),
        QStringLiteral("mailto"),
        QStringLiteral("tel"),
        QStringLiteral("sms"),
        QStringLiteral("facetime"),
        // the link services' own apps
        QStringLiteral("sgnl"),
        QStringLiteral("whatsapp"),
        QStringLiteral("tg"),
        QStringLiteral("instagram"),
        QStringLiteral("twitter"),
    };
    return fixed.contains(scheme.toLower());
}

bool schemeHasHandler(const QString& scheme)
{
    const QString s = scheme.toLower();
    if (s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto"))
        return true;
    // Handler files map a scheme as "x-scheme-handler/tel=app.desktop".
    const QString key = QStringLiteral("x-scheme-handler/") + s;
    QStringList files;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files.append(dir + QStringLiteral("/mimeapps.list"));
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        files.append(dir + QStringLiteral("/mimeapps.list"));
        files.append(dir + QStringLiteral("/mimeinfo.cache"));
        files.append(dir + QStringLiteral("/defaults.list"));
    }
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            // Including "=" keeps "tel" from matching a longer scheme name, and the size test
            // skips an entry with nothing after it.
            if (line.startsWith(key + QLatin1Char('=')) && line.size() > key.size() + 1)
                return true;
        }
    }
    return false;
}

QCoro::Task<void> openAddress(QUrl first, std::optional<QUrl> fallback)
{
    QList<QUrl> candidates{first};
    if (fallback)
        candidates.append(*fallback);
    for (const QUrl& url : candidates) {
        // The list is checked before any file is read, and a refused first address still lets the
        // fallback be tried.
        if (!url.isValid() || !allowedScheme(url.scheme()))
            continue;
        const QString scheme = url.scheme();
        // The lambda holds its own copy of the scheme, so the file search shares no data with this
        // coroutine.
        auto check = tasks::run(tasks::userInitiated(), [scheme] { return schemeHasHandler(scheme); });
        if (co_await std::move(check)) {
            QDesktopServices::openUrl(url);
            co_return;
        }
    }
}

} // namespace sol::page
