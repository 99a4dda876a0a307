#include "SolContactsKit/FreedMemory.h"

#include "SolContactsKit/Activity.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <malloc.h>
#include <sys/types.h>
#include <unistd.h>

#if SOL_JEMALLOC
extern "C" int mallctl(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen);
#endif

namespace sol {

namespace {

// How much the process grows before a hand-back is worth it.
constexpr qint64 worthAHandBack = 4 * 1024 * 1024;

// How long the user's work pauses before the hand-back runs: a run of
// merges, or of editors closed, frees and allocates again and again; one
// hand-back once it pauses gives back what the run left, and none gets in
// its way.
constexpr int quietMs = 1000;

// The resident memory the process has grown from: right after the last
// hand-back, or lower where a look found it lower since (pages the allocator
// gave back on its own, a book closed); 0 before the first hand-back.
std::atomic<qint64> grownFrom{0};

QMutex recordLock;
FreedMemoryRecord record;

// The resident memory of the process in bytes, -1 when it cannot be read.
// Read from the kernel's count, with no lock of the allocator.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 pages = statm.readLine(64).split(' ').value(1).toLongLong(&ok);
    return ok ? pages * sysconf(_SC_PAGESIZE) : -1;
}

#if SOL_JEMALLOC

// How long freed pages stay with the allocator, for reuse, before its
// threads give them back: long enough that a step that frees and allocates
// again (a sort, a page rebuilt) reuses its pages, short enough that memory
// goes back by the time the user looks.
constexpr ssize_t keptForReuseMs = 1000;

// Every heap the allocator has made so far.
constexpr const char* allHeaps = "arena.4096";

template <typename T>
void setAllocatorValue(const char* name, T value)
{
    mallctl(name, nullptr, nullptr, &value, sizeof value);
}

void setUpHeaps()
{
    // The heaps made from now on, and those already made (a heap not made
    // yet refuses, and takes the default above once it is).
    setAllocatorValue("arenas.dirty_decay_ms", keptForReuseMs);
    setAllocatorValue("arenas.muzzy_decay_ms", ssize_t(0));
    unsigned heaps = 0;
    size_t size = sizeof heaps;
    if (mallctl("arenas.narenas", &heaps, &size, nullptr, 0) == 0) {
        for (unsigned i = 0; i < heaps; ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "arena.%u.dirty_decay_ms", i);
            setAllocatorValue(name, keptForReuseMs);
            std::snprintf(name, sizeof name, "arena.%u.muzzy_decay_ms", i);
            setAllocatorValue(name, ssize_t(0));
        }
    }
    // Threads of the allocator's own give the pages back as they fall due.
    setAllocatorValue("background_thread", true);
}

// The blocks this thread's cache holds go back to their heaps, and the
// pages of every heap that are due back go now: neither walks a heap's
// blocks, so the GUI thread is held for a fraction of a millisecond however
// many lie freed.
void handBack()
{
    mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
    char name[32];
    std::snprintf(name, sizeof name, "%s.decay", allHeaps);
    mallctl(name, nullptr, nullptr, nullptr, 0);
}

#else

// Blocks from this size up are mapped on their own and unmapped when freed,
// and a heap's free end past it goes back when freed. The allocator starts
// at this size too but raises both after each large block freed, up to tens
// of megabytes, which keeps every later block below that in the heaps.
constexpr int freedAtOnce = 128 * 1024;

void setUpHeaps()
{
#if !defined(__SANITIZE_ADDRESS__)
    mallopt(M_MMAP_THRESHOLD, freedAtOnce);
    mallopt(M_TRIM_THRESHOLD, freedAtOnce);
#endif
}

// Walks every heap and gives back the pages of the pieces freed between
// blocks in use.
void handBack()
{
    malloc_trim(0);
}

#endif

void handBackIfWorthIt()
{
    const qint64 resident = residentBytes();
    const bool worthIt = resident < 0 || resident >= grownFrom + worthAHandBack;
    double heldMs = 0;
    if (worthIt) {
        const ActivityScope naming(QStringLiteral("return freed memory"));
        QElapsedTimer held;
        held.start();
        handBack();
        heldMs = double(held.nsecsElapsed()) / 1e6;
        grownFrom = residentBytes();
    } else {
        grownFrom = std::min<qint64>(grownFrom, resident);
    }
    const QMutexLocker locked(&recordLock);
    ++record.looks;
    if (worthIt) {
        ++record.handBacks;
        record.lastHoldMs = heldMs;
        record.longestHoldMs = std::max(record.longestHoldMs, heldMs);
    }
}

} // namespace

void setUpAllocator()
{
    setUpHeaps();
}

void returnFreedMemory()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        handBackIfWorthIt();
        return;
    }
    // On the GUI thread, which alone starts and runs the timer; each call
    // puts the hand-back off until the calls pause.
    QMetaObject::invokeMethod(
        app,
        [app] {
            static QPointer<QTimer> timer;
            if (!timer) {
                timer = new QTimer(app);
                timer->setSingleShot(true);
                timer->setInterval(quietMs);
                QObject::connect(timer, &QTimer::timeout, app, &handBackIfWorthIt);
            }
            timer->start();
        },
        Qt::QueuedConnection);
}

void handBackAllNow()
{
#if SOL_JEMALLOC
    mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
    char name[32];
    std::snprintf(name, sizeof name, "%s.purge", allHeaps);
    mallctl(name, nullptr, nullptr, nullptr, 0);
#else
    malloc_trim(0);
#endif
}

FreedMemoryRecord freedMemoryRecord()
{
    const QMutexLocker locked(&recordLock);
    return record;
}

qint64 heapInUseBytes()
{
#if SOL_JEMALLOC
    // The allocator's counts are as of the last turn of its epoch.
    uint64_t epoch = 1;
    size_t size = sizeof epoch;
    mallctl("epoch", &epoch, &size, &epoch, size);
    size_t allocated = 0;
    size = sizeof allocated;
    return mallctl("stats.allocated", &allocated, &size, nullptr, 0) == 0 ? qint64(allocated) : -1;
#else
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd);
#endif
}

} // namespace sol
