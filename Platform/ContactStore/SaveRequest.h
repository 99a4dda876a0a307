#pragma once
// A batch of changes executed all or nothing by ContactStore::execute.
#include "Platform/ContactStore/Contact.h"

#include <QList>
#include <QString>
#include <optional>

namespace sol {

class SaveRequest
{
public:
    // Writes the changed fields of a contact read from the store (Contact::changedKeys()).
    void updateContact(const Contact& contact) { m_ops.push_back({Op::update, contact, {}}); }
    // Adds a new contact to a container; none means the default container.
    void addContact(const Contact& contact, const std::optional<QString>& containerId = std::nullopt)
    {
        m_ops.push_back({Op::add, contact, containerId});
    }
    // Deletes the contact; one read with fields only while its card still holds them
    // (ContactStoreError::changedElsewhere when another program changed it since the read).
    void deleteContact(const Contact& contact) { m_ops.push_back({Op::remove, contact, {}}); }

    // After a successful execute: the added contacts with the identifiers the store gave them,
    // in the order they were added.
    const QList<Contact>& addedContacts() const { return m_added; }

    enum class Op {
        update,
        add,
        remove,
    };
    struct Operation
    {
        Op op;
        Contact contact;
        std::optional<QString> containerId;
    };
    const QList<Operation>& operations() const { return m_ops; }
    void setAddedContacts(QList<Contact> added) { m_added = std::move(added); }

private:
    QList<Operation> m_ops;
    QList<Contact> m_added;
};

} // namespace sol
