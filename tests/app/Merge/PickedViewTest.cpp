// The picked-people panel as the user reaches it: everyone chosen with
// Ctrl+A in the list of a main window over a book of a few thousand people,
// and the merge sheet it opens over all of them.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Merge/MergeEntryRow.h"
#include "SolContacts/Merge/MergeResultView.h"
#include "SolContacts/Merge/MergeRows.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Merge/PickedView.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Widgets/CheckRow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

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

// Merging everyone picked: the sheet makes rows only for what is in view,
// its rows at the end, made as the form is scrolled to them with the
// keyboard, tick as the first ones do, and the merge writes what the sheet
// holds.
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
    // The sheet is up with a choice for everyone, and rows for those in view.
    EXPECT_EQ(sheet->choiceRows()->count(), everyone);
    EXPECT_GT(sheet->primaryChoices()->buttons().size(), 0);
    EXPECT_LT(sheet->primaryChoices()->buttons().size(), everyone);

    // Cancel closes it, and the button opens a new sheet at once.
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
    MergeModel* model = sheet->model();
    MergeRows* emails = sheet->resultView()->entryRows(MergeModel::EntryList::emails);
    ASSERT_TRUE(emails);
    ASSERT_EQ(emails->count(), count);
    ASSERT_EQ(model->result().emails.size(), count);
    EXPECT_LT(sheet->primaryChoices()->buttons().size(), everyone);

    // To the end of the form with Page Down, as far as it goes.
    QScrollArea* scroll = sheet->scrollArea();
    QTest::mouseClick(scroll->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(QApplication::focusWidget(), scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    for (int page = 0; page < 1000 && bar->value() < bar->maximum(); ++page)
        QTest::keyClick(scroll, Qt::Key_PageDown);
    ASSERT_EQ(bar->value(), bar->maximum());
    ASSERT_TRUE(waitFor([&] { return sheet->settled(); }));

    // The rows there show their own entries; the last one is in sight.
    MergeEntryRow* last = nullptr;
    for (QWidget* view : emails->shownViews()) {
        auto* row = qobject_cast<MergeEntryRow*>(view);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->valueLabel()->toolTip().contains(model->result().emails.value(row->index()).value));
        if (row->index() == count - 1)
            last = row;
    }
    ASSERT_TRUE(last);
    EXPECT_TRUE(
        scroll->viewport()->rect().contains(QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size())));
    EXPECT_LT(emails->viewCount(), count);
    const QString unticked = model->result().emails.last().value;
    EXPECT_TRUE(unticked.endsWith(QStringLiteral("@many.test")));

    QTest::mouseClick(last->tick(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !last->tick()->isOn() && sheet->settled(); }));
    EXPECT_TRUE(last->valueLabel()->font().strikeOut());
    EXPECT_TRUE(model->dropped().contains(last->id()));
    EXPECT_EQ(last->index(), count - 1);
    QStringList held;
    for (const ContactDraft::Field& e : model->result().emails)
        held << e.value;

    ASSERT_TRUE(sheet->mergeButton()->isEnabled());
    QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
    waitFor([&] { return !sheet || !sheet->isVisible() || !sheet->model()->working(); });
    ASSERT_FALSE(sheet && sheet->isVisible() && sheet->errorLabel()) << sheet->errorLabel()->text().toStdString();
    ASSERT_TRUE(waitFor([&] { return !sheet; }));
    const auto mergedPerson = [&]() -> std::optional<Person> {
        for (const Person& p : list().people())
            if (p.emailAddresses().contains(QStringLiteral("pat0@many.test")))
                return p;
        return std::nullopt;
    };
    ASSERT_TRUE(waitFor([&] { return mergedPerson() && list().people().size() == 1; }));
    QSet<QString> expected(held.cbegin(), held.cend());
    EXPECT_EQ(expected.size(), count);
    expected.remove(unticked);
    const QStringList written = mergedPerson()->emailAddresses();
    EXPECT_EQ(QSet<QString>(written.cbegin(), written.cend()), expected);
    EXPECT_FALSE(written.contains(unticked));
}

// A 5,000-character name and a 300-character company, as a card may hold
// them: the picked panel cuts the name and keeps the account after it, and
// the merge sheet cuts them too and stays within its window; the whole value
// shows on hover.
TEST_F(PickedViewTest, ALongNameOrCompanyIsCutWithItsAccountInSightAndTheSheetStaysInItsWindow)
{
    QString name;
    for (int i = 0; name.size() < 5000; ++i)
        name += QStringLiteral("Longname%1").arg(i % 10);
    name.truncate(5000);
    const QString company = QString(300, QLatin1Char('C'));
    writeFile("home/long.vcf", QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1;Pat;;;\r\nFN:Pat %1\r\nORG:%2\r\n"
                                              "EMAIL:pat@long.test\r\nEND:VCARD\r\n")
                                   .arg(name, company)
                                   .toUtf8());
    writeFile("work/long.vcf", QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1;Pat;;;\r\nFN:Pat %1\r\nORG:%2 Two\r\n"
                                              "END:VCARD\r\n")
                                   .arg(name, company)
                                   .toUtf8());
    tasks::waitFor(list().load());
    std::unique_ptr<MainWindow> main = window();
    main->resize(1200, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    PeopleTable* table = main->peopleList();
    ASSERT_TRUE(waitFor([&] { return table->rowIDs().size() == list().people().size(); }));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    auto* picked = main->detailColumn()->findChild<PickedView*>();
    ASSERT_TRUE(picked);
    ASSERT_TRUE(waitFor([&] { return picked->isVisible(); }));

    // Each long line in the panel: the name cut, the account still there.
    QListView* area = picked->namesArea();
    const QStringList lines = picked->lines();
    int longOnes = 0;
    for (int row = 0; row < lines.size(); ++row) {
        if (!lines[row].contains(QStringLiteral("Longname")))
            continue;
        ++longOnes;
        const QString shown = picked->shownLine(row);
        SCOPED_TRACE(shown.left(200).toStdString());
        EXPECT_LE(area->fontMetrics().horizontalAdvance(shown), area->viewport()->width());
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2068Home\u2069"))
                    || shown.endsWith(QStringLiteral("\u2068Work\u2069")));
        EXPECT_TRUE(area->model()->index(row, 0).data(Qt::ToolTipRole).toString().contains(name));
    }
    EXPECT_EQ(longOnes, 2);

    // The sheet over everyone stays within the window, and shows no wider
    // than what it shows the form in.
    QTest::mouseClick(picked->mergeButton(), Qt::LeftButton);
    QPointer<MergeSheet> sheet = picked->mergeSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitFor(
        [&] { return sheet->resultView() && !sheet->model()->loading() && sheet->model()->note() && sheet->settled(); },
        20000));
    EXPECT_LE(sheet->width(), main->width());
    EXPECT_LE(sheet->minimumSizeHint().width(), main->width());
    QScrollArea* scroll = sheet->scrollArea();
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    int longChoices = 0;
    for (QAbstractButton* choice : sheet->primaryChoices()->buttons()) {
        if (!choice->toolTip().contains(QStringLiteral("Longname")))
            continue;
        ++longChoices;
        EXPECT_LE(choice->width(), scroll->viewport()->width());
        EXPECT_TRUE(choice->text().endsWith(QStringLiteral("\u2068Home\u2069"))
                    || choice->text().endsWith(QStringLiteral("\u2068Work\u2069")));
        EXPECT_TRUE(choice->toolTip().contains(name));
    }
    EXPECT_EQ(longChoices, 2);
    // The company's pick menu offers both values, each on one line of a
    // menu no wider than the window.
    QToolButton* pick = sheet->resultView()->pickButton(&ContactDraft::organization);
    ASSERT_TRUE(pick && !pick->isHidden());
    QMenu* menu = pick->menu();
    menu->popup(pick->mapToGlobal(QPoint(0, pick->height())));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    EXPECT_LE(menu->width(), main->width());
    int longItems = 0;
    for (const QAction* item : menu->actions())
        if (item->toolTip().contains(company)) {
            ++longItems;
            EXPECT_TRUE(item->text().contains(QChar(0x2026)));
        }
    EXPECT_EQ(longItems, 2);
    menu->hide();
    sheet->reject();
    ASSERT_TRUE(waitFor([&] { return !sheet; }));
}

} // namespace
