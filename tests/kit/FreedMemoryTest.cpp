// Handing freed memory back: many small blocks freed between blocks still in
// use (as an editor's or a merge sheet's rows leave the heap) go back to the
// system once returnFreedMemory() is called, from the GUI thread or from a
// worker.
#include "SolContactsKit/FreedMemory.h"

#include "tests/common/Wait.h"

#include <QFile>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace sol::test {
namespace {

// The resident memory of the process in MiB; -1 when it cannot be read.
long residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return long(statm.readLine(64).split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE) / (1024 * 1024));
}

// 64 MiB written in blocks of 1 KiB, of which one in 64 stays: the rest is
// freed in pieces the heap cannot give back from its end.
std::vector<void*> fragmentHeap()
{
    constexpr int blocks = 64 * 1024;
    std::vector<void*> all(blocks);
    for (void*& block : all) {
        block = std::malloc(1024);
        std::memset(block, 1, 1024);
    }
    std::vector<void*> kept;
    for (int i = 0; i < blocks; ++i) {
        if (i % 64 == 63)
            kept.push_back(all[i]);
        else
            std::free(all[i]);
    }
    return kept;
}

TEST(FreedMemory, PiecesFreedAmongBlocksInUseGoBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory itself";
#endif
    if (residentMiB() < 0)
        GTEST_SKIP() << "the kernel does not tell the resident memory";
    const struct
    {
        const char* from;
        bool worker;
    } cases[] = {{"the GUI thread", false}, {"a worker", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const std::vector<void*> kept = fragmentHeap();
        const long held = residentMiB();
        if (c.worker) {
            std::unique_ptr<QThread> worker(QThread::create([] { returnFreedMemory(); }));
            worker->start();
            ASSERT_TRUE(waitUntil([&worker] { return worker->isFinished(); }));
        } else {
            returnFreedMemory();
        }
        EXPECT_TRUE(waitUntil([held] { return residentMiB() < held - 40; }))
            << "held " << held << " MiB, now " << residentMiB() << " MiB";
        for (void* block : kept)
            std::free(block);
    }
}

} // namespace
} // namespace sol::test
