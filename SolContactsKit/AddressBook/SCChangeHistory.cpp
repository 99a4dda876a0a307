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
    for (const ChangeHistoryEvent& event : result.events)
        set->accept(event);
    if (!result.currentHistoryToken.isEmpty())
        set->token = result.currentHistoryToken;
    return set;
}

} // namespace sol
