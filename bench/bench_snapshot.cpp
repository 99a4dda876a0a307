// The snapshot file alone: the people of a generated book read once, saved,
// then loaded again and again, at 10,000 and 100,000 people by default.
// Under callgrind one save and one load each end with a dump of their own,
// so their instruction counts can be read from the dump files.
//
// usage: bench_snapshot [N ...]     (default: 10000 100000)
// BENCH_BOOKS=DIR takes the book DIR/<N>; without it the book is generated
// with ../shared/tools/gen_vdir.py (2 accounts) into a temporary folder.
#include "SolContactsKit/AddressBook/SnapshotCache.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define RUNNING_ON_VALGRIND_OR_ZERO RUNNING_ON_VALGRIND
#else
#define RUNNING_ON_VALGRIND_OR_ZERO 0
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(label)
#endif

using namespace sol;

namespace {

template<typename T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> out;
    [](QCoro::Task<T> t, std::optional<T>& into) -> QCoro::Task<void> {
        into.emplace(co_await std::move(t));
    }(std::move(task), out);
    while (!out)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*out);
}

void waitVoid(QCoro::Task<void> task)
{
    bool done = false;
    [](QCoro::Task<void> t, bool& flag) -> QCoro::Task<void> {
        co_await std::move(t);
        flag = true;
    }(std::move(task), done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

template<typename F, typename G>
std::pair<double, double> medianAndBest(int runs, F&& f, G&& before)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        before();
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(ms(t));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

void benchmark(int n)
{
    QTemporaryDir work;
    QString root = work.filePath(QStringLiteral("contacts"));
    const QString given = qEnvironmentVariable("BENCH_BOOKS") + QLatin1Char('/') + QString::number(n);
    if (qEnvironmentVariableIsSet("BENCH_BOOKS") && QFileInfo(given).isDir()) {
        root = given;
    } else {
        if (!benchtools::generateBook(root, n)) {
            std::printf("%d: could not generate the book (python3 and gen_vdir.py needed)\n", n);
            return;
        }
    }
    SystemAddressBook book(root);
    const AddressBookSnapshot snapshot = wait(book.readAll(true));

    SnapshotCache cache(work.filePath(QStringLiteral("cache/solcontacts-snapshot.json")));
    CALLGRIND_ZERO_STATS;
    waitVoid(cache.save(snapshot));
    CALLGRIND_DUMP_STATS_AT("snapshot save");
    std::optional<AddressBookSnapshot> loaded = wait(cache.load());
    CALLGRIND_DUMP_STATS_AT("snapshot load");
    const int runs = RUNNING_ON_VALGRIND_OR_ZERO ? 1 : 7;
    const auto save = medianAndBest(
        runs, [&] { waitVoid(cache.save(snapshot)); }, [] {});
    // The previous result goes before the clock starts: freeing it is no
    // part of a launch.
    const auto load = medianAndBest(
        runs, [&] { loaded = wait(cache.load()); }, [&] { loaded.reset(); });
    std::printf("%d people, snapshot file %.1f MB\n", int(snapshot.people.size()),
                double(QFileInfo(cache.url()).size()) / 1e6);
    std::printf("  save: median %.1f ms, best %.1f ms (of %d)\n", save.first, save.second, runs);
    std::printf("  load: median %.1f ms, best %.1f ms (of %d)   goal < 40 ms at 10,000, < 400 ms at 100,000\n",
                load.first, load.second, runs);
    if (!loaded || loaded->people != snapshot.people)
        std::printf("  !! the loaded people differ from the saved ones\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.tirnakel.solcontacts.*=false"));
    qputenv("XDG_STATE_HOME", QDir::tempPath().toLocal8Bit() + "/bench-snapshot-state");
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        if (const int n = QString::fromLocal8Bit(argv[i]).toInt(); n > 0)
            sizes << n;
    if (sizes.isEmpty())
        sizes = {10000, 100000};
    for (int n : sizes)
        benchmark(n);
    return 0;
}
