/*
 * Folds change events into two disjoint identifier sets and a flag. accept() picks the visit
 * method by event kind, and each contact visit adds to one set and removes from the other.
 */
#include "SolContactsKit/AddressBook/SCChangeSet.h"

namespace sol {

void SCChangeSet::visitDropEverythingEvent(const ChangeHistoryEvent&)
{
    // Nothing here resets the flag, and the sets keep what they hold.
    dropEverything = true;
}

void SCChangeSet::visitAddContactEvent(const ChangeHistoryEvent& event)
{
    changedIDs.insert(event.contactIdentifier);
    // A contact deleted and then added again ends up only in changedIDs.
    deletedIDs.remove(event.contactIdentifier);
}

void SCChangeSet::visitUpdateContactEvent(const ChangeHistoryEvent& event)
{
    visitAddContactEvent(event);
}

void SCChangeSet::visitDeleteContactEvent(const ChangeHistoryEvent& event)
{
    deletedIDs.insert(event.contactIdentifier);
    changedIDs.remove(event.contactIdentifier);
}

void SCChangeSet::accept(const ChangeHistoryEvent& event)
{
    switch (event.kind) {
    case ChangeHistoryEvent::Kind::dropEverything: visitDropEverythingEvent(event); break;
    case ChangeHistoryEvent::Kind::addContact: visitAddContactEvent(event); break;
    case ChangeHistoryEvent::Kind::updateContact: visitUpdateContactEvent(event); break;
    case ChangeHistoryEvent::Kind::deleteContact: visitDeleteContactEvent(event); break;
    }
}

} // namespace sol
