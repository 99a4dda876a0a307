#pragma once
// The pool for data-parallel loops (parsing files, decoding records). Its
// items never wait on other pool work, so any thread may block on a map over
// it — also a thread of the global pool or of the task pools, which would
// deadlock if the map ran on the pool that thread itself belongs to.
#include <QThreadPool>

namespace sol {

QThreadPool& parallelPool();

} // namespace sol
