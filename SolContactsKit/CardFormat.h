#pragma once
// Texts the card reads show: a postal address as one mailing-address text,
// and a date of a card (a birthday, an anniversary) in the user's language.
#include "Platform/ContactStore/Contact.h"

#include <QLocale>
#include <QString>
#include <optional>

namespace sol::cardformat {

// The address as lines separated by "\n": the street (as written, it may
// hold several lines), the district, then the city line in the order the
// address's country uses (postal code before the city in most of Europe,
// after city and state elsewhere), then the country. Empty parts leave no
// blank line behind.
QString mailingAddress(const PostalAddress& address);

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
