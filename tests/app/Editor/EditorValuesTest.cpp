// What the editor shows of a card's values and what it writes back. A phone
// number, e-mail or web address shows in the order it is used, whatever
// direction controls the card hides in it, and goes back to the card byte
// for byte unless the user changed it; names keep their controls. A card of
// thousands of entries opens and closes at the cost of a few screens of
// rows, every entry still reached by scrolling.
#include "tests/app/Editor/EditorFixture.h"

#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Editor/FieldSection.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Widgets/ValueLineEdit.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

namespace sol::test {

namespace {

// Where the text cursor stands at each position of the field, left to right
// when the field lays its text out in the order it is stored.
QList<int> cursorPlaces(QLineEdit* field)
{
    QList<int> xs;
    for (int i = 0; i <= field->text().size(); ++i) {
        field->setCursorPosition(i);
        xs << field->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    }
    return xs;
}

bool laidOutLeftToRight(QLineEdit* field)
{
    const QList<int> xs = cursorPlaces(field);
    return std::is_sorted(xs.cbegin(), xs.cend()) && xs.last() > xs.first();
}

} // namespace

class EditorValuesTest : public EditorFixture
{
protected:
    // Opens the inline editor on the person, as Edit does.
    InlineContactEditor* openEditor(const QString& name)
    {
        pane = std::make_unique<PersonPane>(list(), actions);
        pane->setPhotoStore([this] { return photos; });
        pane->resize(640, 800);
        pane->show();
        pane->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        pane->showPerson(*list().person(idOf(name)));
        actions.requestEdit();
        EXPECT_TRUE(waitFor([&] { return pane->inlineEditor() != nullptr; }));
        return pane->inlineEditor();
    }

    void saveAndClose()
    {
        QTest::keySequence(pane->windowHandle(), QKeySequence::Save);
        ASSERT_TRUE(waitFor([&] { return pane->inlineEditor() == nullptr; }));
    }

    QByteArray cardFile(const QString& file) { return test::readFile(root + QStringLiteral("/home/") + file); }

    DetailActions actions;
    std::unique_ptr<PersonPane> pane;
};

TEST_F(EditorValuesTest, SpoofedValuesShowInTheOrderTheyAreUsedAndGoBackUnchanged)
{
    struct Case
    {
        const char* line;  // as the card holds it
        const char* shown; // what the field shows
    };
    const Case phones[] = {
        {"TEL;TYPE=CELL:\u202E+1 (555) 010-0123\u202C", "+1 (555) 010-0123"},
        {"TEL;TYPE=WORK:+1 (555) 3210-\u202E010", "+1 (555) 3210-010"},
        // Right-to-left letters between the digit groups would swap them.
        {"TEL;TYPE=HOME:555 \u05D0 0123 \u05D1 999", "\u200E\u202D555 \u05D0 0123 \u05D1 999"},
    };
    const Case mail{"EMAIL;TYPE=HOME:\u202Emoc.elpmaxe@eve", "moc.elpmaxe@eve"};
    const Case web{"URL:https://example.org/\u202Egpj.exe", "https://example.org/gpj.exe"};
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:\u202Eevil;Sam;;;\r\nFN:Sam \u202Eevil\r\n";
    for (const Case& c : phones)
        card += QByteArray(c.line) + "\r\n";
    card += QByteArray(mail.line) + "\r\n" + web.line + "\r\nEND:VCARD\r\n";
    writeFile("home/spoof.vcf", card);
    tasks::waitFor(list().load());
    const QString name = QStringLiteral("Sam \u202Eevil");

    InlineContactEditor* editor = openEditor(name);
    ASSERT_TRUE(editor);
    ContactEditorForm* form = editor->form();
    const QList<QLineEdit*> phoneFields = form->phones()->valueFields();
    ASSERT_EQ(phoneFields.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(phones[i].line);
        EXPECT_EQ(phoneFields[i]->displayText(), QString::fromUtf8(phones[i].shown));
        EXPECT_TRUE(laidOutLeftToRight(phoneFields[i]));
    }
    for (const auto& [section, c] : {std::pair{form->emails(), mail}, std::pair{form->urls(), web}}) {
        SCOPED_TRACE(c.line);
        QLineEdit* field = section->valueFields().value(0);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->displayText(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(laidOutLeftToRight(field));
    }

    // A name keeps its controls, in a field of its own: the form around it
    // stays as it is, its title and field where those of a plain name stand.
    QLineEdit* last = form->textField(QStringLiteral("Last"));
    QLineEdit* given = form->textField(QStringLiteral("First"));
    EXPECT_EQ(last->text(), QStringLiteral("\u202Eevil"));
    EXPECT_FALSE(last->isRightToLeft());
    const auto* rows = qobject_cast<QFormLayout*>(last->parentWidget()->layout());
    ASSERT_TRUE(rows);
    const auto x = [form](const QWidget* w) { return w->mapTo(form, QPoint(0, 0)).x(); };
    EXPECT_EQ(x(rows->labelForField(last)), x(rows->labelForField(given)));
    EXPECT_EQ(x(last), x(given));

    // Saved with another field changed: what was not touched is written back
    // byte for byte.
    QLineEdit* nickname = form->textField(QStringLiteral("Nickname"));
    QTest::mouseClick(nickname, Qt::LeftButton);
    QTest::keyClicks(nickname, QStringLiteral("Sammy"));
    saveAndClose();
    const QByteArray written = cardFile(QStringLiteral("spoof.vcf"));
    EXPECT_TRUE(written.contains("NICKNAME:Sammy"));
    for (const Case& c : {phones[0], phones[1], phones[2], mail, web}) {
        const QByteArray line(c.line);
        EXPECT_TRUE(written.contains(line.mid(line.indexOf(':')) + "\r\n")) << c.line;
    }
    EXPECT_TRUE(written.contains("\u202Eevil"));

    // Typed over, a field saves what it shows.
    editor = openEditor(name);
    ASSERT_TRUE(editor);
    QLineEdit* first = editor->form()->phones()->valueFields().value(0);
    ASSERT_TRUE(first);
    QTest::mouseClick(first, Qt::LeftButton);
    QTest::keyClick(first, Qt::Key_End);
    QTest::keyClicks(first, QStringLiteral(" 4"));
    EXPECT_EQ(first->displayText(), QStringLiteral("+1 (555) 010-0123 4"));
    saveAndClose();
    const std::optional<ContactDraft> draft = tasks::waitFor(list().edits().draft(idOf(name)));
    ASSERT_TRUE(draft);
    ASSERT_EQ(draft->phones.size(), 3);
    EXPECT_EQ(draft->phones[0].value, QStringLiteral("+1 (555) 010-0123 4"));
    EXPECT_EQ(draft->phones[1].value, QStringLiteral("+1 (555) 3210-\u202E010"));
}

TEST_F(EditorValuesTest, PastedDirectionControlsNeverReachTheValue)
{
    ValueLineEdit field(QStringLiteral("555"));
    QString edited;
    QObject::connect(&field, &ValueLineEdit::valueEdited, [&](const QString& v) { edited = v; });
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    QTest::keyClick(&field, Qt::Key_End);
    QGuiApplication::clipboard()->setText(QStringLiteral("\u202E0123"));
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.displayText(), QStringLiteral("5550123"));
    EXPECT_EQ(edited, QStringLiteral("5550123"));
    // Typing back to what was shown gives back the value as it was given.
    field.setValue(QStringLiteral("\u202E555"));
    QTest::keyClick(&field, Qt::Key_End);
    QTest::keyClick(&field, Qt::Key_4);
    EXPECT_EQ(edited, QStringLiteral("5554"));
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(edited, QStringLiteral("\u202E555"));
}

TEST_F(EditorValuesTest, ABigCardOpensWithFewRowsEveryEntryReachedAndClosingFreesThem)
{
    // As many as a card may hold and still be read back whole, and saved.
    constexpr int count = 9990;
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Mails;Manny;;;\r\nFN:Manny Mails\r\n";
    for (int i = 0; i < count; ++i)
        card += "EMAIL;TYPE=HOME:m" + QByteArray::number(i) + "@example.org\r\n";
    card += "END:VCARD\r\n";
    writeFile("home/manny.vcf", card);
    tasks::waitFor(list().load());
    const QString id = idOf(QStringLiteral("Manny Mails"));
    const QList<ContactDraft::Field> read = tasks::waitFor(list().edits().draft(id)).value_or(ContactDraft()).emails;
    ASSERT_GT(read.size(), count - 10) << "the reader keeps nearly all";

    InlineContactEditor* editor = openEditor(QStringLiteral("Manny Mails"));
    ASSERT_TRUE(editor);
    FieldSection* mails = editor->form()->emails();
    ASSERT_EQ(mails->entryCount(), read.size());
    // Views for a few screens of rows, far fewer than the entries.
    EXPECT_LT(mails->rowViews(), 300);

    // Scrolled to the end, the last entry has its row and takes an edit.
    auto* scroll = editor->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QTest::keyClick(scroll->verticalScrollBar(), Qt::Key_End);
    const auto lastField = [&]() -> QLineEdit* {
        for (QLineEdit* f : mails->valueFields())
            if (f->displayText() == read.last().value && f->isVisible())
                return f;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return lastField() != nullptr; }));
    EXPECT_LT(mails->rowViews(), 300);
    QLineEdit* field = lastField();
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("last@example.org"));
    // The row being edited keeps its view when the form scrolls far away.
    QTest::keyClick(scroll->verticalScrollBar(), Qt::Key_Home);
    EXPECT_EQ(field->displayText(), QStringLiteral("last@example.org"));

    const QPointer<ContactEditorForm> form = editor->form();
    const std::weak_ptr<ContactEditor> running = editor->editor();
    field->setFocus();
    saveAndClose();
    const std::optional<ContactDraft> draft = tasks::waitFor(list().edits().draft(id));
    ASSERT_TRUE(draft);
    ASSERT_EQ(draft->emails.size(), read.size());
    EXPECT_EQ(draft->emails.last().value, QStringLiteral("last@example.org"));
    for (qsizetype i = 0; i + 1 < read.size(); ++i)
        ASSERT_EQ(draft->emails[i].value, read[i].value) << i;

    // Closed, the editor's widgets and state are gone, not kept by the pane.
    EXPECT_TRUE(waitFor([&] { return form.isNull() && running.expired(); }));
}

} // namespace sol::test
