#pragma once
// The pictures tests put on cards, drop on panes and feed to decoders: an
// image encoded in memory in a given format, and a picture of one colour.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QSize>

namespace sol::test {

// format: a name Qt's image writers know ("jpeg", "png", ...).
inline QByteArray encoded(const QImage& image, const char* format = "jpeg")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

inline QImage solidImage(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

inline QByteArray solidPicture(QSize size, QColor color, const char* format = "jpeg")
{
    return encoded(solidImage(size, color), format);
}

} // namespace sol::test
