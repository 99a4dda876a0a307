// Edits on the person page in a main window over a real address book whose
// next write can be made to fail: Edit pressed again finishes the inline
// edit as Save does, and a note or quick-edit write that fails after its
// panel or popover moved on reaches the window's alert instead of vanishing.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorForm.h"
#include "SolContacts/Editor/InlineContactEditor.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/QuickEditView.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"
#include "tests/kit/PeopleList/FaultyAddressBook.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace sol::test {
namespace {

// Each test gets an app rebuilt over a FaultyAddressBook that wraps a SystemAddressBook, one shown
// window and that window's person pane. A test selects a person, changes something through the
// page, and either arms the book with failAt or hooks beforeCall to act in the middle of a write.
// It then waits for the write to end and compares the card read back through the list with what
// the editor, popover or alert shows.
class PaneEditsKeptTest : public AppFixture
{
protected:
    PaneEditsKeptTest()
    {
        // Written before the new app loads its list, so Nia is in it. "Likes tea." is the note
        // that must survive the failed note write.
        writeFile("home/nia.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nash;Nia;;;\r\nFN:Nia Nash\r\n"
                                  "NOTE:Likes tea.\r\nEND:VCARD\r\n");
        // The app again, on the same store behind a book that can fail.
        tasks::userInitiated().waitForDone();
        tasks::utility().waitForDone();
        QCoreApplication::processEvents();
        // The old app goes before the new one is built, so the two never share the store. The
        // pools were drained and posted events delivered first, to keep late results of the old
        // app out of the change.
        app.reset();
        // The fixture keeps its own pointer to the book the app uses, so a test can arm faults and
        // read the writes while the app runs.
        book = std::make_shared<FaultyAddressBook>(std::make_shared<SystemAddressBook>(root));
        app = std::make_unique<SolContactsApp>(book);
        tasks::waitFor(list().load());
        win = window();
        win->resize(1000, 800);
        win->show();
        pane = win->detailColumn()->personPane();
    }

    ~PaneEditsKeptTest() override
    {
        // A test may end with a popover open, as the last quick-edit case can. It is closed, and
        // the event loop run briefly, while the window and pane still exist.
        if (QuickEditView* v = QuickEditView::current())
            v->close();
        QTest::qWait(1);
        win.reset();
    }

    bool select(const char* name)
    {
        const QString id = idOf(QString::fromLatin1(name));
        win->navigation().setSelection(id);
        // Setting the selection is not enough: the pane may still show the previous card, so this
        // waits until the shown id matches. False means it did not in time.
        return QTest::qWaitFor([&] { return pane->shownCard() && pane->shownCard()->id() == id; },
                               sol::test::patienceMs);
    }
    // Toolbar Edit (or Done).
    void pressEdit() { win->editAction()->trigger(); }
    bool editorOpens()
    {
        // The form is part of the condition because the tests dereference it as soon as this
        // returns true.
        return QTest::qWaitFor(
            [&] { return pane->inlineEditor() && pane->inlineEditor()->form() && pane->inlineEditor()->isVisible(); },
            sol::test::patienceMs);
    }
    void typeInto(QLineEdit* edit, const QString& text)
    {
        // QLineEdit::setText emits textChanged but not textEdited, so the signal that marks typing
        // by a user is sent by hand.
        edit->setText(text);
        emit edit->textEdited(text);
    }
    ContactDraft card(const char* name)
    {
        // Reads the draft through the list, not from an open editor, so unsaved typing does not
        // show here. The result is dereferenced unchecked: the name must be of a person the book
        // holds.
        return *tasks::waitFor(list().edits().draft(idOf(QString::fromLatin1(name))));
    }
    // Until the person's page writes have ended.
    bool settle(const char* name)
    {
        const QString id = idOf(QString::fromLatin1(name));
        // Asks the queue of the named person, who need not be the one the pane shows now.
        const bool done = QTest::qWaitFor([&] { return !pane->editRouter()->writes().busy(id); },
                                          sol::test::patienceMs);
        finishStartedWork();
        return done;
    }

    std::shared_ptr<FaultyAddressBook> book;
    std::unique_ptr<MainWindow> win;
    // Belongs to the window and is not to be used once win is reset.
    PersonPane* pane = nullptr;
};

TEST_F(PaneEditsKeptTest, EditPressedAgainSavesTheChangesOrJustClosesWithoutAny)
{
    ASSERT_TRUE(select("Ann Abbot"));
    EXPECT_EQ(win->editAction()->text(), "Edit");

    // Nothing changed: it closes and writes nothing.
    pressEdit();
    ASSERT_TRUE(editorOpens());
    EXPECT_EQ(win->editAction()->text(), "Done");
    // With nothing changed the editor closes within the press itself, so the checks follow without
    // a wait. The changed form below closes only after its save, and is waited for.
    pressEdit();
    EXPECT_FALSE(pane->inlineEditor());
    EXPECT_TRUE(pane->page()->isVisible());
    EXPECT_EQ(win->editAction()->text(), "Edit");
    EXPECT_TRUE(book->writes.isEmpty()) << book->writes.join(", ").toStdString();

    // A typed change is saved before the editor closes; Ctrl+E from the
    // field being typed in is the same Done.
    pressEdit();
    ASSERT_TRUE(editorOpens());
    QLineEdit* nickname = pane->inlineEditor()->form()->textField("Nickname");
    typeInto(nickname, "Annie");
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    // The shortcut has to come from the field itself, which needs an active window and the
    // keyboard focus.
    nickname->setFocus();
    QTest::keyClick(nickname, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->inlineEditor(); }, sol::test::patienceMs));
    EXPECT_EQ(card("Ann Abbot").nickname, "Annie");
    EXPECT_EQ(win->editAction()->text(), "Edit");
}

TEST_F(PaneEditsKeptTest, EditPressedAgainKeepsTheEditorAndTheTypingWhenTheSaveFails)
{
    ASSERT_TRUE(select("Ann Abbot"));
    pressEdit();
    ASSERT_TRUE(editorOpens());
    QPointer<InlineContactEditor> editor = pane->inlineEditor();
    QLineEdit* nickname = editor->form()->textField("Nickname");
    typeInto(nickname, "Annie");
    // Only the next save fails, so the second Done at the end goes through without the fault being
    // cleared.
    book->failAt(1, "save");
    pressEdit();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return editor && editor->editor()->errorMessage().has_value(); }, sol::test::patienceMs));
    finishStartedWork();

    EXPECT_EQ(pane->inlineEditor(), editor.data());
    EXPECT_EQ(*editor->editor()->errorMessage(), "The disk is full.");
    ASSERT_TRUE(editor->prompts()->errorAlert());
    EXPECT_TRUE(editor->prompts()->errorAlert()->isVisible());
    EXPECT_EQ(nickname->text(), "Annie");
    EXPECT_EQ(editor->editor()->draft().nickname, "Annie");
    EXPECT_EQ(win->editAction()->text(), "Done");
    // The typing lives only in the editor's draft: the card read back still has no nickname.
    EXPECT_TRUE(card("Ann Abbot").nickname.isEmpty());

    // Once the store takes writes again, Done saves what was typed.
    editor->prompts()->errorAlert()->button(QMessageBox::Ok)->click();
    pressEdit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->inlineEditor(); }, sol::test::patienceMs));
    EXPECT_EQ(card("Ann Abbot").nickname, "Annie");
}

// Save, then Cancel and Edit again while that save still runs: its end
// belongs to the editor it started from, not to the one typed in now.
TEST_F(PaneEditsKeptTest, ASaveEndingAfterItsEditorWasCancelledLeavesTheNextEditorOpen)
{
    ASSERT_TRUE(select("Ann Abbot"));
    pressEdit();
    ASSERT_TRUE(editorOpens());
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    QLineEdit* nickname = pane->inlineEditor()->form()->textField("Nickname");
    QTest::mouseClick(nickname, Qt::LeftButton);
    QTest::keyClicks(nickname, "Annie");
    // Held here so that saving() can still be asked after Escape has closed the inline editor it
    // came from.
    const std::shared_ptr<ContactEditor> first = pane->inlineEditor()->editor();
    QPointer<QLineEdit> typedAgain;
    // Runs when the save reaches the book, while the first editor is still saving. It cancels that
    // editor, opens a second and types "Nan" there, all before the save goes on. An ASSERT that
    // fails in here leaves only the hook, not the test.
    book->beforeCall = [&](const QString& op, const QString&) {
        // typedAgain is null until the second editor is open, so it also keeps the hook from
        // acting twice.
        if (op != "save" || typedAgain)
            return;
        QTest::keyClick(nickname, Qt::Key_Escape);
        EXPECT_FALSE(pane->inlineEditor());
        pressEdit();
        ASSERT_TRUE(editorOpens());
        typedAgain = pane->inlineEditor()->form()->textField("Nickname");
        QTest::mouseClick(typedAgain, Qt::LeftButton);
        QTest::keyClicks(typedAgain, "Nan");
    };
    QTest::keySequence(nickname, QKeySequence::Save);
    // Both parts are needed: the hook must have opened the second editor, and the first editor's
    // save must have ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return typedAgain && !first->saving(); }, sol::test::patienceMs));
    // The hook refers to locals of this test, and the book outlives them.
    book->beforeCall = nullptr;
    finishStartedWork();
    ASSERT_TRUE(pane->inlineEditor());
    EXPECT_EQ(pane->inlineEditor()->form()->textField("Nickname"), typedAgain.data());
    EXPECT_EQ(typedAgain->text(), "Nan");
    // The first save still landed: the card holds "Annie" while "Nan" waits unsaved in the open
    // editor.
    EXPECT_EQ(card("Ann Abbot").nickname, "Annie");
}

TEST_F(PaneEditsKeptTest, ANoteThatFailsToSaveAfterThePersonChangedReachesTheAlert)
{
    ASSERT_TRUE(select("Nia Nash"));
    NotePanel* notes = pane->notePanel();
    // The stored note has to be in the panel before the text is added at its end, making "Likes
    // tea. Allergic to nuts."
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes->saved().has_value(); }, sol::test::patienceMs));
    notes->editor()->moveCursor(QTextCursor::End);
    notes->editor()->insertPlainText(" Allergic to nuts.");
    book->failAt(1, "setNote");

    // No Save is clicked: leaving Nia for Bea is what sends the note, so the fault is armed before
    // this.
    ASSERT_TRUE(select("Bea Brook"));
    ASSERT_TRUE(settle("Nia Nash"));
    // The armed fault was used up, which shows that a note write was really tried.
    EXPECT_FALSE(book->faultPending());
    EXPECT_EQ(list().actionError().value_or(QString()), "Couldn't save the note: The disk is full.")
        << book->writes.join(", ").toStdString();
    ASSERT_TRUE(win->actionErrorAlert());
    EXPECT_TRUE(win->actionErrorAlert()->isVisible());
    EXPECT_EQ(win->actionErrorAlert()->informativeText(), "Couldn't save the note: The disk is full.");
    // The panel shows Bea's note, clean, with nothing of Nia's failure.
    EXPECT_EQ(notes->personID(), idOf("Bea Brook"));
    EXPECT_FALSE(notes->failed().has_value());
    EXPECT_EQ(tasks::waitFor(list().edits().note(idOf("Nia Nash"))).value_or(QString()), "Likes tea.");
}

TEST_F(PaneEditsKeptTest, AQuickEditThatFailsShowsItsErrorWhereSomeoneSeesIt)
{
    // How the popover is left while its save runs, and whether the
    // failure then belongs to the window's alert (else to the popover).
    const struct
    {
        const char* how;
        std::function<void(QuickEditView*)> leave;
        bool alert;
    } cases[] = {
        {"left open", [](QuickEditView*) {}, false},
        {"a click outside", [](QuickEditView* v) { QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(-5, -5)); }, true},
        {"Escape", [](QuickEditView* v) { QTest::keyClick(v, Qt::Key_Escape); }, true},
        {"another popover",
         [this](QuickEditView*) {
             // Opens a popover for the names from inside the hook, so it takes the place of the
             // phone popover whose save is still running.
             pane->editRouter()->handleEdit(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Names{}}}},
                                            idOf("Ann Abbot"), pane->page());
         },
         true},
    };
    ASSERT_TRUE(select("Ann Abbot"));
    // One draft serves for all the cases, since each save fails and must leave the card as it was.
    const ContactDraft before = card("Ann Abbot");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Clears what the previous case left. Without this, "The disk is full." from one case
        // could satisfy the check of the next.
        list().setActionError(std::nullopt);
        if (QuickEditView* v = QuickEditView::current())
            v->close();
        pane->editRouter()->handleEdit(
            FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Add{FieldKind::phone}}}}, idOf("Ann Abbot"),
            pane->page());
        // Leaving may destroy the popover, so it is followed through a QPointer and tested for
        // null before use.
        QPointer<QuickEditView> view = QuickEditView::current();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view && view->loaded(); }, sol::test::patienceMs));
        QTest::keyClicks(view->valueField(), "555 0199");
        // The popover is left while its write is under way, then the write fails.
        bool left = false;
        bool leftWhileSaving = false;
        book->beforeCall = [&](const QString& op, const QString&) {
            if (op != "save" || !view || left)
                return;
            // Set before leaving, so that a further save arriving meanwhile does not leave a
            // second time.
            left = true;
            // Read before c.leave, after which the view may be gone.
            leftWhileSaving = view->saving();
            c.leave(view);
        };
        book->failAt(1, "save");
        view->save();
        ASSERT_TRUE(settle("Ann Abbot"));
        book->beforeCall = nullptr;
        // Stays false if the hook never ran, so this also proves that the save reached the book.
        EXPECT_TRUE(leftWhileSaving);
        EXPECT_FALSE(book->faultPending());

        EXPECT_EQ(card("Ann Abbot"), before);
        if (c.alert) {
            // Either end will do: the popover destroyed, or merely hidden.
            EXPECT_TRUE(!view || !view->isVisible());
            EXPECT_EQ(list().actionError().value_or(QString()), "The disk is full.");
            ASSERT_TRUE(win->actionErrorAlert());
            EXPECT_TRUE(win->actionErrorAlert()->isVisible());
        } else {
            // Left open, the popover must outlive its failed save and carry the error itself, and
            // the list gets none, so the failure is not told twice.
            ASSERT_TRUE(view);
            EXPECT_EQ(view->errorMessage().value_or(QString()), "The disk is full.");
            EXPECT_FALSE(list().actionError().has_value());
        }
    }
}

} // namespace
} // namespace sol::test
