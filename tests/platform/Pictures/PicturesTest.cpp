/*
 * Exercises the picture functions: telling a format by content, sizing, reading with a size limit,
 * and writing JPEG and HEIC. Most pictures are made in memory with a red left and a blue right
 * half, so sampling one pixel on each side shows whether a picture was turned, mirrored or
 * damaged. Colours are compared with a tolerance because JPEG and HEIC lose detail. Hand-built
 * headers cover an orientation tag and a false size, and one test runs in its own process to see
 * which libraries get loaded.
 */
#include "Platform/Pictures/Pictures.h"
#include "tests/common/Pictures.h"
#include "tests/common/TempDir.h"

#include <QFile>
#include <QtEndian>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace sol;

namespace {

// Left half red, right half blue: shows which way a picture was turned.
QImage halves(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage img(w, h, format);
    img.fill(Qt::blue);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            img.setPixelColor(x, y, Qt::red);
    return img;
}

// A JPEG with an EXIF block whose orientation tag says how to turn it.
QByteArray jpegWithOrientation(const QImage& img, quint16 orientation)
{
    // The pieces of the segment contain zero bytes, so each is built with an explicit length; a
    // plain C string would end at the first zero.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0*\0\0\0\x08", 8);          // big-endian TIFF, IFD at 8
    exif += QByteArray("\0\x01", 2);                   // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // orientation, SHORT, count 1
    exif += char(0);
    exif += char(orientation);
    exif += QByteArray("\0\0", 2);
    exif += QByteArray("\0\0\0\0", 4); // no next IFD
    QByteArray segment("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker: the EXIF data here is 32
    // bytes, so 34 is stored, high byte first.
    const quint16 len = quint16(exif.size() + 2);
    segment += char(len >> 8);
    segment += char(len & 0xFF);
    segment += exif;
    QByteArray jpeg = test::encoded(img, "jpeg");
    // The segment goes directly behind the two-byte start marker, ahead of the segments the
    // encoder wrote.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Each channel must lie within the tolerance on its own, so a large error in one cannot be offset
// by the others.
bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// A small JPEG whose frame header claims an enormous size.
QByteArray jpegClaiming(quint16 w, quint16 h)
{
    QByteArray jpeg = test::encoded(halves(16, 16), "jpeg");
    // FF C0 opens a baseline frame header. Two marker bytes, two length bytes and one precision
    // byte come before the height, which puts the height at 5 and the width at 7. An empty result
    // means the encoder wrote no such header.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return {};
    qToBigEndian<quint16>(h, jpeg.data() + sof + 5);
    qToBigEndian<quint16>(w, jpeg.data() + sof + 7);
    return jpeg;
}

QByteArray heicFixture()
{
    return test::testData("pictures/two-halves.heic");
}

} // namespace

TEST(Pictures, FormatsAreToldByContent)
{
    const QImage img = halves(40, 20);
    struct Case
    {
        QByteArray data;
        QByteArray format;
    };
    const Case cases[] = {
        {test::encoded(img, "jpeg"), "jpeg"},
        {test::encoded(img, "png"), "png"},
        {heicFixture(), "heic"},
        // An ISO media file of another brand opens with the same kind of box.
        {QByteArray("\0\0\0\x18"
                    "ftypisom\0\0\x02\0isomiso2",
                    24)
             + QByteArray(64, '\0'),
         ""},
        {QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n"), ""},
        {QByteArray(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictures::formatOf(c.data), c.format) << c.format.constData();
}

// libheif and its codecs are opened for HEIF pictures only: telling, sizing
// and reading JPEG and PNG never loads them. Checked in a process of its own,
// where no earlier test has opened the library.
TEST(PicturesDeathTest, OtherPicturesNeverOpenLibheif)
{
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // so libraries loaded by earlier tests are not mapped there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto libheifLoaded = [] {
        // If the map cannot be read the answer is true, which makes the test fail instead of
        // passing without having looked.
        QFile maps(QStringLiteral("/proc/self/maps"));
        return !maps.open(QIODevice::ReadOnly) || maps.readAll().contains("libheif");
    };
    EXPECT_EXIT(
        {
            for (const char* format : {"jpeg", "png"}) {
                const QByteArray data = test::encoded(halves(40, 20), format);
                test::TempDir dir;
                const QString path = dir.write(QStringLiteral("p.") + QLatin1String(format), data);
                (void)pictures::formatOf(data);
                (void)pictures::formatOfFile(path);
                (void)pictures::sizeOf(data);
                (void)pictures::read(data, 10);
                (void)pictures::readFile(path);
            }
            std::exit(libheifLoaded() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Pictures, ReadsScaleDownButNeverUp)
{
    const QByteArray png = test::encoded(halves(400, 300), "png");
    const QByteArray jpeg = test::encoded(halves(400, 300), "jpeg");
    struct Case
    {
        QByteArray data;
        int maxPixel;
        QSize expected;
    };
    // The limit applies to the longer side and keeps the proportions, so 400 by 300 at 100 becomes
    // 100 by 75. Zero means no limit, and 1000 leaves the picture at its own size.
    const Case cases[] = {
        {png, 100, {100, 75}},  {png, 0, {400, 300}},    {png, 1000, {400, 300}},
        {jpeg, 100, {100, 75}}, {jpeg, 400, {400, 300}}, {jpeg, 200, {200, 150}},
    };
    for (const Case& c : cases) {
        const auto img = pictures::read(c.data, c.maxPixel);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->size(), c.expected) << c.maxPixel;
        EXPECT_TRUE(near(img->pixelColor(2, 2), Qt::red));
        EXPECT_TRUE(near(img->pixelColor(img->width() - 3, 2), Qt::blue));
    }
}

TEST(Pictures, ExifOrientationIsApplied)
{
    // Orientation 6: turn 90° clockwise to show, so the left (red) half ends on top.
    const QByteArray jpeg = jpegWithOrientation(halves(80, 40), 6);
    // Both full size and a reduced read are tried, since the turn has to happen in either case;
    // the stored picture is 80 by 40 and must come out upright.
    for (int maxPixel : {0, 40}) {
        const auto img = pictures::read(jpeg, maxPixel);
        ASSERT_TRUE(img);
        EXPECT_GT(img->height(), img->width()) << maxPixel;
        EXPECT_TRUE(near(img->pixelColor(img->width() / 2, 2), Qt::red));
        EXPECT_TRUE(near(img->pixelColor(img->width() / 2, img->height() - 3), Qt::blue));
    }
}

TEST(Pictures, HeicIsReadThroughLibheif)
{
    const QByteArray heic = heicFixture();
    ASSERT_FALSE(heic.isEmpty());
    EXPECT_EQ(pictures::sizeOf(heic), QSize(64, 32));
    const auto full = pictures::read(heic);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), QSize(64, 32));
    EXPECT_TRUE(near(full->pixelColor(8, 16), QColor(220, 20, 20)));
    EXPECT_TRUE(near(full->pixelColor(56, 16), QColor(20, 20, 220)));
    const auto small = pictures::read(heic, 16);
    ASSERT_TRUE(small);
    // 64 by 32 held to 16 on the longer side is a quarter of each dimension.
    EXPECT_EQ(small->size(), QSize(16, 8));

    test::TempDir dir;
    const QString path = dir.write("p.heic", heic);
    EXPECT_EQ(pictures::formatOfFile(path), "heic");
    const auto fromFile = pictures::readFile(path, 32);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->size(), QSize(32, 16));

    // A damaged HEIC (cut short) is no picture, and nothing crashes.
    EXPECT_FALSE(pictures::read(heic.left(heic.size() / 2)));
}

TEST(Pictures, OversizedAndDamagedPicturesAreRefused)
{
    const QByteArray huge = jpegClaiming(60000, 60000);
    // Sizing reports what the header claims, while reading refuses it: 60000 by 60000 is 3.6
    // billion pixels. Asking for a small result does not lift the refusal.
    EXPECT_EQ(pictures::sizeOf(huge), QSize(60000, 60000));
    EXPECT_FALSE(pictures::read(huge));
    EXPECT_FALSE(pictures::read(huge, 100));

    const QByteArray jpeg = test::encoded(halves(200, 100), "jpeg");
    EXPECT_FALSE(pictures::read(jpeg.left(10)));
    EXPECT_FALSE(pictures::read(test::encoded(halves(200, 100), "png").left(60)));
    EXPECT_FALSE(pictures::read(QByteArray("not a picture at all")));

    test::TempDir dir;
    EXPECT_FALSE(pictures::readFile(dir.filePath("missing.jpg")));
    EXPECT_FALSE(pictures::readFile(dir.write("huge.jpg", huge), 100));
    const auto ok = pictures::readFile(dir.write("ok.jpg", jpeg), 50);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), QSize(50, 25));
}

TEST(Pictures, JpegWritingLaysTransparencyOnWhite)
{
    QImage img(20, 10, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    const QByteArray jpeg = pictures::jpegData(img, 90);
    EXPECT_EQ(pictures::formatOf(jpeg), "jpeg");
    const auto back = pictures::read(jpeg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), QSize(20, 10));
    // A fully transparent fill is black underneath, so just dropping the alpha channel would give
    // a black picture. The tolerance is tighter here because the area is one flat colour.
    EXPECT_TRUE(near(back->pixelColor(5, 5), Qt::white, 8));
    EXPECT_TRUE(pictures::jpegData(QImage(), 90).isEmpty());
}

TEST(Pictures, HeicWritingRoundTripsThroughTheReader)
{
    // Odd sizes catch a wrong row stride in the plane copy.
    const QImage img = halves(66, 34);
    const QByteArray heic = pictures::heicData(img);
    ASSERT_FALSE(heic.isEmpty());
    EXPECT_EQ(pictures::formatOf(heic), "heic");
    const auto back = pictures::read(heic);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), QSize(66, 34));
    EXPECT_TRUE(near(back->pixelColor(4, 17), Qt::red, 24));
    EXPECT_TRUE(near(back->pixelColor(61, 17), Qt::blue, 24));
    // A null image gives empty data, the same answer as from the JPEG writer.
    EXPECT_TRUE(pictures::heicData(QImage()).isEmpty());
}
