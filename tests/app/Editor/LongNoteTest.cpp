// A megabyte of note on a real address book, on the person page and in the
// inline editor: the field takes it in pieces and lays out only what is
// shown, yet whatever is saved is the whole note; leaving before the last
// piece is in writes nothing.
#include "tests/app/Editor/EditorFixture.h"

#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Widgets/PlainTextEdit.h"

#include <QTest>
#include <QTextBlock>

namespace sol::test {
namespace {

// About a megabyte in lines of some sixty characters, as a pasted log would be.
QString longNote()
{
    QString note;
    for (int i = 0; note.size() < 1024 * 1024; ++i)
        note += QStringLiteral("Line %1 of a long note that someone pasted into this card.\n").arg(i);
    note += QStringLiteral("The end.");
    return note;
}

// Whether the field's last block has lines laid out at the field's width.
bool lastBlockLaidOut(QPlainTextEdit* field)
{
    return field->document()->lastBlock().layout()->lineCount() > 0;
}

class LongNoteTest : public EditorFixture
{
protected:
    LongNoteTest() : note(longNote())
    {
        id = idOf(QStringLiteral("Ada Ames"));
        tasks::waitFor(list().edits().setNote(note, id));
        pane = std::make_unique<PersonPane>(list(), actions);
        pane->setPhotoStore([this] { return photos; });
        pane->resize(520, 900);
        pane->show();
    }

    PlainTextEdit* pageField() { return qobject_cast<PlainTextEdit*>(pane->notePanel()->editor()); }
    PlainTextEdit* editorField()
    {
        InlineContactEditor* editor = pane->inlineEditor();
        return editor ? qobject_cast<PlainTextEdit*>(editor->form()->noteEditor()) : nullptr;
    }
    QString storedNote() { return tasks::waitFor(list().edits().note(id)).value_or(QStringLiteral("?")); }
    bool pageWritesDone()
    {
        const bool done = waitFor([&] { return !pane->editRouter()->writes().busy(id); });
        finishStartedWork();
        return done;
    }
    void showAda() { pane->showPerson(*list().person(id)); }
    bool openEditor()
    {
        actions.requestEdit();
        return waitFor([&] { return editorField() != nullptr; });
    }
    // Ctrl+End in the field, then the text typed key by key.
    static void typeAtTheEnd(PlainTextEdit* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    const QString note;
    QString id;
    DetailActions actions;
    std::unique_ptr<PersonPane> pane;
};

TEST_F(LongNoteTest, ThePageTakesTheNoteInPiecesAndSavesItWholeWithWhatIsTyped)
{
    showAda();
    ASSERT_TRUE(waitFor([&] { return pane->notePanel()->saved().has_value(); }));
    PlainTextEdit* field = pageField();
    ASSERT_TRUE(field);
    // The read is in, the field is not: the panel still reports the whole
    // note, unedited, and takes no typing until the rest is in.
    ASSERT_TRUE(field->isLoading());
    EXPECT_LT(field->document()->characterCount(), note.size());
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(pane->notePanel()->text(), note);
    EXPECT_FALSE(pane->notePanel()->isDirty());

    ASSERT_TRUE(waitFor([&] { return !field->isLoading(); }));
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_EQ(field->toPlainText(), note);
    EXPECT_FALSE(pane->notePanel()->isDirty());
    // The field grows to hold every line once they are all laid out.
    ASSERT_TRUE(waitFor([&] { return lastBlockLaidOut(field); }));
    QCoreApplication::processEvents();
    EXPECT_GE(field->height(), field->document()->lineCount() * field->fontMetrics().lineSpacing());

    // A new width lays out again only what is painted.
    pane->resize(600, 900);
    pane->repaint();
    EXPECT_FALSE(lastBlockLaidOut(field));

    typeAtTheEnd(field, QStringLiteral(" Really."));
    EXPECT_TRUE(field->geometry().contains(field->cursorRect().center() + field->viewport()->pos()));
    EXPECT_TRUE(pane->notePanel()->isDirty());
    QTest::mouseClick(pane->notePanel()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pageWritesDone());
    EXPECT_EQ(storedNote(), note + QStringLiteral(" Really."));
}

TEST_F(LongNoteTest, LeavingThePageOrCancellingTheEditorBeforeTheNoteIsInWritesNothing)
{
    showAda();
    ASSERT_TRUE(waitFor([&] { return pane->notePanel()->saved().has_value(); }));
    ASSERT_TRUE(pageField()->isLoading());
    pane->showPerson(*list().person(idOf(QStringLiteral("Cy Cole"))));
    ASSERT_TRUE(pageWritesDone());
    EXPECT_EQ(storedNote(), note);

    showAda();
    ASSERT_TRUE(openEditor());
    PlainTextEdit* field = editorField();
    ASSERT_TRUE(field->isLoading());
    EXPECT_FALSE(pane->inlineEditor()->editor()->hasChanges());
    QTest::keyClick(pane->inlineEditor(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return pane->inlineEditor() == nullptr; }));
    ASSERT_TRUE(pageWritesDone());
    EXPECT_EQ(storedNote(), note);
}

TEST_F(LongNoteTest, TheEditorSavesTheWholeNoteWithWhatIsTypedAtItsEnd)
{
    showAda();
    ASSERT_TRUE(openEditor());
    PlainTextEdit* field = editorField();
    ASSERT_TRUE(waitFor([&] { return !field->isLoading(); }));
    // Loading is not editing.
    EXPECT_FALSE(pane->inlineEditor()->editor()->hasChanges());
    EXPECT_EQ(field->toPlainText(), note);

    typeAtTheEnd(field, QStringLiteral(" Again."));
    EXPECT_TRUE(pane->inlineEditor()->editor()->hasChanges());
    QTest::mouseClick(pane->inlineEditor()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pane->inlineEditor() == nullptr; }));
    ASSERT_TRUE(pageWritesDone());
    EXPECT_EQ(storedNote(), note + QStringLiteral(" Again."));
}

} // namespace
} // namespace sol::test
