/*
 * Turns a text and a face into the name of an SVG picture, then shows that picture tinted with the
 * text colour, or the plain text if it can't be loaded. The constructor and later palette changes
 * both go through refresh(), which asks imageSize() whether there is a picture. The folder and the
 * size cache are shared by all labels.
 */
#include "SolContacts/Widgets/HouseLabel.h"

#include "SolContacts/Widgets/Fonts.h"

#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace sol {

namespace {

QString& imageFolder()
{
    static QString folder = QStringLiteral(":/lettering");
    return folder;
}

QHash<QString, QSizeF>& sizeCache()
{
    static QHash<QString, QSizeF> cache;
    return cache;
}

QString picturePath(const QString& name)
{
    return imageFolder() + QLatin1Char('/') + name + QStringLiteral(".svg");
}

QString prefix(HouseFace face)
{
    switch (face) {
    case HouseFace::wordmark: return QStringLiteral("w");
    case HouseFace::heading: return QStringLiteral("h");
    case HouseFace::label: return QStringLiteral("l");
    }
    return QStringLiteral("l");
}

} // namespace

// "Café 2" in wordmark face gives "w-caf-2": the accented letter and the space are one run, hence
// one dash. Leading runs add nothing, and a trailing dash is chopped off.
QString HouseLabel::assetName(const QString& text, HouseFace face)
{
    QString slug;
    for (const char32_t scalar : text.toLower().toUcs4()) {
        const bool plain = (scalar >= U'a' && scalar <= U'z') || (scalar >= U'0' && scalar <= U'9');
        if (plain)
            slug.append(QChar(char16_t(scalar)));
        else if (!slug.isEmpty() && !slug.endsWith(QLatin1Char('-')))
            slug.append(QLatin1Char('-'));
    }
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    return prefix(face) + QLatin1Char('-') + slug;
}

std::optional<QSizeF> HouseLabel::imageSize(const QString& name)
{
    if (const auto found = sizeCache().constFind(name); found != sizeCache().constEnd())
        return *found;
    const QString path = picturePath(name);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QSvgRenderer renderer(path);
    // A file that exists but can't be parsed counts as missing, so the label falls back to text.
    if (!renderer.isValid())
        return std::nullopt;
    const QSizeF size = renderer.defaultSize();
    sizeCache().insert(name, size);
    return size;
}

void HouseLabel::setImageFolder(const QString& folder)
{
    imageFolder() = folder;
    // Cache keys hold the name without the folder, so sizes from the old folder would otherwise be
    // returned for the new one. Labels already built keep their picture until their next
    // refresh().
    sizeCache().clear();
}

HouseLabel::HouseLabel(const QString& text, HouseFace face, double size, QWidget* parent)
    : QLabel(parent), m_text(text), m_face(face), m_size(size)
{
    setAccessibleName(text);
    refresh();
}

void HouseLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The colour is baked into the picture, so it has to be drawn again; plain text follows the
    // palette by itself.
    if (event->type() == QEvent::PaletteChange && m_picture)
        refresh();
}

void HouseLabel::refresh()
{
    const QString name = assetName(m_text, m_face);
    m_picture = imageSize(name);
    if (!m_picture) {
        setFont(fonts::ofSize(m_size, QFont::Bold));
        setText(m_text);
        return;
    }
    // The picture is a template: its shape, in the colour of the text around it.
    const QSizeF shown(m_picture->width() * m_size / 100, m_picture->height() * m_size / 100);
    const double dpr = devicePixelRatioF();
    // A picture of 250 by 120 at size 20 is shown at 50 by 24, which takes 100 by 48 pixels at a
    // ratio of 2.
    QImage image(qCeil(shown.width() * dpr), qCeil(shown.height() * dpr), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is changed and converted below.
        QPainter painter(&image);
        QSvgRenderer(picturePath(name)).render(&painter, QRectF(QPointF(), image.size()));
        // SourceIn keeps the alpha already drawn and replaces only the colour, so the fill tints
        // the shape and leaves its surroundings clear.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), palette().color(foregroundRole()));
    }
    // Set only after painting: the painter above works in raw pixels, and with the ratio set
    // earlier image.size() would overshoot the picture.
    image.setDevicePixelRatio(dpr);
    setPixmap(QPixmap::fromImage(image));
    setFixedSize(qCeil(shown.width()), qCeil(shown.height()));
}

} // namespace sol
