#pragma once
// Reading and writing pictures. Everything here takes bytes or files that may
// come from a synced folder, so every read is capped: files larger than
// maxInputBytes and pictures that would decode to more than maxPixels pixels
// are refused before any pixel is decoded. A JPEG read at a reduced size
// decodes at a fraction of its own, so a huge one still gives a small copy. Reads apply the picture's orientation (EXIF
// or HEIF transforms), so callers always get the picture upright.
//
// Qt's own plugins read JPEG, PNG, GIF, BMP and the rest; HEIC/HEIF is read
// through libheif, since Qt 6.4 has no plugin for it.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace sol::pictures {

inline constexpr qint64 maxInputBytes = 256ll * 1024 * 1024;
inline constexpr qint64 maxPixels = 150'000'000;

// The picture's type as read from its content: "jpeg", "png", "gif", "heic"
// and so on; empty when the bytes are no picture this system can read.
QByteArray formatOf(const QByteArray& data);
QByteArray formatOfFile(const QString& path);

// The picture's size as stored (before its orientation is applied); an
// invalid size when it cannot be read.
QSize sizeOf(const QByteArray& data);

// Decodes the first picture of the bytes (or the file), upright. With
// maxPixel > 0 the result is scaled down so that its longer side is at most
// maxPixel pixels (never scaled up); scalable formats such as JPEG are then
// decoded at reduced size directly. Absent when the bytes are no readable
// picture, exceed the caps, or fail to decode.
std::optional<QImage> read(const QByteArray& data, int maxPixel = 0);
std::optional<QImage> readFile(const QString& path, int maxPixel = 0);

// The picture encoded as JPEG at the given quality (0 to 100). Transparent
// parts are laid on white, as JPEG has no alpha. Empty bytes when encoding fails.
QByteArray jpegData(const QImage& image, int quality);

// The picture encoded as HEIC (HEVC in a HEIF file) with the encoder's
// defaults; alpha is dropped. Empty bytes when no encoder is available or
// encoding fails.
QByteArray heicData(const QImage& image);

} // namespace sol::pictures
