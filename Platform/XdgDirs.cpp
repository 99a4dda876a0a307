/*
 * Works out the home folder and the XDG base folders afresh on each call; nothing is cached, so a
 * changed environment counts at once. The three folder functions differ only in the variable and
 * suffix they give to under(), which asks absoluteEnv() first and else builds a path below the
 * home.
 */
#include "Platform/XdgDirs.h"

#include <QDir>
#include <QFile>
#include <pwd.h>
#include <unistd.h>

namespace sol::xdg {

namespace {

QString under(const char* variable, const QString& homeFolder, const char* fallback)
{
    if (auto env = absoluteEnv(variable))
        return *env;
    const QString base = homeFolder.isEmpty() ? home() : homeFolder;
    // The fallback starts with a slash, so a home of "/" is dropped to nothing: the cache is then
    // "/.cache", not "//.cache".
    return (base == QDir::rootPath() ? QString() : base) + QLatin1String(fallback);
}

QString userDatabaseHome()
{
    struct passwd pw
    {
    };
    struct passwd* result = nullptr;
    // sysconf gives -1 when it has no limit to tell, hence the fixed size. The strings of pw lie
    // in this buffer, so pw_dir is decoded before the function returns.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), size_t(buffer.size()), &result) == 0 && result && result->pw_dir
        && result->pw_dir[0] != '\0')
        return QFile::decodeName(result->pw_dir);
    return {};
}

} // namespace

QString home()
{
    const QByteArray env = qgetenv("HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(QFile::decodeName(env));
    const QString fromDatabase = userDatabaseHome();
    return fromDatabase.isEmpty() ? QDir::rootPath() : QDir::cleanPath(fromDatabase);
}

std::optional<QString> absoluteEnv(const char* variable)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty() || QDir::isRelativePath(value))
        return std::nullopt;
    return QDir::cleanPath(value);
}

QString dataHome(const QString& homeFolder)
{
    return under("XDG_DATA_HOME", homeFolder, "/.local/share");
}

QString stateHome(const QString& homeFolder)
{
    return under("XDG_STATE_HOME", homeFolder, "/.local/state");
}

QString cacheHome(const QString& homeFolder)
{
    return under("XDG_CACHE_HOME", homeFolder, "/.cache");
}

} // namespace sol::xdg
