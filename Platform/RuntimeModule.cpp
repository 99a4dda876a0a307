/*
 * Builds the module's path from the running executable's real location, so neither the working
 * directory nor a symlink used to launch the program changes which file is opened.
 */
#include "Platform/RuntimeModule.h"

#include <QDir>
#include <QFileInfo>

namespace sol::modules {

std::unique_ptr<QLibrary> load(const QString& fileName, QString* error)
{
    const QDir programs = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).dir();
    auto module = std::make_unique<QLibrary>(programs.filePath(QStringLiteral("../lib/solcontacts/") + fileName));
    if (module->load())
        return module;
    if (error)
        *error = module->errorString();
    return nullptr;
}

} // namespace sol::modules
