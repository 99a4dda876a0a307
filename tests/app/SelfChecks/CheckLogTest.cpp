// The check log's lines, the verdict lines of one check run, and the reader
// CI judges a launch with.
#include "SolContacts/SelfChecks/CheckReport.h"
#include "SolContacts/SelfChecks/TestLog.h"
#include "SolContacts/SelfChecks/VerdictReader.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

namespace sol::test {
namespace {

// Follows the check log from writing to judging: TestLog formats and appends lines, CheckReport
// adds PASS and FAIL verdicts with a running count, and readVerdict turns log text back into a
// result. The fixture points the process-wide log path at a file in a temporary folder and resets
// it afterwards, so tests that write must use it. The line, list and verdict tests work on plain
// values and touch no file.
class CheckLogTest : public ::testing::Test
{
protected:
    // Members are initialised before the constructor body runs, so the path is ready here although
    // it is declared further down.
    CheckLogTest() { TestLog::setPathForTesting(logPath); }
    // The path is global state; left set, it would still name this test's temporary folder in the
    // tests that follow.
    ~CheckLogTest() override { TestLog::setPathForTesting({}); }

    QByteArray content() const { return dir.read(QStringLiteral("new/folder/tests.log")); }

    TempDir dir;
    // Must stay below dir, whose filePath its initialiser calls. The two folder levels do not
    // exist yet, so the first log line has to make them.
    QString logPath = dir.filePath(QStringLiteral("new/folder/tests.log"));
};

TEST(CheckLogLine, TimeOfDayBlankTextLineFeed)
{
    struct Case
    {
        QTime time;
        QString text;
        QByteArray line;
    };
    // The 999 ms in the second case are dropped and do not carry over to midnight. The last case
    // shows the log is UTF-8: the one letter ë becomes the two bytes c3 ab.
    const Case cases[] = {
        {QTime(0, 0, 0), QStringLiteral("cleanup cleanup: done"), "00:00:00 cleanup cleanup: done\n"},
        {QTime(23, 59, 59, 999), QStringLiteral("edittest PASS create"), "23:59:59 edittest PASS create\n"},
        {QTime(7, 5, 3), QStringLiteral("inspect card id=a:b urls=x | y"), "07:05:03 inspect card id=a:b urls=x | y\n"},
        // Nothing is escaped: the rest of the message starts a line without a time.
        {QTime(12, 0, 0), QStringLiteral("notetest two\nlines"), "12:00:00 notetest two\nlines\n"},
        {QTime(12, 0, 0), QStringLiteral("x Zoë"), "12:00:00 x Zo\xc3\xab\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestLog::line(c.time, c.text), c.line) << c.text.toStdString();
}

TEST_F(CheckLogTest, FirstLineMakesTheFolderAndLaterLinesAppend)
{
    // The message comes first and the tag second, but the tag is printed ahead of the message.
    TestLog::log(QStringLiteral("edit test: start"), QStringLiteral("edittest"));
    const QByteArray first = content();
    // Only the end is compared, as the line begins with the current time.
    ASSERT_TRUE(first.endsWith(" edittest edit test: start\n")) << first.toStdString();
    EXPECT_EQ(first.count('\n'), 1);

    // The error level leaves no mark in the file: the line has the same form as any other.
    TestLog::log(QStringLiteral("FAIL names"), QStringLiteral("edittest"), TestLog::Level::error);
    const QByteArray both = content();
    // The earlier bytes must still open the file, which shows that the second line was appended.
    EXPECT_TRUE(both.startsWith(first));
    EXPECT_TRUE(both.endsWith(" edittest FAIL names\n"));
}

TEST_F(CheckLogTest, AnExistingLogIsNeverCutShort)
{
    dir.write(QStringLiteral("new/folder/tests.log"), "09:00:00 earlier run\n");
    TestLog::append(QStringLiteral("cleanup cleanup: done"));
    const QByteArray now = content();
    EXPECT_TRUE(now.startsWith("09:00:00 earlier run\n")) << now.toStdString();
    EXPECT_TRUE(now.endsWith(" cleanup cleanup: done\n"));
}

TEST_F(CheckLogTest, ReportCountsEveryFailAndEndsWithTheCount)
{
    CheckReport report(QStringLiteral("mergetest"));
    // verdict hands its condition back, so a check can log a step and branch on it in one go.
    EXPECT_TRUE(report.verdict(true, QStringLiteral("one")));
    EXPECT_FALSE(report.verdict(false, QStringLiteral("two")));
    report.done(QStringLiteral("merge"));
    // An exception counts as a failure like a false verdict, which takes the count from 1 to 2.
    report.error(std::runtime_error("disk gone"));
    // done prints the count so far and does not reset it: the first call says 1, this one says 2,
    // though no verdict came between the error and here.
    report.done(QStringLiteral("merge pick"));

    const QString text = QString::fromUtf8(content());
    EXPECT_TRUE(text.contains(QStringLiteral(" mergetest PASS one\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" mergetest FAIL two\n")));
    // The word stays "failures" for one.
    EXPECT_TRUE(text.contains(QStringLiteral(" mergetest merge test: done, 1 failures\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" mergetest FAIL error: disk gone\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" mergetest merge pick test: done, 2 failures\n")));
    EXPECT_EQ(report.failures(), 2);
}

TEST(CheckLogList, PrintedLikeAListOfStrings)
{
    EXPECT_EQ(printedList({}), QStringLiteral("[]"));
    EXPECT_EQ(printedList({QStringLiteral("a")}), QStringLiteral("[\"a\"]"));
    // Quotes and backslashes inside an element get a backslash in front; the raw string shows the
    // result as it is printed.
    EXPECT_EQ(printedList({QStringLiteral("a b"), QStringLiteral("say \"hi\""), QStringLiteral("c:\\d")}),
              QStringLiteral(R"(["a b", "say \"hi\"", "c:\\d"])"));
}

TEST(CheckLogVerdict, LogExcerptsAndTheirVerdicts)
{
    struct Case
    {
        const char* name;
        QString log;
        QString lastLine;
        bool ok;
        int passed;
        int failed;
    };
    const QString edit = QStringLiteral("edit test: done");
    // A good log needs the expected last line, no FAIL line, no count above 0 and no clean-up
    // trouble. The case with ten failures guards against a loose match, since "10 failures" ends
    // with the text "0 failures".
    const Case cases[] = {
        {"all passed",
         "10:00:00 edittest edit test: start\n10:00:01 edittest PASS create\n10:00:02 edittest PASS names\n"
         "10:00:03 edittest edit test: done, 0 failures\n",
         edit, true, 2, 0},
        {"a FAIL line", "10:00:01 edittest FAIL names\n10:00:03 edittest edit test: done, 0 failures\n", edit, false, 0,
         1},
        {"a count above 0 without its FAIL line", "10:00:03 edittest edit test: done, 3 failures\n", edit, false, 0, 0},
        {"ten failures", "10:00:03 edittest edit test: done, 10 failures\n", edit, false, 0, 0},
        {"no last line", "10:00:00 edittest edit test: start\n10:00:01 edittest PASS create\n", edit, false, 1, 0},
        {"empty log", "", edit, false, 0, 0},
        {"a failed clean-up",
         "10:00:00 cleanup cleanup: 1 test cards in the store\n10:00:00 cleanup cleanup: delete failed: gone\n"
         "10:00:00 cleanup cleanup: done\n",
         QStringLiteral("cleanup: done"), false, 0, 0},
        {"a folder the clean-up could not remove",
         "10:00:00 cleanup cleanup: could not remove folder ZZ SolContacts Test X\n10:00:00 cleanup cleanup: done\n",
         QStringLiteral("cleanup: done"), false, 0, 0},
        // A message with a line break: its rest is no line of its own.
        {"a continued message", "10:00:00 notetest note: a\nFAIL not a verdict\n10:00:01 notetest note test: done\n",
         QStringLiteral("note test: done"), true, 0, 0},
        {"a last line without a count", "10:00:01 keynav keynav test: done\n", QStringLiteral("keynav test: done"),
         true, 0, 0},
        {"no last line asked for", "10:00:01 bench PASS x\n", QString(), true, 1, 0},
        {"the last line of another check", "10:00:03 mergetest merge test: done, 0 failures\n", edit, false, 0, 0},
        {"PASS inside a message is no verdict", "10:00:01 inspect unified id=PASS x\n10:00:02 inspect inspect: done\n",
         QStringLiteral("inspect: done"), true, 0, 0},
    };
    for (const Case& c : cases) {
        const checks::Verdict v = checks::readVerdict(c.log, c.lastLine);
        // The problems found are joined into the failure message, so a wrong verdict explains
        // itself.
        EXPECT_EQ(v.ok(), c.ok) << c.name << ": " << v.problems.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(v.passed, c.passed) << c.name;
        // This counts FAIL lines, not the number in the last line: "done, 3 failures" alone leaves
        // it at 0 while ok is false.
        EXPECT_EQ(v.failed, c.failed) << c.name;
    }
}

} // namespace
} // namespace sol::test
