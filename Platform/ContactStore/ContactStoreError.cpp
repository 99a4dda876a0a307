/*
 * Builds the store's errors and their texts: the size-limit message is put together from the
 * reader's own limits, and the user information is flattened into one line.
 */
#include "Platform/ContactStore/ContactStoreError.h"

#include "Platform/VCard/VCard.h"

#include <QLocale>
#include <QStringList>
#include <utility>

namespace sol {

const QString ContactStoreError::domainName = QStringLiteral("com.tirnakel.solcontacts.ContactStore");

ContactStoreError::ContactStoreError(int code, const QString& message, QVariantMap userInfo)
    : Error(message), m_code(code), m_userInfo(std::move(userInfo))
{
}

QString ContactStoreError::cardLimitsText()
{
    // Default-constructed, like the limits a save checks its file size against, so the text
    // follows when those defaults change.
    const vcard::ParseLimits limits;
    const QLocale english(QLocale::English);
    const auto megabytes = [](qsizetype bytes) {
        // Whole megabytes, rounded down: 16777216 bytes gives "16 MB", but 1.5 MB would read "1
        // MB".
        return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MB");
    };
    return QStringLiteral("more than %1 details, a picture over %2, a detail of more than %3 parts, or over %4 in all")
        .arg(english.toString(limits.maxProperties), megabytes(limits.maxPhotoBytes),
             english.toString(limits.maxParameterValues), megabytes(limits.maxFileBytes));
}

QString ContactStoreError::cardTooLargeMessage()
{
    return QStringLiteral("This contact would be too large for the address book to read back (") + cardLimitsText()
           + QStringLiteral("). Nothing was changed.");
}

QString ContactStoreError::userInfoText() const
{
    QStringList parts;
    // An empty map gives "{}"; a value QVariant cannot turn into a string, such as a nested map,
    // leaves nothing after the equals sign.
    for (auto it = m_userInfo.cbegin(); it != m_userInfo.cend(); ++it)
        parts << it.key() + QStringLiteral(" = ") + it.value().toString();
    return QLatin1Char('{') + parts.join(QStringLiteral("; ")) + QLatin1Char('}');
}

} // namespace sol
