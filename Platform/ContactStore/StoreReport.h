#pragma once
// Where the store says what it skipped or read only partly (internal to the store): to the reporter
// set through ContactStore::setSkipReporter(), else as a warning under
// "com.tirnakel.solcontacts.store". Callers report a file once until it changes.
#include <QString>

namespace sol::storereport {

void report(const QString& path, const QString& reason);

} // namespace sol::storereport
