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
