#pragma once
// What a fetch asks for: a predicate choosing contacts, and the keys to read.
#include "Platform/ContactStore/ContactKeys.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace sol {

class ContactPredicate
{
public:
    enum class Kind {
        identifiers,   // the contacts with these identifiers
        matchingName,  // contacts whose name contains every word of the text (folded, at word starts)
        matchingEmail, // contacts holding this e-mail address (case-insensitive, whole address)
        inContainer,   // the contacts of one container
    };

    static ContactPredicate withIdentifiers(const QStringList& ids) { return {Kind::identifiers, ids}; }
    static ContactPredicate matchingName(const QString& name) { return {Kind::matchingName, {name}}; }
    static ContactPredicate matchingEmailAddress(const QString& address) { return {Kind::matchingEmail, {address}}; }
    static ContactPredicate inContainer(const QString& containerId) { return {Kind::inContainer, {containerId}}; }

    Kind kind() const { return m_kind; }
    const QStringList& arguments() const { return m_args; }

private:
    ContactPredicate(Kind k, QStringList args) : m_kind(k), m_args(std::move(args)) {}
    Kind m_kind;
    QStringList m_args;
};

class ContainerPredicate
{
public:
    enum class Kind {
        identifiers,
        ofContactWithIdentifier,
    };
    static ContainerPredicate withIdentifiers(const QStringList& ids) { return {Kind::identifiers, ids}; }
    static ContainerPredicate ofContactWithIdentifier(const QString& contactId)
    {
        return {Kind::ofContactWithIdentifier, {contactId}};
    }

    Kind kind() const { return m_kind; }
    const QStringList& arguments() const { return m_args; }

private:
    ContainerPredicate(Kind k, QStringList args) : m_kind(k), m_args(std::move(args)) {}
    Kind m_kind;
    QStringList m_args;
};

struct ContactFetchRequest
{
    ContactKeys keysToFetch;
    std::optional<ContactPredicate> predicate; // none: every contact
    // A card is its own unified contact here, so both settings give the same contacts.
    bool unifyResults = true;
};

} // namespace sol
