// A card with as many entries as the reader takes (10,000 e-mail addresses)
// on the contact page: the page makes row views only near what is shown, so
// their number stays small, yet every entry is reached by scrolling and by
// the keyboard cursor, and an edit begun on one row outlives a scroll away.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Widgets/CardText.h"
#include "tests/app/AppFixture.h"
#include "tests/app/Page/LongCard.h"
#include "tests/common/Wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace sol::test {
namespace {

using longcard::address;

constexpr int written = 10000;
// Views for a few screens of rows; far fewer than the entries.
constexpr int fewViews = 300;

class LongCardPageTest : public AppFixture
{
protected:
    LongCardPageTest()
    {
        writeFile("home/manny.vcf", longcard::vcard(written));
        tasks::waitFor(list().load());
        pane = std::make_unique<PersonPane>(list(), actions);
        pane->resize(640, 800);
        pane->show();
        pane->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        pane->showPerson(*list().person(idOf(longcard::name)));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return pane->shownCard() && page()->rowCount() > 0; }, sol::test::patienceMs));
        entries = page()->rowCount();
    }

    ContactPageView* page() const { return pane->page(); }
    QScrollBar* bar() const { return page()->scrollArea()->verticalScrollBar(); }
    int views() const
    {
        int n = 0;
        for (FieldPanel* panel : page()->panels())
            n += int(panel->pool().size());
        return n;
    }
    // Whether the row is inside the part of the page on screen.
    bool onScreen(const QWidget* row) const
    {
        const int y = row->mapTo(page()->document(), QPoint(0, 0)).y();
        return y >= bar()->value() && y + row->height() <= bar()->value() + page()->scrollArea()->viewport()->height();
    }
    void focusPage()
    {
        QTest::mouseClick(page()->document(), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_TRUE(QTest::qWaitFor([&] { return page()->hasFocus(); }, sol::test::patienceMs));
    }

    DetailActions actions;
    std::unique_ptr<PersonPane> pane;
    int entries = 0;
};

TEST_F(LongCardPageTest, PageDownReachesTheLastEntryWithFewRowViews)
{
    ASSERT_GT(entries, written - 10) << "the reader keeps nearly all";
    EXPECT_LT(views(), fewViews);
    focusPage();
    while (bar()->value() < bar()->maximum()) {
        const int before = bar()->value();
        QTest::keyClick(page(), Qt::Key_PageDown);
        ASSERT_GT(bar()->value(), before);
    }
    const QList<FieldRow*> rows = page()->visibleRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(cardtext::valueOf(rows.last()->valueView()), address(entries - 1));
    EXPECT_TRUE(onScreen(rows.last()));
    EXPECT_FALSE(rows.last()->isHidden());
    EXPECT_LT(views(), fewViews);
    // Every row shown now stands where its entry belongs, one below another.
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i]->y(), rows[i - 1]->y());
}

TEST_F(LongCardPageTest, TheCursorMovesToTheLastEntryAndReturnEditsIt)
{
    focusPage();
    QTest::keyClick(page(), Qt::Key_Down);
    ASSERT_TRUE(page()->markedRow());
    EXPECT_EQ(cardtext::valueOf(page()->markedRow()->valueView()), address(1));

    // Far down the list, as the window's keys put it there.
    page()->setRowCursor(entries - 2);
    page()->showCursor();
    QTest::keyClick(page(), Qt::Key_Down);
    QTest::keyClick(page(), Qt::Key_Down); // the last row stays marked
    ASSERT_TRUE(page()->markedRow());
    EXPECT_EQ(page()->rowCursor(), entries - 1);
    EXPECT_EQ(cardtext::valueOf(page()->markedRow()->valueView()), address(entries - 1));
    EXPECT_TRUE(onScreen(page()->markedRow()));
    EXPECT_LT(views(), fewViews);

    QTest::keyClick(page(), Qt::Key_Return);
    FieldRow* last = page()->markedRow();
    ASSERT_TRUE(last->editor());
    EXPECT_EQ(last->editor()->text(), address(entries - 1));
    QTest::keyClick(last->editor(), Qt::Key_Escape);
}

TEST_F(LongCardPageTest, AnEditBegunOnARowOutlivesAScrollAwayAndBack)
{
    FieldRow* first = page()->visibleRows().first();
    QTest::mouseDClick(first->valueView(), Qt::LeftButton, {}, first->valueView()->rect().center());
    ASSERT_TRUE(first->editor());
    QTest::keyClick(first->editor(), Qt::Key_End);
    QTest::keyClicks(first->editor(), QStringLiteral("x"));

    // The scroll bar dragged to the end and back, the editor keeping the keys.
    bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(cardtext::valueOf(page()->visibleRows().last()->valueView()), address(entries - 1));
    EXPECT_LT(views(), fewViews);
    bar()->triggerAction(QAbstractSlider::SliderToMinimum);

    FieldRow* again = page()->visibleRows().first();
    EXPECT_EQ(again, first);
    ASSERT_TRUE(again->editor());
    EXPECT_EQ(again->editor()->text(), address(0) + QStringLiteral("x"));
    QTest::keyClick(again->editor(), Qt::Key_Escape);
}

// Row heights come from the value's letters without laying it out; a value
// that wraps must still get every line it takes, whatever its letters.
TEST(RowHeights, AreAsTallAsTheValueLaidOut)
{
    const struct
    {
        const char* name;
        QString value;
        int width;
    } cases[] = {
        {"short address", QStringLiteral("person9999@example.org"), 636},
        {"address near the width", QStringLiteral("a.rather.long.mailbox.name.for.someone@departments.example.org"),
         500},
        {"wide letters that wrap", QStringLiteral("WWW MMM ").repeated(12), 636},
        {"narrow letters that wrap", QStringLiteral("il. ").repeated(70), 636},
        {"letters beyond ASCII", QStringLiteral("\u00FC\u00E9\u00F1\u00E5 \u4E2D\u6587 ").repeated(20), 636},
        {"narrow row", QStringLiteral("someone@example.org and more words"), 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PanelRow row{PanelRow::Type::text, {QStringLiteral("home"), c.value, QStringLiteral("e1")}, {}, {}};
        FieldRow view;
        // Shown, so the resize lays the value out at the row's width, not
        // at the width a window has before it is first shown.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        view.configure(row, FieldKind::email);
        const int height = FieldRow::heightOf(row, c.width, FieldKind::email);
        view.resize(c.width, height);
        QLabel* value = view.valueView();
        ASSERT_EQ(value->width(), c.width - pagemetrics::valueLeft);
        EXPECT_GE(height, value->heightForWidth(value->width()));
        EXPECT_EQ(height, view.heightFor(c.width));
    }
}

} // namespace
} // namespace sol::test
