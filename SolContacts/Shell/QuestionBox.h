#pragma once
// What every question the app asks has in common: our own symbol in place of
// the stock one, the safe answer as the button Return and Escape press (a
// slip of the Return key never destroys anything), and a box wide enough
// that its text reads on one or two lines instead of a narrow column.
class QAbstractButton;
class QMessageBox;

namespace sol::questions {

void prepare(QMessageBox& box, QAbstractButton* safe);

} // namespace sol::questions
