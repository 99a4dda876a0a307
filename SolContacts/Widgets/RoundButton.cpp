/*
 * Paints a circular plate with a glyph on it and turns a click into a request to open the stored
 * address. The optional address drives the state: setUrl stores it and enables or disables the
 * button to match, and paintEvent reads it again to choose the opacity. The poster flag changes
 * only the colours, from the palette's highlight to the fixed poster ones.
 */
#include "SolContacts/Widgets/RoundButton.h"

#include "SolContacts/Widgets/PosterPalette.h"
#include "SolContacts/Widgets/WidgetMetrics.h"

#include <QPainter>
#include <QPainterPath>

namespace sol {

namespace {

QColor accent(const QWidget* w)
{
    return w->palette().color(QPalette::Highlight);
}

// Shapes are placed by fractions of r, so they scale with the glyph size: at 20 pixels the outline
// is 2 wide. Pen and brush start out in c, and a case that wants an open line switches the brush
// off itself.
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
        // Bubble and tail overlap; under the path's default odd-even fill the overlap would be a
        // hole, so both are merged into one shape first.
        p.drawPath(path.simplified());
        break;
    }
    case RoundButton::Glyph::call: {
        // A handset: two ear pieces joined by a curved grip.
        QPainterPath path;
        path.moveTo(r.left() + w * 0.15, r.top() + h * 0.1);
        path.cubicTo(r.left() - w * 0.05, r.top() + h * 0.6, r.left() + w * 0.4, r.bottom() + h * 0.05,
                     r.right() - w * 0.1, r.bottom() - h * 0.15);
        // With a brush set, an open curve would be filled up to the straight line between its
        // ends.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, w * 0.22, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
        break;
    }
    case RoundButton::Glyph::video: {
        p.drawRoundedRect(QRectF(r.left(), r.top() + h * 0.25, w * 0.65, h * 0.5), widgetmetrics::glyphCornerRadius,
                          widgetmetrics::glyphCornerRadius);
        QPolygonF lens({QPointF(r.left() + w * 0.7, r.center().y()), QPointF(r.right(), r.top() + h * 0.25),
                        QPointF(r.right(), r.bottom() - h * 0.25)});
        p.drawPolygon(lens);
        break;
    }
    case RoundButton::Glyph::mail: {
        // An outline, so the fold reads on any plate colour.
        const QRectF box(r.left(), r.top() + h * 0.2, w, h * 0.6);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, widgetmetrics::glyphCornerRadius, widgetmetrics::glyphCornerRadius);
        p.drawPolyline(QPolygonF({box.topLeft() + QPointF(1, 1), QPointF(box.center().x(), box.center().y() + 1),
                                  box.topRight() + QPointF(-1, 1)}));
        break;
    }
    }
}

} // namespace

RoundButton::RoundButton(Glyph glyph, const QString& toolTip, int glyphSize, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph), m_glyphSize(glyphSize)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setEnabled(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An empty optional must not be dereferenced.
        if (m_url)
            emit openRequested(*m_url);
    });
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

void RoundButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity multiplies the plate's own alpha: without an address, 0.35 times 0.15 leaves a
    // plate of about 0.05.
    p.setOpacity(m_url ? 1.0 : 0.35);
    QColor fill = accent(this);
    fill.setAlphaF(0.15f);
    if (m_onPoster)
        fill = posterpalette::plate;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The plate fills the whole widget, so it is a circle only while the widget is square.
    p.drawEllipse(QRectF(rect()));
    const double g = m_glyphSize;
    const QRectF glyphRect(QPointF(width() / 2.0 - g / 2, height() / 2.0 - g / 2), QSizeF(g, g));
    drawGlyph(p, m_glyph, glyphRect, m_onPoster ? posterpalette::text : accent(this));
}

} // namespace sol
