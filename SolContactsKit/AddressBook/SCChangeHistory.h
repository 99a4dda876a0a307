#pragma once
// Reads the store's change history since a token into one SCChangeSet:
// contact events only, results unified, group changes left out.
// The prefix SC (store change) marks the two classes that read the store's
// change history: this one and SCChangeSet.
#include "SolContactsKit/AddressBook/SCChangeSet.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <memory>

namespace sol {

class ContactStore;

class SCChangeHistory
{
public:
    SCChangeHistory() = delete;

    // The events since `since`, folded. Throws the store's error when the
    // history cannot be read. A token the store cannot follow gives a set
    // whose dropEverything is true.
    static std::shared_ptr<SCChangeSet> changesInStore(const ContactStore& store, const QByteArray& since);

    // The accounts (container ids) holding each of the given contacts, asked
    // contact by contact: what a change costs, not what the store holds.
    // A contact the store no longer has is left out.
    static QHash<QString, QStringList> membershipOf(const ContactStore& store, const QStringList& ids);
};

} // namespace sol
