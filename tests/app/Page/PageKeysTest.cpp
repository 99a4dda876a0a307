// Keys typed anywhere on the contact page: whatever the focused part does not
// use rises to the page, which must neither bounce it back down (that went
// round for ever and took the app down) nor lose what the user typed.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PersonPane.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace sol::test {
namespace {

// Shows one contact with a note, a phone number and an address in a real, active window, then
// sends key events to whichever widget holds the focus. One test goes through the places that can
// hold the keys and checks after every key that the focus has not moved and that an editable text
// grew by exactly what was typed. The other makes the window short and checks that the paging keys
// still move the scroll bar. The constructor does the shared setup, and both tests rely on its
// wait for a fully shown page.
class PageKeysTest : public AppFixture
{
protected:
    PageKeysTest()
    {
        writeFile("home/kai.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kato;Kai;;;\r\nFN:Kai Kato\r\n"
                                  "TEL;TYPE=CELL:555 0101\r\nEMAIL;TYPE=HOME:kai@example.org\r\n"
                                  "NOTE:Met at the fair\r\nEND:VCARD\r\n");
        tasks::waitFor(list().load());
        pane = std::make_unique<PersonPane>(list(), actions);
        pane->resize(640, 1000);
        pane->show();
        // QApplication reports a focus widget only while one of its windows is active, so the
        // focus checks in the tests depend on this.
        pane->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        pane->showPerson(*list().person(idOf(QStringLiteral("Kai Kato"))));
        // Clicks made before the note is read and both rows (TEL and EMAIL) are laid out could
        // miss their targets.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return pane->shownCard() && notes()->saved() && notes()->editor()->isVisible()
                       && page()->visibleRows().size() == 2;
            },
            sol::test::patienceMs));
    }

    ContactPageView* page() const { return pane->page(); }
    NotePanel* notes() const { return pane->notePanel(); }
    // Looked up afresh on each call; an index past the last visible row gives null.
    FieldRow* row(int i) const { return page()->visibleRows().value(i); }

    static QPoint middleOf(const QWidget* w) { return w->rect().center(); }

    DetailActions actions;
    std::unique_ptr<PersonPane> pane;
};

struct KeyFamily
{
    const char* name;
    char key;
    Qt::KeyboardModifiers modifiers;
    const char* typed; // what a text field shows for it; empty for shortcuts
};

// The order matters: the typed parts join to "A+(.", which the end of the test looks for in the
// note.
const KeyFamily families[] = {
    {"capital letter", 'A', Qt::ShiftModifier, "A"}, {"plus", '+', Qt::ShiftModifier, "+"},
    {"bracket", '(', Qt::ShiftModifier, "("},        {"Ctrl+E", 'e', Qt::ControlModifier, ""},
    {"Ctrl+C", 'c', Qt::ControlModifier, ""},        {"full stop", '.', Qt::NoModifier, "."},
};

TEST_F(PageKeysTest, KeysNoPartUsesAreDroppedAndTypingIsKept)
{
    struct Target
    {
        const char* name;
        std::function<QWidget*()> focus; // puts the keys there as a user would
        std::function<QString()> text;   // what the user typed so far; null where nothing is typed
        std::function<void()> leave;     // ends the part's editing without a write; may be null
    };
    const Target targets[] = {
        {"note",
         [&]() -> QWidget* {
             QTest::mouseClick(notes()->editor()->viewport(), Qt::LeftButton, {},
                               middleOf(notes()->editor()->viewport()));
             // The click may land inside the existing text; moving the caret to the end makes the
             // typing append, as the comparison with before + typed expects.
             QTest::keyClick(notes()->editor(), Qt::Key_End, Qt::ControlModifier);
             return notes()->editor();
         },
         [&] { return notes()->editor()->toPlainText(); }, nullptr},
        {"inline phone editor",
         [&]() -> QWidget* {
             QTest::mouseDClick(row(0)->valueView(), Qt::LeftButton, {}, middleOf(row(0)->valueView()));
             QLineEdit* editor = row(0)->editor();
             // Without End, a selection left by opening the editor would be replaced by the first
             // letter. A null editor is returned as it is and fails the caller's assertion.
             if (editor)
                 QTest::keyClick(editor, Qt::Key_End);
             return editor;
         },
         [&] { return row(0)->editor() ? row(0)->editor()->text() : QStringLiteral("(closed)"); },
         [&] {
             if (row(0)->editor())
                 QTest::keyClick(row(0)->editor(), Qt::Key_Escape);
         }},
        {"row value",
         [&]() -> QWidget* {
             QTest::mouseClick(row(0)->valueView(), Qt::LeftButton, {}, QPoint(2, 2));
             return row(0)->valueView();
         },
         nullptr, nullptr},
        {"page",
         [&]() -> QWidget* {
             QTest::mouseClick(page()->document(), Qt::LeftButton, {}, QPoint(4, 4));
             return page();
         },
         nullptr, nullptr},
    };

    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        QWidget* focused = target.focus();
        ASSERT_TRUE(focused);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == focused; }, sol::test::patienceMs));
        const QString before = target.text ? target.text() : QString();
        QString typed;
        for (const KeyFamily& family : families) {
            SCOPED_TRACE(family.name);
            // Sent to the current focus widget, not to the expected one, so a key that moved the
            // focus is followed by keys going where a user's would.
            QTest::keyClick(QApplication::focusWidget(), family.key, family.modifiers);
            typed += QLatin1String(family.typed);
            EXPECT_EQ(QApplication::focusWidget(), focused);
            if (target.text) {
                // Checked after each key: after Ctrl+E the note must still end in "A+(", so a
                // shortcut that inserts a character fails under its own name.
                EXPECT_EQ(target.text(), before + typed);
            }
        }
        // The phone editor is closed with Escape before the next target takes the focus; the note
        // has no such step, so its typing must outlast the remaining targets.
        if (target.leave)
            target.leave();
    }
    // The note typed above is still there to be saved.
    EXPECT_TRUE(notes()->isDirty());
    EXPECT_TRUE(notes()->editor()->toPlainText().endsWith(QStringLiteral("A+(.")));
}

TEST_F(PageKeysTest, PageKeysStillScrollThePage)
{
    // Short enough for the page to overflow; the check on the bar's maximum below confirms there
    // is something to scroll.
    pane->resize(640, 300);
    QTest::mouseClick(page()->document(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page()->hasFocus(); }, sol::test::patienceMs));
    QScrollBar* bar = page()->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QTest::keyClick(page(), Qt::Key_PageDown);
    EXPECT_GT(bar->value(), 0);
    QTest::keyClick(page(), Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
} // namespace sol::test
