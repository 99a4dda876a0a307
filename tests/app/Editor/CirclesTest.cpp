// The circles' presentation: colours and badges, the diagram's geometry by
// its numbers, and the help's column.
#include "SolContacts/Editor/CirclesDiagram.h"
#include "SolContacts/Editor/CirclesHelp.h"
#include "SolContacts/Widgets/CircleStyle.h"

#include "SolContacts/Widgets/Fonts.h"
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

using namespace sol;

namespace {

TEST(CircleStyleTest, ColoursBadgesAndTexts)
{
    struct Case
    {
        ContactCircle circle;
        QColor colour;
        QString badge;
    };
    const Case cases[] = {
        {ContactCircle::closest, QColor(255, 199, 44), "5"},  {ContactCircle::goodFriends, QColor(242, 154, 58), "15"},
        {ContactCircle::friends, QColor(232, 113, 90), "50"}, {ContactCircle::meaningful, QColor(109, 179, 106), "150"},
        {ContactCircle::known, QColor(94, 158, 214), "500"},  {ContactCircle::acquaintance, QColor(163, 163, 160), "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(title(c.circle).toStdString());
        EXPECT_EQ(color(c.circle), c.colour);
        EXPECT_EQ(color(c.circle).alpha(), 255);
        EXPECT_EQ(badge(c.circle), c.badge);
        EXPECT_EQ(badgeTextColor(c.circle), c.circle == ContactCircle::closest ? QColor(92, 63, 0) : QColor(Qt::white));
    }
    EXPECT_DOUBLE_EQ(badgeFontSize(22), 9.24);
    EXPECT_DOUBLE_EQ(badgeFontSize(18), 7.56);

    CircleBadge good(ContactCircle::goodFriends, 22);
    EXPECT_EQ(good.accessibleName(), "Circle: Good Friends");
    EXPECT_EQ(good.toolTip(), "Good Friends: Friends you count on and love spending time with.");
    EXPECT_EQ(good.size(), QSize(22, 22));
}

TEST(CircleStyleTest, BadgePaintsItsColourInside)
{
    const QImage image = circleBadgePixmap(ContactCircle::acquaintance, 22, 1).toImage();
    // Near the rim, away from the text: the circle's grey; the corner stays clear.
    EXPECT_EQ(QColor(image.pixel(11, 3)).rgb(), QColor(163, 163, 160).rgb());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

// The badge's number stays inside its circle at the sizes the sidebar, the
// list and the page draw it, whatever the face: its ink, in the badge's own
// font, reaches no further from the centre than the rim, and nothing is
// painted outside the circle.
TEST(CircleStyleTest, BadgeTextFitsItsCircle)
{
    for (const double size : {18.0, 20.0, 30.0}) {
        for (const ContactCircle circle : allContactCircles()) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(badge(circle)).arg(size).toStdString());
            const QFont font = badgeFont(circle, size);
            const QRectF ink = QFontMetricsF(font).tightBoundingRect(badge(circle));
            EXPECT_LE(std::hypot(ink.width() / 2, ink.height() / 2), size / 2 - 1);
            EXPECT_GT(ink.height(), size / 5) << "still readable";

            const QImage drawn = circleBadgePixmap(circle, size * 4, 1.0).toImage();
            const QPointF centre(size * 2, size * 2);
            int outside = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (qAlpha(drawn.pixel(x, y)) > 0
                        && std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) > size * 2 + 1)
                        ++outside;
            EXPECT_EQ(outside, 0);
        }
    }
    // Text that fits keeps the size the badge's height gives it.
    EXPECT_DOUBLE_EQ(badgeFont(ContactCircle::acquaintance, 30).pointSizeF(),
                     fonts::ofSize(badgeFontSize(30), QFont::Bold).pointSizeF());
}

TEST(CirclesDiagramTest, GeometryOfTheDefaultLayersAt640)
{
    const QList<CirclesDiagram::Layer> layers = CirclesDiagram::defaultLayers();
    ASSERT_EQ(layers.size(), 6);
    EXPECT_EQ(layers.first().number, "1500");
    EXPECT_EQ(layers.last().label, "closest");

    const double w = 640, h = 640 / 1.45;
    const CirclesDiagram::Geometry g = CirclesDiagram::geometry(QSizeF(w, h), layers);
    ASSERT_EQ(g.layers.size(), 6);
    const CirclesDiagram::LayerGeometry& closest = g.layers.last();
    EXPECT_NEAR(closest.bandLeft, 429.3, 0.05);
    EXPECT_NEAR(closest.edge, 604.8, 0.05);
    EXPECT_NEAR(closest.bandRight, 550.4, 0.05);
    EXPECT_NEAR(g.meCentre.x(), 568.8, 0.05);
    EXPECT_NEAR(g.meRadius, 28.8, 1e-9);
    EXPECT_DOUBLE_EQ(g.meCentre.y(), h / 2);

    const CirclesDiagram::LayerGeometry& outer = g.layers.first();
    EXPECT_NEAR(outer.edge, 630.4, 1e-9);
    EXPECT_NEAR(outer.rx, 304, 1e-9);
    EXPECT_NEAR(outer.ry, 0.47 * h, 1e-9);
    for (int i = 0; i < g.layers.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& l = g.layers[i];
        // Each band ends where the next layer begins; text never outgrows its caps.
        if (i + 1 < g.layers.size()) {
            EXPECT_DOUBLE_EQ(l.bandRight, g.layers[i + 1].bandLeft);
        }
        EXPECT_LE(l.numberSize, 0.05 * w);
        EXPECT_LE(l.labelSize, 0.026 * w);
        EXPECT_DOUBLE_EQ(l.numberCentre.x(), (l.bandLeft + l.bandRight) / 2);
        EXPECT_DOUBLE_EQ(l.numberCentre.y(), h / 2 + 0.12 * l.ry);
        EXPECT_DOUBLE_EQ(l.labelStart.y(), h / 2 - 0.3 * l.ry);
    }
    // The closest band is narrow: its number is held to 0.42 of it... or the cap.
    EXPECT_DOUBLE_EQ(closest.numberSize, std::min(0.42 * (550.4 - closest.bandLeft), 32.0));
}

TEST(CirclesDiagramTest, WithoutLayersOnlyMeRemains)
{
    const CirclesDiagram::Geometry g = CirclesDiagram::geometry(QSizeF(400, 400 / 1.45), {});
    EXPECT_TRUE(g.layers.isEmpty());
    EXPECT_DOUBLE_EQ(g.meCentre.x(), 0.993 * 400 - 1.25 * 0.045 * 400);
}

TEST(CirclesDiagramTest, OutlineIsAClosedWobblyEllipse)
{
    const QPainterPath path = CirclesDiagram::outline(QPointF(100, 50), 80, 40, 2);
    EXPECT_EQ(path.elementCount(), 121); // the last point closes the outline
    const QRectF box = path.boundingRect();
    // The wobble stays within 2.4 % of the radii.
    EXPECT_NEAR(box.width(), 160, 160 * 0.024);
    EXPECT_NEAR(box.height(), 80, 80 * 0.024);
    EXPECT_EQ(path.elementAt(0).x, path.elementAt(120).x);
}

TEST(CirclesDiagramTest, KeepsItsAspectAndWidthAndItsFixedDescription)
{
    CirclesDiagram diagram({{std::nullopt, "x", "1"}});
    EXPECT_EQ(diagram.maximumWidth(), 640);
    EXPECT_EQ(diagram.heightForWidth(580), 400);
    EXPECT_EQ(diagram.accessibleName(),
              "Circles: closest 5, good friends 15, friends 50, meaningful 150, people you know 500, "
              "acquaintances 1,500, around you.");
}

TEST(CirclesHelpTest, ColumnIsAtMost720AndCentred)
{
    CirclesHelp help;
    help.resize(1200, 800);
    help.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(help.column()->width(), 720);
    const int left = help.column()->mapTo(&help, QPoint()).x();
    const int right = help.width() - left - help.column()->width();
    EXPECT_NEAR(left, right, 20); // the scroll bar takes a little on the right
    EXPECT_LE(help.diagram()->width(), 640);
    EXPECT_NEAR(help.diagram()->height(), help.diagram()->width() / 1.45, 1.0);
}

} // namespace
