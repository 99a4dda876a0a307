#pragma once
// File names as the store holds them (internal to the store). A name on disk is any string of
// bytes; one that is not valid UTF-8 would come out of the usual decoding changed, so the file
// could be listed but never opened or written. Here each byte that is not part of a valid UTF-8
// sequence is held as one code point U+DC80..U+DCFF (which valid UTF-8 never yields), and
// encoding turns it back into that byte: every name survives the round trip exactly.
#include <QByteArray>
#include <QString>

namespace sol::nativenames {

QString decode(QByteArrayView bytes);
QByteArray encode(const QString& path);

} // namespace sol::nativenames
