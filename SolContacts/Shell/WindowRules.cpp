/*
 * Turns the list's filters and sort order into the titles, labels and widths the main window
 * shows. The sort button's label and its help both take their direction names from
 * directionLabels(), so the two agree.
 */
#include "SolContacts/Shell/WindowRules.h"

namespace sol::window {

// The first match wins, in the order Trash, Archive, circle, account. An account filter whose id
// no listed account carries falls through to "Contacts".
QString listTitle(const PeopleList& list)
{
    if (list.showingTrash())
        return QStringLiteral("Trash");
    if (list.showingHidden())
        return QStringLiteral("Archive");
    if (const std::optional<ContactCircle> circle = list.circleFilter()) {
        if (const std::optional<int> max = limit(*circle))
            return title(*circle) + QStringLiteral(" \u00B7 ") + QString::number(*max);
        return title(*circle);
    }
    if (const std::optional<QString>& id = list.accountFilter()) {
        for (const Account& account : list.accounts())
            if (account.id == *id)
                return account.name;
    }
    return QStringLiteral("Contacts");
}

int headingsWidth(PeopleList::SortOrder order)
{
    return order == PeopleList::SortOrder::areaCode ? areaCodeHeadingsWidth : letterHeadingsWidth;
}

bool showsHeadingsColumn(bool showHeadings, PeopleList::SortOrder order, double windowWidth)
{
    // The minimum is 200 + 300 + 400 + 80 = 980, so letter headings need a window of 150 + 980 =
    // 1130 and area codes one of 1230. Exactly that width is enough.
    return showHeadings && headingsWidth(order) + minimumWidth <= windowWidth;
}

QString headingsToggleTitle(bool showHeadings)
{
    return showHeadings ? QStringLiteral("Hide Headings") : QStringLiteral("Show Headings");
}

QString headingsToggleHelp(bool showHeadings)
{
    return showHeadings ? QStringLiteral("Hide the headings column")
                        : QStringLiteral("Show the headings column (it steps aside when the window is too narrow)");
}

QString directionLabel(PeopleList::SortOrder order, bool descending)
{
    // The pair holds the ascending name first.
    const auto [up, down] = directionLabels(order);
    return descending ? down : up;
}

QString sortLabel(PeopleList::SortOrder order, bool descending)
{
    return QStringLiteral("Sort: ") + title(order) + QStringLiteral(", ") + directionLabel(order, descending);
}

QString sortHelp(PeopleList::SortOrder order)
{
    const auto [up, down] = directionLabels(order);
    return QStringLiteral("Click to flip ") + up + QStringLiteral(" and ") + down
           + QStringLiteral(". The small arrow, or a right-click, picks the sort.");
}

} // namespace sol::window
