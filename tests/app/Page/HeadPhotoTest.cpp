#include "SolContacts/Page/HeadPhotoView.h"
#include "SolContacts/Widgets/Avatar.h"
#include "tests/common/Pictures.h"
#include "tests/common/Wait.h"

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
    ASSERT_TRUE(cropped.wait(test::patienceMs));
    EXPECT_GT(view.shown().pixelColor(10, 10).red(), 200);
    EXPECT_EQ(view.shown().width(), view.shown().height()); // the centred square without a face

    // The same person with a new picture of the same size: not the old crop.
    view.set(QStringLiteral("p1"), jpeg(Qt::blue), std::nullopt, QStringLiteral("Pat Park"));
    ASSERT_TRUE(cropped.wait(test::patienceMs));
    EXPECT_GT(view.shown().pixelColor(10, 10).blue(), 200);

    // Showing the first picture again takes its crop from the cache at once.
    view.set(QStringLiteral("p1"), jpeg(Qt::red), std::nullopt, QStringLiteral("Pat Park"));
    EXPECT_GT(view.shown().pixelColor(10, 10).red(), 200);

    // Without any picture: the initials.
    view.set(QStringLiteral("p2"), std::nullopt, std::nullopt, QStringLiteral("Pat Park"));
    EXPECT_TRUE(view.shown().isNull());
}

// Without a picture the head photo draws the letters every round picture of
// the person shows: from the letters of the name's first two words that have
// one, never its marks, punctuation or direction controls. Each name is drawn
// as the name made of its initials alone is.
TEST(HeadPhotoTest, InitialsComeFromTheLettersOfTheName)
{
    struct Case
    {
        const char* name;
        QString drawn;
        QString sameAs;
    };
    const Case cases[] = {
        {"markup", QStringLiteral("<b>x</b> lee"), QStringLiteral("B L")},
        {"three words: the first two", QStringLiteral("Pat van Park"), QStringLiteral("P V")},
        {"a right-to-left override", QStringLiteral("\u202Eeve mallory"), QStringLiteral("E M")},
        {"isolates and a leading mark", QStringLiteral("\u2068\u0301ann\u2069 \u00ablee\u00bb"), QStringLiteral("A L")},
        {"no letters: an empty disc", QStringLiteral("<<>> 42 --"), QString()},
    };
    const auto drawnFor = [](const QString& name) {
        HeadPhotoView view;
        view.resize(80, 80);
        view.set(QStringLiteral("p"), std::nullopt, std::nullopt, name);
        return view.grab().toImage();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(avatar::initials(c.drawn), avatar::initials(c.sameAs));
        EXPECT_EQ(drawnFor(c.drawn), drawnFor(c.sameAs));
    }
}

} // namespace
} // namespace sol
