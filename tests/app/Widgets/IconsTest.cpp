// The drawn icons: each size is drawn once, when it is first asked for, at
// exactly that size and the device pixel ratio of the one who asks, and the
// other looks of a size come from that one drawing.
#include "SolContacts/Widgets/Icons.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace sol;

namespace {

// A filled square in the middle of the side: the drawing is seen in what it gives.
QPixmap square(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(QRect(side / 4, side / 4, side / 2, side / 2), QColor(0, 122, 204));
    return pixmap;
}

TEST(DrawnIconTest, DrawsEachSizeOnceWhenItIsFirstAskedFor)
{
    QList<int> drawn;
    const QIcon icon = icons::drawnIcon([&drawn](int side) {
        drawn.append(side);
        return square(side);
    });
    // Made, not yet drawn at any size.
    EXPECT_TRUE(drawn.isEmpty());
    EXPECT_FALSE(icon.isNull());

    struct Case
    {
        int side;
        double dpr;
        QIcon::Mode mode;
        QList<int> drawnSoFar;
    };
    const Case cases[] = {
        {16, 1.0, QIcon::Normal, {16}},
        {16, 1.0, QIcon::Normal, {16}},
        // The disabled look of a size is made from its one drawing.
        {16, 1.0, QIcon::Disabled, {16}},
        {16, 2.0, QIcon::Normal, {16, 32}},
        {20, 1.0, QIcon::Normal, {16, 32, 20}},
        {32, 1.0, QIcon::Selected, {16, 32, 20}},
    };
    for (const Case& c : cases) {
        const QPixmap pixmap = icon.pixmap(QSize(c.side, c.side), c.dpr, c.mode);
        EXPECT_EQ(pixmap.size(), QSize(c.side, c.side) * c.dpr) << c.side << " at " << c.dpr;
        EXPECT_EQ(pixmap.devicePixelRatio(), c.dpr);
        EXPECT_EQ(drawn, c.drawnSoFar) << c.side << " at " << c.dpr;
    }
    const QImage normal = icon.pixmap(16, QIcon::Normal).toImage();
    EXPECT_EQ(normal, square(16).toImage().convertToFormat(normal.format()));
    EXPECT_NE(icon.pixmap(16, QIcon::Disabled).toImage().convertToFormat(normal.format()), normal);
}

TEST(DrawnIconTest, PaintsTheSquareInTheMiddleOfTheRectAtThePaintersRatio)
{
    QList<int> drawn;
    const QIcon icon = icons::drawnIcon([&drawn](int side) {
        drawn.append(side);
        return square(side);
    });
    QImage canvas(QSize(40, 32) * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        icon.paint(&p, QRect(0, 0, 40, 32));
    }
    EXPECT_EQ(drawn, QList<int>{64});
    // The 32-point square sits 4 points in from the left; its filled middle
    // half spans points 12 to 28 across and 8 to 24 down.
    EXPECT_EQ(canvas.pixelColor(2 * 20, 2 * 16), QColor(0, 122, 204));
    EXPECT_EQ(canvas.pixelColor(2 * 11, 2 * 16), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(2 * 29, 2 * 16), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(2 * 20, 2 * 7), QColor(Qt::white));
}

} // namespace
