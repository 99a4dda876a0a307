#pragma once
// The photo checks' pictures: solid-colour rectangles drawn in memory (8 bits
// per channel, premultiplied alpha last) and encoded as they are needed; no
// check reads picture files of its own.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <optional>

namespace sol::checks {

enum class PictureType { jpeg, heic };

// The whole rectangle in one colour.
QImage solidPicture(QSize size, QColor colour);
// The picture encoded as the type; empty bytes when the encoder refuses.
QByteArray encodePicture(const QImage& image, PictureType type);

// The small picture of the photo check (64 x 48, blue) as the type.
QByteArray testPicture(PictureType type);
// The large picture of the photo check (1600 x 1200, orange) as JPEG.
QByteArray largeTestPicture();

// The green channel (0 to 255) of the centre pixel of the picture; -1 when
// there is no data or it is no readable picture.
int centerGreen(const std::optional<QByteArray>& data);

} // namespace sol::checks
