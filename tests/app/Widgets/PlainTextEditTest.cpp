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
#include "tests/common/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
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

// A field that grows with a long text draws that text itself: in the
// palette's text colour (a dark theme's light text), as plain text however
// much it looks like markup or holds direction marks, and it selects, copies
// and pastes the user's way.
TEST_F(PlainTextEditTest, ALongTextDrawsInThePalettesColourAndEditsAsPlainText)
{
    const QString line = QStringLiteral("<b>x</b> \u200Fmark & more");
    QStringList lines;
    for (int i = 0; i < 4000; ++i)
        lines << line;
    const QString text = lines.join(QLatin1Char('\n'));

    PlainTextEdit note;
    QPalette palette = note.palette();
    const QColor ink(0, 170, 0);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Base, Qt::white);
    note.setPalette(palette);
    note.setGrowsWithText(true);
    note.resize(360, 240);
    note.show();
    note.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&note));
    QSignalSpy loaded(&note, &PlainTextEdit::loaded);
    note.setLongText(text);
    ASSERT_TRUE(note.isLoading());
    ASSERT_TRUE(loaded.wait());
    ASSERT_EQ(note.text(), text);

    const QImage drawn = note.viewport()->grab().toImage();
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            inked += c.green() > 120 && c.red() < 80 && c.blue() < 80;
        }
    EXPECT_GT(inked, 50) << "the text is drawn in the palette's text colour";

    note.setFocus();
    QTest::keyClick(&note, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&note, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&note, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    QTest::keyClick(&note, Qt::Key_End, Qt::ControlModifier);
    setClipboard(withText(QStringLiteral("; <i>y</i>!")));
    QTest::keyClick(&note, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(note.text(), text + QStringLiteral("; <i>y</i>!"));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return note->toPlainText() == "Likes tea."; }, sol::test::patienceMs));
    ASSERT_NE(qobject_cast<PlainTextEdit*>(note), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return note->isVisible(); }, sol::test::patienceMs));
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
