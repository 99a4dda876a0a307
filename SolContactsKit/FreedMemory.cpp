#include "SolContactsKit/FreedMemory.h"

#include "SolContactsKit/Activity.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <malloc.h>
#include <unistd.h>

namespace sol {

namespace {

// Blocks from this size up are mapped on their own and unmapped when freed,
// and a heap's free end past it goes back when freed. The allocator starts
// at this size too but raises both after each large block freed, up to tens
// of megabytes, which keeps every later block below that in the heaps.
constexpr int freedAtOnce = 128 * 1024;

// How much the process grows before a trim is worth its walk of the heaps.
constexpr qint64 worthATrim = 4 * 1024 * 1024;

// How long the user's work pauses before the trim runs: a run of merges, or
// of editors closed, frees and allocates again and again; one trim once it
// pauses gives back what the run left, and none gets in its way.
constexpr int quietMs = 1000;

// The resident memory right after the last trim; 0 before the first.
std::atomic<qint64> residentAfterTrim{0};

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

void trimIfWorthIt()
{
    const qint64 resident = residentBytes();
    if (resident >= 0 && resident < residentAfterTrim + worthATrim)
        return;
    const ActivityScope naming(QStringLiteral("return freed memory"));
    malloc_trim(0);
    residentAfterTrim = residentBytes();
}

} // namespace

void setUpAllocator()
{
#if !defined(__SANITIZE_ADDRESS__)
    mallopt(M_MMAP_THRESHOLD, freedAtOnce);
    mallopt(M_TRIM_THRESHOLD, freedAtOnce);
#endif
}

void returnFreedMemory()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        trimIfWorthIt();
        return;
    }
    // On the GUI thread, which alone starts and runs the timer; each call
    // puts the trim off until the calls pause.
    QMetaObject::invokeMethod(
        app,
        [app] {
            static QPointer<QTimer> timer;
            if (!timer) {
                timer = new QTimer(app);
                timer->setSingleShot(true);
                timer->setInterval(quietMs);
                QObject::connect(timer, &QTimer::timeout, app, &trimIfWorthIt);
            }
            timer->start();
        },
        Qt::QueuedConnection);
}

} // namespace sol
