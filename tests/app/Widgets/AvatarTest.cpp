// Initials of the round picture, and the second line and frames of a person row.
#include "SolContacts/People/PeopleTableDelegate.h"
#include "SolContacts/Widgets/Avatar.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include <gtest/gtest.h>

using namespace sol;

TEST(Avatar, InitialsTakeTheFirstLetterOfTheFirstTwoWordsThatHaveOne)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"red green blue", "RG"},
        {"ox", "O"},
        {"(ab) cd", "AC"},
        {"42", ""},
        {"", ""},
        {"  ann   lee ", "AL"},
        {"7 up ok", "UO"},
        {"\u00e9mile zola", "\u00c9Z"},
    };
    for (const auto& [name, initials] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(avatar::initials(name), initials);
    }
}

TEST(Avatar, ViewFollowsTheLatestNameAndPicture)
{
    AvatarView view;
    QImage photo(8, 8, QImage::Format_ARGB32);
    photo.fill(Qt::red);
    view.set(photo, "Ann Abbot");
    EXPECT_EQ(view.initials(), "AA");
    EXPECT_FALSE(view.image().isNull());
    view.set(QImage(), "Bea Brook");
    EXPECT_EQ(view.initials(), "BB");
    EXPECT_TRUE(view.image().isNull());
}

namespace {

// A row's avatar on white, painted directly or from the cache.
QImage avatarOnWhite(bool cached, const QImage& image, const QString& initials, qreal ratio)
{
    QImage canvas(QSize(48, 44) * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    const QRectF rect(6, 6, 32, 32);
    if (cached)
        avatar::paintCached(painter, rect, image, initials);
    else
        avatar::paint(painter, rect, image, initials);
    return canvas;
}

// The largest difference of one colour channel between two pictures.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

TEST(Avatar, TheCachedPictureIsThePaintedOneForEachImageInitialsAndRatio)
{
    QImage photo(10, 6, QImage::Format_ARGB32);
    photo.fill(Qt::darkCyan);
    QImage otherPhoto(photo.size(), QImage::Format_ARGB32);
    otherPhoto.fill(Qt::magenta);
    // Each case is painted from the cache right after the one before it, so
    // a key that misses the initials, the image or the ratio shows here.
    const std::vector<std::tuple<QImage, QString, qreal>> cases = {
        {QImage(), "AB", 1.0}, {QImage(), "CD", 1.0},   {QImage(), "CD", 2.0},
        {photo, "CD", 2.0},    {otherPhoto, "CD", 2.0}, {photo, "", 1.0},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& [image, initials, ratio] : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2 x%3 round %4")
                             .arg(image.isNull() ? "no image" : "image", initials)
                             .arg(ratio)
                             .arg(round)
                             .toStdString());
            const QImage painted = avatarOnWhite(false, image, initials, ratio);
            const QImage cached = avatarOnWhite(true, image, initials, ratio);
            ASSERT_EQ(cached.size(), painted.size());
            // Edges blend once more through the copy; a wrong picture differs by far more.
            EXPECT_LE(largestDifference(cached, painted), 8);
        }
    }
}

TEST(PersonRow, SecondLineAndFrames)
{
    EXPECT_EQ(PeopleTableDelegate::detailText("Ann Abbot", "Tandrill Corp"), "Tandrill Corp");
    EXPECT_EQ(PeopleTableDelegate::detailText("Tandrill Corp", "Tandrill Corp"), "");
    EXPECT_EQ(PeopleTableDelegate::detailText("Ann Abbot", ""), "");

    const QRectF row(0, 0, 300, 44);
    // A company card: one line, centred.
    auto single = PeopleTableDelegate::layout(row, true, false);
    EXPECT_EQ(single.name, QRectF(48, 13.5, 300 - 28 - 6 - 48, 17));
    // No badge: the text reaches 8 from the right edge.
    auto noBadge = PeopleTableDelegate::layout(row, false, true);
    EXPECT_EQ(noBadge.name.right(), 292);
    EXPECT_EQ(noBadge.detail.right(), 292);
    EXPECT_LE(noBadge.name.bottom(), 22);
    EXPECT_GE(noBadge.detail.top(), 22);
    EXPECT_EQ(noBadge.avatar, QRectF(6, 6, 32, 32));
    // Too narrow: the text has no width rather than a negative one.
    EXPECT_EQ(PeopleTableDelegate::layout(QRectF(0, 0, 40, 44), true, true).name.width(), 0);
}
