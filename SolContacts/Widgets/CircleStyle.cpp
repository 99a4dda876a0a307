#include "SolContacts/Widgets/CircleStyle.h"

#include "SolContacts/Widgets/Fonts.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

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
    return QColor(163, 163, 160);
}

double badgeFontSize(double badgeSize)
{
    return badgeSize * 0.42;
}

namespace {

// The rim is drawn inside the badge's edge, one unit wide; the halo behind
// white text reaches half a unit beyond the text.
constexpr double rimWidth = 1.0;
constexpr double haloWidth = 0.5;

// How far the text's ink reaches from its centre, which the badge's centre
// holds.
double reach(const QFont& font, const QString& text)
{
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
    return std::hypot(ink.width() / 2, ink.height() / 2) + haloWidth;
}

} // namespace

QFont badgeFont(ContactCircle circle, double badgeSize)
{
    // Badges are painted with every row of the list: the font is worked out
    // once for each circle, size and application font.
    static QHash<QString, QFont> fitted;
    const QString text = badge(circle);
    const QString key = QStringLiteral("%1|%2|%3").arg(text).arg(badgeSize).arg(QGuiApplication::font().key());
    if (const auto it = fitted.constFind(key); it != fitted.cend())
        return *it;
    const double room = badgeSize / 2 - rimWidth;
    double size = badgeFontSize(badgeSize);
    QFont font = fonts::ofSize(size, QFont::Bold);
    // Hinting keeps a smaller font's ink from shrinking quite in proportion:
    // a few rounds close in on the size that fits.
    for (int round = 0; round < 6; ++round) {
        const double r = reach(font, text);
        if (r <= room || size < 1)
            break;
        size *= 0.98 * room / r;
        font = fonts::ofSize(size, QFont::Bold);
    }
    fitted.insert(key, font);
    return font;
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
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, int(0.6 * 255)), rimWidth));
    painter.drawEllipse(rect.adjusted(rimWidth / 2, rimWidth / 2, -rimWidth / 2, -rimWidth / 2));

    const QFont font = badgeFont(circle, rect.height());
    painter.setFont(font);
    const QString text = badge(circle);
    // The ink is centred, not the line: whatever the face's ascent and
    // descent, the digits sit in the middle of the circle.
    const QPointF origin = rect.center() - QFontMetricsF(font).tightBoundingRect(text).center();
    if (circle != ContactCircle::closest) {
        // A faint halo keeps white text readable on the lighter colours.
        painter.setPen(QColor(0, 0, 0, int(0.25 * 255 / 2)));
        for (const QPointF d :
             {QPointF(haloWidth, 0), QPointF(-haloWidth, 0), QPointF(0, haloWidth), QPointF(0, -haloWidth)})
            painter.drawText(origin + d, text);
    }
    painter.setPen(badgeTextColor(circle));
    painter.drawText(origin, text);
    painter.restore();
}

QPixmap circleBadgePixmap(ContactCircle circle, double size, double devicePixelRatio)
{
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
