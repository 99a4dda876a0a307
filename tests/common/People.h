#pragma once
// The person the tests build when only the names, phones and e-mail
// addresses matter: every other field keeps Person's default (no account,
// not detailed). A test that needs more builds the fields itself.
#include "SolContactsKit/Model/Person.h"

#include <QString>
#include <QStringList>

namespace sol::test {

inline Person person(const QString& id, const QString& given, const QString& family, const QStringList& phones = {},
                     const QStringList& emails = {})
{
    return Person(
        {.id = id, .givenName = given, .familyName = family, .phoneNumbers = phones, .emailAddresses = emails});
}

} // namespace sol::test
