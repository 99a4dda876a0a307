/*
 * Keeps the message both as text and as UTF-8 bytes, so what() can return a lasting pointer.
 */
#include "Platform/Error.h"

#include <utility>

namespace sol {

Error::Error(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}

QString describe(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const Error*>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}

} // namespace sol
