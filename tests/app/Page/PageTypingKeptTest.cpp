// What the user types on the contact page (its note, a field row) is never
// dropped by a write that can't land: a note refused because another program
// changed it too and there is no Trash, a card another program deleted, a
// field's write that failed. The
// typing stays for its person with the window's alert saying why, and
// leaving the person or quitting asks first. A note typed back to the text it
// began from is no change at all. Each case runs in the main window on a real
// address book, typed and clicked the user's way, with another program's
// write made by rewriting or removing the card file; the store's files and
// the Trash are compared afterwards.
#include "tests/app/Shell/LeavingFixture.h"
#include "tests/common/LogCapture.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"

#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>

namespace sol::test {
namespace {

// Ann's card as the fixture writes it, and as another program rewrites it.
const QByteArray annCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Abbot;Ann;;;\r\nFN:Ann Abbot\r\nORG:Tandrill Corp\r\n"
                           "TEL;TYPE=CELL:+1 (213) 555-0100\r\nEND:VCARD\r\n";

QByteArray annWithNote(const QByteArray& note)
{
    QByteArray card = annCard;
    card.replace("END:VCARD", "NOTE:" + note + "\r\nEND:VCARD");
    return card;
}

const QString gone = QStringLiteral("That contact no longer exists.");
const QString refused = QStringLiteral("Couldn't save the note: Another program changed this contact's note too, and "
                                       "without a Trash its version can't be kept. Nothing was saved.");

class PageTypingKeptTest : public LeavingFixture
{
protected:
    PageTypingKeptTest()
    {
        // As the app does once it has started: a change of the store's
        // folders is read again.
        list().loader().startWatching();
    }

    void withoutTrash() { list().edits().setTrash(nullptr); }

    // Another program writes the card file anew (a new file renamed over
    // the old), or removes it.
    void otherProgramWrites(const QString& file, const std::optional<QByteArray>& bytes)
    {
        const QString path = root + QLatin1Char('/') + file;
        if (!bytes) {
            ASSERT_TRUE(QFile::remove(path));
            return;
        }
        QSaveFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*bytes);
        ASSERT_TRUE(f.commit());
    }

    static NotePanel* notes(MainWindow& w) { return pane(w) ? pane(w)->notePanel() : nullptr; }

    // The note panel shows the person's note read from the card as it is now.
    bool noteRead(MainWindow& w, const QString& name, const QString& note)
    {
        return waitFor([&] {
            return notes(w) && notes(w)->personID() == idOf(name) && notes(w)->saved() == note;
        });
    }

    // The window's alert, once it shows.
    static QMessageBox* alert(MainWindow& w)
    {
        return waitFor([&] { return w.actionErrorAlert() && w.actionErrorAlert()->isVisible(); })
                   ? w.actionErrorAlert()
                   : nullptr;
    }
    static void dismiss(MainWindow& w)
    {
        ASSERT_TRUE(alert(w));
        QTest::mouseClick(w.actionErrorAlert()->button(QMessageBox::Ok), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !w.actionErrorAlert()->isVisible(); }));
    }

    // The panel's Revert button.
    static QPushButton* revertButton(NotePanel* panel)
    {
        for (QPushButton* b : panel->findChildren<QPushButton*>())
            if (b->text() == "Revert")
                return b;
        return nullptr;
    }
    // Whether a line of the panel shows the text.
    static bool showsLine(NotePanel* panel, const QString& text)
    {
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }

    // The row on the page with an open editor, if any.
    static FieldRow* editedRow(MainWindow& w)
    {
        if (pane(w))
            for (FieldRow* row : pane(w)->page()->findChildren<FieldRow*>())
                if (row->editor())
                    return row;
        return nullptr;
    }

    // The cards of the Trash, each as the bytes kept.
    QList<QByteArray> trashed()
    {
        QList<QByteArray> out;
        ContactTrash trash(dir.filePath(QStringLiteral("cloud/Trash")));
        for (const TrashItem& item : tasks::waitFor(trash.items()))
            for (const TrashFile::Card& c : tasks::waitFor(trash.file(item.id)).cards)
                out << c.vcard;
        return out;
    }

    // Whether any file of the address book holds the text.
    bool anywhere(const QString& text)
    {
        for (const QByteArray& bytes : files())
            if (bytes.contains(text.toUtf8()))
                return true;
        return false;
    }
};

// No Trash: the user types in the note, another program rewrites the card
// with a note of its own, the user types more and chooses someone else. The
// save is refused, once, in the window's alert, and the card keeps the other
// program's note. The typing is on Ann's page again when she is chosen
// again, with the reason under it; leaving her again is refused again; Quit
// then goes back to her page and stays, saying what lets it go. Revert takes
// the other program's note, and the app quits.
TEST_F(PageTypingKeptTest, ANoteRefusedAsThePersonIsLeftComesBackWithItsReason)
{
    withoutTrash();
    auto w = shown();
    QPlainTextEdit* typed = typeIntoNote(*w, "Ann Abbot", "Call about the lease");
    ASSERT_TRUE(typed);
    otherProgramWrites("home/ann.vcf", annWithNote("Written on the phone"));
    ASSERT_TRUE(noteRead(*w, "Ann Abbot", "Written on the phone"));
    QTest::keyClicks(typed, " next week");
    const QString all = QStringLiteral("Call about the lease next week");

    {
        LogCapture log;
        clickRow(*w, "Cy Cole");
        QMessageBox* box = alert(*w);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->informativeText(), refused);
        finishStartedWork();
        EXPECT_EQ(log.starting("shown to user: "), QStringList{"shown to user: " + refused});
    }
    EXPECT_EQ(onDisk("home/ann.vcf"), annWithNote("Written on the phone"));
    dismiss(*w);

    // Back on Ann: her typing, dirty over the other program's note.
    clickRow(*w, "Ann Abbot");
    ASSERT_TRUE(noteRead(*w, "Ann Abbot", "Written on the phone"));
    ASSERT_TRUE(waitFor([&] { return notes(*w)->text() == all; })) << notes(*w)->text().toStdString();
    EXPECT_EQ(notes(*w)->failed().value_or(QString()), refused);
    EXPECT_TRUE(waitFor([&] { return notes(*w)->saveButton()->isVisible() && revertButton(notes(*w))->isVisible(); }));

    // Leaving again is refused again: the typing is held once more.
    clickRow(*w, "Cy Cole");
    ASSERT_TRUE(alert(*w));
    EXPECT_EQ(alert(*w)->informativeText(), refused);
    dismiss(*w);
    ASSERT_TRUE(noteRead(*w, "Cy Cole", QString()));

    // Quit goes back to the held typing and stays.
    const int held = quitInLoop(*w, [&] {
        if (notes(*w)->personID() == idOf("Ann Abbot") && notes(*w)->text() == all)
            QCoreApplication::exit(stayed);
    });
    EXPECT_EQ(held, stayed);
    EXPECT_EQ(w->detailColumn()->shownPersonID(), idOf("Ann Abbot"));
    EXPECT_EQ(w->navigation().selection(), idOf("Ann Abbot"));
    EXPECT_TRUE(waitFor([&] { return showsLine(notes(*w), refused + "\nChoose Save or Revert before quitting."); }));
    finishStartedWork();
    EXPECT_EQ(onDisk("home/ann.vcf"), annWithNote("Written on the phone"));

    QTest::mouseClick(revertButton(notes(*w)), Qt::LeftButton);
    EXPECT_EQ(notes(*w)->text(), "Written on the phone");
    EXPECT_FALSE(notes(*w)->isDirty());
    EXPECT_EQ(quitInLoop(*w, [] {}), 0);
    EXPECT_EQ(onDisk("home/ann.vcf"), annWithNote("Written on the phone"));
}

// The user types in the note, another program writes a note of its own, and
// the user takes the typing back (BackSpace, or Undo) before leaving or
// saving: nothing is written, nothing goes to the Trash, and the page shows
// the other program's note.
TEST_F(PageTypingKeptTest, ANoteTypedBackToWhereItBeganIsNoChange)
{
    const struct
    {
        const char* name;
        bool trash;
        QList<QKeySequence> back;
        bool save; // Save clicked on the page, else another person chosen
    } cases[] = {
        {"BackSpace twice, another person, with a Trash", true,
         {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Backspace)}, false},
        {"Undo, another person, with a Trash", true, {QKeySequence::Undo}, false},
        {"BackSpace twice, Save, with a Trash", true,
         {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Backspace)}, true},
        {"BackSpace twice, another person, no Trash", false,
         {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Backspace)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        otherProgramWrites("home/ann.vcf", annCard);
        tasks::waitFor(list().load());
        if (c.trash)
            useTrash();
        else
            withoutTrash();
        auto w = shown();
        QPlainTextEdit* typed = typeIntoNote(*w, "Ann Abbot", "xy");
        ASSERT_TRUE(typed);
        const QByteArray phone = annWithNote("Phone note for Ann");
        otherProgramWrites("home/ann.vcf", phone);
        ASSERT_TRUE(noteRead(*w, "Ann Abbot", "Phone note for Ann"));
        ASSERT_EQ(typed->toPlainText(), "xy");
        for (const QKeySequence& keys : c.back)
            QTest::keySequence(typed, keys);
        ASSERT_EQ(typed->toPlainText(), QString());
        book->writes.clear();

        if (c.save) {
            QTest::mouseClick(notes(*w)->saveButton(), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return !notes(*w)->saving() && notes(*w)->text() == "Phone note for Ann"; }))
                << notes(*w)->text().toStdString();
        } else {
            clickRow(*w, "Cy Cole");
            ASSERT_TRUE(noteRead(*w, "Cy Cole", QString()));
            clickRow(*w, "Ann Abbot");
            ASSERT_TRUE(noteRead(*w, "Ann Abbot", "Phone note for Ann"));
            EXPECT_EQ(notes(*w)->text(), "Phone note for Ann");
        }
        finishStartedWork();
        EXPECT_FALSE(notes(*w)->isDirty());
        EXPECT_EQ(onDisk("home/ann.vcf"), phone);
        EXPECT_TRUE(book->writes.isEmpty()) << book->writes.join(", ").toStdString();
        EXPECT_EQ(trashed(), QList<QByteArray>());
        EXPECT_FALSE(list().actionError()) << list().actionError().value_or("").toStdString();
        EXPECT_FALSE(list().statusNotice()) << list().statusNotice().value_or("").toStdString();
    }
}

// Another program deletes Ann's card while the user types on her page, in
// the note or in her phone's row. Nothing is said then, the user did
// nothing, and the page stays with the typing; choosing someone else and
// Quit each say she no longer exists and keep it; only dropping the typing
// (Revert, Escape) lets the window go on to the choice. Nothing is written
// anywhere.
TEST_F(PageTypingKeptTest, ACardDeletedWhileItsPageIsTypedInKeepsThePageAndTheTyping)
{
    enum class Where { note, phone };
    for (const Where where : {Where::note, Where::phone}) {
        SCOPED_TRACE(where == Where::note ? "the note" : "the phone's row");
        otherProgramWrites("home/ann.vcf", annCard);
        tasks::waitFor(list().load());
        auto w = shown();
        const QString typing = where == Where::note ? QStringLiteral("Ring on Friday") : QStringLiteral("555-0142");
        if (where == Where::note) {
            ASSERT_TRUE(typeIntoNote(*w, "Ann Abbot", typing));
        } else {
            ASSERT_TRUE(typeIntoPhone(*w, "Ann Abbot", typing));
        }
        const QString ann = idOf("Ann Abbot");
        // What the page holds now: the note's text, or the open row's.
        const auto typed = [&]() -> QString {
            if (where == Where::note)
                return notes(*w) && notes(*w)->personID() == ann ? notes(*w)->text() : QString();
            FieldRow* row = editedRow(*w);
            return row ? row->editor()->text() : QString();
        };
        book->writes.clear();

        otherProgramWrites("home/ann.vcf", std::nullopt);
        ASSERT_TRUE(waitFor([&] { return !list().person(ann); }));
        finishStartedWork();
        QCoreApplication::processEvents();
        EXPECT_FALSE(w->actionErrorAlert() && w->actionErrorAlert()->isVisible());
        EXPECT_EQ(w->detailColumn()->currentWidget(), pane(*w));
        EXPECT_EQ(w->detailColumn()->shownPersonID(), ann);
        EXPECT_EQ(typed(), typing);

        clickRow(*w, "Cy Cole");
        ASSERT_TRUE(alert(*w));
        EXPECT_EQ(alert(*w)->informativeText(), gone);
        EXPECT_EQ(w->navigation().selection(), idOf("Cy Cole"));
        EXPECT_EQ(w->detailColumn()->shownPersonID(), ann);
        dismiss(*w);
        EXPECT_EQ(typed(), typing);

        const int code = quitInLoop(*w, [&] {
            if (w->actionErrorAlert() && w->actionErrorAlert()->isVisible())
                QCoreApplication::exit(stayed);
        });
        EXPECT_EQ(code, stayed);
        EXPECT_EQ(w->actionErrorAlert()->informativeText(), gone);
        dismiss(*w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->detailColumn()->shownPersonID(), ann);
        EXPECT_EQ(typed(), typing);

        if (where == Where::note) {
            QTest::mouseClick(revertButton(notes(*w)), Qt::LeftButton);
        } else {
            FieldRow* row = editedRow(*w);
            ASSERT_TRUE(row);
            clickInto(*w, row->editor());
            QTest::keyClick(row->editor(), Qt::Key_Escape);
        }
        EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() == idOf("Cy Cole"); }));
        finishStartedWork();
        EXPECT_TRUE(book->writes.isEmpty()) << book->writes.join(", ").toStdString();
        EXPECT_FALSE(anywhere(typing));
        EXPECT_FALSE(w->actionErrorAlert()->isVisible());
    }
}

// A number typed in a phone's row whose write fails (the disk full; another
// program's change to the same number with no Trash to keep it) goes back
// into its row once the alert says why, and focus going to the alert does
// not send it again. Choosing someone else and Quit each say it again and
// keep the page. Return then sends it again as a change of the number as the
// page showed it when the typing began: written after the disk filled,
// refused again over the other program's change; Escape drops it and leaves
// the card as it is, and the column goes on to the person chosen.
TEST_F(PageTypingKeptTest, ATypedNumberWhoseWriteFailsStaysInItsRow)
{
    enum class Fault { diskFull, clashWithoutTrash };
    for (const Fault fault : {Fault::diskFull, Fault::clashWithoutTrash})
        for (const bool sendAgain : {true, false}) {
            SCOPED_TRACE(fault == Fault::diskFull ? "the disk full" : "another program's change, no Trash");
            SCOPED_TRACE(sendAgain ? "Return" : "Escape");
            otherProgramWrites("home/ann.vcf", annCard);
            tasks::waitFor(list().load());
            if (fault == Fault::diskFull)
                useTrash();
            else
                withoutTrash();
            auto w = shown();
            FieldRow* row = typeIntoPhone(*w, "Ann Abbot", "555-0142");
            ASSERT_TRUE(row);
            const QString ann = idOf("Ann Abbot");
            QByteArray before = annCard;
            if (fault == Fault::diskFull) {
                book->failAt(1, QStringLiteral("save"));
            } else {
                before.replace("555-0100", "555-0199");
                otherProgramWrites("home/ann.vcf", before);
                ASSERT_TRUE(waitFor([&] {
                    return pane(*w)->shownCard() && !pane(*w)->shownCard()->phones.isEmpty()
                           && pane(*w)->shownCard()->phones.first().value.endsWith("555-0199");
                }));
            }
            ASSERT_TRUE(row->editor());
            QTest::keyClick(row->editor(), Qt::Key_Return);
            QMessageBox* box = alert(*w);
            ASSERT_TRUE(box);
            const QString why = box->informativeText();
            EXPECT_FALSE(why.isEmpty());
            finishStartedWork();
            dismiss(*w);
            FieldRow* kept = editedRow(*w);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->editor()->text(), "555-0142");
            EXPECT_EQ(onDisk("home/ann.vcf"), before);

            clickRow(*w, "Cy Cole");
            ASSERT_TRUE(alert(*w));
            EXPECT_EQ(alert(*w)->informativeText(), why);
            EXPECT_EQ(w->detailColumn()->shownPersonID(), ann);
            dismiss(*w);
            kept = editedRow(*w);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->editor()->text(), "555-0142");

            const int code = quitInLoop(*w, [&] {
                if (w->actionErrorAlert() && w->actionErrorAlert()->isVisible())
                    QCoreApplication::exit(stayed);
            });
            EXPECT_EQ(code, stayed);
            EXPECT_EQ(w->actionErrorAlert()->informativeText(), why);
            dismiss(*w);
            EXPECT_EQ(w->detailColumn()->shownPersonID(), ann);
            kept = editedRow(*w);
            ASSERT_TRUE(kept);
            EXPECT_EQ(onDisk("home/ann.vcf"), before);

            clickInto(*w, kept->editor());
            QTest::keyClick(kept->editor(), sendAgain ? Qt::Key_Return : Qt::Key_Escape);
            if (sendAgain && fault == Fault::clashWithoutTrash) {
                // Sent again it is still a change of the number the page
                // showed, which the other program changed too: refused again
                // with its reason, and still held until it is dropped.
                ASSERT_TRUE(alert(*w));
                EXPECT_EQ(alert(*w)->informativeText(), why);
                finishStartedWork();
                dismiss(*w);
                EXPECT_EQ(onDisk("home/ann.vcf"), before);
                kept = editedRow(*w);
                ASSERT_TRUE(kept);
                EXPECT_EQ(kept->editor()->text(), "555-0142");
                clickInto(*w, kept->editor());
                QTest::keyClick(kept->editor(), Qt::Key_Escape);
            }
            EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() == idOf("Cy Cole"); }));
            finishStartedWork();
            QByteArray after = before;
            if (sendAgain && fault == Fault::diskFull)
                after.replace("+1 (213) 555-0100", "555-0142");
            EXPECT_EQ(onDisk("home/ann.vcf"), after);
            EXPECT_FALSE(w->actionErrorAlert()->isVisible());
        }
}

} // namespace
} // namespace sol::test
