#pragma once
// Code the program opens only when it is first needed (face detection, link
// downloads) is built as modules into lib/solcontacts beside the program's
// folder, in the build tree as installed, so that a launch does not load the
// libraries they pull in. A module stays loaded for the life of the process:
// the functions resolved from it stay valid.
#include <QLibrary>
#include <QString>

#include <memory>

namespace sol::modules {

// The loaded module of that file name, or null with the reason in `error`.
std::unique_ptr<QLibrary> load(const QString& fileName, QString* error = nullptr);

} // namespace sol::modules
