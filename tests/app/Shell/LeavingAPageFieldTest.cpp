// What was typed into a field on the contact page outlives every way of
// leaving it: another person by a click or a key, a sidebar row, a search,
// closing the window and quitting each save it first, as Return does, to
// the person it was typed for; Escape is what drops it. The note typed on
// the page is kept the same way when the app quits.
#include "tests/app/Shell/LeavingFixture.h"

#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace sol::test {
namespace {

using LeavingAPageFieldTest = LeavingFixture;

TEST_F(LeavingAPageFieldTest, EveryWayOfLeavingSavesWhatWasTypedToThePersonItWasTypedFor)
{
    tasks::waitFor(list().edits().setHidden(true, idOf("Bob Brook")));
    tasks::waitFor(list().edits().setCircle(ContactCircle::closest, idOf("Bea Brook")));
    const struct
    {
        const char* how;
        std::function<void(MainWindow&, QLineEdit* editor)> leave;
    } cases[] = {
        {"Return", [](MainWindow&, QLineEdit* editor) { QTest::keyClick(editor, Qt::Key_Return); }},
        {"a click on another row", [this](MainWindow& w, QLineEdit*) { clickRow(w, "Cy Cole"); }},
        // Focus set in code, then the key at once: the key comes before the
        // field has ended its edit.
        {"the down arrow in the list",
         [](MainWindow& w, QLineEdit*) {
             w.peopleList()->setFocus();
             QTest::keyClick(w.peopleList(), Qt::Key_Down);
         }},
        {"the Trash", [](MainWindow& w, QLineEdit*) { choose(w, sidebar::trashKey); }},
        {"the Archive", [](MainWindow& w, QLineEdit*) { choose(w, sidebar::hiddenKey); }},
        {"a circle without the person",
         [](MainWindow& w, QLineEdit*) { choose(w, sidebar::circleKey(ContactCircle::closest)); }},
        {"a search that hides the person",
         [](MainWindow& w, QLineEdit*) {
             QTest::mouseClick(w.searchField(), Qt::LeftButton);
             QTest::keyClicks(w.searchField(), "brook");
         }},
        {"closing the window", [](MainWindow&, QLineEdit* editor) { pressClose(editor); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString typed = QStringLiteral("555-01%1").arg(++n, 2, 10, QLatin1Char('0'));
        auto w = shown();
        chooseEverybody(*w);
        FieldRow* row = typeIntoPhone(*w, "Ann Abbot", typed);
        ASSERT_TRUE(row && row->editor());
        const qsizetype saves = savesOf("Ann Abbot");
        c.leave(*w, row->editor());
        EXPECT_TRUE(waitFor([&] { return onDisk("home/ann.vcf").contains(typed.toUtf8()); }))
            << onDisk("home/ann.vcf").toStdString();
        finishStartedWork();
        EXPECT_TRUE(onlyOn("home/ann.vcf", typed));
        EXPECT_EQ(savesOf("Ann Abbot"), saves + 1);
        EXPECT_EQ(w->isVisible(), std::string_view(c.how) != "closing the window");
    }
}

TEST_F(LeavingAPageFieldTest, EscapeDropsWhatWasTypedWhereverTheUserGoesNext)
{
    const QByteArray before = onDisk("home/ann.vcf");
    auto w = shown();
    FieldRow* row = typeIntoPhone(*w, "Ann Abbot", "555-0999");
    ASSERT_TRUE(row && row->editor());
    QTest::keyClick(row->editor(), Qt::Key_Escape);
    EXPECT_FALSE(row->editor());
    clickRow(*w, "Cy Cole");
    pressClose(w->peopleList());
    EXPECT_TRUE(waitFor([&] { return !w->isVisible(); }));
    finishStartedWork();
    EXPECT_TRUE(book->writes.isEmpty()) << book->writes.join(", ").toStdString();
    EXPECT_EQ(onDisk("home/ann.vcf"), before);
}

// A field emptied and left asks whether to delete the entry; closing the
// window then waits for the answer instead of closing over the question.
TEST_F(LeavingAPageFieldTest, AnEmptiedFieldAsksBeforeTheWindowClosesAndItsAnswerHolds)
{
    auto w = shown();
    FieldRow* row = typeIntoPhone(*w, "Ann Abbot", QString());
    ASSERT_TRUE(row && row->editor());
    QTest::keyClick(row->editor(), Qt::Key_Delete);
    pressClose(row->editor());
    QMessageBox* question = nullptr;
    ASSERT_TRUE(waitFor([&] {
        question = pane(*w)->editRouter()->pendingQuestion();
        return question && question->isVisible();
    }));
    EXPECT_EQ(question->text(), "Delete this phone?");
    EXPECT_TRUE(w->isVisible());

    // The user keeps the number, and closes again.
    QAbstractButton* keep = nullptr;
    for (QAbstractButton* b : question->buttons())
        if (b->text() == "Cancel")
            keep = b;
    ASSERT_TRUE(keep);
    keep->click();
    ASSERT_TRUE(waitFor([&] { return !pane(*w)->editRouter()->pendingQuestion(); }));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    pressClose(w->peopleList());
    EXPECT_TRUE(waitFor([&] { return !w->isVisible(); }));
    finishStartedWork();
    EXPECT_TRUE(onDisk("home/ann.vcf").contains("555-0100"));
    EXPECT_TRUE(book->writes.isEmpty()) << book->writes.join(", ").toStdString();
}

// Quitting runs the app's own event loop, as a real quit ends it. The app
// ends only once what was typed is on disk, and stays when it can't be
// written, with the window's alert saying why.
TEST_F(LeavingAPageFieldTest, QuittingSavesWhatWasTypedFirstAndStaysWhenItCannot)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the write fails" : "the write lands");
        auto w = shown();
        const QString typed = fails ? QStringLiteral("555-0177") : QStringLiteral("555-0166");
        FieldRow* row = typeIntoPhone(*w, "Ann Abbot", typed);
        ASSERT_TRUE(row && row->editor());
        if (fails)
            book->failAt(1, "save");
        // The test ends the loop once the alert shows and no write is left:
        // a quit that went on after the failure would have ended it first.
        const int code = quitInLoop(*w, [&] {
            if (w->actionErrorAlert() && w->actionErrorAlert()->isVisible() && !pane(*w)->editRouter()->writes().busy())
                QCoreApplication::exit(stayed);
        });
        if (!fails) {
            EXPECT_EQ(code, 0);
            // On disk before the loop ended, not after.
            EXPECT_TRUE(onDisk("home/ann.vcf").contains(typed.toUtf8()));
            continue;
        }
        EXPECT_EQ(code, stayed);
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(onDisk("home/ann.vcf").contains(typed.toUtf8()));
        ASSERT_TRUE(w->actionErrorAlert());
        EXPECT_EQ(w->actionErrorAlert()->informativeText(), "The disk is full.");
        w->actionErrorAlert()->button(QMessageBox::Ok)->click();
    }
}

TEST_F(LeavingAPageFieldTest, QuittingSavesTheNoteTypedOnThePage)
{
    auto w = shown();
    clickRow(*w, "Ann Abbot");
    NotePanel* notes = nullptr;
    ASSERT_TRUE(waitFor([&] {
        notes = pane(*w) ? pane(*w)->notePanel() : nullptr;
        return notes && notes->personID() == idOf("Ann Abbot") && notes->saved() && notes->editor()->isVisible();
    }));
    clickInto(*w, notes->editor());
    QTest::keyClicks(notes->editor(), "Met at the lake");
    // Quit's keys, as a desktop gives them, pressed where the user types:
    // the note keeps the keyboard until the app ends.
    QAction* quit = quitAction(*w);
    ASSERT_TRUE(quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QPlainTextEdit* typedIn = notes->editor();
    const int code = quitInLoop(
        *w, [] {}, [typedIn] { QTest::keySequence(typedIn, QKeySequence(Qt::CTRL | Qt::Key_Q)); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(onDisk("home/ann.vcf").contains("NOTE:Met at the lake")) << onDisk("home/ann.vcf").toStdString();
}

} // namespace
} // namespace sol::test
