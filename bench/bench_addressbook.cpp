// Address-book read figures on generated stores: the quick pass and the
// detailed read (first in the process, when every file is read and parsed,
// and again with the store's index warm), the membership read, the change
// history after one outside edit, the snapshot file's save and load, and a second launch (a fresh
// process following the first one's history token after one outside edit, against a full read);
// then the people list on the store: a cold launch, outside edits and a second launch, each with
// the longest time the GUI thread stays busy.
// Where khard is installed, `khard list` on the same folders for comparison.
//
// usage: bench_addressbook [--no-peer] [N ...]     (default: 10000 50000; 100000 on request)
// BENCH_BOOKS=DIR takes the book DIR/<N> instead of generating one.
// Stores are generated with ../shared/tools/gen_vdir.py into a temporary
// folder (2 accounts). Under callgrind, one warm quick pass, one warm detailed
// read, one snapshot save and one load each end with a dump of their own, so
// their instruction counts can be read from the dump files.
#include "Platform/ContactStore/ContactStore.h"
#include "SolContactsKit/AddressBook/SnapshotCache.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "bench/BenchList.h"
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <vector>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(label)
#endif

using namespace sol;

namespace {

using benchtools::ms;
using benchtools::residentKiB;

template<typename T>
struct Caught
{
    std::optional<T> value;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<Caught<T>> catching(QCoro::Task<T> task)
{
    Caught<T> c;
    try {
        c.value.emplace(co_await std::move(task));
    } catch (...) {
        c.error = std::current_exception();
    }
    co_return c;
}

QCoro::Task<Caught<bool>> catchingVoid(QCoro::Task<void> task)
{
    Caught<bool> c;
    try {
        co_await std::move(task);
        c.value = true;
    } catch (...) {
        c.error = std::current_exception();
    }
    co_return c;
}

template<typename T>
T wait(QCoro::Task<T>&& task)
{
    Caught<T> c = QCoro::waitFor(catching<T>(std::move(task)));
    if (c.error)
        std::rethrow_exception(c.error);
    return std::move(*c.value);
}

void waitVoid(QCoro::Task<void>&& task)
{
    Caught<bool> c = QCoro::waitFor(catchingVoid(std::move(task)));
    if (c.error)
        std::rethrow_exception(c.error);
}

// The median of `runs` timings of `f`.
template<typename F>
double median(int runs, F f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(ms(t));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void line(const char* what, double value, const char* goal = "")
{
    std::printf("  %-44s %9.1f ms %s\n", what, value, goal);
    std::fflush(stdout);
}

bool generate(const QString& root, int n)
{
    return benchtools::generateBook(root, n);
}

// ---- The people list on this store ------------------------------------------

using benchtools::BlockProbe;
using benchtools::timedListTask;

// The list on the store: a cold launch without a snapshot, outside edits
// brought in by the change history, and a second launch from the snapshot.
void listFigures(const QString& root, const QString& workDir, int n)
{
    std::printf("  people list:\n");
    auto book = std::make_shared<SystemAddressBook>(root);
    SnapshotCache cache(workDir + QStringLiteral("/list-cache/solcontacts-snapshot.json"));
    BlockProbe probe;
    {
        PeopleList list(book, &cache);
        const auto [launch, launchBlock] = timedListTask(list, probe, [&] { return list.start(); });
        line("cold launch, no snapshot, to the list current", launch);
        line("  longest GUI-thread block in it", launchBlock, "goal <= 50 ms at 100,000");

        const QString folder = root + QStringLiteral("/icloud");
        const QStringList editable = QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
        std::vector<double> walls;
        std::vector<double> blocks;
        for (int i = 0; i < 5 && i < editable.size(); ++i) {
            QFile f(folder + QLatin1Char('/') + editable[editable.size() - 1 - i]);
            f.open(QIODevice::ReadWrite);
            QByteArray bytes = f.readAll();
            bytes.replace("END:VCARD", "NICKNAME:Listed\r\nEND:VCARD");
            f.seek(0);
            f.write(bytes);
            f.close();
            const auto [wall, block] = timedListTask(list, probe, [&] { return list.load(); });
            walls.push_back(wall);
            blocks.push_back(block);
        }
        std::sort(walls.begin(), walls.end());
        std::sort(blocks.begin(), blocks.end());
        if (!walls.empty()) {
            line("one outside edit to the list current (median)", walls[walls.size() / 2],
                 n >= 100000 ? "goal < 50 ms at 100,000" : "goal < 10 ms at 10,000");
            line("  longest GUI-thread block in the edits", blocks.back());
        }
        if (list.timings().refreshKind != QStringLiteral("changes"))
            std::printf("  !! the edits were read in full\n");
        std::printf("  %-44s %9.1f MB %s\n", "resident with the list loaded", double(residentKiB()) / 1024.0,
                    "goal < 400 MB at 100,000");
    }
    {
        // The snapshot the first list saved, then the change history.
        PeopleList list(book, &cache);
        const auto [second, secondBlock] = timedListTask(list, probe, [&] { return list.start(); });
        line("second launch, snapshot then history, to current", second,
             n >= 100000 ? "goal < 1 s at 100,000" : "goal < 150 ms at 10,000");
        line("  longest GUI-thread block in it", secondBlock);
        if (list.timings().refreshKind != QStringLiteral("changes"))
            std::printf("  (the second launch read in full: %s)\n",
                        qPrintable(list.timings().refreshKind.value_or(QStringLiteral("no refresh"))));
    }
}

// `khard list` over the store's account folders; negative when khard is not there.
double khardList(const QString& root, const QString& workDir)
{
    const QString khard = QStandardPaths::findExecutable(QStringLiteral("khard"));
    if (khard.isEmpty())
        return -1;
    const QString config = workDir + QStringLiteral("/khard.conf");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    QTextStream out(&f);
    out << "[addressbooks]\n";
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        out << "[[" << folder << "]]\npath = " << root << '/' << folder << "\n";
    out << "[general]\ndebug = no\ndefault_action = list\neditor = true\nmerge_editor = true\n"
           "[contact table]\ndisplay = first_name\ngroup_by_addressbook = no\nreverse = no\nshow_nicknames = no\n"
           "show_uids = no\nsort = last_name\nlocalize_dates = yes\n[vcard]\nprivate_objects = Jabber,\n"
           "preferred_version = 3.0\nsearch_in_source_files = no\nskip_unparsable = yes\n";
    f.close();
    return median(3, [&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(khard, {QStringLiteral("-c"), config, QStringLiteral("list")});
        p.waitForFinished(600000);
    });
}

bool withPeer = true;

// One edit by another program: a nickname added to the card file, in place.
void editOutside(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return;
    QByteArray bytes = f.readAll();
    bytes.replace("END:VCARD", "NICKNAME:Edited\r\nEND:VCARD");
    f.seek(0);
    f.write(bytes);
}

// The child side of the second launch: a fresh process on a book that an earlier process left
// its metadata in. `mode` "history": the store's history read alone; "changes": what the list's
// refresh awaits (the history, then the changed cards read); "full": the full read a launch
// needs when it cannot follow the token. The store's open is timed apart.
int secondLaunch(const QString& mode, const QString& root, const QString& tokenFile)
{
    QFile f(tokenFile);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray token = f.readAll();
    QElapsedTimer t;
    t.start();
    const ContactStore store(root);
    const double openMs = ms(t);
    SystemAddressBook book(root);
    t.restart();
    if (mode == QLatin1String("history")) {
        const ChangeHistoryResult result = store.changeHistory({token, true, false});
        const double readMs = ms(t);
        line("  open the store (list the folders)", openMs);
        line("  store history since the first launch's token", readMs);
        if (result.events.size() != 1 || result.events.first().kind != ChangeHistoryEvent::Kind::updateContact)
            std::printf("  !! history: %lld events\n", qlonglong(result.events.size()));
    } else if (mode == QLatin1String("changes")) {
        const AddressBookChanges changes = wait(book.changes(token));
        line("  open + changes(since:), the list current", openMs + ms(t), "goal < 150 ms at 10,000, < 1 s at 100,000");
        if (changes.startOver || changes.changed.size() != 1)
            std::printf("  !! changes: startOver %d, %lld changed\n", int(changes.startOver),
                        qlonglong(changes.changed.size()));
    } else {
        const AddressBookSnapshot snapshot = wait(book.readAll(true));
        line("  open + full detailed read instead", openMs + ms(t));
    }
    return 0;
}

void benchmarkSecondLaunch(const QString& root, const QString& workDir, const QByteArray& token, const QString& edited)
{
    std::printf("  second launch, after one outside edit (a fresh process each):\n");
    std::fflush(stdout);
    const QString tokenFile = workDir + QStringLiteral("/token");
    QFile f(tokenFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(token) != token.size())
        return;
    f.close();
    editOutside(edited);
    qint64 history = 0;
    for (const QFileInfo& info : QDir(root + QStringLiteral("/.solcontacts/history")).entryInfoList(QDir::Files))
        history += info.size();
    std::printf("  (history files the first launch left: %.1f MB)\n", double(history) / 1e6);
    for (const char* mode : {"history", "changes", "full"}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--second-launch"), QString::fromLatin1(mode), root, tokenFile});
        p.waitForFinished(600000);
    }
}

void benchmark(int n)
{
    QTemporaryDir work;
    QString root = work.filePath(QStringLiteral("contacts"));
    std::printf("%d cards in 2 accounts\n", n);
    // A book generated earlier: $BENCH_BOOKS/<n> (its cards get edited).
    const QString given = qEnvironmentVariable("BENCH_BOOKS") + QLatin1Char('/') + QString::number(n);
    if (qEnvironmentVariableIsSet("BENCH_BOOKS") && QFileInfo(given).isDir()) {
        root = given;
    } else {
        QElapsedTimer gen;
        gen.start();
        if (!generate(root, n)) {
            std::printf("  could not generate the store (python3 and gen_vdir.py needed)\n");
            return;
        }
        std::printf("  (generated in %.1f s)\n", ms(gen) / 1000);
    }

    SystemAddressBook book(root);
    QElapsedTimer t;
    t.start();
    const AddressBookSnapshot firstQuick = wait(book.readAll(false));
    const double coldQuick = ms(t);
    line("quick pass, first in the process", coldQuick);
    t.restart();
    const AddressBookSnapshot firstDetailed = wait(book.readAll(true));
    const double coldDetailed = ms(t);
    line("detailed read, after the quick pass", coldDetailed);
    // The generator adds some duplicates of its own: count the files.
    qsizetype files = 0;
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files += QDir(root + QLatin1Char('/') + folder).entryList({QStringLiteral("*.vcf")}, QDir::Files).size();
    std::printf("  (%lld card files)\n", qlonglong(files));
    if (firstQuick.people.size() != files || firstDetailed.people.size() != files)
        std::printf("  !! read %lld and %lld people\n", qlonglong(firstQuick.people.size()),
                    qlonglong(firstDetailed.people.size()));

    CALLGRIND_ZERO_STATS;
    wait(book.readAll(false));
    CALLGRIND_DUMP_STATS_AT("quick pass");
    wait(book.readAll(true));
    CALLGRIND_DUMP_STATS_AT("detailed read");
    const double warmQuick = median(5, [&] { wait(book.readAll(false)); });
    line("quick pass (median of 5)", warmQuick, "goal < 60 ms at 10,000");
    AddressBookSnapshot snapshot;
    line("detailed read (median of 5)", median(5, [&] { snapshot = wait(book.readAll(true)); }),
         "goal < 120 ms at 10,000");
    line("membership() (median of 5)", median(5, [&] { wait(book.membership()); }));

    // One edit by another program, then the history since the last token.
    const QString folder = root + QStringLiteral("/icloud");
    const QStringList editable = QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
    std::vector<double> changeTimes;
    QByteArray token = *snapshot.historyToken;
    for (int i = 0; i < 5 && i < editable.size(); ++i) {
        editOutside(folder + QLatin1Char('/') + editable[i]);
        QElapsedTimer c;
        c.start();
        const AddressBookChanges changes = wait(book.changes(token));
        changeTimes.push_back(ms(c));
        if (changes.startOver || changes.changed.size() != 1)
            std::printf("  !! changes: startOver %d, %lld changed\n", int(changes.startOver),
                        qlonglong(changes.changed.size()));
        token = changes.token.value_or(token);
    }
    std::sort(changeTimes.begin(), changeTimes.end());
    const double changesMs = changeTimes.empty() ? 0 : changeTimes[changeTimes.size() / 2];
    line("changes(since:) after one outside edit", changesMs, "goal < 30 ms at 10,000");

    SnapshotCache cache(work.filePath(QStringLiteral("cache/solcontacts-snapshot.json")));
    CALLGRIND_ZERO_STATS;
    waitVoid(cache.save(snapshot));
    CALLGRIND_DUMP_STATS_AT("snapshot save");
    wait(cache.load());
    CALLGRIND_DUMP_STATS_AT("snapshot load");
    line("snapshot save (median of 5)", median(5, [&] { waitVoid(cache.save(snapshot)); }));
    std::optional<AddressBookSnapshot> loaded;
    line("snapshot load (median of 5)", median(5, [&] { loaded = wait(cache.load()); }), "goal < 60 ms at 10,000");
    if (!loaded || loaded->people.size() != files)
        std::printf("  !! snapshot load gave %lld people\n", loaded ? qlonglong(loaded->people.size()) : -1LL);
    std::printf("  (snapshot file %.1f MB)\n", double(QFileInfo(cache.url()).size()) / 1e6);

    // The store's second launch first, while its token is the latest one the book handed out.
    if (editable.size() > 5)
        benchmarkSecondLaunch(root, work.path(), token, folder + QLatin1Char('/') + editable[5]);

    listFigures(root, work.path(), n);

    const double khard = withPeer ? khardList(root, work.path()) : -1;
    if (khard >= 0) {
        line("khard list (median of 3)", khard);
        std::printf(
            "  khard list / first quick pass: %.1fx; / first quick pass + detailed read: %.1fx; / quick pass: %.1fx\n",
            khard / coldQuick, khard / (coldQuick + coldDetailed), khard / warmQuick);
    } else {
        std::printf("  khard not installed: no comparison\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The timing lines of the reads would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("com.tirnakel.solcontacts.*=false"));
    qputenv("XDG_STATE_HOME", QDir::tempPath().toLocal8Bit() + "/bench-addressbook-state");
    if (argc >= 5 && QByteArray(argv[1]) == "--second-launch")
        return secondLaunch(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]));
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--no-peer")
            withPeer = false;
        else if (const int n = QString::fromLocal8Bit(argv[i]).toInt(); n > 0)
            sizes << n;
    if (sizes.isEmpty())
        sizes = {10000, 50000};
    for (int n : sizes)
        benchmark(n);
    return 0;
}
