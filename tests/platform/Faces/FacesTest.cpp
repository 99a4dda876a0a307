/*
 * Checks how pixel boxes become normalised ones, and how the cascade detector behaves on drawn,
 * dimmed, plain and null pictures. Detected boxes are fractions of the picture with the origin at
 * the lower left, so the expected points flip y as 1 - y / height. The detector tests share one
 * instance, also across threads, except where a missing cascade file is wanted. The last test
 * needs a process of its own, because a library once loaded stays visible to later checks.
 */
#include "Platform/Faces/Faces.h"
#include "tests/common/DrawnFace.h"

#include <QFile>
#include <QtConcurrent/QtConcurrent>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace sol::faces;

TEST(Faces, NormalisedBoxMovesTheOriginToTheLowerLeft)
{
    struct Case
    {
        QRectF pixel;
        QSize size;
        QRectF expected;
    };
    // In the first case the box's lower edge is at 340 + 120 = 460, so y is 1 - 460/1200, about
    // 0.617. A box touching the bottom, 1100 + 100 = 1200, gets y = 0. A picture of size zero
    // gives an empty box instead of a division by zero.
    const Case cases[] = {
        {{750, 340, 100, 120}, {1600, 1200}, {750.0 / 1600, 1 - 460.0 / 1200, 100.0 / 1600, 0.1}},
        {{0, 0, 100, 100}, {1600, 1200}, {0, 1 - 100.0 / 1200, 100.0 / 1600, 100.0 / 1200}},
        {{0, 1100, 100, 100}, {1600, 1200}, {0, 0, 100.0 / 1600, 100.0 / 1200}},
        {{10, 10, 5, 5}, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        const QRectF r = normalisedBox(c.pixel, c.size);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-12);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-12);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-12);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-12);
    }
}

TEST(Faces, CascadeFindsTheDrawnFaceWhereItIs)
{
    const CascadeFaceDetector& detector = CascadeFaceDetector::shared();
    ASSERT_TRUE(detector.isUsable());
    const QSize size(1200, 900);
    const QRectF face(400, 200, 300, 360);
    const QList<QRectF> found = detector.faces(sol::test::drawnFace(size, face));
    ASSERT_EQ(found.size(), 1);
    const QRectF box = found.first();
    // The face's centre, in the detector's lower-left normalised terms.
    const QPointF centre(face.center().x() / size.width(), 1 - face.center().y() / size.height());
    EXPECT_TRUE(box.contains(centre));
    EXPECT_NEAR(box.center().x(), centre.x(), 0.05);
    EXPECT_NEAR(box.center().y(), centre.y(), 0.05);
    // The drawn face is 300/1200 = 0.25 wide. The bounds are loose because a detector's box need
    // not follow the outline.
    EXPECT_GT(box.width(), 0.15);
    EXPECT_LT(box.width(), 0.5);
}

TEST(Faces, CascadeFindsADimFace)
{
    // An underexposed picture: every channel at a quarter of its value.
    QImage dim = sol::test::drawnFace({1000, 750}, {350, 150, 260, 310});
    for (int y = 0; y < dim.height(); ++y) {
        // The cast reads each pixel as a 32-bit QRgb, so the picture must have a 32-bit format.
        auto* line = reinterpret_cast<QRgb*>(dim.scanLine(y));
        for (int x = 0; x < dim.width(); ++x)
            line[x] = qRgb(qRed(line[x]) / 4, qGreen(line[x]) / 4, qBlue(line[x]) / 4);
    }
    const QList<QRectF> found = CascadeFaceDetector::shared().faces(dim);
    ASSERT_EQ(found.size(), 1);
    // The face's centre: 350 + 260/2 = 480 across and 150 + 310/2 = 305 down.
    EXPECT_TRUE(found.first().contains(QPointF(480.0 / 1000, 1 - 305.0 / 750)));
}

TEST(Faces, NoFaceInPlainPicturesOrWithoutACascade)
{
    QImage plain(800, 600, QImage::Format_RGB32);
    plain.fill(QColor(200, 180, 160));
    EXPECT_TRUE(CascadeFaceDetector::shared().faces(plain).isEmpty());
    EXPECT_TRUE(CascadeFaceDetector::shared().faces(QImage()).isEmpty());

    // A missing file does not throw: the detector reports itself unusable and finds nothing, even
    // in a picture with a face.
    const CascadeFaceDetector missing(QStringLiteral("/nonexistent/cascade.xml"));
    EXPECT_FALSE(missing.isUsable());
    EXPECT_TRUE(missing.faces(sol::test::drawnFace({600, 400}, {200, 80, 160, 190})).isEmpty());
}

TEST(Faces, CascadeServesConcurrentCallers)
{
    const QImage picture = sol::test::drawnFace({900, 700}, {300, 150, 250, 300});
    const QList<QRectF> expected = CascadeFaceDetector::shared().faces(picture);
    // Without this, empty results could match an empty expectation below.
    ASSERT_EQ(expected.size(), 1);
    QList<int> runs(8);
    std::iota(runs.begin(), runs.end(), 0);
    // Blocks until all eight calls are done, so capturing picture by reference is sound.
    const QList<QList<QRectF>> results = QtConcurrent::blockingMapped(
        runs, [&](int) { return CascadeFaceDetector::shared().faces(picture); });
    for (const auto& r : results)
        EXPECT_EQ(r, expected);
}

// OpenCV is opened by the first detector, not loaded with the program: a
// launch that finds no faces never pays for it. Checked in a process of its
// own, where no earlier test has made a detector.
TEST(FacesDeathTest, OpenCvIsOpenedByTheFirstDetector)
{
    // This style starts the test program anew for the child instead of only forking, so libraries
    // loaded by earlier tests are not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto openCvLoaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        // An unreadable map counts as loaded, so the test fails instead of passing unproven.
        return !maps.open(QIODevice::ReadOnly) || maps.readAll().contains("libopencv_objdetect");
    };
    // Exit code 1 means loaded too early; 2 means a wrong face count or a library still not
    // loaded.
    EXPECT_EXIT(
        {
            if (openCvLoaded())
                std::exit(1);
            const QList<QRectF> found = CascadeFaceDetector::shared().faces(
                sol::test::drawnFace({600, 450}, {200, 100, 150, 180}));
            std::exit(found.size() == 1 && openCvLoaded() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}
