// The note panel of the person pane on a real address book: loading,
// saving trimmed text, reverting, and keeping one person's note off another.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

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

} // namespace
} // namespace sol::test
