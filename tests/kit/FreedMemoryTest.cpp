// Handing freed memory back: many small blocks freed between blocks still in
// use (as an editor's or a merge sheet's rows leave the heap) go back to the
// system once returnFreedMemory() is called, from the GUI thread or from a
// worker; a run of calls is handed back once, after the calls pause, and a
// call when the process has not grown since the last hand-back hands nothing
// back.
#include "SolContactsKit/FreedMemory.h"

#include "tests/common/Wait.h"

#include <QElapsedTimer>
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

// `mib` MiB allocated and written, so that the process grows by as much.
std::unique_ptr<char[]> grow(int mib)
{
    const size_t size = size_t(mib) * 1024 * 1024;
    std::unique_ptr<char[]> block(new char[size]);
    std::memset(block.get(), 1, size);
    return block;
}

class FreedMemory : public ::testing::Test
{
protected:
    // The allocator as the app sets it up, for the programs of the kit.
    static void SetUpTestSuite() { setUpAllocator(); }
};

TEST_F(FreedMemory, PiecesFreedAmongBlocksInUseGoBackToTheSystem)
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
        const int looks = freedMemoryRecord().looks;
        if (c.worker) {
            std::unique_ptr<QThread> worker(QThread::create([] { returnFreedMemory(); }));
            worker->start();
            ASSERT_TRUE(waitUntil([&worker] { return worker->isFinished(); }));
        } else {
            returnFreedMemory();
        }
        EXPECT_TRUE(waitUntil([held] { return residentMiB() < held - 40; }))
            << "held " << held << " MiB, now " << residentMiB() << " MiB";
        // The call is looked at, so that no look of it comes later.
        EXPECT_TRUE(waitUntil([looks] { return freedMemoryRecord().looks > looks; }));
        for (void* block : kept)
            std::free(block);
    }
}

// The calls of a run of merges or of closed editors, a tenth of a second
// apart while the process grows: nothing is handed back while they come,
// and once they pause the whole run is handed back.
TEST_F(FreedMemory, ARunOfCallsIsHandedBackOnceTheCallsPause)
{
    if (residentMiB() < 0)
        GTEST_SKIP() << "the kernel does not tell the resident memory";
    const FreedMemoryRecord before = freedMemoryRecord();
    std::vector<std::unique_ptr<char[]>> grown;
    int looksSeen = before.looks;
    QElapsedTimer sinceCall;
    for (int i = 0; i < 20; ++i) {
        grown.push_back(grow(8));
        returnFreedMemory();
        sinceCall.start();
        // A look at the process's growth that comes while the calls still
        // come is one the run did not pause for. (One that comes late, the
        // test's thread taken off its processor, is no fault.)
        waitUntil([&] {
            if (const int looks = freedMemoryRecord().looks; looks > looksSeen) {
                EXPECT_GE(sinceCall.elapsed(), 900) << "a look " << sinceCall.elapsed() << " ms after call " << i + 1;
                looksSeen = looks;
            }
            return sinceCall.elapsed() >= 100;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return freedMemoryRecord().looks > looksSeen; }));
    EXPECT_GE(sinceCall.elapsed(), 900) << "the look after the last call";
    EXPECT_GT(freedMemoryRecord().handBacks, before.handBacks) << "the run grew the process by 160 MiB";
}

// A hand-back when the process has grown by little since the last one would
// find little to give back: a call then only looks.
TEST_F(FreedMemory, NothingIsHandedBackWhenTheProcessHasNotGrown)
{
    if (residentMiB() < 0)
        GTEST_SKIP() << "the kernel does not tell the resident memory";
    // Grown until a look hands back: the mark it grows from is where the
    // last hand-back, of whichever test, left the process.
    std::vector<std::unique_ptr<char[]>> held;
    const FreedMemoryRecord first = freedMemoryRecord();
    for (int i = 0; i < 16 && freedMemoryRecord().handBacks == first.handBacks; ++i) {
        held.push_back(grow(48));
        const int looks = freedMemoryRecord().looks;
        returnFreedMemory();
        ASSERT_TRUE(waitUntil([&] { return freedMemoryRecord().looks > looks; }));
    }
    const FreedMemoryRecord second = freedMemoryRecord();
    ASSERT_GT(second.handBacks, first.handBacks) << "the process grew by 768 MiB";
    returnFreedMemory();
    ASSERT_TRUE(waitUntil([&] { return freedMemoryRecord().looks > second.looks; }));
    EXPECT_EQ(freedMemoryRecord().handBacks, second.handBacks);
}

} // namespace
} // namespace sol::test
