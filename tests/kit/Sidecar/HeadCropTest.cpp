/*
 * Checks how a square around a head is cut from a picture, with fixed face boxes in every test but
 * the last. Encoded bytes are decoded and scaled down, the largest face is picked from boxes given
 * as fractions from the lower left, and the crop or focus point is worked out from it in top-left
 * coordinates. Without a face the crop falls back to a centred square, while the focus has no
 * value.
 */
#include "SolContactsKit/Sidecar/HeadCrop.h"
#include "tests/common/DrawnFace.h"
#include "tests/common/Pictures.h"

#include <gtest/gtest.h>

using namespace sol;
using faces::FixedFaceDetector;

namespace {

// Red grows to the right and green downward, so a pixel's colour tells where
// in the picture it came from.
QImage coordinatePicture(int w, int h)
{
    // Format_RGB32 keeps each pixel as one 32-bit QRgb, so a scan line can be written through the
    // cast pointer. Both sides must exceed 1, or the scaling below divides by zero.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 0);
    }
    return img;
}

// A normalised, lower-left box from a top-left pixel box in a copy of the given size.
QRectF box(double x, double y, double w, double h, QSize copy = {1600, 1200})
{
    return faces::normalisedBox(QRectF(x, y, w, h), copy);
}

} // namespace

TEST(HeadCrop, CropSquareAroundTheFace)
{
    const QSize copy(1600, 1200);
    struct Case
    {
        const char* what;
        std::optional<QRectF> face;
        QRect expected;
    };
    // Second case: the face's centre (800, 400) rises by 12 to 388 and the side is 2.4 × 120 =
    // 288, so the origin is (800 - 144, 388 - 144) = (656, 244).
    const Case cases[] = {
        {"no face: centred square of the shorter side", std::nullopt, {200, 0, 1200, 1200}},
        {"face raised by a tenth of its height", box(750, 340, 100, 120), {656, 244, 288, 288}},
        {"clamped to the top-left corner", box(0, 0, 100, 100), {0, 0, 240, 240}},
        {"capped by the height and kept inside", box(400, 150, 800, 900), {200, 0, 1200, 1200}},
        {"clamped to the bottom-right corner", box(1550, 1150, 50, 50), {1480, 1080, 120, 120}},
    };
    for (const Case& c : cases) {
        const QRect r = HeadCrop::cropRect(copy, c.face);
        EXPECT_EQ(r, c.expected) << c.what;
        EXPECT_TRUE(QRect(QPoint(0, 0), copy).contains(r)) << c.what;
    }
    // A fractional square is rounded outward: origin down, far edges up.
    EXPECT_EQ(HeadCrop::cropRect({101, 50}, std::nullopt), QRect(25, 0, 51, 50));
}

TEST(HeadCrop, CropsTheScaledCopyAroundTheLargestFace)
{
    // 3200 × 2400 scaled to 1600 × 1200 before anything is measured.
    const QByteArray data = test::encoded(coordinatePicture(3200, 2400), "bmp");
    // The largest box is neither first nor last, so picking by position would fail.
    const FixedFaceDetector detector({box(100, 100, 50, 60), box(750, 340, 100, 120), box(0, 0, 20, 20)});
    const auto crop = HeadCrop::crop(data, 1600, detector);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), QSize(288, 288));
    const QColor corner = crop->pixelColor(0, 0);
    // Column 656 gives red 104; the slack of 3 covers rounding and the blending of pixels in
    // scaling.
    EXPECT_NEAR(corner.red(), 656 * 255 / 1599, 3);
    EXPECT_NEAR(corner.green(), 244 * 255 / 1199, 3);

    const auto centred = HeadCrop::crop(data, 1600, FixedFaceDetector({}));
    ASSERT_TRUE(centred);
    EXPECT_EQ(centred->size(), QSize(1200, 1200));
    EXPECT_NEAR(centred->pixelColor(0, 0).red(), 200 * 255 / 1599, 3);

    EXPECT_FALSE(HeadCrop::crop(QByteArray("no picture"), 1200, detector));
}

TEST(HeadCrop, LargestFaceWinsAndTheFirstOfEqualOnes)
{
    const QImage img(10, 10, QImage::Format_RGB32);
    const QRectF small(0.1, 0.1, 0.1, 0.1), big(0.5, 0.5, 0.3, 0.3), bigToo(0.1, 0.5, 0.3, 0.3);
    EXPECT_EQ(HeadCrop::largestFace(img, FixedFaceDetector({small, big, bigToo})), big);
    EXPECT_EQ(HeadCrop::largestFace(img, FixedFaceDetector({bigToo, small, big})), bigToo);
    EXPECT_FALSE(HeadCrop::largestFace(img, FixedFaceDetector({})));
}

TEST(HeadCrop, FocusIsTheFaceCentreFromTheTopLeft)
{
    const QByteArray data = test::encoded(coordinatePicture(600, 600), "png");
    // Centre halfway across and one sixth of the height below the top.
    const FixedFaceDetector detector({QRectF(0.4, 5.0 / 6 - 0.1, 0.2, 0.2)});
    // The box's centre lies 5/6 up from the bottom, which is 1/6 down from the top.
    const auto focus = HeadCrop::focus(data, detector);
    ASSERT_TRUE(focus);
    EXPECT_NEAR(focus->x(), 0.5, 1e-12);
    EXPECT_NEAR(focus->y(), 1.0 / 6, 1e-12);

    EXPECT_FALSE(HeadCrop::focus(data, FixedFaceDetector({})));
    EXPECT_FALSE(HeadCrop::focus(QByteArray("no picture"), detector));
}

TEST(HeadCrop, FindsADrawnFaceWithTheCascade)
{
    const QSize size(1600, 1200);
    const QRectF face(900, 250, 320, 380);
    const QByteArray data = test::encoded(test::drawnFace(size, face), "png");

    const auto focus = HeadCrop::focus(data);
    ASSERT_TRUE(focus);
    EXPECT_NEAR(focus->x(), face.center().x() / size.width(), 0.04);
    EXPECT_NEAR(focus->y(), face.center().y() / size.height(), 0.04);

    // In the 800 × 600 copy the drawn face is 190 high, so a square of about 2.4 × 190 = 456 is
    // expected, well under 600.
    const auto crop = HeadCrop::crop(data, 800);
    ASSERT_TRUE(crop);
    EXPECT_NEAR(crop->width(), crop->height(), 1); // fractional edges round outward
    EXPECT_LT(crop->width(), 600);                 // around the face, not the centred square of 600
}
