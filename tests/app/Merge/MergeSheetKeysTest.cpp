// The merge sheet from the keyboard and the mouse: Return presses the button
// with the focus, and Merge from anywhere else once Merge is on, and does
// nothing while Merge is off; its note takes a dropped file as the app's other notes
// do; and once the sheet has closed over a merge still under way, no check
// of the merged card's size starts for it.
#include "tests/app/Merge/MergeFixture.h"
#include "tests/common/Wait.h"

#include "SolContacts/Merge/MergeResultView.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Widgets/PlainTextEdit.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

namespace sol::test {
namespace {

class MergeSheetKeysTest : public MergeFixture
{
protected:
    ~MergeSheetKeysTest() override { book->release(); }

    // The sheet over the group, opened as the app opens it, in front.
    MergeSheet* open()
    {
        auto* m = new MergeModel(
            *list, [this] { return photoStore; }, group({a, b, c}), [this](const QString& id) { merged << id; },
            &owner);
        MergeSheet* sheet = MergeSheet::present(m, nullptr);
        // Where the sheet itself put the keyboard, before the window system
        // had its say.
        focusAsPresented = sheet->focusWidget();
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        settle(*m);
        EXPECT_TRUE(waitUntil([&] { return sheet->settled() && sheet->resultView(); }));
        QCoreApplication::processEvents();
        return sheet;
    }

    // Return where the keyboard is.
    static void pressReturn(MergeSheet* sheet)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        ASSERT_EQ(focus->window(), sheet);
        QTest::keyClick(focus, Qt::Key_Return);
    }

    QObject owner;
    QPointer<QWidget> focusAsPresented;
};

// Where the focus is when Return is pressed: as the sheet opened (on no
// button), in the result's given name, or on Merge or Cancel as Shift+Tab
// leaves it.
enum class Focus { asOpened, givenName, merge, cancel };

const char* focusName()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->metaObject()->className() : "nothing";
}

class ReturnOnTheSheet : public MergeSheetKeysTest, public ::testing::WithParamInterface<Focus>
{
protected:
    // Shift+Tab from where the focus is until it reaches the button; false
    // when it comes back round without reaching it.
    static bool backTabTo(QWidget* button)
    {
        QWidget* start = QApplication::focusWidget();
        if (!start)
            return false;
        QWidget* at = start;
        do {
            QTest::keyClick(at, Qt::Key_Backtab, Qt::ShiftModifier);
            at = QApplication::focusWidget();
        } while (at && at != button && at != start);
        return at == button;
    }
};

// The sheet opens with the keyboard on no button, and stays so once Merge
// is on. Return presses the button that has the focus; elsewhere it presses
// Merge once Merge is on, and while Merge is off it does nothing.
TEST_P(ReturnOnTheSheet, PressesTheFocusedButtonElseMergeOnceItIsOn)
{
    addGroup();
    QPointer<MergeSheet> sheet = open();
    ASSERT_TRUE(sheet);
    QPointer<MergeModel> model = sheet->model();
    ASSERT_TRUE(sheet->mergeButton()->isEnabled());
    // The keyboard starts on the form as a whole: on no button, and on no
    // field in it, which would have scrolled the form away from its top.
    EXPECT_EQ(QApplication::focusWidget(), sheet->scrollArea()) << "the focus as the sheet opened: " << focusName();
    EXPECT_EQ(focusAsPresented, sheet->scrollArea());
    EXPECT_EQ(sheet->scrollArea()->verticalScrollBar()->value(), 0);
    switch (GetParam()) {
    case Focus::asOpened: break;
    case Focus::givenName: {
        QLineEdit* given = sheet->resultView()->fieldEdit(&ContactDraft::givenName);
        ASSERT_TRUE(given);
        QTest::mouseClick(given, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), given);
        break;
    }
    case Focus::merge: ASSERT_TRUE(backTabTo(sheet->mergeButton())); break;
    case Focus::cancel: ASSERT_TRUE(backTabTo(sheet->cancelButton())); break;
    }
    if (GetParam() == Focus::cancel) {
        const QMap<QString, QByteArray> before = files();
        const QStringList writesBefore = book->writes;
        pressReturn(sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, patienceMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model; }, patienceMs));
        EXPECT_TRUE(merged.isEmpty());
        EXPECT_EQ(book->writes, writesBefore);
        EXPECT_EQ(files(), before);
        return;
    }
    // The merge's first write waits: Merge is off meanwhile.
    book->holdAt(1);
    pressReturn(sheet);
    ASSERT_TRUE(waitUntil([&] { return book->holding(); }));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(model->working());
    EXPECT_FALSE(sheet->mergeButton()->isEnabled());
    // Merge, gone off, has not handed the keyboard on to Cancel: it went
    // back to the form, or stayed in the field it was in.
    EXPECT_NE(QApplication::focusWidget(), sheet->cancelButton());
    if (GetParam() == Focus::givenName)
        EXPECT_EQ(QApplication::focusWidget(), sheet->resultView()->fieldEdit(&ContactDraft::givenName));
    else
        EXPECT_EQ(QApplication::focusWidget(), sheet->scrollArea()) << "the focus once Merge went off: " << focusName();

    // Return while Merge is off neither cancels nor merges again.
    const QStringList writes = book->writes;
    pressReturn(sheet);
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(book->writes, writes);

    book->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet && !model; }, patienceMs));
    EXPECT_EQ(merged.size(), 1);
    EXPECT_FALSE(exists(c));
}

INSTANTIATE_TEST_SUITE_P(, ReturnOnTheSheet,
                         ::testing::Values(Focus::asOpened, Focus::givenName, Focus::merge, Focus::cancel),
                         [](const ::testing::TestParamInfo<Focus>& info) {
                             switch (info.param) {
                             case Focus::asOpened: return "WithTheFocusAsTheSheetOpened";
                             case Focus::givenName: return "WithTheFocusInAField";
                             case Focus::merge: return "WithTheFocusOnMerge";
                             case Focus::cancel: return "WithTheFocusOnCancel";
                             }
                             return "";
                         });

// A file dropped on the sheet's note puts its path where it was let go, as
// on the app's other notes, and the merge takes the note as it then is.
TEST_F(MergeSheetKeysTest, AFileDroppedOnTheNoteGoesInWhereItWasLetGo)
{
    addGroup();
    QPointer<MergeSheet> sheet = open();
    ASSERT_TRUE(sheet);
    QPlainTextEdit* note = sheet->resultView()->noteEditor();
    ASSERT_TRUE(note);
    ASSERT_TRUE(qobject_cast<PlainTextEdit*>(note));
    const QString before = note->toPlainText();
    ASSERT_FALSE(before.isEmpty());

    const QString path = QStringLiteral("/tmp/dragged/\u00C9mile Novak.vcf");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    data.setText(path);
    // Let go at the start of the note's first line.
    const QPoint at = note->cursorRect(QTextCursor(note->document())).center();
    QWidget* target = note->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    EXPECT_EQ(note->toPlainText(), path + before);
    EXPECT_EQ(sheet->model()->note(), path + before);
    sheet->reject();
}

// Typed just before Merge and Cancel, a change would have its check of the
// merged card's size start a moment later. The sheet closed meanwhile with
// its merge under way, so the model lives on for the merge: that check,
// over thousands of people, would build the whole merged card for nobody;
// none starts.
TEST_F(MergeSheetKeysTest, NoCheckOfTheMergedCardStartsForASheetClosedWithItsMergeUnderWay)
{
    addGroup();
    QPointer<MergeSheet> sheet = open();
    ASSERT_TRUE(sheet);
    QPointer<MergeModel> model = sheet->model();
    ASSERT_TRUE(waitUntil([&] { return !book->checksStopped.isEmpty() && !model->fitChecking(); }));
    QPlainTextEdit* note = sheet->resultView()->noteEditor();
    ASSERT_TRUE(note);
    QTest::mouseClick(note->viewport(), Qt::LeftButton);
    QTest::keyClick(note, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(note, " Tea!");
    book->holdAt(1);
    QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return book->holding(); }));
    // The merge's own check went through, told nothing to stop.
    const QList<bool> checks = book->checksStopped;
    ASSERT_EQ(checks.last(), false);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, patienceMs));
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->working());
    // What must not happen gets a short wait: several times the pause a
    // check waits for after a change.
    EXPECT_FALSE(QTest::qWaitFor([&] { return book->checksStopped.size() > checks.size(); }, 2000));
    book->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model; }, patienceMs));
    EXPECT_EQ(book->checksStopped, checks);
    EXPECT_EQ(merged.size(), 1);
}

} // namespace
} // namespace sol::test
