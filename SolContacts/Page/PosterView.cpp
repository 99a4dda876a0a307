/*
 * Draws one picture scaled to cover the whole widget, under a vertical gradient. set() stores the
 * picture and its focus and hides the view when there is no picture. pictureRect() derives the
 * placement from the current widget size, and paintEvent() reuses a pixmap scaled to that
 * placement.
 */
#include "SolContacts/Page/PosterView.h"

#include "SolContacts/Widgets/PosterPalette.h"

#include <QPainter>

namespace sol {

PosterView::PosterView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void PosterView::set(const std::optional<QImage>& image, QPointF focus)
{
    setVisible(image.has_value() && !image->isNull());
    const QImage next = image.value_or(QImage());
    if (next.cacheKey() == m_image.cacheKey() && focus == m_focus)
        return;
    m_image = next;
    m_focus = focus;
    // Dropped because paintEvent() compares sizes only: a new picture with the same scaled size
    // would otherwise leave the old one showing.
    m_scaled = QPixmap();
    update();
}

QRectF PosterView::pictureRect() const
{
    if (m_image.isNull())
        return {};
    const double W = width();
    const double H = height();
    const double s = std::max(W / m_image.width(), H / m_image.height());
    const double dw = s * m_image.width();
    const double dh = s * m_image.height();
    // The offset stays between W - dw and 0, so neither side is bared. A 1000x1000 picture in a
    // 400x800 view scales by 0.8; focus x 0.5 gives 200 - 400 = -200, within -400 to 0.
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
    const QSize target = (r.size() * devicePixelRatioF()).toSize();
    if (m_scaled.size() != target) {
        // Scaled once per size, not on every paint.
        m_scaled = QPixmap::fromImage(m_image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(devicePixelRatioF());
    }
    p.drawPixmap(r.topLeft(), m_scaled);
    QLinearGradient shade(0, height(), 0, 0);
    shade.setColorAt(0, posterpalette::shadeBottom);
    shade.setColorAt(0.5, posterpalette::shadeMiddle);
    shade.setColorAt(1, posterpalette::shadeTop);
    p.fillRect(rect(), shade);
}

} // namespace sol
