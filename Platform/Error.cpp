#include "Platform/Error.h"

#include <utility>

namespace sol {

Error::Error(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8())
{
}

} // namespace sol
