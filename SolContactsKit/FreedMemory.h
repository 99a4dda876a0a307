#pragma once
// Hands the memory the program freed back to the system. An allocator keeps
// what was freed for reuse, so after a large book's load, or an editor or a
// merge sheet closed on thousands of entries, the program would stay hundreds
// of megabytes above what it uses.
//
// The program runs on an allocator that gives freed pages back on its own,
// from threads of its own, a second or so after they were freed: no thread
// of the program stops for it, and the GUI thread never waits for a walk of
// a heap, however many small blocks lie freed between blocks still in use.
// It keeps its address space once mapped and reuses it, so the readers of a
// launch do not change the memory map, whose lock every thread's page faults
// wait behind, at every file they read.
//
// What is left to hand back by hand is what the GUI thread's own cache of
// freed blocks holds, and the pages due back that the allocator's threads
// have not yet come to: returnFreedMemory() hands them back on the GUI
// thread, once the calls pause for a second (a run of merges or of closed
// editors is handed back once, after it, not between its steps), and only
// when the process has grown by a few megabytes since the last hand-back (or
// since a look found it smaller than that left it).
//
// A build with the address sanitizer runs on the sanitizer's allocator,
// which keeps freed memory itself; other builds without the allocator above
// fall back on the system allocator's trim of its heaps, which holds each
// heap while it walks it: there it runs on the GUI thread too, so that the
// window never waits for another thread's walk of the heap it allocates
// from. While a hand-back runs, the GUI thread's activity says so ("return
// freed memory"), so a long one is named in the stall log.
#include <QtGlobal>

namespace sol {

// Sets the allocator up as above. In main, before the application object
// and before any other thread starts.
void setUpAllocator();

// Queues a hand-back, or puts the one queued off. Callable from any thread.
// With no application object there is no GUI thread to spare: the caller
// hands back at once.
void returnFreedMemory();

// What the hand-backs so far did, for benchmarks and tests.
struct FreedMemoryRecord
{
    int looks = 0;          // times a pause came and the process's growth was looked at
    int handBacks = 0;      // of those, the times it was worth a hand-back
    double lastHoldMs = 0;  // how long the last hand-back held its thread
    double longestHoldMs = 0;
};
FreedMemoryRecord freedMemoryRecord();

// Every page freed goes back now, however long it takes: for benchmarks that
// settle the process's memory before they measure it, never the app.
void handBackAllNow();

// The bytes of the blocks the program holds, as the allocator counts them
// (what resident memory cannot go below); -1 when it does not tell.
qint64 heapInUseBytes();

} // namespace sol
