#pragma once
// The text of a date of a card (a birthday, an anniversary) in the user's
// language. Postal addresses are formatted by the store's formatter.
#include "Platform/ContactStore/Contact.h"

#include <QLocale>
#include <QString>
#include <optional>

namespace sol::cardformat {

// The date of the components at 12:00 in the user's calendar: with a year,
// the month's full name, the day and the year; without one, month and day
// only (a year-less date is placed in 2000, so the 29th of February exists).
// The locale decides order and punctuation. Absent when month or day is
// missing or the date does not exist.
std::optional<QString> dateText(const DateComponents& components, const QLocale& locale = QLocale());

// The locale's date pattern with the month's full name, without the weekday,
// and with or without the year.
QString datePattern(const QLocale& locale, bool withYear);

} // namespace sol::cardformat
