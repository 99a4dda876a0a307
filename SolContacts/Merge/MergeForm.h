#pragma once
// The small pieces the merge sheet's form is made of: a section (a heading,
// the content in a box, an optional footer), the plain texts in the form's
// fonts, and the slots that hold a part of the form that is made anew. All
// texts are shown verbatim. Long lists get their rows a bounded piece per
// turn of the event loop, so that a sheet over thousands of people never
// holds the window while it is made.
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace sol::mergeform {

// A section of the form; without a header there is no heading row.
QWidget* section(const std::optional<QString>& header, QWidget* content,
                 const std::optional<QString>& footer = std::nullopt);
// Text in the caption font and the secondary style.
QLabel* caption(const QString& text);
// Text in the callout font, secondary or not.
QLabel* callout(const QString& text, bool secondary);

// A layout of its own at the end of `into`, with no margins or spacing, that
// holds one part of the form in its place while that part is made anew.
QVBoxLayout* slot(QVBoxLayout* into);
// Hides `old` and lets it go once control returns to the event loop, and puts
// `now` (if any) in the slot.
void putInSlot(QVBoxLayout* slot, QWidget* old, QWidget* now);
// Puts count rows made by make(0), make(1), ... at the end of `rows`: the
// first few at once, the others in pieces, each on its own turn of the event
// loop and in the order asked for, after the rows asked for earlier. Rows stop
// coming when the widget that holds `rows` goes or leaves its slot.
void fillRows(QVBoxLayout* rows, qsizetype count, std::function<QWidget*(qsizetype)> make);
// Rows below `widget` (or of its own) are still to come.
bool filling(const QWidget* widget);

// Destroys the rows fillRows made below `widget` a bounded piece per turn of
// the event loop, then calls then(): a closed sheet over thousands goes
// without holding the window while its rows are destroyed.
void letRowsGo(QWidget* widget, std::function<void()> then);

// putInSlot, and `old` then names `now`.
template<typename W>
void replace(QVBoxLayout* slot, W*& old, std::type_identity_t<W>* now)
{
    putInSlot(slot, old, now);
    old = now;
}

} // namespace sol::mergeform
