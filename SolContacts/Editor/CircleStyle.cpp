/*
 * Gives a circle its colour and its round badge, and draws that badge for widgets and pixmaps
 * alike. paintCircleBadge does the drawing: a filled disc, a pale rim, then the badge text over
 * its halo. CircleBadge calls it on each paint event and circleBadgePixmap calls it once into a
 * transparent image, so the two look the same. No drawing is cached; colour and text are looked up
 * from the circle each time.
 */
#include "SolContacts/Editor/CircleStyle.h"

#include "SolContacts/Widgets/Fonts.h"

#include <QPainter>
#include <QPainterPath>

namespace sol {

QColor color(ContactCircle circle)
{
    switch (circle) {
    case ContactCircle::closest: return QColor(255, 199, 44);
    case ContactCircle::goodFriends: return QColor(242, 154, 58);
    case ContactCircle::friends: return QColor(232, 113, 90);
    case ContactCircle::meaningful: return QColor(109, 179, 106);
    case ContactCircle::known: return QColor(94, 158, 214);
    case ContactCircle::acquaintance: return QColor(163, 163, 160);
    }
    // Reached only by a value outside the enumerators, which gets the acquaintance grey. With no
    // default in the switch, a compiler can warn when a new circle has no colour.
    return QColor(163, 163, 160);
}

double badgeFontSize(double badgeSize)
{
    return badgeSize * 0.42;
}

QColor badgeTextColor(ContactCircle circle)
{
    return circle == ContactCircle::closest ? QColor(92, 63, 0) : QColor(Qt::white);
}

QString badgeToolTip(ContactCircle circle)
{
    return title(circle) + QStringLiteral(": ") + blurb(circle);
}

void paintCircleBadge(QPainter& painter, const QRectF& rect, ContactCircle circle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(circle));
    painter.drawEllipse(rect);
    // The rim is drawn inside the edge, one unit wide.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, int(0.6 * 255)), 1.0));
    painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));

    QFont font = fonts::ofSize(badgeFontSize(rect.height()), QFont::Bold);
    painter.setFont(font);
    const QString text = badge(circle);
    if (circle != ContactCircle::closest) {
        // A faint halo keeps white text readable on the lighter colours.
        painter.setPen(QColor(0, 0, 0, int(0.25 * 255 / 2)));
        // Four copies, each half a unit off at alpha 31 of 255, lie under the text drawn last.
        for (const QPointF d : {QPointF(0.5, 0), QPointF(-0.5, 0), QPointF(0, 0.5), QPointF(0, -0.5)})
            painter.drawText(rect.translated(d), Qt::AlignCenter, text);
    }
    painter.setPen(badgeTextColor(circle));
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

QPixmap circleBadgePixmap(ContactCircle circle, double size, double devicePixelRatio)
{
    // Whole device pixels, rounded up so the edge isn't cut: size 15 at ratio 1.5 needs 22.5 and
    // gets 23. With the ratio set on the pixmap, painting stays in units of size.
    const int side = qCeil(size * devicePixelRatio);
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintCircleBadge(painter, QRectF(0, 0, size, size), circle);
    return pixmap;
}

CircleBadge::CircleBadge(ContactCircle circle, double size, QWidget* parent)
    : QWidget(parent), m_circle(circle), m_size(size)
{
    setFixedSize(qCeil(size), qCeil(size));
    setToolTip(badgeToolTip(circle));
    setAccessibleName(QStringLiteral("Circle: ") + title(circle));
}

QSize CircleBadge::sizeHint() const
{
    return {qCeil(m_size), qCeil(m_size)};
}

void CircleBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCircleBadge(painter, QRectF(0, 0, m_size, m_size), m_circle);
}

} // namespace sol
