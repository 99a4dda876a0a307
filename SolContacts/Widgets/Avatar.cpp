/*
 * Draws people as circles. initials() and decodePicture() prepare what is shown, paint() draws it,
 * and paintCached() keeps the result of paint() as a pixmap for the next time. AvatarView holds
 * one person's image and initials and calls paint() directly, without the cache.
 */
#include "SolContacts/Widgets/Avatar.h"

#include "Platform/Pictures/Pictures.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/WidgetMetrics.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <optional>

namespace sol::avatar {

QString initials(const QString& name)
{
    QString letters;
    int found = 0;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Going by whole code points keeps a letter outside the 16-bit range in one piece. A word
        // without letters takes up neither place: "42 Ann Bo" gives "AB".
        for (const char32_t c : word.toUcs4()) {
            if (QChar::isLetter(c)) {
                letters += QString::fromUcs4(&c, 1);
                ++found;
                break;
            }
        }
        if (found == 2)
            break;
    }
    return letters.toUpper();
}

QImage decodePicture(const QByteArray& bytes, int side)
{
    const QSize size = pictures::sizeOf(bytes);
    // An empty size has to stop here, since the shorter side is a divisor below.
    if (!size.isValid() || size.isEmpty())
        return {};
    // The longer side at which the shorter one still covers the circle.
    const int longer = std::max(size.width(), size.height());
    const int shorter = std::min(size.width(), size.height());
    // Rounded up so the shorter side doesn't fall below the circle: 4000 by 3000 at side 100 gives
    // 402999 / 3000 = 134, where 133 would leave it just short. The cap at the longer side avoids
    // enlarging, and 64 bits keep the product from overflowing.
    const int maxPixel = side > 0 ? int(std::min<qint64>(longer, (qint64(side) * longer + shorter - 1) / shorter)) : 0;
    std::optional<QImage> image = pictures::read(bytes, maxPixel);
    if (!image || image->isNull())
        return {};
    // Both sides must exceed the circle, so this step only ever shrinks; the shorter side ends at
    // `side`.
    if (side > 0 && image->width() > side && image->height() > side)
        *image = image->scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void paint(QPainter& painter, const QRectF& rect, const QImage& image, const QString& initials)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(rect);
    // Intersecting keeps a clip the caller has already set.
    painter.setClipPath(clip, Qt::IntersectClip);
    if (image.isNull()) {
        painter.fillRect(rect, QColor(142, 142, 147));
        painter.setPen(Qt::white);
        painter.setFont(fonts::ofSize(widgetmetrics::initialsScale * rect.height(), QFont::DemiBold));
        painter.drawText(rect, Qt::AlignCenter, initials);
    } else {
        // The larger ratio makes the image cover the rect. A 200 by 100 image in a 50 by 50 rect
        // takes 0.5 and is drawn 100 by 50, centred, with 25 cut off left and right.
        const double scale = std::max(rect.width() / image.width(), rect.height() / image.height());
        const QSizeF size(image.width() * scale, image.height() * scale);
        const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter.drawImage(target, image);
    }
    painter.restore();
}

void paintCached(QPainter& painter, const QRectF& rect, const QImage& image, const QString& initials)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QSize pixels = (rect.size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    // cacheKey() changes when an image's contents do, so a new photo doesn't find the old entry.
    const QString key = QStringLiteral("sol-avatar %1x%2 %3")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(image.isNull() ? QStringLiteral("letters ") + initials
                                                : QStringLiteral("image %1").arg(image.cacheKey()));
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(pixels);
        // Set before painting, so paint() works in the same logical units as rect while the pixmap
        // has the device's full resolution.
        picture.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined, and the corners outside the circle are never
        // painted.
        picture.fill(Qt::transparent);
        QPainter onto(&picture);
        paint(onto, QRectF(QPointF(0, 0), rect.size()), image, initials);
        onto.end();
        QPixmapCache::insert(key, picture);
    }
    painter.drawPixmap(rect.topLeft(), picture);
}

} // namespace sol::avatar

namespace sol {

AvatarView::AvatarView(QWidget* parent) : QWidget(parent) {}

void AvatarView::set(const QImage& image, const QString& name)
{
    m_image = image;
    m_initials = avatar::initials(name);
    update();
}

void AvatarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    avatar::paint(painter, QRectF(rect()), m_image, m_initials);
}

} // namespace sol
