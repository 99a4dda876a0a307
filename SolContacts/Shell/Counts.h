#pragma once
// A count with its noun: "1 contact", "120 contacts". The number is written
// in plain decimal, as everywhere else a count is shown.
#include <QString>

namespace sol {

inline QString counted(qint64 n, const QString& one, const QString& many)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

} // namespace sol
