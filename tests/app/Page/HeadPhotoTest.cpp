#include "SolContacts/Page/PageHeader.h"
#include "tests/common/Pictures.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace sol {
namespace {

QByteArray jpeg(const QColor& color)
{
    return test::solidPicture({200, 120}, color);
}

TEST(HeadPhotoTest, AChangedPictureIsCroppedAgainNotTakenFromTheCache)
{
    HeadPhotoView view;
    QSignalSpy cropped(&view, &HeadPhotoView::cropShown);
    view.set(QStringLiteral("p1"), jpeg(Qt::red), std::nullopt, QStringLiteral("Pat Park"));
    ASSERT_TRUE(cropped.wait(5000));
    EXPECT_GT(view.shown().pixelColor(10, 10).red(), 200);
    EXPECT_EQ(view.shown().width(), view.shown().height()); // the centred square without a face

    // The same person with a new picture of the same size: not the old crop.
    view.set(QStringLiteral("p1"), jpeg(Qt::blue), std::nullopt, QStringLiteral("Pat Park"));
    ASSERT_TRUE(cropped.wait(5000));
    EXPECT_GT(view.shown().pixelColor(10, 10).blue(), 200);

    // Showing the first picture again takes its crop from the cache at once.
    view.set(QStringLiteral("p1"), jpeg(Qt::red), std::nullopt, QStringLiteral("Pat Park"));
    EXPECT_GT(view.shown().pixelColor(10, 10).red(), 200);

    // Without any picture: the initials.
    view.set(QStringLiteral("p2"), std::nullopt, std::nullopt, QStringLiteral("Pat Park"));
    EXPECT_TRUE(view.shown().isNull());
    EXPECT_EQ(initials(QStringLiteral("Pat van Park")), "PP");
}

} // namespace
} // namespace sol
