#pragma once
// The visitor of the store's change-history events: folds the events of one
// history read into the identifiers of contacts added or changed, those
// deleted, a start-over flag and the token after the last event. The last
// event for an identifier decides where it ends, so an identifier is never
// in both sets. One change set per history read; shared, never copied.
// The prefix SC (store change) marks the two classes that read the store's
// change history: this one and SCChangeHistory.
#include "Platform/ContactStore/ChangeHistory.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>

namespace sol {

class SCChangeSet
{
public:
    SCChangeSet() = default;
    SCChangeSet(const SCChangeSet&) = delete;
    SCChangeSet& operator=(const SCChangeSet&) = delete;

    // Copies of the two sets as they are now.
    QSet<QString> changed() const { return changedIDs; }
    QSet<QString> deleted() const { return deletedIDs; }

    void visitDropEverythingEvent(const ChangeHistoryEvent& event);
    void visitAddContactEvent(const ChangeHistoryEvent& event);
    void visitUpdateContactEvent(const ChangeHistoryEvent& event);
    void visitDeleteContactEvent(const ChangeHistoryEvent& event);

    // Hands the event to the one visit operation of its kind.
    void accept(const ChangeHistoryEvent& event);

    bool dropEverything = false;
    std::optional<QByteArray> token;
    QSet<QString> changedIDs;
    QSet<QString> deletedIDs;
};

} // namespace sol
