#pragma once
// LZFSE streams: the block-structured compressed format used for archived
// contact data. encode() picks LZVN or LZFSE blocks and falls back to stored
// bytes where compression does not pay; decode() reads every block kind.
#include "Platform/Error.h"

#include <QByteArray>

namespace sol::lzfse {

class LzfseError : public sol::Error
{
public:
    using Error::Error;
};

QByteArray encode(const QByteArray& input);

// Throws LzfseError on malformed input, truncated input, or output that would
// exceed maxOutputSize.
QByteArray decode(const QByteArray& input, qsizetype maxOutputSize = 256 * 1024 * 1024);

} // namespace sol::lzfse
