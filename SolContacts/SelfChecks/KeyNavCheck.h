#pragma once
// The keyboard navigation check, started by "-SolKeyNavTest": it posts real
// arrow-key events to the main window, so they take the same road as keys
// the user types, and proves after each one that the focus is in the area
// the keys promise: sidebar, headings column, people list, contact page and
// back, down and up within the list and the page, down in the search field
// moving the list while the focus stays in the field, and down with nothing
// focused landing in the list. One line per step in the check log under
// "keynav"; it changes no contact and ends with "keynav test: done".
#include <QCoroTask>
#include <QString>
#include <optional>

#include "SolContacts/Shell/KeyboardNavigation.h"

class QLineEdit;
class QWidget;

namespace sol {

class PeopleList;

QCoro::Task<void> runKeyNavTest(PeopleList& list);

// The first search field (a line edit with a clear button) in the widget's
// tree, depth first, the widget itself first.
QLineEdit* findSearchField(QWidget* view);

namespace keynavcheck {

// "PASS <label>: in <area> (row <row>, field <field>)", FAIL when the area
// is not the one expected; an absent area is written "nil".
QString verdictLine(const QString& label, std::optional<KeyNav::Area> expected, std::optional<KeyNav::Area> actual,
                    int row, const QString& field);

} // namespace keynavcheck
} // namespace sol
