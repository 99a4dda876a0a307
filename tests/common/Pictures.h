#pragma once
// The pictures tests put on cards, drop on panes and feed to decoders: an
// image encoded in memory in a given format, a picture of one colour, and
// pictures of huge dimensions in small files.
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

// A valid grey JPEG of any size, a couple of bits per 8 × 8 block: every
// block is plain mid-grey, coded by Huffman tables of one one-bit code each,
// so the coded blocks are all zero bits. 20,000 pixels a side take 1.5 MB.
inline QByteArray hugeGreyJpeg(QSize size)
{
    QByteArray b;
    const auto u16 = [&b](int v) {
        b.append(char(v >> 8));
        b.append(char(v & 0xFF));
    };
    b.append("\xFF\xD8", 2); // start of image
    b.append("\xFF\xDB", 2); // one quantisation table of ones
    u16(67);
    b.append('\0');
    b.append(64, '\x01');
    b.append("\xFF\xC0", 2); // baseline frame: 8 bits, one component
    u16(11);
    b.append('\x08');
    u16(size.height());
    u16(size.width());
    b.append("\x01\x01\x11\x00", 4);
    for (const char tableClass : {'\x00', '\x10'}) { // DC: difference 0; AC: end of block
        b.append("\xFF\xC4", 2);
        u16(20);
        b.append(tableClass);
        b.append('\x01');
        b.append(15, '\0');
        b.append('\0');
    }
    b.append("\xFF\xDA", 2); // the scan
    u16(8);
    b.append("\x01\x01\x00\x00\x3F\x00", 6);
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    b.append(QByteArray((blocks * 2 + 7) / 8, '\0'));
    b.append("\xFF\xD9", 2); // end of image
    return b;
}

} // namespace sol::test
