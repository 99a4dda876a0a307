#pragma once
// The XDG base folders. A relative value of XDG_DATA_HOME, XDG_STATE_HOME or XDG_CACHE_HOME is
// invalid and ignored, as the XDG rules say; every reader of these variables goes through here so
// that all of them agree on where the folders are.
#include <QString>
#include <optional>

namespace sol::xdg {

// The variable's value when it is set to an absolute path (cleaned), else nothing.
std::optional<QString> absoluteEnv(const char* variable);

// $XDG_DATA_HOME, else `home`/.local/share; home defaults to QDir::homePath().
QString dataHome(const QString& home = QString());
// $XDG_STATE_HOME, else `home`/.local/state.
QString stateHome(const QString& home = QString());
// $XDG_CACHE_HOME, else `home`/.cache.
QString cacheHome(const QString& home = QString());

} // namespace sol::xdg
