// The app's multi-line text field and the clipboard: data with no format at
// all (the X clipboard with no owner) pasted by Ctrl+V, Shift+Insert, a middle
// click or a drop leaves the text as it was; real text still pastes; and the
// note panel of the page is such a field. The single-line field takes an
// empty clipboard as well.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Widgets/PlainTextEdit.h"
#include "tests/app/AppFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <functional>

namespace sol::test {
namespace {

void setClipboard(QMimeData* data)
{
    QGuiApplication::clipboard()->setMimeData(data);
    if (QGuiApplication::clipboard()->supportsSelection()) {
        auto* selection = new QMimeData;
        if (data->hasText())
            selection->setText(data->text());
        QGuiApplication::clipboard()->setMimeData(selection, QClipboard::Selection);
    }
}

QMimeData* withText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

// Drags the data over the field and lets go at its middle; true when the
// field took the drag.
bool drop(QPlainTextEdit& field, const QMimeData& data)
{
    QWidget* target = field.viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &dropped);
    return enter.isAccepted();
}

struct Way
{
    const char* name;
    std::function<void(QPlainTextEdit&)> paste;
};

std::vector<Way> ways()
{
    std::vector<Way> all = {
        {"Ctrl+V", [](QPlainTextEdit& f) { QTest::keyClick(&f, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [](QPlainTextEdit& f) { QTest::keyClick(&f, Qt::Key_Insert, Qt::ShiftModifier); }},
    };
    // The middle click pastes the selection where the platform has one.
    if (QGuiApplication::clipboard()->supportsSelection())
        all.push_back({"middle click", [](QPlainTextEdit& f) {
                           QTest::mouseClick(f.viewport(), Qt::MiddleButton, {}, f.viewport()->rect().center());
                       }});
    return all;
}

class PlainTextEditTest : public ::testing::Test
{
protected:
    PlainTextEditTest()
    {
        field.resize(300, 120);
        field.show();
        field.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&field));
        QTest::mouseClick(field.viewport(), Qt::LeftButton, {}, field.viewport()->rect().center());
        field.moveCursor(QTextCursor::End);
    }
    ~PlainTextEditTest() override { QGuiApplication::clipboard()->clear(); }

    PlainTextEdit field{QStringLiteral("kept")};
};

TEST_F(PlainTextEditTest, AClipboardWithNoFormatPastesNothing)
{
    for (const Way& way : ways()) {
        SCOPED_TRACE(way.name);
        setClipboard(new QMimeData);
        ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->formats().isEmpty());
        way.paste(field);
        EXPECT_EQ(field.toPlainText(), "kept");
    }
    const QMimeData nothing;
    EXPECT_FALSE(drop(field, nothing)) << "the drag of nothing is not taken";
    EXPECT_EQ(field.toPlainText(), "kept");
}

TEST_F(PlainTextEditTest, TextOnTheClipboardOrDroppedStillPastes)
{
    QString expected = QStringLiteral("kept");
    for (const Way& way : ways()) {
        SCOPED_TRACE(way.name);
        setClipboard(withText(QStringLiteral(" more")));
        field.moveCursor(QTextCursor::End);
        way.paste(field);
        expected += QStringLiteral(" more");
        EXPECT_EQ(field.toPlainText(), expected);
    }
    field.clear();
    const std::unique_ptr<QMimeData> dropped(withText(QStringLiteral("dropped")));
    EXPECT_TRUE(drop(field, *dropped));
    EXPECT_EQ(field.toPlainText(), "dropped");
}

TEST_F(PlainTextEditTest, ASingleLineFieldTakesAnEmptyClipboard)
{
    QLineEdit line(QStringLiteral("kept"));
    line.show();
    line.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&line));
    line.setFocus();
    line.end(false);
    setClipboard(new QMimeData);
    QTest::keyClick(&line, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&line, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(line.text(), "kept");
    setClipboard(withText(QStringLiteral("!")));
    QTest::keyClick(&line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(line.text(), "kept!");
}

// The page's note, as the user reaches it: a click into it, then Ctrl+V.
class NoteFieldPasteTest : public AppFixture
{
};

TEST_F(NoteFieldPasteTest, TheNoteTakesAnEmptyClipboardAndKeepsItsText)
{
    writeFile("home/nia.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nash;Nia;;;\r\nFN:Nia Nash\r\n"
                              "NOTE:Likes tea.\r\nEND:VCARD\r\n");
    tasks::waitFor(list().load());
    DetailActions actions;
    PersonPane pane(list(), actions);
    pane.resize(520, 900);
    pane.show();
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    pane.showPerson(*list().person(idOf("Nia Nash")));
    QPlainTextEdit* note = pane.notePanel()->editor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return note->toPlainText() == "Likes tea."; }, 5000));
    ASSERT_NE(qobject_cast<PlainTextEdit*>(note), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return note->isVisible(); }, 5000));
    note->setFocus();
    ASSERT_TRUE(note->hasFocus());
    note->moveCursor(QTextCursor::End);
    setClipboard(new QMimeData);
    QTest::keyClick(note, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(note->toPlainText(), "Likes tea.");
    QGuiApplication::clipboard()->clear();
}

} // namespace
} // namespace sol::test
