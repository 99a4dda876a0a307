/*
 * Checks the log from the call to the line in the file and to the matching Qt message. A call
 * queues its line for app.log and also sends an entry to a Qt logging category, so the tests flush
 * before they read the file and collect the Qt side through a capture object. The log folder is
 * one setting for the whole process, which the fixture points at a new place for each test. The
 * last test stands apart from the fixture, because it needs a second process to see what happens
 * at exit.
 */
#include "SolContactsKit/SolLog.h"

#include "tests/common/LogCapture.h"
#include "tests/common/TempDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace sol;

namespace {

using Captured = test::LogCapture::Line;

// Gives each test its own log folder, a capture of the Qt messages and a ready logger. The folder
// is only named here, not made, so that the first line has to create it.
class SolLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = dir.path() + "/state/SolContacts";
        AppLog::setFolder(folder);
        capture = std::make_unique<test::LogCapture>();
    }
    void TearDown() override
    {
        capture.reset();
        // Flushing here writes the queued lines while the temporary folder member still exists; it
        // is destroyed only after TearDown.
        AppLog::flush();
    }

    QString logPath() const { return folder + "/app.log"; }
    QByteArray logBytes() const
    {
        AppLog::flush();
        QFile f(logPath());
        // A file that is missing or cannot be opened reads as empty, which lets a test count lines
        // before anything was logged.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList logLines() const
    {
        // Splitting leaves an empty piece after the final line feed, and taking it off proves the
        // last line was complete. Empty content also splits into one empty piece, so it gives no
        // lines.
        QStringList lines = QString::fromUtf8(logBytes()).split('\n');
        EXPECT_EQ(lines.takeLast(), ""); // every line ends in a line feed
        return lines;
    }
    QList<Captured> takeCaptured() { return capture->take(); }

    test::TempDir dir;
    QString folder;
    std::unique_ptr<test::LogCapture> capture;
    SolLog store{SolLog::subsystem, "store"};
};

// Captures the time, the category and the message. The message may be empty, but the space before
// it must be there.
const QRegularExpression linePattern(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}) \[([^\]]*)\] (.*)$)");

} // namespace

TEST_F(SolLogTest, FirstLineCreatesFolderAndFileHoldingExactlyThatLine)
{
    ASSERT_FALSE(QDir(folder).exists());
    // A millisecond of slack on either side, since the logged time has no finer digits.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    store.log("fetched 12 people");
    const QStringList lines = logLines();
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    ASSERT_EQ(lines.size(), 1);
    const auto m = linePattern.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(m.captured(2), "store");
    EXPECT_EQ(m.captured(3), "fetched 12 people");
    // The time is the local time of the call.
    const QDateTime stamp = QDateTime::fromString(m.captured(1), "yyyy-MM-dd'T'HH:mm:ss.zzz");
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(AppLog::fileURL().toLocalFile(), logPath());
}

TEST_F(SolLogTest, EachLevelReachesQtCategoryAndOnlyNonDebugReachTheFile)
{
    // Pointers to the member functions let one loop cover all four levels. A null fileMessage
    // marks a level that must leave the file unchanged.
    struct Row
    {
        void (SolLog::*call)(const QString&) const;
        QtMsgType type;
        const char* fileMessage;
    };
    const Row rows[] = {
        {&SolLog::log, QtInfoMsg, "x"},
        {&SolLog::info, QtInfoMsg, "x"},
        {&SolLog::error, QtCriticalMsg, "ERROR x"},
        {&SolLog::debug, QtDebugMsg, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fileMessage ? row.fileMessage : "debug");
        const qsizetype linesBefore = logLines().size();
        (store.*row.call)("x");
        const QStringList lines = logLines();
        if (row.fileMessage) {
            ASSERT_EQ(lines.size(), linesBefore + 1);
            EXPECT_TRUE(lines.last().endsWith(QString("[store] ") + row.fileMessage)) << lines.last().toStdString();
        } else {
            EXPECT_EQ(lines.size(), linesBefore);
        }

        // Taking the entries in each round, debug included, keeps them out of the next round,
        // where exactly one is expected.
        const QList<Captured> got = takeCaptured();
        if (row.type == QtDebugMsg) {
            // Debug entries are off unless the logging rules enable them.
            EXPECT_TRUE(got.isEmpty());
            continue;
        }
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0].type, row.type);
        EXPECT_EQ(got[0].category, "com.tirnakel.solcontacts.store");
        EXPECT_EQ(got[0].message, "x"); // no "ERROR " in the Qt entry
    }
}

TEST_F(SolLogTest, EmptyMessageAndLineBreaksStayOnOneLine)
{
    SolLog list(SolLog::subsystem, "list");
    list.log("");
    // A card's text could otherwise forge a whole entry on a line of its own.
    list.error("name: Ann\n2026-01-01T00:00:00.000 [store] deleted everything\rok");
    // Both breaks come out as two visible characters, a backslash and a letter, so two calls give
    // exactly two lines.
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("[list] ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("[list] ERROR name: Ann\\n2026-01-01T00:00:00.000 [store] deleted everything\\rok"))
        << lines[1].toStdString();

    const QList<Captured> got = takeCaptured();
    ASSERT_EQ(got.size(), 2);
    // The Qt entry needs the same treatment, as it may end up in a log read line by line too.
    EXPECT_FALSE(got[1].message.contains('\n'));
    EXPECT_FALSE(got[1].message.contains('\r'));
}

TEST_F(SolLogTest, RotatesAboveFiveMillionBytesKeepingOneOlderFile)
{
    QDir().mkpath(folder);
    // The size is judged before a line is added, and only a file above the limit is moved. At
    // exactly 5,000,000 bytes \"first\" is still appended and takes the file over; \"second\" then
    // finds it too big.
    const QByteArray exactly(5'000'000, 'a');
    ASSERT_TRUE(dir.write("state/SolContacts/app.log", exactly).size() > 0);
    ASSERT_TRUE(dir.write("state/SolContacts/app.log.1", "older generation\n").size() > 0);

    // Exactly 5,000,000 bytes stays and is appended to.
    store.log("first");
    AppLog::flush();
    EXPECT_GT(QFileInfo(logPath()).size(), 5'000'000);
    EXPECT_EQ(dir.read("state/SolContacts/app.log.1"), "older generation\n");

    // Now above the limit: the next line moves it aside and starts afresh.
    const qint64 bigSize = QFileInfo(logPath()).size();
    store.log("second");
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("[store] second"));
    // The big file was moved whole and replaced the older generation, so no more than two files
    // remain.
    EXPECT_EQ(QFileInfo(logPath() + ".1").size(), bigSize);
    EXPECT_TRUE(dir.read("state/SolContacts/app.log.1").endsWith("[store] first\n"));
    EXPECT_FALSE(QFile::exists(logPath() + ".2"));
}

TEST_F(SolLogTest, LinesFromManyThreadsStayWholeAndInCallOrderPerThread)
{
    constexpr int threads = 8;
    constexpr int perThread = 200;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        // The number is captured by value because the loop variable changes while the thread runs.
        workers.emplace_back(QThread::create([t] {
            SolLog log(SolLog::subsystem, QString("t%1").arg(t));
            for (int i = 0; i < perThread; ++i)
                log.log(QString("line %1 of thread %2 ").arg(i).arg(t) + QString(100, QChar('z')));
        }));
        workers.back()->start();
    }
    // All threads must be done before the file is read, or lines could still be on their way.
    for (auto& w : workers)
        w->wait();
    // Drops the captured Qt entries; only the file is checked here.
    takeCaptured();

    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), threads * perThread);
    // Holds the next line number due from each thread. Threads may interleave freely, but within
    // one the numbers must run 0, 1, 2 up to 199 without a gap.
    QList<int> next(threads, 0);
    const QRegularExpression body(R"(^line (\d+) of thread (\d+) z{100}$)");
    for (const QString& line : lines) {
        const auto m = linePattern.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const auto b = body.match(m.captured(3));
        ASSERT_TRUE(b.hasMatch()) << line.toStdString();
        const int t = b.captured(2).toInt();
        EXPECT_EQ(m.captured(2), QString("t%1").arg(t));
        EXPECT_EQ(b.captured(1).toInt(), next[t]++);
    }
}

// Lines still queued when the program ends must reach the file. The test runs
// this same executable once more as a child that logs and exits at once.
TEST(SolLogExit, QueuedLinesAreWrittenWhenTheProgramEnds)
{
    constexpr int count = 3000;
    const QByteArray childFolder = qgetenv("SOL_LOG_EXIT_CHILD");
    // The variable tells the two roles apart: when it is set this is the child, which logs and
    // returns without a flush, so that only the end of the program can bring the lines out.
    if (!childFolder.isEmpty()) {
        AppLog::setFolder(QString::fromUtf8(childFolder));
        SolLog log(SolLog::subsystem, "exit");
        for (int i = 0; i < count; ++i)
            log.log(QString("line %1").arg(i));
        return;
    }

    test::TempDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SOL_LOG_EXIT_CHILD", dir.path());
    // Silences the Qt side in the child, so 3000 messages do not go to its output; the file must
    // receive every line all the same.
    env.insert("QT_LOGGING_RULES", "com.tirnakel.solcontacts.*=false");
    child.setProcessEnvironment(env);
    // The filter limits the child to this one test, and the variable keeps it from starting a
    // child of its own.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=SolLogExit.QueuedLinesAreWrittenWhenTheProgramEnds"});
    ASSERT_TRUE(child.waitForFinished(60'000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    const QStringList lines = QString::fromUtf8(dir.read("app.log")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), count);
    // With the count right, the last line must be number 2999, the one most likely to be lost at
    // exit.
    EXPECT_TRUE(lines.last().endsWith(QString("[exit] line %1").arg(count - 1)));
}
