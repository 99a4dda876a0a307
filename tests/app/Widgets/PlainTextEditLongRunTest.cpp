// A run of tens of thousands of characters with no place to break (a pasted
// key or link) in the app's multi-line field: the field wraps anywhere while
// the text holds one, so that each key, drop and undo lays the paragraph out
// in one pass, and goes back to breaking at word ends once it has gone.
// Ordinary text, however long, keeps its words whole.
#include "SolContacts/Widgets/PlainTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace sol::test {
namespace {

bool wrapsAtWordEnds(const QPlainTextEdit& field)
{
    return field.wordWrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;
}

TEST(PlainTextEditLongRun, ALongUnbrokenRunWrapsAnywhereUntilItHasGone)
{
    const QString words = QStringLiteral("Met at the lake, likes tea. ").repeated(2500);
    PlainTextEdit field(words);
    field.resize(360, 140);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    EXPECT_TRUE(wrapsAtWordEnds(field)) << "long text of words keeps its words whole";

    field.setFocus();
    QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
    const QString run(60'000, QLatin1Char('k'));
    QGuiApplication::clipboard()->setText(run);
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(field.toPlainText(), words + run);
    EXPECT_EQ(field.wordWrapMode(), QTextOption::WrapAnywhere);
    QTest::keyClicks(&field, "!?");
    EXPECT_EQ(field.wordWrapMode(), QTextOption::WrapAnywhere);

    // The paste and the keys undone: the run has gone.
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(field.toPlainText(), words);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wrapsAtWordEnds(field); }));
    QGuiApplication::clipboard()->clear();
}

// A run a little past what word wrapping lays out cheaply, and one ten
// times that, pasted into a short note after a word typed there, in a field
// that scrolls (the merge sheet's note) and in one that grows with its text
// (the page's note): the field wraps anywhere from the paste on, so the run
// fills each line whole, up to the word typed before it, through the keys
// typed after it; once the paste is undone, words are whole again.
TEST(PlainTextEditLongRun, APastedRunWrapsAnywhereFromThePasteOn)
{
    struct Case
    {
        qsizetype run;
        bool grows;
    };
    for (const Case c : {Case{3'000, false}, Case{30'000, false}, Case{3'000, true}, Case{30'000, true}}) {
        SCOPED_TRACE(testing::Message() << c.run << (c.grows ? " growing" : " scrolling"));
        const QString before = QStringLiteral("Met at the lake.");
        PlainTextEdit field(before);
        field.setGrowsWithText(c.grows);
        field.resize(360, 140);
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
        QTest::mouseClick(field.viewport(), Qt::LeftButton);
        QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&field, " tea call");
        ASSERT_TRUE(wrapsAtWordEnds(field));

        QGuiApplication::clipboard()->setText(QString(c.run, QLatin1Char('k')));
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(field.toPlainText(), before + QStringLiteral(" tea call") + QString(c.run, QLatin1Char('k')));
        EXPECT_EQ(field.wordWrapMode(), QTextOption::WrapAnywhere);
        // The first line is filled to the field's width: "call" and the run
        // go on from where "tea " ended, as far as the line has room.
        const QTextBlock block = field.document()->firstBlock();
        ASSERT_TRUE(QTest::qWaitFor([&] { return block.layout()->lineCount() > 1; }));
        EXPECT_GT(block.layout()->lineAt(0).textLength(), before.size() + 9);

        QTest::keyClicks(&field, "and then forty more characters typed in");
        EXPECT_EQ(field.wordWrapMode(), QTextOption::WrapAnywhere);
        while (field.toPlainText().size() > before.size() && field.document()->isUndoAvailable())
            QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(field.toPlainText(), before);
        EXPECT_TRUE(QTest::qWaitFor([&] { return wrapsAtWordEnds(field); }));
        QGuiApplication::clipboard()->clear();
    }
}

// A field made with such a run, as the merge sheet makes its note, or given
// one as a long text, as the page's note is, wraps anywhere from the start.
TEST(PlainTextEditLongRun, AFieldGivenALongRunWrapsAnywhereFromTheStart)
{
    const QString run = QStringLiteral("key: ") + QString(60'000, QLatin1Char('Q'));
    PlainTextEdit made(run);
    EXPECT_EQ(made.wordWrapMode(), QTextOption::WrapAnywhere);

    PlainTextEdit given;
    given.setGrowsWithText(true);
    given.setLongText(QStringLiteral("first line\n") + run + run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !given.isLoading(); }));
    EXPECT_EQ(given.wordWrapMode(), QTextOption::WrapAnywhere);
    given.setLongText(QStringLiteral("a short note"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wrapsAtWordEnds(given); }));
}

} // namespace
} // namespace sol::test
