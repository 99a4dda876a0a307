#pragma once
// The pool for data-parallel loops (parsing files, decoding records). Its
// items never wait on other pool work, so any thread may block on a map over
// it — also a thread of the global pool or of the task pools, which would
// deadlock if the map ran on the pool that thread itself belongs to.
//
// At exit: work still running on a pool once main has returned reads tables
// and objects that the exit is destroying. So when the application object
// goes away the pools are drained: the stop flag goes up, long loops check it
// and end early, and the application's destructor waits until every pool is
// idle. The flag stays up for the rest of the process.
#include <QThreadPool>

#include <span>

namespace sol {

QThreadPool& parallelPool();

// True once the application is shutting down.
bool stopRequested() noexcept;

// Raises the stop flag without waiting: the app calls it as soon as its last
// window has closed, so that reads, sorts and saves still under way give up
// at their next check instead of holding up the exit.
void requestStop() noexcept;

// Raises the stop flag and waits until none of the pools runs or holds work,
// also work that one pool queued on another while the others were waited for.
void drainPools(std::span<QThreadPool* const> pools);

} // namespace sol
