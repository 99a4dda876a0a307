/*
 * Computes and paints the picture of nested circles. A paint fits a canvas of fixed proportions
 * into the widget, asks geometry for the ellipse, band and text places of each layer, and turns
 * the ellipses into wobbly paths with outline. Layers are filled from the first to the last, then
 * the texts are written, then the ME disc goes on top. Geometry works in fractions of the canvas,
 * so the picture scales as a whole, while pen widths and corner radius stay fixed.
 */
#include "SolContacts/Editor/CirclesDiagram.h"

#include "SolContacts/Editor/EditorMetrics.h"
#include "SolContacts/Widgets/CircleStyle.h"
#include "SolContacts/Widgets/Fonts.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace sol {

namespace {

const QColor paper = QColor::fromRgbF(1.0f, 0.985f, 0.95f);

QColor grey(double level, double alpha)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

QList<CirclesDiagram::Layer> CirclesDiagram::defaultLayers()
{
    // The order matters: geometry shrinks a layer by its index and paintEvent fills by index, so a
    // later layer is smaller and lies on top.
    return {
        {ContactCircle::acquaintance, QStringLiteral("acquaintances"), QStringLiteral("1500")},
        {ContactCircle::known, QStringLiteral("known"), QStringLiteral("500")},
        {ContactCircle::meaningful, QStringLiteral("meaningful"), QStringLiteral("150")},
        {ContactCircle::friends, QStringLiteral("friends"), QStringLiteral("50")},
        {ContactCircle::goodFriends, QStringLiteral("good friends"), QStringLiteral("15")},
        {ContactCircle::closest, QStringLiteral("closest"), QStringLiteral("5")},
    };
}

CirclesDiagram::Geometry CirclesDiagram::geometry(const QSizeF& canvas, const QList<Layer>& layers)
{
    const double w = canvas.width();
    const double h = canvas.height();
    const double cy = h / 2;
    const double bigRx = 0.475 * w;
    const double bigRy = 0.47 * h;
    Geometry g;
    for (int i = 0; i < layers.size(); ++i) {
        LayerGeometry l;
        // On a canvas 1000 wide the right edges step left by 8, from 985 to 945 over six layers,
        // while each ellipse is 0.78 of the one before. The outermost has rx 475, so its left end
        // is at 985 - 950 = 35; the next has rx 370.5 and starts at 977 - 741 = 236.
        l.edge = w * (0.985 - 0.008 * i);
        l.rx = bigRx * std::pow(0.78, i);
        l.ry = bigRy * std::pow(0.78, i);
        l.centre = QPointF(l.edge - l.rx, cy);
        l.bandLeft = l.edge - 2 * l.rx;
        g.layers.append(l);
    }
    for (int i = 0; i < g.layers.size(); ++i) {
        LayerGeometry& l = g.layers[i];
        // This needs a second pass, since a band ends where the next layer begins. The innermost
        // has no next layer and ends at 0.86 of the width, near the left side of ME.
        l.bandRight = i + 1 < g.layers.size() ? g.layers[i + 1].bandLeft : 0.86 * w;
        const double band = l.bandRight - l.bandLeft;
        const double x = l.bandLeft + band / 2;
        // Texts shrink with a narrow band but are capped by the canvas width. At width 1000 the
        // first band is 201 wide and both caps apply, 50 and 26; the fifth is about 69 wide and
        // gets about 29 and 23.6.
        l.numberSize = std::min(0.42 * band, 0.05 * w);
        l.labelSize = std::min(0.34 * band, 0.026 * w);
        l.numberCentre = QPointF(x, cy + 0.12 * l.ry);
        l.labelStart = QPointF(x, cy - 0.3 * l.ry);
    }
    // The right edge of the innermost layer; ME ends a quarter of its radius short of it. With no
    // layers the same formula gives 0.985 + 0.008 = 0.993.
    const double innerEdge = layers.isEmpty() ? w * 0.993 : w * (0.985 - 0.008 * (layers.size() - 1));
    g.meRadius = 0.045 * w;
    g.meCentre = QPointF(innerEdge - 1.25 * g.meRadius, cy);
    return g;
}

QPainterPath CirclesDiagram::outline(const QPointF& centre, double rx, double ry, double wobble)
{
    QPainterPath path;
    constexpr int segments = 120;
    for (int j = 0; j <= segments; ++j) {
        const double theta = 2 * std::numbers::pi * j / segments;
        // Three waves on the radius, together at most 0.024, keep the outline within 2.4% of the
        // true ellipse. They make 13, 7 and 3 whole periods per turn, so the last point meets the
        // first without a jump. Nothing is random: the same wobble gives the same shape at every
        // repaint.
        const double k = 1 + 0.004 * std::sin(2.3 * wobble + 13 * theta) + 0.008 * std::sin(1.7 * wobble + 7 * theta)
                         + 0.012 * std::sin(3 * theta + wobble);
        const QPointF p(centre.x() + rx * std::cos(theta) * k, centre.y() + ry * std::sin(theta) * k);
        if (j == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

CirclesDiagram::CirclesDiagram(QWidget* parent) : CirclesDiagram(defaultLayers(), parent) {}

CirclesDiagram::CirclesDiagram(QList<Layer> layers, QWidget* parent) : QWidget(parent), m_layers(std::move(layers))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(widest);
    setMinimumWidth(editormetrics::minDiagramWidth);
    // The same words whatever the layers: it describes the idea, not the drawing.
    setAccessibleName(QStringLiteral("Circles: closest 5, good friends 15, friends 50, meaningful 150, "
                                     "people you know 500, acquaintances 1,500, around you."));
}

int CirclesDiagram::heightForWidth(int width) const
{
    return qRound(width / aspectRatio);
}

QSize CirclesDiagram::sizeHint() const
{
    return {widest, heightForWidth(widest)};
}

void CirclesDiagram::resizeEvent(QResizeEvent*)
{
    // Layouts inside scroll areas do not always ask for the height that goes
    // with a width; holding it as the minimum keeps the proportions.
    setMinimumHeight(heightForWidth(width()));
}

void CirclesDiagram::paintEvent(QPaintEvent*)
{
    // Keep the drawing's own proportions inside whatever the layout gave us.
    const double w = std::min<double>(width(), height() * aspectRatio);
    const double h = w / aspectRatio;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate((width() - w) / 2, (height() - h) / 2);

    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, w, h), editormetrics::diagramRadius, editormetrics::diagramRadius);
    painter.setClipPath(frame);
    painter.fillRect(QRectF(0, 0, w, h), paper);

    const Geometry g = geometry(QSizeF(w, h), m_layers);
    for (int i = 0; i < g.layers.size(); ++i) {
        const LayerGeometry& l = g.layers[i];
        const QColor c = m_layers[i].circle ? color(*m_layers[i].circle) : QColor(142, 142, 147);
        const QPainterPath path = outline(l.centre, l.rx, l.ry, i);
        // An opaque coat of paper comes first; the 42% tint would otherwise mix with the tints of
        // the layers beneath.
        painter.fillPath(path, paper);
        painter.fillPath(path, withAlpha(c, 0.42));

        // A soft rim inside the outline: strokes of falling strength stand in
        // for a blurred wide stroke.
        painter.save();
        // Intersecting keeps the rounded frame in force as well, and the restore below brings back
        // the frame alone.
        painter.setClipPath(path, Qt::IntersectClip);
        painter.setBrush(Qt::NoBrush);
        for (int step = 0; step < 5; ++step) {
            // Widths grow from one step to five while alpha falls from 0.275 to 0.055. The strokes
            // are centred on the path and the clip drops their outer half, so the colour is
            // densest at the edge and fades inwards.
            painter.setPen(QPen(withAlpha(c, 0.55 * (5 - step) / 10.0),
                                editormetrics::softRimStep + editormetrics::softRimStep * step));
            painter.drawPath(path);
        }
        painter.restore();

        // The highlight: a soft white spot at the upper left of the layer.
        const QRectF spot(l.edge - 2 * l.rx + 0.25 * l.rx, l.centre.y() - 0.75 * l.ry, 0.5 * l.rx, 0.5 * l.ry);
        QRadialGradient glow(spot.center(), std::max(spot.width(), spot.height()) / 2 + editormetrics::glowReach);
        glow.setColorAt(0, QColor(255, 255, 255, int(0.35 * 255)));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.save();
        painter.setClipPath(path, Qt::IntersectClip);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(spot.adjusted(-editormetrics::glowReach, -editormetrics::glowReach,
                                          editormetrics::glowReach, editormetrics::glowReach));
        painter.restore();

        // Drawn after the restore, so the line isn't cut to the inside of the path.
        painter.strokePath(path, QPen(grey(0.15, 0.85), editormetrics::outlineWidth));
    }

    // A separate loop, so that no inner layer's fill can cover a text.
    for (int i = 0; i < g.layers.size(); ++i) {
        const LayerGeometry& l = g.layers[i];
        painter.setFont(fonts::handwriting(l.numberSize));
        painter.setPen(grey(0.12, 1));
        const QFontMetricsF numberMetrics(painter.font());
        const QRectF numberBox(l.numberCentre.x() - l.numberSize * 3, l.numberCentre.y() - numberMetrics.height() / 2,
                               l.numberSize * 6, numberMetrics.height());
        painter.drawText(numberBox, Qt::AlignCenter, m_layers[i].number);

        painter.save();
        painter.translate(l.labelStart);
        // After the turn x runs up the page, so the text starts at labelStart and rises; the box
        // begins half its height before the axis, which centres the text on it.
        painter.rotate(-90);
        painter.setFont(fonts::handwriting(l.labelSize));
        painter.setPen(grey(0.18, 1));
        const QFontMetricsF labelMetrics(painter.font());
        painter.drawText(QRectF(0, -labelMetrics.height() / 2, labelMetrics.horizontalAdvance(m_layers[i].label) + 2,
                                labelMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_layers[i].label);
        painter.restore();
    }

    const double r = g.meRadius;
    const QPainterPath me = outline(g.meCentre, r, 0.82 * r, 9);
    painter.fillPath(me, QColor::fromRgbF(0.93f, 0.25f, 0.40f, 0.9f));
    painter.strokePath(me, QPen(grey(0.15, 1), editormetrics::outlineWidth));
    painter.setFont(fonts::handwriting(0.7 * r));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(g.meCentre.x() - r, g.meCentre.y() - r, 2 * r, 2 * r), Qt::AlignCenter,
                     QStringLiteral("ME"));
}

} // namespace sol
