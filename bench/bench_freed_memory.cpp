// Handing freed memory back after the app's heaviest steps, with the
// allocator set up and the memory handed back as the app does it. For each
// step it prints how long the hand-back held the GUI thread (goal: under
// 50 ms), and the resident memory before the step, once the hand-back ran
// and three seconds later, with the heap in use (what resident memory cannot
// go below). The steps:
//   - the launch of a large book (100,000 people), handed back once the load
//     ends, as the app's main does;
//   - a merge sheet over 3,000 of its people, read whole and closed;
//   - the inline editor of a card of 10,000 e-mail addresses, closed;
//   - 300 pairs of duplicates on a generated store of 10,000 people, merged
//     one after the other through the merge sheet as the finder presents it
//     (handed back when a sheet and its model close, after a check of the
//     merged card's size). Of that run it also prints:
//       - the GUI thread's longest wait: of every stretch the GUI thread
//         stayed busy (the gap between two firings of a timer due every
//         millisecond), the part it spent asleep, neither on a processor nor
//         queued for one (the kernel's account of the thread, so a machine
//         busy with other work does not count). The GUI thread sleeps only in
//         its event loop, for which such a stretch leaves no room: the rest is
//         a wait, for a lock such as that of a heap (goal: under 20 ms);
//       - the GUI thread's longest busy stretch;
//       - the lines the app's stall watch wrote, and how many of them name the
//         hand-back ("return freed memory"; goal none);
//   - a heap of 1,000,000 small blocks of which 63 in 64 were freed.
//
// Usage: bench_freed_memory [people] [pairs] [launched] [blocks ...]
//        (default: 10000 300 100000 1000000; launched 0 leaves the launch and
//        the big sheet out). SOL_BENCH_BOOKS=<folder> takes the launched book
//        from <folder>/<launched> when it is there (made by gen_vdir.py with
//        --accounts 2).
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Editor/InlineContactEditor.h"
#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/SelfChecks/StallWatch.h"

#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/FreedMemory.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "SolContactsKit/SolLog.h"
#include "SolContactsKit/Tasks.h"
#include "bench/BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace sol;

namespace {

// The GUI thread's probe: a timer that should fire every millisecond notes
// the longest gap between two of its firings (the longest busy stretch) and,
// of each gap, the part the GUI thread spent asleep: neither running nor
// queued for a CPU (the kernel's account of the thread), so a machine busy
// with other work does not count. A GUI thread that never waits on a lock or
// the disk sleeps only in its event loop, which a gap of a millisecond
// leaves no room for: a longer sleep inside a gap is a wait for a lock, such
// as that of a heap another thread trims.
class WaitProbe
{
public:
    WaitProbe()
    {
        m_stat.setFileName(QStringLiteral("/proc/thread-self/schedstat"));
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_last = sample();
        m_timer.start();
    }
    bool readable() const { return m_readable; }
    double worstWaitMs() const { return double(m_worstWait) / 1e6; }
    double worstGapMs() const { return double(m_worstGap) / 1e6; }

private:
    struct Sample
    {
        qint64 wall = 0;
        qint64 running = 0;
        qint64 queued = 0;
    };
    Sample sample()
    {
        Sample s{m_clock.nsecsElapsed(), 0, 0};
        // The thread's time on a CPU and queued for one, in nanoseconds.
        if (m_stat.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = m_stat.readAll().simplified().split(' ');
            m_stat.close();
            s.running = fields.value(0).toLongLong();
            s.queued = fields.value(1).toLongLong();
        } else {
            m_readable = false;
        }
        return s;
    }
    void tick()
    {
        const Sample now = sample();
        const qint64 gap = now.wall - m_last.wall;
        const qint64 asleep = gap - (now.running - m_last.running) - (now.queued - m_last.queued);
        m_worstGap = std::max(m_worstGap, gap);
        m_worstWait = std::max(m_worstWait, asleep);
        m_last = now;
    }
    QFile m_stat;
    QTimer m_timer;
    QElapsedTimer m_clock;
    Sample m_last;
    bool m_readable = true;
    qint64 m_worstWait = 0;
    qint64 m_worstGap = 0;
};

double heapMB()
{
    return double(heapInUseBytes()) / (1024.0 * 1024.0);
}

double residentMB()
{
    return double(benchtools::residentKiB()) / 1024.0;
}

// Waits for the hand-back that a step asked for, once the calls paused, and
// prints how long it held the GUI thread, with the resident memory before
// the step, once the hand-back ran and three seconds later, and the heap in
// use. `before` is the record as the step began.
void printHandBack(const char* step, const FreedMemoryRecord& before, double residentBeforeMB)
{
    if (!benchtools::waitUntil([&before] { return freedMemoryRecord().looks > before.looks; }, 120000)) {
        std::printf("  %-46s no hand-back came\n", step);
        return;
    }
    const FreedMemoryRecord now = freedMemoryRecord();
    const double handedMB = residentMB();
    benchtools::pump(3000);
    if (now.handBacks > before.handBacks)
        std::printf("  %-46s held the GUI thread %7.1f ms (goal < 50)", step, now.lastHoldMs);
    else
        std::printf("  %-46s none needed (grew < 4 MB)          ", step);
    std::printf("  | resident %5.0f MB before, %5.0f MB handed back, %5.0f MB 3 s later; heap in use %5.0f MB\n",
                residentBeforeMB, handedMB, residentMB(), heapMB());
}

// The book of n people in two accounts: from $SOL_BENCH_BOOKS/<n> when it is
// there, else generated below `work`.
QString bookOf(int n, const QTemporaryDir& work, const QString& name)
{
    const QString kept = qEnvironmentVariable("SOL_BENCH_BOOKS") + QLatin1Char('/') + QString::number(n);
    if (qEnvironmentVariableIsSet("SOL_BENCH_BOOKS") && QFileInfo(kept).isDir())
        return kept;
    const QString root = work.filePath(name);
    return benchtools::generateBook(root, n) ? root : QString();
}

// The launch of a large book, its memory handed back as the app's main does
// once the load ends; then a merge sheet over 3,000 of its people, read
// whole and closed.
int launchAndBigSheet(const QString& root, const QString& cloud)
{
    ContactsApp::setRootPath(root);
    PeopleList list(std::make_shared<SystemAddressBook>(root));
    QObject::connect(&list, &PeopleList::isLoadingChanged, &list, [&list] {
        if (!list.isLoading())
            returnFreedMemory();
    });
    FreedMemoryRecord before = freedMemoryRecord();
    const double residentBefore = residentMB();
    tasks::waitFor(list.load());
    char step[96];
    std::snprintf(step, sizeof step, "the launch of %lld people", qlonglong(list.people().size()));
    printHandBack(step, before, residentBefore);

    auto photos = std::make_shared<ContactPhotos>(cloud + QStringLiteral("/Documents"), ContactPhotos::Root::documents);
    const qsizetype n = std::min<qsizetype>(3000, list.people().size());
    QObject owner;
    auto* model = new MergeModel(
        list, [photos] { return photos; }, DuplicateGroup{list.people().first(n), {QStringLiteral("picked")}}, {},
        &owner);
    before = freedMemoryRecord();
    QPointer<MergeSheet> sheet = MergeSheet::present(model, nullptr);
    sheet->resize(700, 800);
    benchtools::waitUntil([model, &sheet] { return !sheet || (sheet->settled() && !model->loading() && model->note()); },
                          120000);
    const double openMB = residentMB();
    if (sheet)
        sheet->reject();
    benchtools::waitUntil([&sheet] { return !sheet; }, 60000);
    std::snprintf(step, sizeof step, "a merge sheet over %lld people closed", qlonglong(n));
    printHandBack(step, before, openMB);
    return 0;
}

// The inline editor of a card of 10,000 e-mail addresses, opened and closed
// with Cancel.
int bigEditor(const QTemporaryDir& work)
{
    const QString root = work.filePath(QStringLiteral("editor"));
    QDir().mkpath(root + QStringLiteral("/home"));
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Card;Big;;;\r\nFN:Big Card\r\n";
    for (int i = 0; i < 10000; ++i)
        card += "EMAIL;TYPE=HOME:m" + QByteArray::number(i) + "@example.org\r\n";
    card += "END:VCARD\r\n";
    QFile file(root + QStringLiteral("/home/big.vcf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(card) != card.size())
        return 1;
    file.close();
    ContactsApp::setRootPath(root);
    PeopleList list(std::make_shared<SystemAddressBook>(root));
    tasks::waitFor(list.load());
    DetailActions actions;
    PersonPane pane(list, actions);
    pane.resize(700, 1000);
    pane.show();
    pane.showPerson(list.people().first());
    benchtools::waitUntil([&] { return pane.shownCard().has_value(); }, 20000);
    benchtools::pump(300);
    actions.requestEdit();
    benchtools::waitUntil([&] { return pane.inlineEditor() != nullptr; }, 60000);
    if (!pane.inlineEditor())
        return 1;
    benchtools::pump(500);
    const FreedMemoryRecord before = freedMemoryRecord();
    const double openMB = residentMB();
    for (QPushButton* b : pane.inlineEditor()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Cancel")) {
            b->click();
            break;
        }
    benchtools::waitUntil([&] { return pane.inlineEditor() == nullptr; }, 60000);
    printHandBack("an editor of 10,000 e-mail addresses closed", before, openMB);
    return 0;
}

// A heap of `blocks` small blocks (16 to 256 bytes, as strings and list
// nodes are) of which one in 64 stays: what is freed lies in pieces between
// blocks in use.
void fragmentedHeap(int blocks)
{
    std::vector<void*> all(size_t(blocks), nullptr);
    for (size_t i = 0; i < all.size(); ++i) {
        const size_t size = 16 + (i * 37) % 241;
        all[i] = std::malloc(size);
        std::memset(all[i], 1, size);
    }
    std::vector<void*> kept;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i % 64 == 63)
            kept.push_back(all[i]);
        else
            std::free(all[i]);
    }
    const FreedMemoryRecord before = freedMemoryRecord();
    const double residentBefore = residentMB();
    returnFreedMemory();
    char step[96];
    std::snprintf(step, sizeof step, "a heap of %d small blocks, 63 of 64 freed", blocks);
    printHandBack(step, before, residentBefore);
    for (void* block : kept)
        std::free(block);
}

} // namespace

int main(int argc, char** argv)
{
    // The allocator as the app sets it up.
    setUpAllocator();
    QTemporaryDir work;
    benchtools::keepStateIn(work);
    const QString root = work.filePath(QStringLiteral("contacts"));
    const QString cloud = work.filePath(QStringLiteral("cloud"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "com.tirnakel.solcontacts.*=false");
    QApplication app(argc, argv);
    const int people = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int pairs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 300;
    const int launched = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 100000;
    QList<int> heaps;
    for (int i = 4; i < argc; ++i)
        heaps << QString::fromLocal8Bit(argv[i]).toInt();
    if (heaps.isEmpty())
        heaps << 1000000;

    std::printf("freed memory handed back after the app's heaviest steps (the GUI thread's hold, and resident "
                "memory)\n");
    if (launched > 0) {
        const QString root = bookOf(launched, work, QStringLiteral("launch"));
        if (root.isEmpty()) {
            std::printf("  could not generate the store (python3 and gen_vdir.py needed)\n");
            return 1;
        }
        if (launchAndBigSheet(root, cloud) != 0)
            return 1;
        // What the book held, let go of as the last window closes.
        const FreedMemoryRecord before = freedMemoryRecord();
        const double residentBefore = residentMB();
        returnFreedMemory();
        printHandBack("the large book let go", before, residentBefore);
    }
    if (bigEditor(work) != 0) {
        std::printf("  the editor did not open\n");
        return 1;
    }

    std::printf("merging %d pairs of duplicates one by one among %d people, freed memory handed back as the app "
                "does\n",
                pairs, people);
    if (!benchtools::generateBook(root, people) || !benchtools::addDuplicates(root, pairs)) {
        std::printf("  could not generate the store (python3 and gen_vdir.py needed)\n");
        return 1;
    }
    ContactsApp::setRootPath(root);
    PeopleList list(std::make_shared<SystemAddressBook>(root));
    list.edits().setTrash(std::make_shared<ContactTrash>(cloud + QStringLiteral("/Documents/Trash")));
    auto photos = std::make_shared<ContactPhotos>(cloud + QStringLiteral("/Documents"), ContactPhotos::Root::documents);
    StallWatch::start();
    WaitProbe probe;
    tasks::waitFor(list.load());
    if (list.errorMessage()) {
        std::printf("  load failed: %s\n", qPrintable(*list.errorMessage()));
        return 1;
    }
    benchtools::pump(1500);
    const long loadedKiB = benchtools::residentKiB();

    QHash<QString, QList<Person>> byPair;
    for (const Person& p : list.people())
        if (p.nickname().startsWith(QStringLiteral("pair-")))
            byPair[p.nickname()].append(p);

    QWidget window;
    window.resize(1000, 800);
    window.show();
    const FreedMemoryRecord beforeMerges = freedMemoryRecord();
    QElapsedTimer total;
    total.start();
    int merged = 0;
    for (int i = 0; i < pairs; ++i) {
        const QList<Person> two = byPair.value(QStringLiteral("pair-%1").arg(i));
        if (two.size() != 2)
            continue;
        auto* model = new MergeModel(
            list, [photos] { return photos; }, DuplicateGroup{two, {QStringLiteral("same name")}}, {}, &window);
        QPointer<MergeSheet> sheet = MergeSheet::present(model, &window);
        QPointer<MergeModel> guard(model);
        if (!benchtools::waitUntil([&] { return !guard || (!model->loading() && model->canMerge()); }, 60000)
            || !guard) {
            std::printf("  pair %d: no merge offered\n", i);
            if (sheet)
                sheet->reject();
            continue;
        }
        // A moment to read the sheet, as a person takes before Merge.
        benchtools::pump(100);
        if (sheet)
            sheet->mergeButton()->click();
        benchtools::waitUntil([&] { return !sheet && !guard; }, 60000);
        if (sheet) {
            std::printf("  pair %d: the sheet stayed\n", i);
            sheet->reject();
        }
        ++merged;
        benchtools::pump(50);
    }
    const double mergeSeconds = double(total.elapsed()) / 1000.0;
    const long mergedKiB = benchtools::residentKiB();
    char step[96];
    std::snprintf(step, sizeof step, "a run of %d merges", merged);
    printHandBack(step, beforeMerges, double(loadedKiB) / 1024);
    const long settledKiB = benchtools::residentKiB();
    StallWatch::stop();
    AppLog::flush();

    int stallLines = 0;
    int trimStallLines = 0;
    QFile log(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/SolContacts/app.log"));
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (!line.contains("main thread stalled"))
                continue;
            ++stallLines;
            if (line.contains("return freed memory")) {
                ++trimStallLines;
                if (trimStallLines <= 5)
                    std::printf("    %s\n", line.constData());
            }
        }
    }

    std::printf("  %d of %d pairs merged in %.1f s\n", merged, pairs, mergeSeconds);
    if (probe.readable())
        std::printf("  GUI thread's longest wait (asleep in a busy stretch): %8.1f ms (goal < 20)\n",
                    probe.worstWaitMs());
    else
        std::printf("  the kernel does not tell the GUI thread's time on the CPU: no wait measured\n");
    std::printf("  GUI thread's longest busy stretch:               %8.1f ms\n", probe.worstGapMs());
    std::printf("  stall lines in the app log: %d, naming \"return freed memory\": %d (goal 0)\n", stallLines,
                trimStallLines);
    std::printf("  resident memory: %.0f MB loaded, %.0f MB after the merges, %.0f MB 3 s later; heap in use "
                "%.0f MB\n",
                double(loadedKiB) / 1024, double(mergedKiB) / 1024, double(settledKiB) / 1024, heapMB());

    for (const int blocks : heaps)
        fragmentedHeap(blocks);
    const FreedMemoryRecord all = freedMemoryRecord();
    std::printf("  hand-backs: %d of %d looks; the longest held the GUI thread %.1f ms (goal < 50)\n", all.handBacks,
                all.looks, all.longestHoldMs);
    return 0;
}
