#include "Platform/XdgDirs.h"

#include <QDir>

namespace sol::xdg {

namespace {

QString under(const char* variable, const QString& home, const char* fallback)
{
    if (auto env = absoluteEnv(variable))
        return *env;
    return (home.isEmpty() ? QDir::homePath() : home) + QLatin1String(fallback);
}

} // namespace

std::optional<QString> absoluteEnv(const char* variable)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty() || QDir::isRelativePath(value))
        return std::nullopt;
    return QDir::cleanPath(value);
}

QString dataHome(const QString& home)
{
    return under("XDG_DATA_HOME", home, "/.local/share");
}

QString stateHome(const QString& home)
{
    return under("XDG_STATE_HOME", home, "/.local/state");
}

QString cacheHome(const QString& home)
{
    return under("XDG_CACHE_HOME", home, "/.cache");
}

} // namespace sol::xdg
