// The note panel of the person pane on a real address book: loading,
// saving trimmed text, reverting, and keeping one person's note off another.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include "SolContactsKit/Sidecar/ContactTrash.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace sol::test {
namespace {

class NotePanelTest : public AppFixture
{
protected:
    NotePanelTest()
    {
        writeFile("home/nia.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nash;Nia;;;\r\nFN:Nia Nash\r\n"
                                  "NOTE:Likes tea.\r\nEND:VCARD\r\n");
        writeFile("home/olu.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Oke;Olu;;;\r\nFN:Olu Oke\r\nEND:VCARD\r\n");
        tasks::waitFor(list().load());
        pane = std::make_unique<PersonPane>(list(), actions);
        pane->resize(520, 900);
    }

    NotePanel* notes() { return pane->notePanel(); }

    void show(const char* name) { pane->showPerson(*list().person(idOf(QString::fromLatin1(name)))); }
    bool loaded()
    {
        return QTest::qWaitFor([&] { return notes()->saved().has_value() || notes()->failed().has_value(); },
                               sol::test::patienceMs);
    }
    QString noteOf(const char* name)
    {
        return tasks::waitFor(list().edits().note(idOf(QString::fromLatin1(name)))).value_or("?");
    }
    bool settle(const char* name)
    {
        const QString id = idOf(QString::fromLatin1(name));
        // Notes and field edits share the pane's queue of writes.
        const bool done = QTest::qWaitFor([&] { return !pane->editRouter()->writes().busy(id); },
                                          sol::test::patienceMs);
        finishStartedWork();
        return done;
    }
    void type(const QString& text)
    {
        notes()->editor()->moveCursor(QTextCursor::End);
        notes()->editor()->insertPlainText(text);
    }

    DetailActions actions;
    std::unique_ptr<PersonPane> pane;
};

TEST_F(NotePanelTest, LoadsThenSavesTheTrimmedTextAndReverts)
{
    show("Nia Nash");
    // On a busy machine the read can already be in when we look.
    if (!notes()->saved() && !notes()->failed()) {
        EXPECT_FALSE(notes()->loadingLabel()->isHidden());
    }
    ASSERT_TRUE(loaded());
    EXPECT_EQ(notes()->text(), "Likes tea.");
    EXPECT_TRUE(notes()->saveButton()->isHidden());

    // Spaces alone make it dirty: the comparison is exact.
    type("   ");
    EXPECT_TRUE(notes()->isDirty());
    EXPECT_FALSE(notes()->saveButton()->isHidden());
    notes()->revert();
    EXPECT_EQ(notes()->text(), "Likes tea.");
    EXPECT_FALSE(notes()->isDirty());

    notes()->editor()->setPlainText("  Prefers green tea.  \n");
    notes()->save();
    ASSERT_TRUE(settle("Nia Nash"));
    EXPECT_EQ(noteOf("Nia Nash"), "Prefers green tea.");
    EXPECT_EQ(notes()->text(), "Prefers green tea.");
    EXPECT_FALSE(notes()->isDirty());
    EXPECT_TRUE(notes()->saveButton()->isHidden());

    // A person without a note: the empty editor with its placeholder.
    show("Olu Oke");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes()->saved() == QString(); }, sol::test::patienceMs));
    EXPECT_TRUE(notes()->text().isEmpty());
    EXPECT_EQ(notes()->editor()->placeholderText(), "Add a note");
}

TEST_F(NotePanelTest, ANoteTypedForOnePersonNeverLandsOnAnother)
{
    show("Nia Nash");
    ASSERT_TRUE(loaded());
    type(" Allergic to nuts.");
    // Another person is chosen before the text was saved.
    show("Olu Oke");
    EXPECT_TRUE(notes()->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes()->saved().has_value(); }, sol::test::patienceMs));
    EXPECT_TRUE(notes()->text().isEmpty());
    EXPECT_FALSE(notes()->isDirty());
    ASSERT_TRUE(settle("Olu Oke"));
    EXPECT_EQ(noteOf("Nia Nash"), "Likes tea. Allergic to nuts.");
    EXPECT_EQ(noteOf("Olu Oke"), "");
    // Olu's panel is clean: leaving it writes nothing.
    show("Nia Nash");
    ASSERT_TRUE(settle("Nia Nash"));
    EXPECT_EQ(noteOf("Olu Oke"), "");
}

TEST_F(NotePanelTest, SavesInTheOrderMadeAndKeepsTypingThroughAReload)
{
    show("Nia Nash");
    ASSERT_TRUE(loaded());
    notes()->editor()->setPlainText("first");
    notes()->save();
    notes()->editor()->setPlainText("second");
    notes()->save();
    ASSERT_TRUE(settle("Nia Nash"));
    EXPECT_EQ(noteOf("Nia Nash"), "second");

    // A reload of the same person (another write raised the cards version)
    // keeps what was typed; only the saved note is read again.
    type(" and third");
    list().invalidateCards({idOf("Nia Nash")});
    ASSERT_TRUE(settle("Nia Nash"));
    EXPECT_EQ(notes()->text(), "second and third");
    EXPECT_TRUE(notes()->isDirty());
}

// Two panes (two windows) show one person's note. One saves; the other,
// still showing the note as it was, saves its own text: it does not replace
// the first one's text unseen. With a Trash the card's version is kept there
// first and the status line says so; without one the second save is refused
// and its typing stays.
TEST_F(NotePanelTest, ANoteSavedInAnotherPaneIsNotReplacedUnseen)
{
    for (const bool withTrash : {true, false}) {
        SCOPED_TRACE(withTrash ? "with a Trash" : "without a Trash");
        std::shared_ptr<ContactTrash> trash;
        if (withTrash) {
            const QString folder = dir.filePath("cloud/Documents/Trash");
            QDir().mkpath(folder);
            trash = std::make_shared<ContactTrash>(folder);
        }
        list().edits().setTrash(trash);
        tasks::waitFor(list().edits().setNote("Likes tea.", idOf("Nia Nash")));
        DetailActions firstActions;
        DetailActions secondActions;
        PersonPane first(list(), firstActions);
        PersonPane second(list(), secondActions);
        for (PersonPane* p : {&first, &second}) {
            p->showPerson(*list().person(idOf("Nia Nash")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return p->notePanel()->saved() == QString("Likes tea."); },
                                        sol::test::patienceMs));
        }

        first.notePanel()->editor()->setPlainText("From the first window.");
        first.notePanel()->save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !first.notePanel()->saving(); }, sol::test::patienceMs));
        second.notePanel()->editor()->setPlainText("From the second window.");
        second.notePanel()->save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !second.notePanel()->saving(); }, sol::test::patienceMs));
        finishStartedWork();
        PersonPane& other = second;

        if (withTrash) {
            EXPECT_EQ(noteOf("Nia Nash"), "From the second window.");
            QStringList kept;
            for (const TrashItem& item : tasks::waitFor(trash->items()))
                for (const TrashFile::Card& c : tasks::waitFor(trash->file(item.id)).cards)
                    kept << c.note.value_or(QString());
            EXPECT_TRUE(kept.contains("From the first window.")) << kept.join(" | ").toStdString();
            ASSERT_TRUE(list().statusNotice());
            EXPECT_TRUE(list().statusNotice()->contains("Trash"));
        } else {
            EXPECT_EQ(noteOf("Nia Nash"), "From the first window.");
            ASSERT_TRUE(other.notePanel()->failed());
            EXPECT_TRUE(other.notePanel()->failed()->contains("note")) << other.notePanel()->failed()->toStdString();
            EXPECT_EQ(other.notePanel()->text(), "From the second window.");
        }
    }
}

// The sync tool writes the note while the user types in it, and the pane
// reads the card again before the user saves: the typing stays, and the
// write still starts from the note the typing began from, so the synced note
// is met, not taken for the one the user changed. With a Trash the card's
// note is kept there before the typed one is written; without one the save
// is refused, the synced note stays and so does the typing.
TEST_F(NotePanelTest, ANoteTheSyncToolWroteWhileTypingIsMetAfterTheReload)
{
    for (const bool withTrash : {true, false}) {
        SCOPED_TRACE(withTrash ? "with a Trash" : "without a Trash");
        std::shared_ptr<ContactTrash> trash;
        if (withTrash) {
            const QString folder = dir.filePath("cloud/Documents/Trash");
            QDir().mkpath(folder);
            trash = std::make_shared<ContactTrash>(folder);
        }
        list().edits().setTrash(trash);
        writeFile("home/nia.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nash;Nia;;;\r\nFN:Nia Nash\r\n"
                                  "NOTE:Likes tea.\r\nEND:VCARD\r\n");
        tasks::waitFor(list().load());
        list().loader().startWatching();
        show("Olu Oke");
        show("Nia Nash");
        ASSERT_TRUE(QTest::qWaitFor([&] { return notes()->saved() == QString("Likes tea."); }, patienceMs));

        notes()->editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(notes()->editor(), " And coffee.");
        writeFile("home/nia.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nash;Nia;;;\r\nFN:Nia Nash\r\n"
                                  "NOTE:Likes green tea.\r\nEND:VCARD\r\n");
        // The pane reads the card again; the typing stays.
        ASSERT_TRUE(QTest::qWaitFor([&] { return notes()->saved() == QString("Likes green tea."); }, patienceMs));
        EXPECT_EQ(notes()->text(), "Likes tea. And coffee.");
        QTest::mouseClick(notes()->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(settle("Nia Nash"));

        QList<std::optional<QString>> kept;
        if (trash)
            for (const TrashItem& item : tasks::waitFor(trash->items()))
                for (const TrashFile::Card& c : tasks::waitFor(trash->file(item.id)).cards)
                    kept << c.note;
        if (withTrash) {
            EXPECT_EQ(noteOf("Nia Nash"), "Likes tea. And coffee.");
            EXPECT_EQ(kept, QList<std::optional<QString>>{QString("Likes green tea.")});
            EXPECT_FALSE(notes()->failed());
        } else {
            EXPECT_EQ(noteOf("Nia Nash"), "Likes green tea.");
            ASSERT_TRUE(notes()->failed());
            EXPECT_EQ(*notes()->failed(), "Couldn't save the note: Another program changed this contact's note too, "
                                          "and without a Trash its version can't be kept. Nothing was saved.");
            EXPECT_EQ(notes()->text(), "Likes tea. And coffee.");
        }
    }
}

} // namespace
} // namespace sol::test
