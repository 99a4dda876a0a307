// The small widgets the list, the page and the sheets share: the lettering
// label, the wordmark, the check row and the panel.
#include "SolContacts/Widgets/CheckRow.h"
#include "SolContacts/Widgets/ContactsWordmark.h"
#include "SolContacts/Widgets/HouseLabel.h"
#include "SolContacts/Widgets/Panel.h"
#include "tests/common/TempDir.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace sol;

namespace {

// The expected names show the rule: a prefix for the face (h, l or w), then the text in lower
// case, with each run of other characters than plain letters and digits turned into one hyphen and
// none left at either end. So "R&D 2" gives "l-r-d-2", and the é of "Café Noir" counts as a gap,
// not as an e. Text with nothing usable leaves the bare prefix "h-".
TEST(HouseLabelTest, AssetNames)
{
    struct Case
    {
        QString text;
        HouseFace face;
        QString name;
    };
    const Case cases[] = {
        {"Accounts", HouseFace::heading, "h-accounts"},
        {"Good Friends", HouseFace::label, "l-good-friends"},
        {"good-friends", HouseFace::label, "l-good-friends"},
        {"  ,, Hello World ,", HouseFace::wordmark, "w-hello-world"},
        {"R&D 2", HouseFace::label, "l-r-d-2"},
        {"Café Noir", HouseFace::label, "l-caf-noir"},
        {"!?", HouseFace::heading, "h-"},
        {"Accounts", HouseFace::label, "l-accounts"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HouseLabel::assetName(c.text, c.face), c.name) << c.text.toStdString();
}

TEST(HouseLabelTest, PictureWhenThereIsOneElseBoldText)
{
    sol::test::TempDir dir;
    dir.write("h-accounts.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='80'>"
                                "<rect width='300' height='80'/></svg>");
    // The image folder is set on the class, not on one label, so the last line must put the
    // resource folder back or later tests in this process would look in a deleted directory. The
    // checks between are EXPECTs, which carry on after a failure, so that line is still reached.
    HouseLabel::setImageFolder(dir.path());

    HouseLabel drawn("Accounts", HouseFace::heading, 11);
    EXPECT_TRUE(drawn.showsPicture());
    // The height is 80 × 0.11 = 8.8, which comes out as 9.
    EXPECT_EQ(drawn.size(), QSize(33, 9)); // 300 × 80 at 11 / 100, whole pixels
    EXPECT_EQ(drawn.accessibleName(), "Accounts");
    EXPECT_EQ(HouseLabel::imageSize("h-accounts"), QSizeF(300, 80));

    HouseLabel fallback("Circles", HouseFace::heading, 11);
    EXPECT_FALSE(fallback.showsPicture());
    EXPECT_EQ(fallback.text(), "Circles");
    EXPECT_TRUE(fallback.font().bold());

    // A missing picture is looked for again: one that appears later is found.
    EXPECT_FALSE(HouseLabel::imageSize("h-circles"));
    // The picture has no shapes in it: the width and height on its root element are enough for
    // imageSize.
    dir.write("h-circles.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='50'/>");
    EXPECT_EQ(HouseLabel::imageSize("h-circles"), QSizeF(200, 50));
    HouseLabel::setImageFolder(QStringLiteral(":/lettering"));
}

TEST(ContactsWordmarkTest, ScalesWithItsSize)
{
    ContactsWordmark mark(17);
    // At size 17 the three measures are 2.2, 0.5 and 0.27 times the size.
    EXPECT_DOUBLE_EQ(mark.logoSide(), 37.4);
    EXPECT_DOUBLE_EQ(mark.logoRadius(), 8.5);
    EXPECT_NEAR(mark.lineOverlap(), 4.59, 1e-9);
    EXPECT_EQ(mark.accessibleName(), "Solmira Contacts");
    const auto labels = mark.findChildren<HouseLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->houseText(), "Solmira");
    EXPECT_EQ(labels[1]->houseText(), "Contacts");
    mark.resize(mark.sizeHint());
    // The second line reaches up into the first.
    EXPECT_LT(labels[1]->y(), labels[0]->y() + labels[0]->height());
}

TEST(CheckRowTest, AsksTheOwnerAndChangesNothingItself)
{
    // Declared before the row because the callback holds a reference to it.
    QList<bool> asked;
    auto* label = new QLabel("Home");
    CheckRow row(
        false, false, [&](bool on) { asked.append(on); }, label);
    row.resize(300, 24);
    row.show();
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(8, 12));   // the box
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(280, 12)); // the blank right of the label
    // Both clicks ask for true because the row asks for the opposite of its own state, which stays
    // off until setOn is called. A row that switched itself would have asked for false the second
    // time.
    EXPECT_EQ(asked, (QList<bool>{true, true}));
    EXPECT_FALSE(row.isOn());

    row.setOn(true);
    // This click lands on the label, a widget of its own, and must still reach the row's callback.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(asked.last(), false);

    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row.graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 1.0);
    row.setDisabled(true);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(8, 12));
    // Three is two clicks on the row and one on the label; the click on the disabled row adds
    // nothing.
    EXPECT_EQ(asked.size(), 3);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.6);
}

TEST(PanelTest, HeadingRowOnlyWithATitleOrAnAccessory)
{
    Panel bare(std::nullopt, nullptr, new QLabel("x"));
    EXPECT_FALSE(bare.hasHeadingRow());

    Panel accessoryOnly(std::nullopt, new QLabel("Edit"), new QLabel("x"));
    ASSERT_TRUE(accessoryOnly.hasHeadingRow());
    // A count of one shows that no empty title label is made beside the accessory.
    EXPECT_EQ(accessoryOnly.headingRow()->findChildren<QLabel*>().size(), 1);

    Panel titled(QStringLiteral("Notes"), nullptr, new QLabel("x"));
    ASSERT_TRUE(titled.hasHeadingRow());
    EXPECT_EQ(titled.headingRow()->findChild<QLabel*>()->text(), "Notes");
}

TEST(PanelTest, PosterChangesTheFill)
{
    Panel panel(QStringLiteral("Phone"), nullptr, new QLabel("x"));
    // Kept as a copy, so that it still holds the first fill after setOnPoster.
    const QColor plain = panel.boxFill();
    EXPECT_NEAR(plain.alphaF(), 0.08, 0.01);
    panel.setOnPoster(true);
    EXPECT_NE(panel.boxFill(), plain);
    EXPECT_GT(panel.boxFill().alphaF(), 0.3);
}

} // namespace
