#pragma once
// The address check's run on any pasted address, so that tests can hand it
// places the ZIP table cannot answer. runAddressTest() runs it on the
// built-in address.
#include <QCoroTask>
#include <QString>

namespace sol::checks {

struct AddressCase
{
    // One line as a user would paste it into the street field.
    QString pasted;
    // The parts it must end up as; the street with its line break.
    QString street;
    QString city;
    QString state;
    // Filled by the ZIP lookup, never by the split.
    QString postalCode;
};

// A lower-case street with a unit, a lower-case city with a single ZIP in
// the offline table, a two-letter state and no ZIP.
AddressCase builtInAddress();

// Pastes the text into the street of a new, empty address held in memory,
// logs the split, waits up to 40 looks of 0.25 s for the ZIP and logs the
// verdict and "address test: done". No card is read or written.
QCoro::Task<void> runAddressCheck(AddressCase expected);

} // namespace sol::checks
