#pragma once
// How a circle of closeness looks wherever it is drawn: its colour and the
// round badge with its short text.
#include "SolContactsKit/Model/ContactCircle.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace sol {

// sRGB, fully opaque.
QColor color(ContactCircle circle);

// The badge text follows the badge's size alone, whatever its length.
double badgeFontSize(double badgeSize);
// The bold font the badge's text is drawn in: badgeFontSize() of the badge,
// or smaller when the text's ink would reach the badge's rim in that font
// (a wide face makes "500" wider than its circle).
QFont badgeFont(ContactCircle circle, double badgeSize);
// Dark brown on the yellow of the closest circle, white elsewhere.
QColor badgeTextColor(ContactCircle circle);
// "<title>: <description>".
QString badgeToolTip(ContactCircle circle);

// Paints a badge filling the square rect.
void paintCircleBadge(QPainter& painter, const QRectF& rect, ContactCircle circle);
// A badge as a picture, for icons of list rows.
QPixmap circleBadgePixmap(ContactCircle circle, double size, double devicePixelRatio);

// The small round badge of a circle.
class CircleBadge : public QWidget
{
    Q_OBJECT

public:
    CircleBadge(ContactCircle circle, double size, QWidget* parent = nullptr);

    ContactCircle circle() const { return m_circle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContactCircle m_circle;
    double m_size;
};

} // namespace sol
