#pragma once
// Hands the memory the program freed back to the system. The allocator keeps
// what was freed for reuse, so after a large book's load, or an editor or a
// merge sheet closed on thousands of entries, the program would stay hundreds
// of megabytes above what it uses.
//
// Most of it goes back as it is freed: setUpAllocator() has every large
// block mapped on its own and unmapped when freed, and a heap's free end
// given back once it passes a small size; and it leaves the allocator its
// default of up to eight heaps per processor, so that the GUI thread has a
// heap that no worker allocates from. What is left are the pieces between
// blocks still in use, the many small blocks of an editor's or a merge
// sheet's rows or of a merge's drafts: only a trim of the heaps gives their
// pages back.
//
// A trim holds each heap while it walks it, and a thread that allocates from
// a heap meanwhile waits until the walk is over; a worker that trims the GUI
// thread's heap, taken off its processor on a busy machine, makes the window
// wait for it. So the trim runs on the GUI thread itself, which then cannot
// wait for it, once the calls pause for a second (a run of merges or of
// closed editors is trimmed once, after it, not between its steps), and only
// when the process has grown by a few megabytes since the last trim: a trim
// that would find little to give back (after a merge of two cards, which
// reuses what the one before freed) is not worth its walk. While it runs,
// the GUI thread's activity says so ("return freed memory"), so a long one
// is named in the stall log.

namespace sol {

// Sets the allocator up as above. In main, before the application object
// and before any other thread starts.
void setUpAllocator();

// Queues a trim, or puts the one queued off. Callable from any thread. With
// no application object there is no GUI thread to spare: the caller trims.
void returnFreedMemory();

} // namespace sol
