#pragma once
// What a people list lends its writing operations beyond its public face:
// where it writes and logs, its records to patch in place, the Trash store
// and the people on their way into it, and the steps that keep the list's
// own state right after a write (records changed, cards gone, a bulk
// write's progress, the Trash list and its progress).
//
// PeopleList implements it privately and hands it to its PeopleListEdits
// alone; everything else the writes read through the list's public
// functions. GUI thread only, like the list; the references returned stay
// valid for the list's life, and every setter emits the list's signal.
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "SolContactsKit/SolLog.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace sol {

// A bulk write's progress, for the status line: what it does, how far.
struct BulkProgress
{
    QString label;
    int done = 0;
    int total = 0;
};

// How many of the people on their way into the Trash went there.
struct TrashProgress
{
    int done = 0;
    int total = 0;
};

class PeopleListServices
{
public:
    // Where the list reads and writes, and its log.
    virtual const std::shared_ptr<AddressBook>& addressBook() const = 0;
    virtual const SolLog& log() const = 0;
    // Every card's record; the optimistic circle and hidden changes patch
    // them in place and then name the cards in noteRecordsChanged.
    virtual QList<Person>& records() = 0;
    virtual void noteRecordsChanged(const QStringList& cardIDs) = 0;
    // After a write deleted some of a person's cards: those ids find the
    // person of `to` from now on.
    virtual void aliasGoneCards(const QStringList& cards, const QString& to) = 0;

    // The Trash store, and the people a move to the Trash is taking there.
    virtual std::shared_ptr<ContactTrash>& trashStore() = 0;
    virtual QSet<QString>& trashPending() = 0;

    // The list's observable state the writes report to.
    virtual void setBulkProgress(const std::optional<BulkProgress>& progress) = 0;
    virtual void setTrashItems(const QList<TrashItem>& items) = 0;
    virtual void setTrashProgress(const std::optional<TrashProgress>& progress) = 0;

protected:
    ~PeopleListServices() = default;
};

} // namespace sol
