#pragma once
// The store's change history: events since a token.
#include <QByteArray>
#include <QList>
#include <QString>

namespace sol {

struct ChangeHistoryEvent
{
    enum class Kind {
        dropEverything,
        addContact,
        updateContact,
        deleteContact,
    };
    Kind kind;
    QString contactIdentifier; // empty for dropEverything

    bool operator==(const ChangeHistoryEvent&) const = default;
};

struct ChangeHistoryFetchRequest
{
    QByteArray startingToken;         // empty: from the beginning of what the store remembers
    bool shouldUnifyResults = true;   // a card is its own unified contact here
    bool includeGroupChanges = false; // the store has no groups
};

struct ChangeHistoryResult
{
    QList<ChangeHistoryEvent> events; // in the order they happened
    QByteArray currentHistoryToken;   // the token after the last event
};

} // namespace sol
