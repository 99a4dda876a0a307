#pragma once
// The seven orders of the people list, the names they are stored and shown
// under, and the code-point comparison of texts that every order's keys use.
// Pure values: no list state, usable on any thread.
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>

namespace sol {

enum class SortOrder { lastName, firstName, circle, areaCode, zip, completeness, photo };

inline size_t qHash(SortOrder order, size_t seed = 0) noexcept
{
    return ::qHash(int(order), seed);
}

// The seven orders in menu order.
const QList<SortOrder>& allSortOrders();
// The stored name ("lastName", ...), as settings and the snapshot keep it.
QString rawValue(SortOrder order);
std::optional<SortOrder> sortOrderFromRawValue(const QString& raw);
QString title(SortOrder order);
// (ascending label, descending label) as the sort menu shows them.
std::pair<QString, QString> directionLabels(SortOrder order);
// True for the orders whose keys come only with the detailed read.
bool needsDetails(SortOrder order);

// Compares two texts by Unicode code points (the order of their UTF-8 bytes).
int compareCodePoints(QStringView a, QStringView b);

} // namespace sol
