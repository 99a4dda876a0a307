// The main window under seeded random input, in a child process on a
// generated book in a temporary folder: the child must end by its time
// without a crash, an uncaught exception or a GUI stall (the GUI thread
// working or blocked over 2 s on one turn of its loop, time spent waiting for
// a CPU not counted; 6 s in the sanitizer build, whose allocator slows Qt's
// own work), every card
// left in the book must still read, and every card file gone from the book
// must be in the Trash, deleted for good by the log or restored
// (tests/random/BookCheck.h). A failure names the seed and shows the last
// events, so that it can be looked into.
//
// A seed gives the same book and the same stream of random draws, not the
// same run: each draw is made against the window as it is at that moment
// (which windows and widgets show, their sizes, whether a menu is open) and
// the events are sent for a time, not a count, so how far the app's own
// reads and writes have got, and the machine's load, steer the run. Two runs
// of one seed soon part ways, and the number of events follows the
// machine's speed. What a failed run sent is in its events file, which
// SOL_RANDOM_INPUT_KEEP keeps whole; running the seed again tries the same
// book with input of the same mix, which may or may not meet the fault again.
//
// CI runs a few fixed seeds for a short time each. SOL_RANDOM_INPUT_SEED
// (one seed, or several with commas) and SOL_RANDOM_INPUT_SECONDS (per seed)
// run it longer on any seed. SOL_RANDOM_INPUT_LEAVE_OUT leaves keys and whole
// kinds of input out, to explore past a fault already known: keys as
// "Ctrl+A,F2", and the kinds by name: paste, typing, wheel, drop
// (tests/random/LeaveOut.h says what each takes out). A name that is neither
// fails the test before anything runs. SOL_RANDOM_INPUT_KEEP=DIR keeps what
// each seed's run leaves to look into (its events, the app log, the Trash and
// the files removed from it) in DIR/seed<N>.
#include "tests/common/BookGenerator.h"
#include "tests/common/TempDir.h"
#include "tests/random/BookCheck.h"
#include "tests/random/LeaveOut.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace sol;

constexpr int peopleInTheBook = 3000;
constexpr int defaultSeconds = 25;
constexpr int eventsShown = 30;
constexpr int problemsShown = 20;
constexpr qsizetype errorsShown = 20000;

QList<quint32> seedsFromTheEnvironment()
{
    QList<quint32> seeds;
    for (const QString& part :
         qEnvironmentVariable("SOL_RANDOM_INPUT_SEED").split(QLatin1Char(','), Qt::SkipEmptyParts))
        seeds.append(part.trimmed().toUInt());
    return seeds;
}

int secondsPerSeed()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("SOL_RANDOM_INPUT_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : defaultSeconds;
}

QString lastLines(const QString& path, int n)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(no events file)");
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > n)
        lines = lines.mid(lines.size() - n);
    return lines.join(QLatin1Char('\n'));
}

// Where a sanitizer's report begins in the child's error output (the start
// of its line), and which sanitizer wrote it; no name when there is none.
struct SanitizerReport
{
    QString name;
    qsizetype at = -1;
};

SanitizerReport sanitizerReport(const QString& errors)
{
    static const QRegularExpression start(QStringLiteral("==\\d+==ERROR: (\\w+Sanitizer)|: runtime error: "));
    const QRegularExpressionMatch match = start.match(errors);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).isEmpty() ? QStringLiteral("UndefinedBehaviorSanitizer") : match.captured(1),
            errors.lastIndexOf(QLatin1Char('\n'), match.capturedStart()) + 1};
}

// Copies what is below from (or the file from) into to.
void copyTree(const QString& from, const QString& to)
{
    if (QFileInfo(from).isFile()) {
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::copy(from, to);
        return;
    }
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(path, target);
    }
}

// Runs the driver on a fresh book with the seed; empty when all went well,
// else what went wrong, with the seed and the last events.
QString runSeed(quint32 seed, int seconds)
{
    const test::TempDir dir;
    const QString root = dir.filePath(QStringLiteral("contacts"));
    test::BookShape shape;
    shape.people = peopleInTheBook;
    shape.seed = seed;
    if (test::writeBook(root, shape) < peopleInTheBook)
        return QStringLiteral("the book could not be written");
    const test::BookCards before = test::readBookCards(root);
    if (!before.unreadable.isEmpty())
        return QStringLiteral("the generated book does not read: ") + before.unreadable.first();

    // Nothing the child writes leaves the temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    env.insert(QStringLiteral("SOLCONTACTS_ADDRESSBOOK"), root);
    env.insert(QStringLiteral("SOLCONTACTS_CLOUD"), dir.filePath(QStringLiteral("cloud")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const QString events = dir.filePath(QStringLiteral("events.txt"));
    const QString removed = dir.filePath(QStringLiteral("removed from the Trash"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QStringLiteral(SOL_RANDOM_INPUT_PROGRAM),
                {QString::number(seed), QString::number(seconds), events, removed});
    if (!child.waitForStarted())
        return QStringLiteral("seed %1: the driver did not start: %2").arg(seed).arg(child.errorString());
    const int allowed = (seconds + 120) * 1000;
    const bool ended = child.waitForFinished(allowed);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString log = home + QStringLiteral("/.local/state/SolContacts");
    const QString trash = dir.filePath(QStringLiteral("cloud/Documents/Trash"));
    if (const QString keep = qEnvironmentVariable("SOL_RANDOM_INPUT_KEEP"); !keep.isEmpty()) {
        const QString kept = keep + QStringLiteral("/seed") + QString::number(seed);
        QDir(kept).removeRecursively();
        copyTree(events, kept + QStringLiteral("/events.txt"));
        copyTree(log, kept + QStringLiteral("/log"));
        copyTree(trash, kept + QStringLiteral("/Trash"));
        copyTree(removed, kept + QStringLiteral("/removed from the Trash"));
    }
    QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    // A sanitizer's report is shown from its start, so that its first
    // stack, the one that matters, is never cut off; else the end.
    const SanitizerReport sanitizer = sanitizerReport(errors);
    if (sanitizer.at >= 0)
        errors = errors.mid(sanitizer.at);
    if (errors.size() > errorsShown)
        errors = sanitizer.at >= 0 ? errors.left(errorsShown) + QStringLiteral("…")
                                   : QStringLiteral("…") + errors.right(errorsShown);
    const auto report = [&](const QString& what) {
        return QStringLiteral("seed %1: %2\n--- the last events (SOL_RANDOM_INPUT_KEEP=DIR keeps them all) ---\n%3\n"
                              "--- its output ---\n%4%5")
            .arg(seed)
            .arg(what, lastLines(events, eventsShown), output, errors);
    };
    if (!ended)
        return report(QStringLiteral("did not end within %1 s").arg(allowed / 1000));
    if (child.exitStatus() != QProcess::NormalExit)
        return report(QStringLiteral("crashed"));
    if (child.exitCode() == 3)
        return report(QStringLiteral("the GUI thread stalled (its output says for how long)"));
    if (child.exitCode() != 0 && !sanitizer.name.isEmpty())
        return report(QStringLiteral("%1 reported a fault (exit status %2)").arg(sanitizer.name).arg(child.exitCode()));
    if (child.exitCode() != 0)
        return report(QStringLiteral("exited with %1").arg(child.exitCode()));
    if (const QStringList bad = test::readBookCards(root).unreadable; !bad.isEmpty())
        return report(QStringLiteral("%1 cards no longer read, the first: %2").arg(bad.size()).arg(bad.first()));
    test::TrashTrail trail;
    trail.trash = trash;
    trail.removed = removed;
    trail.log = test::appLogLines(log);
    if (QStringList gone = test::cardsGoneWithoutATrace(before.uidsByFile, root, trail); !gone.isEmpty()) {
        const qsizetype all = gone.size();
        if (all > problemsShown)
            gone = gone.mid(0, problemsShown) << QStringLiteral("… and %1 more").arg(all - problemsShown);
        return report(QStringLiteral("cards left the book without a trace:\n") + gone.join(QLatin1Char('\n')));
    }
    std::printf("%s", qPrintable(output));
    return {};
}

class RandomInputTest : public ::testing::TestWithParam<quint32>
{
};

TEST_P(RandomInputTest, TheWindowTakesRandomInputWithoutAFault)
{
    const QString leaveOut = test::parseLeaveOut(qEnvironmentVariable("SOL_RANDOM_INPUT_LEAVE_OUT")).error;
    ASSERT_TRUE(leaveOut.isEmpty()) << leaveOut.toStdString();
    QList<quint32> seeds = seedsFromTheEnvironment();
    if (seeds.isEmpty())
        seeds = {GetParam()};
    else if (GetParam() != 1)
        GTEST_SKIP() << "the seeds of SOL_RANDOM_INPUT_SEED run in the first case";
    for (const quint32 seed : seeds) {
        const QString failure = runSeed(seed, secondsPerSeed());
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, RandomInputTest, ::testing::Values(1u, 2u, 3u),
                         [](const ::testing::TestParamInfo<quint32>& info) {
                             return "seed" + std::to_string(info.param);
                         });

} // namespace
