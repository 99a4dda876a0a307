// Files dragged in from outside and dropped on the app's multi-line field,
// drop after drop at scattered points of an empty field as the user's mouse
// would let go: each drop puts the dragged file's text in where it was let
// go, and the field lives through them all, in both of its kinds (a field
// that scrolls, and one that grows with its text as the page's note does).
#include "SolContacts/Widgets/PlainTextEdit.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loading.isLoading(); }));
    EXPECT_EQ(loading.text(), text);
}

} // namespace
} // namespace sol::test
