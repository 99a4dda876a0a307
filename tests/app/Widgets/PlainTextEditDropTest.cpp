// Files dragged in from outside and dropped on the app's multi-line field,
// drop after drop at scattered points of an empty field as the user's mouse
// would let go: each drop puts the dragged file's text in where it was let
// go, and the field lives through them all, in both of its kinds (a field
// that scrolls, and one that grows with its text as the page's note does).
#include "SolContacts/Widgets/PlainTextEdit.h"
#include "tests/common/Wait.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>
#include <memory>
#include <gtest/gtest.h>

namespace sol::test {
namespace {

const QString draggedFile = QStringLiteral("/tmp/dragged/\u00C9mile Novak.vcf");

// Drags the data in over the field's viewport at `at` and lets go there, as
// the window hands on a drag from outside; true when the drop was taken.
bool dropAt(PlainTextEdit& field, const QMimeData& data, const QPoint& at)
{
    QWidget* target = field.viewport();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    move.setAccepted(enter.isAccepted());
    QApplication::sendEvent(target, &move);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

struct Kind
{
    const char* name;
    bool grows;
};

struct Dragged
{
    const char* name;
    // The paths as text beside the file's address, as file managers offer.
    bool withPathText;
    // What a drop of it puts in.
    QString inserted;
};

class PlainTextEditDropTest : public ::testing::TestWithParam<Kind>
{
};

TEST_P(PlainTextEditDropTest, DropsOfAFileAtScatteredPointsPutItsTextWhereEachWasLetGo)
{
    const Dragged draggedKinds[] = {
        {"its address only", false, QStringLiteral("file://") + draggedFile},
        {"its path as text too", true, draggedFile},
    };
    for (const Dragged& dragged : draggedKinds) {
        SCOPED_TRACE(dragged.name);
        PlainTextEdit field;
        field.setGrowsWithText(GetParam().grows);
        field.resize(300, 120);
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(draggedFile)});
        if (dragged.withPathText)
            data.setText(draggedFile);

        // The points of the thirteenth drop and those before it, where the
        // stock field's own handling of a drop crashed.
        QRandomGenerator points(3);
        for (int drop = 1; drop <= 40; ++drop) {
            SCOPED_TRACE(drop);
            const QPoint at(int(points.bounded(field.viewport()->width())),
                            int(points.bounded(field.viewport()->height())));
            const QString before = field.toPlainText();
            ASSERT_TRUE(dropAt(field, data, at));
            // The text went in as one piece, the caret after it.
            const QString after = field.toPlainText();
            ASSERT_EQ(after.size(), before.size() + dragged.inserted.size());
            const int end = field.textCursor().position();
            ASSERT_GE(end, dragged.inserted.size());
            EXPECT_EQ(after.mid(end - dragged.inserted.size(), dragged.inserted.size()), dragged.inserted);
            EXPECT_EQ(after.first(end - dragged.inserted.size()) + after.sliced(end), before);
            // The field lays out and paints what the drop left before the next.
            QCoreApplication::processEvents();
        }
        // A drop is one step of the undo history.
        field.setFocus();
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(field.toPlainText().size(), 39 * dragged.inserted.size());
    }
}

INSTANTIATE_TEST_SUITE_P(, PlainTextEditDropTest,
                         ::testing::Values(Kind{"Scrolling", false}, Kind{"GrowingWithItsText", true}),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// Selected text dragged to another point of the same field moves there, and
// one Ctrl+Z puts it back where it was: the move is one step of the undo
// history, whichever way it goes and in both kinds of field. The drag is
// started with the mouse as the user starts it; the platform here ends a
// drag at once, so its drop is handed on as the window hands on a drop.
TEST_P(PlainTextEditDropTest, SelectedTextDraggedWithinTheFieldMovesInOneUndoStep)
{
    struct Move
    {
        const char* name;
        // The selection: its start and length in the text.
        int from;
        int length;
        // Where it is let go, as a point of the text before the move.
        int to;
        QString after;
    };
    const QString text = QStringLiteral("alpha beta gamma delta");
    const Move moves[] = {
        {"to the end", 5, 5, 22, QStringLiteral("alpha gamma delta beta")},
        {"to the start", 11, 6, 0, QStringLiteral("gamma alpha beta delta")},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        PlainTextEdit field(text);
        field.setGrowsWithText(GetParam().grows);
        field.resize(400, 120);
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
        QTest::mouseClick(field.viewport(), Qt::LeftButton);
        QTest::keyClick(&field, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < m.from; ++i)
            QTest::keyClick(&field, Qt::Key_Right);
        for (int i = 0; i < m.length; ++i)
            QTest::keyClick(&field, Qt::Key_Right, Qt::ShiftModifier);
        ASSERT_EQ(field.textCursor().selectedText(), text.mid(m.from, m.length));

        // Pressed on the selection and moved away, the mouse starts a drag.
        QTextCursor inside(field.document());
        inside.setPosition(m.from + m.length / 2);
        const QPoint grab = field.cursorRect(inside).center();
        QTextCursor target(field.document());
        target.setPosition(m.to);
        const QPoint letGo = field.cursorRect(target).center();
        QTest::mousePress(field.viewport(), Qt::LeftButton, {}, grab);
        QTest::mouseMove(field.viewport(), grab + QPoint(0, 2 * QApplication::startDragDistance() + 20));
        auto* drag = field.viewport()->findChild<QDrag*>();
        ASSERT_TRUE(drag);
        ASSERT_TRUE(drag->mimeData());

        QWidget* viewport = field.viewport();
        QDragEnterEvent enter(letGo, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDragMoveEvent over(letGo, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &over);
        QDropEvent dropped(QPointF(letGo), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        EXPECT_EQ(field.toPlainText(), m.after);
        // The drag has ended, and with it the press that began it.
        QTest::mouseRelease(field.viewport(), Qt::LeftButton, {}, letGo);

        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(field.toPlainText(), text);
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(field.toPlainText(), text) << "nothing of the move is left to undo";
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(field.toPlainText(), m.after);
    }
}

// A field that takes no typing takes no drop either, and one whose long text
// is still going in takes none until it is all in.
TEST(PlainTextEditDrop, AFieldThatTakesNoTypingTakesNoDrop)
{
    QMimeData data;
    data.setText(QStringLiteral("dropped"));
    PlainTextEdit readOnly(QStringLiteral("kept"));
    readOnly.setReadOnly(true);
    readOnly.resize(300, 120);
    readOnly.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&readOnly));
    EXPECT_FALSE(dropAt(readOnly, data, readOnly.viewport()->rect().center()));
    EXPECT_EQ(readOnly.toPlainText(), "kept");

    PlainTextEdit loading;
    loading.resize(300, 120);
    loading.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&loading));
    const QString text(200'000, QLatin1Char('x'));
    loading.setLongText(text);
    ASSERT_TRUE(loading.isLoading());
    EXPECT_FALSE(dropAt(loading, data, loading.viewport()->rect().center()));
    // The text goes in piece by piece, one turn of the event loop each: a
    // loaded machine stretches that far past QTest's few seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loading.isLoading(); }, patienceMs));
    EXPECT_EQ(loading.text(), text);
}

} // namespace
} // namespace sol::test
