// Initials of the round picture, and the second line and frames of a person row.
#include "SolContacts/Shell/Avatar.h"
#include "SolContacts/Shell/PeopleTableDelegate.h"

#include <gtest/gtest.h>

using namespace sol;

TEST(Avatar, InitialsTakeTheFirstLetterOfTheFirstTwoWordsThatHaveOne)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"red green blue", "RG"}, {"ox", "O"},         {"(ab) cd", "AC"}, {"42", ""},
        {"", ""},                 {"  ann   lee ", "AL"}, {"7 up ok", "UO"}, {"\u00e9mile zola", "\u00c9Z"},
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
