#pragma once
// The home folder and the XDG base folders. The home is $HOME when it is set and not empty, else
// the user database's entry, as the XDG rules take it; every folder the app keeps under the home
// (the address book, the cloud folder, the logs, the caches) is found from here, so that with
// HOME pointing elsewhere (a sandbox, a test, sudo -E) they all move together. A relative value of
// XDG_DATA_HOME, XDG_STATE_HOME or XDG_CACHE_HOME is invalid and ignored, as the XDG rules say;
// every reader of these variables goes through here so that all of them agree on where the
// folders are.
#include <QString>
#include <optional>

namespace sol::xdg {

// $HOME when set and not empty, else the home folder the user database gives, else "/".
QString home();

// The variable's value when it is set to an absolute path (cleaned), else nothing.
std::optional<QString> absoluteEnv(const char* variable);

// $XDG_DATA_HOME, else `home`/.local/share; `home` defaults to home().
QString dataHome(const QString& home = QString());
// $XDG_STATE_HOME, else `home`/.local/state.
QString stateHome(const QString& home = QString());
// $XDG_CACHE_HOME, else `home`/.cache.
QString cacheHome(const QString& home = QString());

} // namespace sol::xdg
