/*
 * Fills the shared CheckHooks object with this library's functions, so that code calling through
 * the hooks reaches them without naming their classes.
 */
#include "SolContacts/SelfChecks/ShellHooks.h"

#include "SolContacts/Actions/CheckHooks.h"
#include "SolContacts/SelfChecks/ScrollBench.h"
#include "SolContacts/SelfChecks/SelfCheckRun.h"
#include "SolContacts/SelfChecks/StallWatch.h"

#include <QTableView>

namespace sol::checks {

void installShellHooks()
{
    CheckHooks& hooks = checkHooks();
    // The run belongs to the parent passed in, which deletes it as a QObject child.
    hooks.makeChecks = [](QObject* parent) -> AppChecks* { return new SelfCheckRun(processArguments, parent); };
    hooks.startStallWatch = &StallWatch::start;
    hooks.stopStallWatch = &StallWatch::stop;
    hooks.scrollBench = [](QTableView* table) { runScrollBench(table, QStringLiteral("scrollbench"), 120); };
}

} // namespace sol::checks
