// A merge sheet the user edited (its note typed in) whose Merge was pressed:
// once the merge runs, the sheet's choices are sent, so the sheet no longer
// holds Quit or the close of the window; the app waits for the merge, the
// status line saying so, and goes once it has ended whole.
#include "tests/app/Shell/LeavingFixture.h"

#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Merge/MergeResultView.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Merge/PickedView.h"
#include "SolContacts/People/StatusLine.h"
#include "SolContacts/Shell/AppLeaving.h"

#include <QPushButton>

namespace sol::test {
namespace {

class LeavingAnEditedMerge : public LeavingFixture, public ::testing::WithParamInterface<Way>
{
protected:
    LeavingAnEditedMerge() { hideOtherWindows(); }
    ~LeavingAnEditedMerge() override { book->release(); }

    static QString statusOf(MainWindow& w)
    {
        auto* status = w.findChild<StatusLine*>();
        return status ? status->QLabel::text() : QString();
    }
};

TEST_P(LeavingAnEditedMerge, QuitWaitsForTheMergeOfAnEditedSheetAndGoes)
{
    const Way way = GetParam();
    MainWindow* w = openWindow();
    MainWindow* other = way == Way::quitElsewhere ? openWindow() : nullptr;
    QPointer<MainWindow> here = w;

    // The Danas found by the search, both picked, and the merge sheet opened
    // over them from the picked view.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::mouseClick(w->searchField(), Qt::LeftButton);
    QTest::keyClicks(w->searchField(), "Dunn");
    PeopleTable* table = w->peopleList();
    ASSERT_TRUE(waitFor([&] { return table->rowIDs().size() == 2; }));
    const QModelIndex first = table->rowsModel().index(table->rowsModel().rowOf(table->rowIDs().first()), 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    auto* picked = w->detailColumn()->findChild<PickedView*>();
    ASSERT_TRUE(picked && waitFor([&] { return picked->isVisible(); }));
    QTest::mouseClick(picked->mergeButton(), Qt::LeftButton);
    QPointer<MergeSheet> sheet = picked->mergeSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitFor([&] {
        return sheet->model() && !sheet->model()->loading() && sheet->settled() && sheet->resultView()
               && sheet->resultView()->noteEditor() && sheet->mergeButton()->isEnabled();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data()));
    QPlainTextEdit* note = sheet->resultView()->noteEditor();
    QTest::mouseClick(note->viewport(), Qt::LeftButton);
    QTest::keyClicks(note, "Met at the lake");
    ASSERT_TRUE(sheet->edited());

    // The merge's first write waits.
    book->holdAt(1);
    QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return book->holding(); }));
    ASSERT_TRUE(sheet && sheet->isVisible() && sheet->edited());

    QString waitingText;
    bool released = false;
    const int code = quitInLoop(
        *w,
        [&] {
            // Held by the sheet: the test ends the loop itself.
            if (sheet && sheet->goingNote()->text().startsWith(QStringLiteral("Choose ")))
                QCoreApplication::exit(stayed);
            if (!released && book->holding() && app->leaving().waiting() && here
                && statusOf(*here).contains(" when ")) {
                waitingText = statusOf(*here);
                released = true;
                book->release();
            }
        },
        [&] {
            switch (way) {
            case Way::quitHere:
                QTest::keySequence(note, QKeySequence(Qt::CTRL | Qt::Key_Q));
                break;
            case Way::quitElsewhere:
                other->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(other));
                QTest::keySequence(other->peopleList(), QKeySequence(Qt::CTRL | Qt::Key_Q));
                break;
            case Way::closeLast: w->close(); break;
            }
        });

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(released);
    EXPECT_TRUE(waitingText.contains(way == Way::closeLast ? "Closing when " : "Quitting when "))
        << waitingText.toStdString();
    tasks::waitFor(list().load());
    int danas = 0;
    for (const Person& p : list().people())
        danas += p.displayName() == QStringLiteral("Dana Dunn");
    EXPECT_EQ(danas, 1);
    EXPECT_FALSE(list().actionError());
}

INSTANTIATE_TEST_SUITE_P(Leaving, LeavingAnEditedMerge,
                         ::testing::Values(Way::quitHere, Way::quitElsewhere, Way::closeLast),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(nameOf(info.param)); });

} // namespace
} // namespace sol::test
