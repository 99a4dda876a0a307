#pragma once
// What every question and alert the app shows has in common: our own symbol
// in place of the stock one (a triangle for warnings and errors), the safe
// answer as the button Return and Escape press (a slip of the Return key never
// destroys anything), and a box wide enough that its text reads on one or two
// lines instead of a narrow column. An alert's safe answer is its OK.
class QAbstractButton;
class QMessageBox;

namespace sol::questions {

void prepare(QMessageBox& box, QAbstractButton* safe);

} // namespace sol::questions
