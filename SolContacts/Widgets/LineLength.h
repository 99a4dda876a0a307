#pragma once
// The longest text a one-line field holds, and a cut to it that costs one
// copy whatever comes in.
//
// QLineEdit cuts an insertion that would pass its greatest length itself,
// but copies the part it keeps once for every character it keeps: a paste of
// 20,000 characters into a field that already holds as many copies hundreds
// of megabytes, and takes seconds in a sanitizer build. A field set up here
// takes every insertion whole (its greatest length is one no insertion
// reaches), and its validator cuts the text back to the longest at once, as
// QLineEdit would: what passes it is dropped from the end of what came in,
// and the text around it stays. The undo history does not keep an insertion
// that was cut.
#include <QString>

class QLineEdit;

namespace sol::linelength {

// QLineEdit's own greatest length.
inline constexpr int longest = 32767;

// Cuts what an insertion ending at pos brought beyond the longest text; pos
// moves with the text after it. For a field's validator.
void cut(QString& input, int& pos);

// Lets the field take every insertion whole, for a validator that calls cut().
void takeWhole(QLineEdit* edit);

// Gives a field without a validator of its own the longest text, cut by one.
void limit(QLineEdit* edit);

} // namespace sol::linelength
