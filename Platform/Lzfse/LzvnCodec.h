#pragma once
// LZVN blocks ("bvxn"): a byte-oriented LZ77 code used for small inputs.
#include "Platform/Lzfse/LzfseFormat.h"

#include <QByteArray>

namespace sol::lzfse::detail {

// Decodes one LZVN payload [src, srcEnd) into exactly rawSize bytes at dst.
// origin is the first byte of the whole output; matches may reach back to
// it. dst has kSlack writable bytes after dst + rawSize. inputEnd bounds all
// reads (it may lie after srcEnd). Throws LzfseError on any fault.
void decodeLzvn(const uchar* src, const uchar* srcEnd, const uchar* inputEnd, const uchar* origin, uchar* dst,
                size_t rawSize);

// Encodes data as one LZVN block (header included) and appends it to out.
// size must be at least 1.
void encodeLzvnBlock(const uchar* data, qsizetype size, QByteArray& out);

} // namespace sol::lzfse::detail
