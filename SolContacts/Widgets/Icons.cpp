/*
 * Supplies symbols as icons or pixmaps, drawn as line art on a small grid. icon() prefers the
 * desktop theme and falls back to a DrawnIconEngine, which asks for a picture by its side in
 * pixels; symbol() skips the theme and draws at once in the caller's colour. Both ways meet in
 * drawn(), which picks the line width, then lineDrawing(), which prepares the pixmap and painter,
 * and drawGlyph(), which only adds the strokes.
 */
#include "SolContacts/Widgets/Icons.h"

#include "SolContacts/Widgets/WidgetMetrics.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace sol::icons {

namespace {

// The switch has no default, so a compiler can warn when a new glyph is left out; the last return
// serves values outside the enum.
const char* themeName(Glyph glyph)
{
    switch (glyph) {
    case Glyph::plus: return "list-add";
    case Glyph::arrowUp: return "go-up";
    case Glyph::arrowDown: return "go-down";
    case Glyph::checkmark: return "object-select";
    case Glyph::headings: return "format-indent-more";
    case Glyph::poster: return "insert-image";
    case Glyph::picture: return "image-x-generic";
    case Glyph::folder: return "folder";
    case Glyph::person: return "avatar-default";
    case Glyph::chevronLeft: return "go-previous";
    case Glyph::chevronRight: return "go-next";
    // No theme has these meanings; always our own.
    case Glyph::cloudSlash:
    case Glyph::lock:
    case Glyph::hourglass:
    case Glyph::magnifier:
    case Glyph::triangle:
    case Glyph::trash:
    case Glyph::question: return "";
    }
    return "";
}

// Coordinates are grid units with y growing downwards. Scale, pen and empty brush come from
// lineDrawing(), so closed shapes appear as outlines and line width isn't decided here.
void drawGlyph(QPainter& p, Glyph glyph)
{
    switch (glyph) {
    case Glyph::plus:
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case Glyph::arrowUp:
        p.drawLine(QPointF(8, 13), QPointF(8, 3));
        p.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(8, 3), QPointF(12, 7)}));
        break;
    case Glyph::arrowDown:
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(8, 13), QPointF(12, 9)}));
        break;
    case Glyph::checkmark: p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)})); break;
    case Glyph::headings:
        for (const double y : {4.0, 8.0, 12.0}) {
            // A point drawn with the round-capped pen comes out as a dot as wide as the stroke.
            p.drawPoint(QPointF(3, y));
            p.drawLine(QPointF(6, y), QPointF(13, y));
        }
        break;
    case Glyph::poster:
    // Both glyphs share one drawing and differ only in their theme icon.
    case Glyph::picture:
        p.drawRoundedRect(QRectF(2, 3, 12, 10), 1.5, 1.5);
        p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(7, 8), QPointF(10, 11), QPointF(12, 9), QPointF(14, 11)}));
        p.drawEllipse(QPointF(10.5, 6), 1, 1);
        break;
    case Glyph::folder:
        p.drawPolygon(QPolygonF(
            {QPointF(2, 4), QPointF(6, 4), QPointF(7.5, 5.5), QPointF(14, 5.5), QPointF(14, 13), QPointF(2, 13)}));
        break;
    case Glyph::person:
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.drawEllipse(QPointF(8, 6.5), 2.5, 2.5);
        // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock: this runs
        // from 20 to 160 degrees, the upper curve that forms the shoulders.
        p.drawArc(QRectF(3.5, 10, 9, 6), 20 * 16, 140 * 16);
        break;
    case Glyph::cloudSlash: {
        QPainterPath cloud;
        cloud.moveTo(4.5, 12.5);
        // arcTo() takes whole degrees, unlike drawArc(), and a negative sweep runs clockwise. This
        // arc starts at the bottom of its rectangle, (4.5, 12.5), where the path was moved to, and
        // climbs round the left side. arcTo() joins the next arcs with straight lines, the last
        // one ends at (12, 12.5), and closing the path draws the flat base.
        cloud.arcTo(QRectF(1.5, 7, 6, 5.5), 270, -180);
        cloud.arcTo(QRectF(4, 3.5, 7.5, 7), 160, -150);
        cloud.arcTo(QRectF(9.5, 6.5, 5, 6), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(2.5, 2.5), QPointF(13.5, 14));
        break;
    }
    // The photo viewer's buttons.
    case Glyph::chevronLeft: p.drawPolyline(QPolygonF({QPointF(10, 3), QPointF(5, 8), QPointF(10, 13)})); break;
    case Glyph::chevronRight: p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(11, 8), QPointF(6, 13)})); break;
    case Glyph::lock:
        p.drawRoundedRect(QRectF(3, 7, 10, 7.5), 1.5, 1.5);
        // The upper half of an ellipse centred at (8, 6), so it ends at (5, 6) and (11, 6); the
        // two short lines below carry it down to the body at y = 7.
        p.drawArc(QRectF(5, 2, 6, 8), 0, 180 * 16);
        p.drawLine(QPointF(5, 6), QPointF(5, 7));
        p.drawLine(QPointF(11, 6), QPointF(11, 7));
        p.drawLine(QPointF(8, 10), QPointF(8, 11.5));
        break;
    case Glyph::hourglass:
        p.drawLine(QPointF(3.5, 1.8), QPointF(12.5, 1.8));
        p.drawLine(QPointF(3.5, 14.2), QPointF(12.5, 14.2));
        p.drawPolyline(
            QPolygonF({QPointF(4.5, 2), QPointF(4.5, 4), QPointF(8, 8), QPointF(4.5, 12), QPointF(4.5, 14)}));
        p.drawPolyline(
            QPolygonF({QPointF(11.5, 2), QPointF(11.5, 4), QPointF(8, 8), QPointF(11.5, 12), QPointF(11.5, 14)}));
        p.drawLine(QPointF(6.5, 12.8), QPointF(9.5, 12.8));
        break;
    case Glyph::magnifier:
        p.drawEllipse(QPointF(6.8, 6.8), 4.3, 4.3);
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
        break;
    case Glyph::triangle:
        p.drawPolygon(QPolygonF({QPointF(8, 1.8), QPointF(14.6, 13.8), QPointF(1.4, 13.8)}));
        p.drawLine(QPointF(8, 6), QPointF(8, 9.5));
        p.drawPoint(QPointF(8, 11.8));
        break;
    case Glyph::trash:
        p.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
        p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6.5, 2), QPointF(9.5, 2), QPointF(10, 4)}));
        p.drawPolyline(QPolygonF({QPointF(4, 4), QPointF(5, 14), QPointF(11, 14), QPointF(12, 4)}));
        p.drawLine(QPointF(7, 6.5), QPointF(7, 11.5));
        p.drawLine(QPointF(9, 6.5), QPointF(9, 11.5));
        break;
    case Glyph::question: {
        p.drawEllipse(QRectF(1.2, 1.2, 13.6, 13.6));
        QPainterPath hook;
        hook.moveTo(5.8, 6.2);
        // Sweeps clockwise from the left, over the top, to the lower right at about (9.7, 7.4),
        // where the curve takes over and bends back to the middle at (8, 10).
        hook.arcTo(QRectF(5.8, 3.8, 4.4, 4.4), 180, -220);
        hook.cubicTo(QPointF(8.6, 8.4), QPointF(8, 8.8), QPointF(8, 10));
        p.drawPath(hook);
        p.drawPoint(QPointF(8, 12.2));
        break;
    }
    }
}

// Draws a size when it is first asked and keeps it. The other looks of a
// size (disabled, selected) come from an icon of that one picture, which
// asks the style for them.
class DrawnIconEngine : public QIconEngine
{
public:
    explicit DrawnIconEngine(std::function<QPixmap(int)> draw) : m_draw(std::move(draw)) {}

    // The largest square that fits is used: a request for 40 by 24 gives side 24. Pictures are
    // kept by side alone, since mode and state are applied by the inner icon. An empty size gives
    // a null pixmap before anything is drawn or stored.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        auto drawn = m_drawn.find(side);
        if (drawn == m_drawn.end())
            drawn = m_drawn.insert(side, QIcon(m_draw(side)));
        return drawn->pixmap(QSize(side, side), mode, state);
    }

    // Works out the side in logical units but asks for device pixels, so lines stay sharp on dense
    // screens. For a rect of 20 by 16 at ratio 2, the side is 16, the picture is asked for at 32,
    // and it's drawn 2 units in from the left.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        QPixmap picture = pixmap(QSize(side, side) * dpr, mode, state);
        picture.setDevicePixelRatio(dpr);
        const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(target, picture);
    }

    // Reports the same square that pixmap() draws, so callers can lay out for the real extent.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        // Nominal sizes only; pixmap() draws whatever positive side it is asked for.
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(64, 64)};
    }

    // The copy takes along the drawing function and the pictures made so far.
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }
    QString key() const override { return QStringLiteral("sol-drawn"); }

private:
    std::function<QPixmap(int)> m_draw;
    QHash<int, QIcon> m_drawn;
};

QPixmap drawn(Glyph glyph, int side, const QColor& ink, double dpr = 1.0)
{
    // Large symbols keep a line about as heavy as the text beside them.
    const double stroke = side >= widgetmetrics::largeSymbolSize ? widgetmetrics::largeSymbolStroke
                                                                 : widgetmetrics::symbolStroke;
    // The stroke is in grid units and grows with the picture: on a grid of 16, a stroke of 1.5
    // would be 3 units thick at side 32. That is why large sides get a width of their own.
    return lineDrawing(side, ink, stroke, dpr, [glyph](QPainter& p) { drawGlyph(p, glyph); });
}

} // namespace

// Runs draw on a clear square pixmap with a painter already scaled to the grid, so the same
// coordinates serve each side and density. draw may change the pen or brush, as the painter is
// used for nothing else.
QPixmap lineDrawing(int side, const QColor& ink, double stroke, double dpr, const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(QSize(side, side) * dpr);
    // Set before the painter is opened, so that it works in logical units and the scale below
    // needs only side, not dpr.
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, so it has to be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / widgetmetrics::symbolGrid, side / widgetmetrics::symbolGrid);
    p.setPen(QPen(ink, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    // Painting has to be finished before the pixmap is handed out.
    p.end();
    return pixmap;
}

QIcon icon(Glyph glyph)
{
    // A mid grey reads on light and dark toolbars alike.
    const QColor ink(128, 128, 128);
    // The fallback is built on every call, but its pictures are drawn only on request. The lambda
    // captures by value because the engine keeps it long after this function returns.
    return QIcon::fromTheme(QString::fromLatin1(themeName(glyph)),
                            drawnIcon([glyph, ink](int side) { return drawn(glyph, side, ink); }));
}

QIcon drawnIcon(std::function<QPixmap(int side)> draw)
{
    // The icon takes ownership of the engine.
    return QIcon(new DrawnIconEngine(std::move(draw)));
}

// Nothing is kept between calls: each one draws a new pixmap.
QPixmap symbol(Glyph glyph, int side, const QColor& ink, double dpr)
{
    return drawn(glyph, side, ink, dpr);
}

} // namespace sol::icons
