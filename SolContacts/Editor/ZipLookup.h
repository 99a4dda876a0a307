#pragma once
// The ZIP code of a US place from an offline table built into the app (the
// zipcodes package's 42,000 ZIP codes with their city and state). Nothing
// leaves the machine. The table is read from the app's resources on first
// use; that read is blocking, so the first call belongs off the GUI thread.
#include <QString>
#include <optional>

namespace sol::ZipLookup {

// The one ZIP of the city in the state; nothing when the place is unknown,
// when it has several ZIP codes, or when the country is not the United
// States. The state is its two-letter code or its full name; the country may
// be empty. Letter case and runs of blanks do not matter. Thread-safe.
std::optional<QString> zip(const QString& city, const QString& state, const QString& country = {});

// How many places the table knows (0 when it could not be read).
qsizetype placeCount();

} // namespace sol::ZipLookup
