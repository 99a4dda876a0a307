#pragma once
// A postal address as one mailing-address text, lines separated by "\n": the street lines, then
// the place line (city, state and postal code in the order the country uses), then the country.
// Empty parts and empty lines are left out.
#include "Platform/ContactStore/Contact.h"

#include <QString>

namespace sol {

QString formatPostalAddress(const PostalAddress& address);

} // namespace sol
