// The picked-people panel as the user reaches it: everyone chosen with
// Ctrl+A in the list of a main window over a book of a few thousand people.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Merge/PickedView.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace sol;
using namespace sol::test;

namespace {

class PickedViewTest : public ShellFixture
{
protected:
    // A book of `count` more people, the last of them "Zed Zylstra" so that
    // they are listed last.
    void addPeople(int count)
    {
        for (int i = 0; i < count - 1; ++i)
            writeCard(i % 2 ? "home" : "work", QStringLiteral("p%1.vcf").arg(i), QStringLiteral("Gwen%1").arg(i),
                      QStringLiteral("Miller%1").arg(i % 97));
        writeCard("work", "zed.vcf", "Zed", "Zylstra");
        tasks::waitFor(list().load());
        ASSERT_EQ(list().people().size(), count + 6);
    }
};

TEST_F(PickedViewTest, CtrlAOnThousandsMakesOnlyTheLinesInSightAndScrollsToTheLast)
{
    addPeople(3000);
    std::unique_ptr<MainWindow> main = window();
    main->resize(1200, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    PeopleTable* table = main->peopleList();
    ASSERT_TRUE(waitFor([&] { return table->rowIDs().size() == 3006; }));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);

    auto* picked = main->detailColumn()->findChild<PickedView*>();
    ASSERT_TRUE(picked);
    ASSERT_TRUE(waitFor([&] { return picked->isVisible(); }));
    EXPECT_EQ(picked->titleLabel()->text(), "3006 Contacts Selected");
    EXPECT_EQ(picked->mergeButton()->text(), "Merge 3006 Contacts\u2026");
    const QStringList lines = picked->lines();
    ASSERT_EQ(lines.size(), 3006);
    EXPECT_EQ(lines.first(), picked->shownLine(0));

    // No widget per person: the names area holds a fixed handful of widgets
    // whatever the pick, and is no taller than its bound.
    QListView* area = picked->namesArea();
    EXPECT_LT(area->findChildren<QWidget*>().size(), 10);
    EXPECT_LT(picked->findChildren<QLabel*>().size(), 10);
    EXPECT_LE(area->height(), 260);
    EXPECT_TRUE(area->indexAt(QPoint(20, 2)).isValid());
    EXPECT_EQ(area->indexAt(QPoint(20, 2)).row(), 0);

    // Scrolling the names to their end shows the last person, whole.
    area->setFocus();
    QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
    const QModelIndex last = area->model()->index(3005, 0);
    ASSERT_TRUE(waitFor([&] { return area->viewport()->rect().contains(area->visualRect(last)); }));
    EXPECT_TRUE(lines.last().contains("Zed Zylstra"));
    EXPECT_EQ(picked->shownLine(3005), lines.last());
    EXPECT_EQ(area->indexAt(QPoint(20, area->viewport()->height() - 4)).row(), 3005);
}

} // namespace
