/*
 * Queries the contact store for two things: what changed since a token, folded event by event into
 * a shared SCChangeSet, and which containers hold given contacts. The two lookups are independent
 * and keep no state between calls.
 */
#include "SolContactsKit/AddressBook/SCChangeHistory.h"

#include "Platform/ContactStore/ContactStore.h"

namespace sol {

std::shared_ptr<SCChangeSet> SCChangeHistory::changesInStore(const ContactStore& store, const QByteArray& since)
{
    ChangeHistoryFetchRequest request;
    request.startingToken = since;
    request.shouldUnifyResults = true;
    request.includeGroupChanges = false;
    const ChangeHistoryResult result = store.changeHistory(request);

    auto set = std::make_shared<SCChangeSet>();
    // Events must go in as the store lists them, because a later one overrides an earlier one for
    // the same contact.
    for (const ChangeHistoryEvent& event : result.events)
        set->accept(event);
    // With an empty token the set's token stays unset.
    if (!result.currentHistoryToken.isEmpty())
        set->token = result.currentHistoryToken;
    return set;
}

QHash<QString, QStringList> SCChangeHistory::membershipOf(const ContactStore& store, const QStringList& ids)
{
    QHash<QString, QStringList> map;
    map.reserve(ids.size());
    for (const QString& id : ids) {
        QStringList accounts;
        for (const Container& container : store.containers(ContainerPredicate::ofContactWithIdentifier(id)))
            accounts.append(container.identifier);
        if (!accounts.isEmpty())
            map.insert(id, accounts);
    }
    return map;
}

} // namespace sol
