#include "Platform/ContactStore/ContactStoreError.h"

#include <QStringList>
#include <utility>

namespace sol {

const QString ContactStoreError::domainName = QStringLiteral("com.tirnakel.solcontacts.ContactStore");

ContactStoreError::ContactStoreError(int code, const QString& message, QVariantMap userInfo)
    : Error(message), m_code(code), m_userInfo(std::move(userInfo))
{
}

QString ContactStoreError::userInfoText() const
{
    QStringList parts;
    for (auto it = m_userInfo.cbegin(); it != m_userInfo.cend(); ++it)
        parts << it.key() + QStringLiteral(" = ") + it.value().toString();
    return QLatin1Char('{') + parts.join(QStringLiteral("; ")) + QLatin1Char('}');
}

} // namespace sol
