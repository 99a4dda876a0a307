// Handing freed memory back while the user merges: 300 pairs of duplicates
// on a generated store of 10,000 people, merged one after the other through
// the merge sheet as the finder presents it, with the allocator set up and
// the memory handed back as the app does it (when a sheet and its model
// close, after a check of the merged card's size). It prints:
//   - the GUI thread's longest wait: of every stretch the GUI thread stayed
//     busy (the gap between two firings of a timer due every millisecond),
//     the part it spent asleep, neither on a processor nor queued for one
//     (the kernel's account of the thread, so a machine busy with other work
//     does not count). The GUI thread sleeps only in its event loop, for
//     which such a stretch leaves no room: the rest is a wait, for a lock
//     such as that of the heap a trim walks (goal: under 20 ms);
//   - the GUI thread's longest busy stretch;
//   - the lines the app's stall watch wrote, and how many of them name the
//     trim ("return freed memory"; goal none);
//   - the resident memory after the load, after the merges, and three
//     seconds later; and the heap in use (what resident memory cannot go
//     below).
//
// Usage: bench_freed_memory [people] [pairs]   (default: 10000 300)
#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Merge/MergeSheet.h"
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
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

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
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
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
    benchtools::pump(1000);
    const long loadedKiB = benchtools::residentKiB();

    QHash<QString, QList<Person>> byPair;
    for (const Person& p : list.people())
        if (p.nickname().startsWith(QStringLiteral("pair-")))
            byPair[p.nickname()].append(p);

    QWidget window;
    window.resize(1000, 800);
    window.show();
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
    // The last hand-back has ended: what is left is what the app keeps.
    benchtools::pump(3000);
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
    return 0;
}
