#pragma once
// Hands the memory the program freed back to the system. The allocator keeps
// what was freed for reuse, so after a large book's load, or an editor closed
// on a card of thousands of entries, the program would stay hundreds of
// megabytes above what it uses. The trim runs on a worker, since a trim of a
// large heap takes a while; calls made while one is queued share it.
namespace sol {

void returnFreedMemory();

} // namespace sol
