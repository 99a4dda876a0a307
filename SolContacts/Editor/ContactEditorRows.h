#pragma once
// What the row sections of the contact editor's form share (entries,
// addresses, former jobs, the birthday; each in a header of its own): the red
// minus that removes a row, the label pop-up and the line field of one entry,
// and emptying a section's rows before it draws them again. Each section
// edits the editor's draft (or its jobs) in place and redraws its own rows
// after it added or removed one; the form rebuilds them all when the editor
// changes the draft itself.
#include <QString>
#include <QStringList>
#include <functional>

class QLayout;
class QLineEdit;
class QToolButton;

namespace sol {

class LabelMenu;
class ValueLineEdit;

namespace editorRows {

// The red minus in a circle that removes one row; accessible as "Remove".
QToolButton* removeButton(std::function<void()> action);
// The label pop-up of one entry; `changed` gets the label the user chose.
LabelMenu* labelMenu(const QString& label, const QStringList& choices, std::function<void(QString)> changed);
// A line field with its title as placeholder and accessible name; `edited`
// gets what the user types.
QLineEdit* lineEdit(const QString& title, const QString& text, std::function<void(const QString&)> edited);
// The line field of a phone number, e-mail or web address (see
// ValueLineEdit), titled as lineEdit(); `edited` gets the value the user made.
ValueLineEdit* valueEdit(const QString& title, const QString& value, std::function<void(const QString&)> edited);
// Deletes every widget and inner layout of the layout.
void clearLayout(QLayout* layout);

} // namespace editorRows

} // namespace sol
