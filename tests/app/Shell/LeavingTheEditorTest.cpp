// What was typed in the inline editor outlives every way of leaving it: a
// click or an arrow key to another person, a sidebar row or a search that
// hides the person, closing the window and quitting each save it first, as
// Done does, on a real address book that can be told to fail. A card that
// can't be saved keeps the editor with its alert, and only Cancel drops
// what was typed. Quit waits for the edits of every window, and a move of
// the card to the Trash from its editor is waited for as a save is.
#include "tests/app/Shell/LeavingFixture.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorForm.h"
#include "SolContacts/Editor/InlineContactEditor.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/People/StatusLine.h"
#include "SolContacts/Shell/AppLeaving.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "tests/app/Shell/QuestionChecks.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace sol::test {
namespace {

class LeavingTheEditorTest : public LeavingFixture
{
protected:
    // Quit chosen from the window's File menu inside the app's own event
    // loop; returns the loop's code, 0 when the app quit. `failing`, when
    // given, is the window whose save is to fail: once its alert shows the
    // test dismisses it as the user would, and only when a later turn of the
    // loop finds that window's editor still open and idle does the test end
    // the loop itself, with `stayed`. A quit that goes on after the failure
    // ends the loop first, or closes the editor.
    int quitFrom(MainWindow& w, MainWindow* failing = nullptr)
    {
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        const QPointer<InlineContactEditor> held = failing ? editor(*failing) : nullptr;
        const QPointer<MainWindow> heldIn = failing;
        bool dismissed = false;
        return quitInLoop(w, [&] {
            if (!held || !heldIn || editor(*heldIn) != held)
                return;
            QMessageBox* alert = held->prompts()->errorAlert();
            if (!dismissed) {
                if (alert && alert->isVisible()) {
                    alert->button(QMessageBox::Ok)->click();
                    dismissed = true;
                }
            } else if (!alert && !held->editor()->busy()) {
                QCoreApplication::exit(stayed);
            }
        });
    }

    // Whether any save reached the store.
    bool anySave() const
    {
        return std::any_of(book->writes.cbegin(), book->writes.cend(),
                           [](const QString& write) { return write.startsWith(QStringLiteral("save ")); });
    }
};

TEST_F(LeavingTheEditorTest, EveryWayOfLeavingSavesWhatWasTyped)
{
    tasks::waitFor(list().edits().setHidden(true, idOf("Bob Brook")));
    tasks::waitFor(list().edits().setCircle(ContactCircle::closest, idOf("Bea Brook")));
    const struct
    {
        const char* how;
        std::function<void(MainWindow&, QLineEdit* typedIn)> leave;
        // Whom the detail column shows once the editor closed: the new choice.
        const char* shownAfter;
    } cases[] = {
        {"a click on another row", [this](MainWindow& w, QLineEdit*) { clickRow(w, "Cy Cole"); }, "Cy Cole"},
        {"the down arrow in the list",
         [](MainWindow& w, QLineEdit*) {
             w.peopleList()->setFocus();
             QTest::keyClick(w.peopleList(), Qt::Key_Down);
         },
         "Bea Brook"},
        {"the Trash", [](MainWindow& w, QLineEdit*) { choose(w, sidebar::trashKey); }, ""},
        // The person stays chosen where the list no longer shows them.
        {"the Archive", [](MainWindow& w, QLineEdit*) { choose(w, sidebar::hiddenKey); }, "Ann Abbot"},
        {"a circle without the person",
         [](MainWindow& w, QLineEdit*) { choose(w, sidebar::circleKey(ContactCircle::closest)); }, "Ann Abbot"},
        {"a search that hides the person",
         [](MainWindow& w, QLineEdit*) {
             QTest::mouseClick(w.searchField(), Qt::LeftButton);
             QTest::keyClicks(w.searchField(), "brook");
         },
         "Ann Abbot"},
        {"closing the window", [](MainWindow&, QLineEdit* typedIn) { pressClose(typedIn); }, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString typed = QStringLiteral("Nick%1").arg(++n);
        auto w = shown();
        chooseEverybody(*w);
        QLineEdit* field = typeInto(*w, "Ann Abbot", "Nickname", typed, {QKeySequence::SelectAll});
        ASSERT_TRUE(field);
        const qsizetype saves = savesOf("Ann Abbot");
        c.leave(*w, field);
        EXPECT_TRUE(waitFor([&] { return onDisk("home/ann.vcf").contains("NICKNAME:" + typed.toUtf8()); }))
            << onDisk("home/ann.vcf").toStdString();
        if (!waitFor([&] { return !editor(*w); })) {
            ADD_FAILURE() << "the editor stayed open";
            continue;
        }
        EXPECT_EQ(savesOf("Ann Abbot"), saves + 1);
        if (c.shownAfter) {
            const QString after = *c.shownAfter ? idOf(QString::fromLatin1(c.shownAfter)) : QString();
            EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() == after; }))
                << w->detailColumn()->shownPersonID().toStdString();
            EXPECT_TRUE(w->isVisible());
        } else {
            EXPECT_TRUE(waitFor([&] { return !w->isVisible(); }));
        }
    }
}

TEST_F(LeavingTheEditorTest, AnUnchangedEditorClosesWithoutAWriteAndCancelStillDrops)
{
    const QByteArray before = onDisk("home/ann.vcf");
    auto w = shown();
    ASSERT_TRUE(typeInto(*w, "Ann Abbot", "Nickname", QString()));
    clickRow(*w, "Cy Cole");
    EXPECT_FALSE(editor(*w));
    EXPECT_EQ(w->detailColumn()->shownPersonID(), idOf("Cy Cole"));

    // Typed, then Escape: the editor's Cancel.
    QLineEdit* field = typeInto(*w, "Ann Abbot", "Nickname", "Dropped");
    ASSERT_TRUE(field);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(editor(*w));
    clickRow(*w, "Cy Cole");
    pressClose(w->peopleList());
    EXPECT_FALSE(w->isVisible());
    finishStartedWork();
    EXPECT_TRUE(book->writes.isEmpty()) << book->writes.join(", ").toStdString();
    EXPECT_EQ(onDisk("home/ann.vcf"), before);
}

TEST_F(LeavingTheEditorTest, AFailedSaveKeepsTheEditorAndItsAlertUntilTheUserSavesOrCancels)
{
    const QByteArray before = onDisk("home/ann.vcf");
    auto w = shown();
    QLineEdit* field = typeInto(*w, "Ann Abbot", "Nickname", "Annie");
    ASSERT_TRUE(field);
    QPointer<InlineContactEditor> kept = editor(*w);
    book->failAt(1, "save");
    clickRow(*w, "Cy Cole");
    ASSERT_TRUE(waitFor([&] { return kept && kept->prompts()->errorAlert(); }));
    EXPECT_TRUE(kept->prompts()->errorAlert()->isVisible());
    EXPECT_EQ(kept->prompts()->errorAlert()->informativeText(), "The disk is full.");
    // The list shows the choice; the column keeps the editor and the typing.
    EXPECT_EQ(w->navigation().selection(), idOf("Cy Cole"));
    EXPECT_EQ(editor(*w), kept.data());
    EXPECT_EQ(w->detailColumn()->currentWidget(), pane(*w));
    EXPECT_EQ(w->detailColumn()->shownPersonID(), idOf("Ann Abbot"));
    EXPECT_EQ(field->text(), "Annie");
    EXPECT_EQ(onDisk("home/ann.vcf"), before);

    // The list changing meanwhile does not try the save again.
    kept->prompts()->errorAlert()->button(QMessageBox::Ok)->click();
    tasks::waitFor(list().load());
    finishStartedWork();
    EXPECT_EQ(savesOf("Ann Abbot"), 1);
    EXPECT_EQ(editor(*w), kept.data());

    // Save, once the store takes writes again, goes on to the choice.
    kept->saveButton()->click();
    ASSERT_TRUE(waitFor([&] { return !editor(*w); }));
    EXPECT_TRUE(onDisk("home/ann.vcf").contains("NICKNAME:Annie"));
    EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() == idOf("Cy Cole"); }));

    // Closing the window: the failure keeps it open, on the editor, and a
    // later Cancel does not close it behind the user's back.
    field = typeInto(*w, "Bea Brook", "Nickname", "Bee");
    ASSERT_TRUE(field);
    kept = editor(*w);
    book->failAt(1, "save");
    pressClose(field);
    ASSERT_TRUE(waitFor([&] { return kept && kept->prompts()->errorAlert(); }));
    kept->prompts()->errorAlert()->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(field->text(), "Bee");
    clickInto(*w, field);
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_FALSE(editor(*w));
    finishStartedWork();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(onDisk("home/bea.vcf").contains("NICKNAME"));
}

TEST_F(LeavingTheEditorTest, AnEmptiedCardKeepsTheEditorAndSaysHowToGoOn)
{
    const QByteArray before = onDisk("home/solo.vcf");
    const struct
    {
        const char* how;
        std::function<void(MainWindow&, QLineEdit*)> leave;
        const char* shownAfterCancel;
    } cases[] = {
        {"another person", [this](MainWindow& w, QLineEdit*) { clickRow(w, "Cy Cole"); }, "Cy Cole"},
        {"closing the window", [](MainWindow&, QLineEdit* typedIn) { pressClose(typedIn); }, "Solo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto w = shown();
        // The one name selected and deleted: nothing is left on the card.
        QLineEdit* first = typeInto(*w, "Solo", "First", QString(),
                                    {QKeySequence::SelectAll, QKeySequence(Qt::Key_Delete)});
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->text().isEmpty());
        QPointer<InlineContactEditor> kept = editor(*w);
        c.leave(*w, first);
        ASSERT_TRUE(waitFor([&] { return kept && kept->prompts()->errorAlert(); }));
        QMessageBox* alert = kept->prompts()->errorAlert();
        EXPECT_EQ(alert->text(), "Couldn't Save");
        EXPECT_TRUE(alert->informativeText().contains("Cancel")) << alert->informativeText().toStdString();
        checkQuestionOnScreen(alert);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(editor(*w), kept.data());
        EXPECT_EQ(w->detailColumn()->shownPersonID(), idOf("Solo"));
        alert->button(QMessageBox::Ok)->click();

        // Cancel drops the emptying; the column goes on to the choice, and
        // the window stays.
        clickInto(*w, first);
        QTest::keyClick(first, Qt::Key_Escape);
        EXPECT_FALSE(editor(*w));
        const QString after = idOf(QString::fromLatin1(c.shownAfterCancel));
        EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() == after; }));
        EXPECT_TRUE(w->isVisible());
    }
    finishStartedWork();
    EXPECT_EQ(onDisk("home/solo.vcf"), before);
    EXPECT_TRUE(book->writes.isEmpty()) << book->writes.join(", ").toStdString();
}

// While the save runs the user goes on: another person, then another, then
// the window is closed. The save is made once, to the person edited, and
// the window closes when it has ended.
TEST_F(LeavingTheEditorTest, ChoicesMadeWhileTheSaveRunsNeitherSaveTwiceNorLoseIt)
{
    auto w = shown();
    QLineEdit* field = typeInto(*w, "Ann Abbot", "Nickname", "Annie");
    ASSERT_TRUE(field);
    bool during = false;
    book->beforeCall = [&](const QString& op, const QString& target) {
        if (op != "save" || during)
            return;
        during = true;
        EXPECT_EQ(target, idOf("Ann Abbot"));
        clickRow(*w, "Bea Brook");
        clickRow(*w, "Cy Cole");
        pressClose(w->peopleList());
        EXPECT_TRUE(w->isVisible());
    };
    clickRow(*w, "Bob Brook");
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
    EXPECT_TRUE(during);
    EXPECT_TRUE(onDisk("home/ann.vcf").contains("NICKNAME:Annie"));
    for (const char* file : {"home/bea.vcf", "home/bob.vcf", "work/cy.vcf"})
        EXPECT_FALSE(onDisk(QString::fromLatin1(file)).contains("Annie")) << file;
    EXPECT_EQ(book->writes, QStringList{"save " + idOf("Ann Abbot")});
}

// Quitting runs the app's own event loop, as a real quit ends it: the test
// chooses Quit from the menu inside it and sees whether the loop ended.
TEST_F(LeavingTheEditorTest, QuittingSavesWhatWasTypedFirstAndStaysWhenItCannot)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the save fails" : "the save succeeds");
        auto w = shown();
        const QString typed = fails ? QStringLiteral("Unsaved") : QStringLiteral("Annie");
        QLineEdit* field = typeInto(*w, "Ann Abbot", "Nickname", typed, {QKeySequence::SelectAll});
        ASSERT_TRUE(field);
        const qsizetype saves = savesOf("Ann Abbot");
        if (fails)
            book->failAt(1, "save");
        QPointer<InlineContactEditor> kept = editor(*w);
        const int ended = quitFrom(*w, fails ? w.get() : nullptr);
        if (!fails) {
            EXPECT_EQ(ended, 0);
            EXPECT_TRUE(onDisk("home/ann.vcf").contains("NICKNAME:Annie"));
            continue;
        }
        // The failure, once the user has seen it, does not quit after all:
        // the app is still there, with what was typed, saved neither then
        // nor behind the user's back.
        EXPECT_EQ(ended, stayed);
        ASSERT_TRUE(kept);
        EXPECT_EQ(editor(*w), kept.data());
        EXPECT_EQ(field->text(), typed);
        EXPECT_TRUE(w->isVisible());
        finishStartedWork();
        EXPECT_EQ(editor(*w), kept.data());
        EXPECT_EQ(savesOf("Ann Abbot"), saves + 1);
        EXPECT_FALSE(onDisk("home/ann.vcf").contains(typed.toUtf8()));
    }
}

// Quit waits for the edit of every window, not only of the one it was
// chosen in: another window's typed changes are saved first, once, while
// every window stays, and the app quits when that save has ended. A save
// there that fails keeps the app with both windows.
TEST_F(LeavingTheEditorTest, QuittingWaitsForWhatWasTypedInAnotherWindow)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the save fails" : "the save succeeds");
        auto first = shown();
        // The second window as the user opens it, from the first one's menu.
        const qsizetype open = app->windows().size();
        chooseFromMenu(*first, "File", "New Window");
        ASSERT_TRUE(waitFor([&] { return app->windows().size() == open + 1; }));
        const QPointer<MainWindow> second = app->windows().last();
        second->resize(first->size());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(second.data()));

        // The first window's editor is open with nothing typed; the second's
        // holds the typing.
        ASSERT_TRUE(typeInto(*first, "Cy Cole", "Nickname", QString()));
        const QString typed = fails ? QStringLiteral("Unsaved") : QStringLiteral("Annie");
        QLineEdit* field = typeInto(*second, "Ann Abbot", "Nickname", typed, {QKeySequence::SelectAll});
        ASSERT_TRUE(field);
        QPointer<InlineContactEditor> kept = editor(*second);
        const qsizetype saves = savesOf("Ann Abbot");
        if (fails)
            book->failAt(1, "save");
        bool windowsAtSave = false;
        book->beforeCall = [&](const QString& op, const QString&) {
            if (op == "save")
                windowsAtSave = first->isVisible() && second && second->isVisible();
        };
        // The quit closes the windows together; one that goes on its own
        // while the other stays has lost it, and nothing ends the loop then.
        QObject::connect(second, &QObject::destroyed, first.get(), [&first] {
            if (first->isVisible())
                QCoreApplication::exit(-2);
        });
        const int ended = quitFrom(*first, fails ? second.data() : nullptr);
        book->beforeCall = nullptr;
        EXPECT_TRUE(windowsAtSave) << "a window went before the save was made";

        if (!fails) {
            EXPECT_EQ(ended, 0);
            // The loop ended after the save had: its end closed the editor.
            EXPECT_FALSE(second && editor(*second));
            EXPECT_TRUE(onDisk("home/ann.vcf").contains("NICKNAME:Annie"));
            EXPECT_EQ(savesOf("Ann Abbot"), saves + 1);
            continue;
        }
        EXPECT_EQ(ended, stayed);
        ASSERT_TRUE(second && kept);
        EXPECT_TRUE(first->isVisible());
        EXPECT_TRUE(second->isVisible());
        EXPECT_EQ(editor(*second), kept.data());
        EXPECT_EQ(field->text(), typed);
        finishStartedWork();
        EXPECT_EQ(savesOf("Ann Abbot"), saves + 1);
        EXPECT_FALSE(onDisk("home/ann.vcf").contains(typed.toUtf8()));
    }
    // The editor opened with nothing typed wrote nothing.
    EXPECT_EQ(savesOf("Cy Cole"), 0);
}

// Quit from another window while the editor asks whether to keep the old
// company as a previous job: the app waits for the answer, the status line
// saying so, and Quit pressed again brings the question to the front, as
// nothing runs that could be stopped or cut. Once it is answered, the save
// ends and the app quits.
TEST_F(LeavingTheEditorTest, QuitWaitingForTheEditorsQuestionSaysSoAndBringsItToTheFront)
{
    // The former jobs are kept in the cloud folder: without it nothing is asked.
    app->setSidecar(Sidecar::Status::ready(dir.filePath("cloud/Documents")));
    auto w = shown();
    auto other = shown();
    // Quit's keys, as a desktop gives them.
    other->quitAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QLineEdit* company = typeInto(*w, "Ann Abbot", "Company", "Corvid Ltd", {QKeySequence::SelectAll});
    ASSERT_TRUE(company);
    QTest::keySequence(company, QKeySequence::Save);
    QPointer<QMessageBox> question;
    ASSERT_TRUE(waitFor([&] {
        question = editor(*w) ? editor(*w)->prompts()->jobQuestion() : nullptr;
        return question && question->isVisible();
    }));
    const auto statusOf = [](MainWindow& in) { return in.findChild<StatusLine*>()->QLabel::text(); };
    const auto pressQuit = [&] {
        other->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(other.get()));
        QTest::keySequence(other->peopleList(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    };
    QString waitingText;
    bool pressedAgain = false;
    bool answered = false;
    const int code = quitInLoop(
        *other,
        [&] {
            if (!pressedAgain && app->leaving().waiting() && statusOf(*other).contains(" when ")) {
                waitingText = statusOf(*other);
                pressedAgain = true;
                pressQuit();
            } else if (pressedAgain && !answered && question && QApplication::activeWindow() == question) {
                answered = true;
                for (QAbstractButton* button : question->buttons())
                    if (button->text() == "Don't Keep")
                        button->click();
            }
        },
        pressQuit);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(waitingText.section(" \u00B7 ", 1, 1), "Quitting when the editor's question is answered")
        << waitingText.toStdString();
    EXPECT_TRUE(answered) << "the question did not come to the front";
    EXPECT_TRUE(onDisk("home/ann.vcf").contains("ORG:Corvid Ltd")) << onDisk("home/ann.vcf").toStdString();
}

// The card is moved to the Trash from its own editor, and the user chooses
// someone else while the move runs. The editor waits for the move: nothing
// of what was typed is saved to the card that goes, and the column shows the
// choice once the move has closed the editor. A move that fails keeps the
// editor with its alert and what was typed, as a failed save does.
TEST_F(LeavingTheEditorTest, AnotherPersonChosenWhileTheCardMovesToTheTrashWaitsForTheMove)
{
    const struct
    {
        const char* name;
        const char* file;
        const char* typed;
        bool fails;
    } cases[] = {
        {"Ann Abbot", "home/ann.vcf", "Annie", false},
        {"Bea Brook", "home/bea.vcf", "", true},
        {"Bob Brook", "home/bob.vcf", "Bobby", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString file = QString::fromLatin1(c.file);
        const QString typed = QString::fromLatin1(c.typed);
        const QString id = idOf(name);
        const QByteArray before = onDisk(file);
        const qsizetype inTrash = list().trashItems().size();
        auto w = shown();
        QLineEdit* field = typeInto(*w, name, "Nickname", typed);
        ASSERT_TRUE(field);
        const QPointer<InlineContactEditor> kept = editor(*w);

        // Move to Trash, at the end of the form, and its confirmation.
        auto* scroll = kept->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        QTest::keyClick(scroll->verticalScrollBar(), Qt::Key_End);
        QPushButton* trash = kept->form()->trashButton();
        ASSERT_TRUE(trash);
        ASSERT_TRUE(waitFor([&] { return trash->visibleRegion().boundingRect() == trash->rect(); }));
        QTest::mouseClick(trash, Qt::LeftButton);
        QMessageBox* confirm = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QMessageBox* box : kept->findChildren<QMessageBox*>())
                if (box->isVisible() && box->text() == "Move this contact to the Trash?")
                    confirm = box;
            return confirm != nullptr;
        }));
        QAbstractButton* move = nullptr;
        for (QAbstractButton* button : confirm->buttons())
            if (button->text() == "Move to Trash")
                move = button;
        ASSERT_TRUE(move);

        bool during = false;
        book->beforeCall = [&](const QString& op, const QString&) {
            if (op != "cards" || during)
                return;
            during = true;
            clickRow(*w, "Cy Cole");
            EXPECT_EQ(editor(*w), kept.data()) << "the editor went before the move ended";
        };
        if (c.fails)
            book->failAt(1, "cards");
        QTest::mouseClick(move, Qt::LeftButton);

        if (!c.fails) {
            ASSERT_TRUE(waitFor([&] { return !editor(*w); }));
            EXPECT_TRUE(during);
            EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() == idOf("Cy Cole"); }))
                << w->detailColumn()->shownPersonID().toStdString();
            finishStartedWork();
            EXPECT_FALSE(files().contains(file));
            EXPECT_EQ(list().trashItems().size(), inTrash + 1);
            EXPECT_FALSE(anySave()) << book->writes.join(", ").toStdString();
            book->beforeCall = nullptr;
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return kept && kept->prompts()->errorAlert(); }));
        EXPECT_TRUE(during);
        EXPECT_EQ(kept->prompts()->errorAlert()->informativeText(), "The disk is full.");
        // The list shows the choice; the column keeps the editor and the typing.
        EXPECT_EQ(w->navigation().selection(), idOf("Cy Cole"));
        EXPECT_EQ(editor(*w), kept.data());
        EXPECT_EQ(w->detailColumn()->shownPersonID(), id);
        EXPECT_EQ(field->text(), typed);
        kept->prompts()->errorAlert()->button(QMessageBox::Ok)->click();
        book->beforeCall = nullptr;
        finishStartedWork();
        EXPECT_EQ(editor(*w), kept.data());
        EXPECT_EQ(onDisk(file), before);
        EXPECT_EQ(list().trashItems().size(), inTrash);
        EXPECT_FALSE(anySave()) << book->writes.join(", ").toStdString();

        // Cancel, back at the top of the form: the column goes on to the choice.
        QTest::keyClick(scroll->verticalScrollBar(), Qt::Key_Home);
        clickInto(*w, field);
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_FALSE(editor(*w));
        EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() == idOf("Cy Cole"); }));
    }
}

} // namespace
} // namespace sol::test
