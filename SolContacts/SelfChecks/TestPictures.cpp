#include "SolContacts/SelfChecks/TestPictures.h"

#include "Platform/Pictures/Pictures.h"

namespace sol::checks {

QImage solidPicture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    image.fill(colour);
    return image;
}

QByteArray encodePicture(const QImage& image, PictureType type)
{
    switch (type) {
    case PictureType::heic: return pictures::heicData(image);
    case PictureType::jpeg: break;
    }
    // The encoder's own default quality (no options), which the sidecar's
    // conversion of other types does not use: the HEIC and JPEG versions of
    // one picture stay two different photos there.
    return pictures::jpegData(image, -1);
}

QByteArray testPicture(PictureType type)
{
    return encodePicture(solidPicture({64, 48}, QColor::fromRgbF(0.2f, 0.4f, 0.9f, 1.0f)), type);
}

QByteArray largeTestPicture()
{
    return encodePicture(solidPicture({1600, 1200}, QColor::fromRgbF(0.9f, 0.6f, 0.2f, 1.0f)), PictureType::jpeg);
}

int centerGreen(const std::optional<QByteArray>& data)
{
    if (!data || data->isEmpty())
        return -1;
    const std::optional<QImage> image = pictures::read(*data);
    if (!image || image->isNull())
        return -1;
    return qGreen(image->pixel(image->width() / 2, image->height() / 2));
}

} // namespace sol::checks
