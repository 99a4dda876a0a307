#pragma once
// The per-card records the tests build. person() starts from the names,
// phones and e-mail addresses with every other field at Person's default (no
// account, not detailed); record() starts as the detailed read hands a card
// of account "a1". Both give a builder that sets one field a call and becomes
// the Person wherever one is wanted, so a test names only the fields it is
// about: record("x1", "Ann", "Abe").solID("S1").primary().
#include "SolContactsKit/Model/Person.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace sol::test {

class PersonBuilder
{
public:
    explicit PersonBuilder(Person::Fields fields) : m_fields(std::move(fields)) {}

    PersonBuilder& middle(const QString& v) { return set(m_fields.middleName, v); }
    PersonBuilder& nickname(const QString& v) { return set(m_fields.nickname, v); }
    PersonBuilder& org(const QString& v) { return set(m_fields.organization, v); }
    PersonBuilder& phones(const QStringList& v) { return set(m_fields.phoneNumbers, v); }
    PersonBuilder& emails(const QStringList& v) { return set(m_fields.emailAddresses, v); }
    PersonBuilder& accounts(const QStringList& v) { return set(m_fields.accountIDs, v); }
    PersonBuilder& picture(bool v = true) { return set(m_fields.hasImage, v); }
    PersonBuilder& zips(const QStringList& v) { return set(m_fields.postalCodes, v); }
    PersonBuilder& filled(qint64 v) { return set(m_fields.filledCount, v); }
    PersonBuilder& detailed(bool v = true) { return set(m_fields.detailed, v); }
    PersonBuilder& solID(const std::optional<QString>& v) { return set(m_fields.solID, v); }
    PersonBuilder& hidden(bool v = true) { return set(m_fields.hidden, v); }
    PersonBuilder& circle(std::optional<ContactCircle> v) { return set(m_fields.circle, v); }
    PersonBuilder& primary(bool v = true) { return set(m_fields.isPrimaryCard, v); }

    // Implicit, so that a builder stands wherever a Person is wanted.
    operator Person() const { return Person(m_fields); }

private:
    template<typename T>
    PersonBuilder& set(T& field, const T& value)
    {
        field = value;
        return *this;
    }

    Person::Fields m_fields;
};

inline PersonBuilder person(const QString& id, const QString& given = {}, const QString& family = {},
                            const QStringList& phones = {}, const QStringList& emails = {})
{
    return PersonBuilder(
        {.id = id, .givenName = given, .familyName = family, .phoneNumbers = phones, .emailAddresses = emails});
}

inline PersonBuilder record(const QString& id, const QString& given = {}, const QString& family = {})
{
    return PersonBuilder(
        {.id = id, .givenName = given, .familyName = family, .accountIDs = {QStringLiteral("a1")}, .detailed = true});
}

} // namespace sol::test
