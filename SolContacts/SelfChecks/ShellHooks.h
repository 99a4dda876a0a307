#pragma once
// Hands the shell this library's launch-argument checks, its stall watchdog
// and its scroll bench; the program calls it once, before it makes its app
// object.
namespace sol::checks {

void installShellHooks();

} // namespace sol::checks
