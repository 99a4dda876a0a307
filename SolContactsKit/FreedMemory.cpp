#include "SolContactsKit/FreedMemory.h"

#include "SolContactsKit/Tasks.h"

#include <QThreadPool>
#include <atomic>
#include <malloc.h>

namespace sol {

void returnFreedMemory()
{
    static std::atomic<bool> queued{false};
    if (queued.exchange(true))
        return;
    tasks::utility().start([] {
        queued = false;
        malloc_trim(0);
    });
}

} // namespace sol
