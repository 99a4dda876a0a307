// The orders' stored names and titles, and the code-point order of texts.
#include "SolContactsKit/PeopleList/SortOrder.h"

#include <algorithm>

namespace sol {

const QList<SortOrder>& allSortOrders()
{
    using O = SortOrder;
    // Built on the first call and shared by later ones. sortOrderFromRawValue() searches this
    // list, so an order missing here could be stored by name but not read back.
    static const QList<O> orders{O::lastName, O::firstName, O::circle, O::areaCode, O::zip, O::completeness, O::photo};
    return orders;
}

QString rawValue(SortOrder order)
{
    using O = SortOrder;
    switch (order) {
    case O::lastName: return QStringLiteral("lastName");
    case O::firstName: return QStringLiteral("firstName");
    case O::circle: return QStringLiteral("circle");
    case O::areaCode: return QStringLiteral("areaCode");
    case O::zip: return QStringLiteral("zip");
    case O::completeness: return QStringLiteral("completeness");
    case O::photo: return QStringLiteral("photo");
    }
    // Reached just for a value outside the enumerators, such as a cast integer; the result is then
    // a null string.
    return {};
}

std::optional<SortOrder> sortOrderFromRawValue(const QString& raw)
{
    // Compares the whole name exactly, case included: "zip" gives O::zip, while "Zip" or an empty
    // text gives nullopt.
    for (SortOrder order : allSortOrders()) {
        if (rawValue(order) == raw)
            return order;
    }
    return std::nullopt;
}

QString title(SortOrder order)
{
    using O = SortOrder;
    switch (order) {
    case O::lastName: return QStringLiteral("Last Name");
    case O::firstName: return QStringLiteral("First Name");
    case O::circle: return QStringLiteral("Circle");
    case O::areaCode: return QStringLiteral("Area Code");
    case O::zip: return QStringLiteral("Zip Code");
    case O::completeness: return QStringLiteral("Most Complete");
    case O::photo: return QStringLiteral("Picture");
    }
    return {};
}

std::pair<QString, QString> directionLabels(SortOrder order)
{
    using O = SortOrder;
    switch (order) {
    case O::lastName:
    case O::firstName: return {QStringLiteral("A to Z"), QStringLiteral("Z to A")};
    case O::circle: return {QStringLiteral("Closest First"), QStringLiteral("Farthest First")};
    case O::areaCode:
    case O::zip: return {QStringLiteral("Lowest First"), QStringLiteral("Highest First")};
    case O::completeness: return {QStringLiteral("Most First"), QStringLiteral("Fewest First")};
    // Both directions of this order keep pictures in front, so the second label names a reversal
    // of the names and not of the pictures.
    case O::photo: return {QStringLiteral("Pictures First"), QStringLiteral("Pictures First, Z to A")};
    }
    return {};
}

bool needsDetails(SortOrder order)
{
    return order != SortOrder::lastName && order != SortOrder::firstName;
}

// Returns -1, 0 or 1. The first differing code unit decides, and length counts just when one text
// begins with the other.
int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* x = a.data();
    const QChar* y = b.data();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = x[i].unicode();
        char16_t d = y[i].unicode();
        if (c == d)
            continue;
        // UTF-16 code units order surrogates (code points above U+FFFF)
        // below U+E000..U+FFFF; lift them above to get code point order.
        if (c >= 0xD800 && d >= 0xD800) {
            // Surrogates move to 0xF800..0xFFFF and 0xE000..0xFFFF moves to 0xD800..0xF7FF. For
            // 0xD83D against 0xFF01 this compares 0xF83D with 0xF701, so the surrogate sorts last.
            // With one unit below 0xD800 the plain comparison is already right.
            c = (c >= 0xE000) ? char16_t(c - 0x800) : char16_t(c + 0x2000);
            d = (d >= 0xE000) ? char16_t(d - 0x800) : char16_t(d + 0x2000);
        }
        return c < d ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // The common part is equal, so the shorter text comes first: "ab" against "abc" gives -1.
    return a.size() < b.size() ? -1 : 1;
}

} // namespace sol
