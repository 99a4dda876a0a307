#pragma once
// Text taken from a card is untrusted: it is shown exactly as written and
// never acts. It never runs as HTML (tooltips and auto-format labels take
// anything that looks like markup as markup), never makes a mnemonic or a
// shortcut column in a menu or button, never fills a window title's modified
// mark, and never reorders what is shown around it: each value is an isolated
// run of its own. Phone numbers, e-mail and web addresses show every
// character in the order it is used, with their direction controls dropped.
// These functions only change how a value looks; what is stored and used
// stays as the card has it.
#include <QString>
#include <QStringView>

class QLabel;
class QMessageBox;

namespace sol::cardtext {

// How a value is read: as words (names, notes, labels), or as an address the
// system dials or opens (phone number, e-mail, web address).
enum class Kind { words, address };

// The value as shown: an isolated run; an address also in its stored order.
QString shown(QStringView value, Kind kind = Kind::words);

// Shows plain text in the label, markup and all, whatever it holds.
void setPlain(QLabel* label, const QString& text);
// Shows the value in the label as shown() gives it, keeping the value itself
// for what the label's actions use (Copy).
void setValue(QLabel* label, const QString& value, Kind kind = Kind::words);
// The value last set with setValue().
QString valueOf(const QLabel* label);
// Makes the box show its text and informative text as plain text.
void makePlain(QMessageBox* box);

// A tooltip that shows exactly this plain text.
QString toolTip(const QString& plain);
// A menu item or button text that shows exactly this plain text: '&' is not
// a mnemonic and a tab does not start a shortcut column.
QString menuText(const QString& plain);
// A window title that shows exactly this plain text.
QString windowTitle(const QString& plain);

} // namespace sol::cardtext
