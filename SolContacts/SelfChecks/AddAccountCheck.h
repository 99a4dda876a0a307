#pragma once
// The shape filter of the add account check, read from the launch arguments.
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace sol::checks {

// Absent when the arguments hold no "-SolShapes" (or nothing follows the
// first one); otherwise the argument after the first "-SolShapes" split at
// every comma, empty pieces dropped, nothing trimmed.
std::optional<QSet<QString>> shapesArgument(const QStringList& arguments);

} // namespace sol::checks
