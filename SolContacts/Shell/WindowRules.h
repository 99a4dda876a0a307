#pragma once
// The texts and sizes of the main window that follow from the list's state:
// the list title, the headings column's width and when it fits, and the
// labels of the toolbar's headings toggle and sort button. Pure functions,
// so every window (and the tests) compute them the same way.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QString>

namespace sol::window {

constexpr int sidebarMinimum = 200;
constexpr int sidebarIdeal = 240;
constexpr int listMinimum = 300;
constexpr int listIdeal = 360;
constexpr int detailMinimum = 400;
constexpr int detailIdeal = 620;
// The narrowest the window's content may be: the three columns at their
// narrowest and this much for dividers and margins.
constexpr int dividersAndMargins = 80;
constexpr int minimumWidth = sidebarMinimum + listMinimum + detailMinimum + dividersAndMargins;
// The headings column: wide enough for area codes and the country names
// beside them, else for letters and counts.
constexpr int areaCodeHeadingsWidth = 250;
constexpr int letterHeadingsWidth = 150;

// "Trash", "Archive", a circle's title with its limit ("Closest · 5"), the
// filtered account's name, else "Contacts".
QString listTitle(const PeopleList& list);
// Area codes need room for the country names beside them.
int headingsWidth(PeopleList::SortOrder order);
// The headings column shows when the user wants it and the window has room
// for it beside the three columns at their narrowest.
bool showsHeadingsColumn(bool showHeadings, PeopleList::SortOrder order, double windowWidth);

QString headingsToggleTitle(bool showHeadings);
QString headingsToggleHelp(bool showHeadings);

// "Sort: Last Name, A to Z".
QString sortLabel(PeopleList::SortOrder order, bool descending);
// "Click to flip A to Z and Z to A. The small arrow, or a right-click, picks the sort."
QString sortHelp(PeopleList::SortOrder order);
QString directionLabel(PeopleList::SortOrder order, bool descending);

} // namespace sol::window
