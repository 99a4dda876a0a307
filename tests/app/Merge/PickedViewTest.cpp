// The picked-people panel as the user reaches it: everyone chosen with
// Ctrl+A in the list of a main window over a book of a few thousand people,
// and the merge sheet it opens over all of them.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Merge/MergeEntryRow.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Merge/PickedView.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Widgets/CheckRow.h"

#include <QButtonGroup>
#include <QLabel>
#include <QListView>
#include <QPointer>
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

// Merging everyone picked: the sheet is there before its long lists are
// made, its late rows tick as the first ones do, and the merge writes what
// the sheet shows.
TEST_F(PickedViewTest, MergingHundredsPickedShowsTheSheetFirstAndWritesTheTicksOfItsLateRows)
{
    const int count = 200;
    for (int i = 0; i < count; ++i)
        writeFile(QString::fromLatin1(i % 2 ? "home/m%1.vcf" : "work/m%1.vcf").arg(i),
                  QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Many%1;Pat;;;\r\nFN:Pat Many%1\r\n"
                                 "EMAIL;TYPE=HOME:pat%1@many.test\r\nEND:VCARD\r\n")
                      .arg(i)
                      .toUtf8());
    tasks::waitFor(list().load());
    // The cards the merge removes go to the Trash first.
    useTrash();
    const qsizetype everyone = list().people().size();
    ASSERT_EQ(everyone, count + 6);
    std::unique_ptr<MainWindow> main = window();
    main->resize(1200, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    PeopleTable* table = main->peopleList();
    ASSERT_TRUE(waitFor([&] { return table->rowIDs().size() == everyone; }));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    auto* picked = main->detailColumn()->findChild<PickedView*>();
    ASSERT_TRUE(picked);
    ASSERT_TRUE(waitFor([&] { return picked->isVisible(); }));

    QTest::mouseClick(picked->mergeButton(), Qt::LeftButton);
    QPointer<MergeSheet> sheet = main->findChild<MergeSheet*>();
    ASSERT_TRUE(sheet);
    // The sheet is up with its first choices; the others come on later turns.
    EXPECT_GT(sheet->primaryChoices()->buttons().size(), 0);
    EXPECT_LT(sheet->primaryChoices()->buttons().size(), everyone);
    EXPECT_FALSE(sheet->settled());

    // Cancel closes it before its rows are all made, and the button opens a
    // new sheet at once while the closed one still lets its rows go.
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    QPointer<MergeSheet> closed = sheet;
    QTest::mouseClick(picked->mergeButton(), Qt::LeftButton);
    sheet = picked->mergeSheet();
    ASSERT_TRUE(sheet);
    EXPECT_NE(sheet, closed);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(waitFor([&] { return !closed; }));

    ASSERT_TRUE(waitFor(
        [&] { return sheet->resultView() && !sheet->model()->loading() && sheet->model()->note() && sheet->settled(); },
        60000));
    EXPECT_EQ(sheet->primaryChoices()->buttons().size(), everyone);
    QStringList shown;
    MergeEntryRow* late = nullptr;
    for (MergeEntryRow* row : sheet->findChildren<MergeEntryRow*>()) {
        if (row->list() != MergeModel::EntryList::emails)
            continue;
        shown << sheet->model()->result().emails.value(row->index()).value;
        if (row->index() == count - 1)
            late = row;
    }
    EXPECT_EQ(shown.size(), count);
    ASSERT_TRUE(late);
    const QString unticked = sheet->model()->result().emails.value(late->index()).value;
    EXPECT_TRUE(unticked.endsWith(QStringLiteral("@many.test")));

    QTest::mouseClick(late->tick(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !late->tick()->isOn() && sheet->settled(); }));
    EXPECT_TRUE(late->valueLabel()->font().strikeOut());
    EXPECT_TRUE(sheet->model()->dropped().contains(late->id()));

    ASSERT_TRUE(sheet->mergeButton()->isEnabled());
    QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
    waitFor([&] { return !sheet || !sheet->isVisible() || !sheet->model()->working(); }, 60000);
    ASSERT_FALSE(sheet && sheet->isVisible() && sheet->errorLabel()) << sheet->errorLabel()->text().toStdString();
    ASSERT_TRUE(waitFor([&] { return !sheet; }, 60000));
    const auto mergedPerson = [&]() -> std::optional<Person> {
        for (const Person& p : list().people())
            if (p.emailAddresses().contains(QStringLiteral("pat0@many.test")))
                return p;
        return std::nullopt;
    };
    ASSERT_TRUE(waitFor([&] { return mergedPerson() && list().people().size() == 1; }, 60000));
    QSet<QString> expected(shown.cbegin(), shown.cend());
    expected.remove(unticked);
    const QStringList written = mergedPerson()->emailAddresses();
    EXPECT_EQ(QSet<QString>(written.cbegin(), written.cend()), expected);
    EXPECT_FALSE(written.contains(unticked));
}

} // namespace
