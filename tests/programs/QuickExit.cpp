// Loads the address book at the given root into a people list and returns
// from main at once, while the list's background sort still runs: the exit
// must wait for that work, not tear down what it reads.
//
// Usage: sol_quick_exit <address book root>
#include "Platform/Parallel.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Registered once the load has built the kit's tables, so it runs before
// they are destroyed, right after main and the application object are gone.
// A pool still busy here reads those tables as they go: that crashes in some
// runs only, while this check shows the cause in every run.
void checkPoolsIdle()
{
    const int busy = sol::tasks::userInitiated().activeThreadCount() + sol::tasks::utility().activeThreadCount()
                     + sol::parallelPool().activeThreadCount();
    if (busy > 0) {
        std::fprintf(stderr, "%d pool threads still busy after main returned\n", busy);
        std::fflush(stderr);
        ::_exit(4);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sol_quick_exit <address book root>\n");
        return 2;
    }
    sol::PeopleList list(std::make_shared<sol::SystemAddressBook>(QString::fromLocal8Bit(argv[1])));
    sol::tasks::waitFor(list.load());
    if (list.errorMessage()) {
        std::fprintf(stderr, "%s\n", qPrintable(*list.errorMessage()));
        return 3;
    }
    std::printf("%lld people\n", qlonglong(list.people().size()));
    std::atexit(checkPoolsIdle);
    return 0;
}
