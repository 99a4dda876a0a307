/*
 * Paints the controls and pictures at the top of a person's page and opens the address behind a
 * clicked button or capsule. The widgets do not call one another: setters store what to show and
 * ask for a repaint, and the paint methods draw from that stored state alone. The head photo has
 * the longest path: set() shows a cached crop or the thumbnail, then a timer and a background task
 * lead to the finished crop, which is cached and swapped in if the view still wants it. The crop
 * cache is the only state the widgets share.
 */
#include "SolContacts/Page/PageHeader.h"

#include "SolContacts/Editor/ServiceLogo.h"
#include "SolContacts/Page/PageAddresses.h"
#include "SolContacts/Page/PosterPalette.h"
#include "SolContacts/Widgets/Avatar.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContactsKit/Sidecar/HeadCrop.h"
#include "SolContactsKit/Tasks.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace sol {

namespace {

QColor accent(const QWidget* w) { return w->palette().color(QPalette::Highlight); }

// Coordinates are fractions of r, so the glyph scales with it; an 18-pixel glyph gets 1.8-pixel
// lines. The painter's pen and brush are left changed, so a caller that draws more afterwards has
// to set its own.
void drawGlyph(QPainter& p, RoundButton::Glyph glyph, const QRectF& r, const QColor& c)
{
    p.setPen(QPen(c, r.width() / 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    const double w = r.width();
    const double h = r.height();
    switch (glyph) {
    case RoundButton::Glyph::message: {
        QPainterPath path;
        path.addRoundedRect(QRectF(r.left(), r.top() + h * 0.1, w, h * 0.65), h * 0.3, h * 0.3);
        path.moveTo(r.left() + w * 0.2, r.top() + h * 0.65);
        path.lineTo(r.left() + w * 0.1, r.bottom());
        path.lineTo(r.left() + w * 0.45, r.top() + h * 0.7);
        // The tail overlaps the bubble between 0.65 and 0.75 of the height. Merging the two
        // outlines removes the lines inside, and the hole that the path's default odd-even fill
        // would leave there.
        p.drawPath(path.simplified());
        break;
    }
    case RoundButton::Glyph::call: {
        // A handset: two ear pieces joined by a curved grip.
        QPainterPath path;
        path.moveTo(r.left() + w * 0.15, r.top() + h * 0.1);
        path.cubicTo(r.left() - w * 0.05, r.top() + h * 0.6, r.left() + w * 0.4, r.bottom() + h * 0.05,
                     r.right() - w * 0.1, r.bottom() - h * 0.15);
        // With a brush the open curve would be closed by a straight line and filled, so only the
        // thick stroke is drawn.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, w * 0.22, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
        break;
    }
    case RoundButton::Glyph::video: {
        p.drawRoundedRect(QRectF(r.left(), r.top() + h * 0.25, w * 0.65, h * 0.5), 2, 2);
        QPolygonF lens({QPointF(r.left() + w * 0.7, r.center().y()), QPointF(r.right(), r.top() + h * 0.25),
                        QPointF(r.right(), r.bottom() - h * 0.25)});
        p.drawPolygon(lens);
        break;
    }
    case RoundButton::Glyph::mail: {
        // An outline, so the fold reads on any plate colour.
        const QRectF box(r.left(), r.top() + h * 0.2, w, h * 0.6);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 2, 2);
        p.drawPolyline(QPolygonF({box.topLeft() + QPointF(1, 1), QPointF(box.center().x(), box.center().y() + 1),
                                  box.topRight() + QPointF(-1, 1)}));
        break;
    }
    }
}

// Crops shared by every head photo, touched only on the GUI thread.
QCache<QString, QImage>& crops()
{
    // Inserts use the default cost of 1, so the limit counts pictures, not bytes; past it the
    // least recently used ones are deleted.
    static QCache<QString, QImage> cache(96);
    return cache;
}

} // namespace

// ---------------------------------------------------------------- RoundButton

RoundButton::RoundButton(Glyph glyph, const QString& toolTip, int glyphSize, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph), m_glyphSize(glyphSize)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    // There is no address yet; setUrl() enables the button once it has one.
    setEnabled(false);
    connect(this, &QAbstractButton::clicked, this, &RoundButton::open);
}

void RoundButton::setUrl(std::optional<QUrl> url)
{
    m_url = std::move(url);
    setEnabled(m_url.has_value());
    update();
}

void RoundButton::setOnPoster(bool onPoster)
{
    if (m_onPoster == onPoster)
        return;
    m_onPoster = onPoster;
    update();
}

void RoundButton::open()
{
    if (m_url)
        page::openAddress(*m_url);
}

void RoundButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity multiplies into all that is drawn below. Without an address the accent plate, at
    // 0.15 alpha, ends up at about 0.05.
    p.setOpacity(m_url ? 1.0 : 0.35);
    QColor fill = accent(this);
    fill.setAlphaF(0.15f);
    if (m_onPoster)
        fill = posterpalette::plate;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    const double g = m_glyphSize;
    const QRectF glyphRect(QPointF(width() / 2.0 - g / 2, height() / 2.0 - g / 2), QSizeF(g, g));
    drawGlyph(p, m_glyph, glyphRect, m_onPoster ? posterpalette::text : accent(this));
}

// ---------------------------------------------------------------- LinkCapsule

LinkCapsule::LinkCapsule(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &LinkCapsule::open);
}

void LinkCapsule::configure(const LinkedAccount& link, bool onPoster)
{
    m_link = link;
    m_onPoster = onPoster;
    setText(QLatin1Char(' ') + displayName(link.service));
    setToolTip(cardtext::toolTip(
        QStringLiteral("Open %1 in %2").arg(cardtext::shown(link.cleanHandle()), displayName(link.service))));
    setFont(fonts::ofSize(13, QFont::Medium));
    // Measured after the text and font are set, since it depends on both: the text, 16 for the
    // logo and 28 of room. A 60-pixel text gives 104, which leaves 14 at each side when painted.
    m_fittingWidth = QFontMetrics(font()).horizontalAdvance(text()) + 16 + 28;
    update();
}

void LinkCapsule::open()
{
    if (!m_link)
        return;
    // The web address goes along with the app's as the alternative; it is opened directly only
    // when the service has no app address.
    if (std::optional<QUrl> app = m_link->appURL())
        page::openAddress(*app, m_link->webURL());
    else if (std::optional<QUrl> web = m_link->webURL())
        page::openAddress(*web);
}

void LinkCapsule::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::PlaceholderText);
    fill.setAlphaF(0.12f);
    if (m_onPoster)
        fill = posterpalette::plate;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    if (!m_link)
        return;
    const QColor text = m_onPoster ? posterpalette::text : palette().color(QPalette::WindowText);
    // On a poster the logo takes the poster's text colour instead of its brand's; elsewhere a
    // service without a brand colour falls back to the text colour.
    const QColor tint = m_onPoster ? posterpalette::text : brandColor(m_link->service).value_or(text);
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(this->text());
    // Logo and text are centred as one block. The text's leading space, counted in its width, is
    // the gap between them.
    const int x = (width() - 16 - textWidth) / 2;
    p.drawPixmap(x, (height() - 16) / 2, serviceLogoPixmap(m_link->service, 16, tint, devicePixelRatioF()));
    p.setPen(text);
    p.drawText(QRect(x + 16, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, this->text());
}

// -------------------------------------------------------------- HeadPhotoView

HeadPhotoView::HeadPhotoView(QWidget* parent) : QWidget(parent) {}

void HeadPhotoView::set(const QString& id, const std::optional<QByteArray>& image,
                        const std::optional<QByteArray>& thumbnail, const QString& name)
{
    // The picture's own hash is part of the key, so a changed photo of the
    // same person is cropped again instead of showing the old crop.
    const QString pictureKey = image ? QString::number(qHash(*image), 16) : QString();
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(id)
                            .arg(image ? image->size() : 0)
                            .arg(thumbnail ? thumbnail->size() : 0)
                            .arg(pictureKey);
    // Stored before the key is compared, because the key leaves the name out: a renamed person
    // without a picture still gets new initials.
    m_name = name;
    // The same pictures again: stopping here keeps a crop already shown from falling back to the
    // thumbnail and starts no second crop.
    if (key == m_key) {
        update();
        return;
    }
    m_key = key;
    // Unlike the view's key this leaves out the thumbnail, so a change of thumbnail alone still
    // finds the finished crop.
    const QString cacheKey = id + QLatin1Char('|') + pictureKey;
    // The cache owns the object and may delete it on a later insert, so the view keeps its own
    // QImage, which shares the pixels.
    if (QImage* cached = image ? crops().object(cacheKey) : nullptr) {
        m_image = *cached;
        update();
        return;
    }
    // Replaces the former person's picture at once. Without a thumbnail, or with bytes that do not
    // decode, the image is null and the initials are drawn.
    m_image = thumbnail ? QImage::fromData(*thumbnail) : QImage();
    update();
    if (image)
        startCrop(*image, cacheKey, key);
}

void HeadPhotoView::startCrop(QByteArray image, QString cacheKey, QString key)
{
    // The view and the key it shows are checked after each wait: a newer
    // person's photo, or the view's end, drops this crop. The pause before
    // it is a timer of the view's, so a view that goes during it leaves no
    // crop waiting behind it.
    QTimer::singleShot(90, this, [this, image = std::move(image), cacheKey = std::move(cacheKey), key = std::move(key)] {
        // When the view goes from A to B within the 90 ms, A's timer still fires, finds B's key
        // and does nothing.
        if (m_key == key)
            runCrop(image, cacheKey, key);
    });
}

void HeadPhotoView::runCrop(QByteArray image, QString cacheKey, QString key)
{
    // The coroutine takes everything as parameters, which are copied or moved into its frame.
    // Captures would live in this temporary lambda and be gone when the coroutine resumes after
    // the wait.
    [](QPointer<HeadPhotoView> self, QByteArray image, QString cacheKey, QString key) -> QCoro::Task<void> {
        auto work = tasks::run(tasks::userInitiated(),
                               [image] { return HeadCrop::crop(image, HeadCrop::focusPixel); });
        std::optional<QImage> crop;
        try {
            crop = co_await std::move(work);
        } catch (...) {
            co_return; // the thumbnail stays
        }
        if (!crop || crop->isNull())
            co_return;
        // Cached before the view is checked, so a crop that comes too late for this view still
        // serves the next showing of the picture. The cache takes ownership of the new image.
        crops().insert(cacheKey, new QImage(*crop));
        if (!self || self->m_key != key)
            co_return;
        self->m_image = *crop;
        self->update();
        // Emitted after the image is swapped, so a listener that reads shown() gets the crop.
        emit self->cropShown();
    }(QPointer<HeadPhotoView>(this), std::move(image), std::move(cacheKey), std::move(key));
}

void HeadPhotoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half pixel at each side keeps the antialiased edge of the circle inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addEllipse(r);
    if (!m_image.isNull()) {
        p.setClipPath(clip);
        // Fills the circle and cuts what sticks out: a 200 by 100 picture in a 100-pixel circle
        // keeps its size and loses 50 pixels at each side.
        const QSizeF fill = QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(r.center() - QPointF(fill.width() / 2, fill.height() / 2), fill), m_image);
        return;
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xA9, 0xAE, 0xB8));
    g.setColorAt(1, QColor(0x85, 0x8A, 0x94));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(r);
    p.setPen(Qt::white);
    p.setFont(fonts::ofSize(r.height() * 0.4, QFont::DemiBold));
    // The same letters as every other round picture of the person.
    p.drawText(r, Qt::AlignCenter, avatar::initials(m_name));
}

// ----------------------------------------------------------------- PosterView

PosterView::PosterView(QWidget* parent) : QWidget(parent)
{
    // Mouse events pass through as if the poster were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void PosterView::set(const std::optional<QImage>& image, QPointF focus)
{
    setVisible(image.has_value() && !image->isNull());
    const QImage next = image.value_or(QImage());
    // Copies of one QImage share a cache key, so setting the same picture and focus again keeps
    // the scaled pixmap.
    if (next.cacheKey() == m_image.cacheKey() && focus == m_focus)
        return;
    m_image = next;
    m_focus = focus;
    // Has to be dropped here: a new picture of the same dimensions would pass the size check in
    // paintEvent() and the old one would stay on screen.
    m_scaled = QPixmap();
    update();
}

QRectF PosterView::pictureRect() const
{
    if (m_image.isNull())
        return {};
    const double W = width();
    const double H = height();
    // The larger ratio makes the picture cover the view both ways. A 1000 by 1000 picture in a 400
    // by 800 view is scaled by 0.8 to 800 by 800.
    const double s = std::max(W / m_image.width(), H / m_image.height());
    const double dw = s * m_image.width();
    const double dh = s * m_image.height();
    // The inner bound keeps the far edge covered, the outer 0 the near one. In that example, with
    // the focus at 0.5 and 0.35, x is 200 - 400 = -200 and stands, while the top would be 320 -
    // 280 = 40 and is held at 0.
    const double x = std::min(0.0, std::max(W - dw, W / 2 - dw * m_focus.x()));
    const double top = std::min(0.0, std::max(H - dh, 0.4 * H - dh * m_focus.y()));
    return {x, top, dw, dh};
}

void PosterView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    const QRectF r = pictureRect();
    // In device pixels, the unit of a pixmap's size(), so the comparison below also notices a
    // change of screen scale that alters the size.
    const QSize target = (r.size() * devicePixelRatioF()).toSize();
    if (m_scaled.size() != target) {
        // Scaled once per size, not on every paint.
        m_scaled = QPixmap::fromImage(m_image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Lets the pixmap be drawn at its logical size; at a ratio of 2 it would otherwise come
        // out twice as large.
        m_scaled.setDevicePixelRatio(devicePixelRatioF());
    }
    p.drawPixmap(r.topLeft(), m_scaled);
    // The gradient runs upwards, so stop 0 is the bottom edge and stop 1 the top.
    QLinearGradient shade(0, height(), 0, 0);
    shade.setColorAt(0, posterpalette::shadeBottom);
    shade.setColorAt(0.5, posterpalette::shadeMiddle);
    shade.setColorAt(1, posterpalette::shadeTop);
    p.fillRect(rect(), shade);
}

} // namespace sol
