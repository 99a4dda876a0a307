#pragma once
// Hands the memory the program freed back to the system. The allocator keeps
// what was freed for reuse, so after a large book's load, or an editor or a
// merge sheet closed on thousands of entries, the program would stay hundreds
// of megabytes above what it uses. The trim runs on a worker, since a trim of
// a large heap takes a while; calls made while one is queued share it.
//
// The trim holds each allocator arena while it walks it, and the GUI thread's
// arena is one of them: an allocation there waits until the walk is over,
// which takes longer the more scattered pieces were freed since the last
// trim. While a trim runs, the GUI thread's activity says so ("return freed
// memory"), so a stall it causes is named for it. Callable from any thread.
namespace sol {

void returnFreedMemory();

} // namespace sol
