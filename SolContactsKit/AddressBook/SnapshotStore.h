#pragma once
// The snapshot file as the people list uses it: read once at start-up,
// written after every change of the records. Both calls do their file work
// off the GUI thread; neither fails (a missing, unreadable or foreign file
// reads as nothing, a failed write is swallowed). Tests give the list a
// store of their own.
#include "SolContactsKit/AddressBook/SnapshotCache.h"

#include <QCoroTask>
#include <optional>
#include <utility>

namespace sol {

class SnapshotStore
{
public:
    virtual ~SnapshotStore() = default;
    virtual QCoro::Task<std::optional<AddressBookSnapshot>> load() = 0;
    virtual QCoro::Task<void> save(AddressBookSnapshot snapshot) = 0;
    // The first screen alone, read ahead of the whole snapshot so that the
    // window paints before the rest is decoded; absent when there is none.
    virtual QCoro::Task<std::optional<SnapshotHead>> loadHead() { co_return std::nullopt; }
    // A save that carries the first screen too; a store without heads drops it.
    virtual QCoro::Task<void> saveWithHead(AddressBookSnapshot snapshot, SnapshotHead head)
    {
        (void)head;
        return save(std::move(snapshot));
    }
};

// The snapshot file of the app: SnapshotCache as the list's store.
class SnapshotCacheStore : public SnapshotStore
{
public:
    explicit SnapshotCacheStore(SnapshotCache* cache) : m_cache(cache) {}
    QCoro::Task<std::optional<AddressBookSnapshot>> load() override;
    QCoro::Task<void> save(AddressBookSnapshot snapshot) override;
    QCoro::Task<std::optional<SnapshotHead>> loadHead() override;
    QCoro::Task<void> saveWithHead(AddressBookSnapshot snapshot, SnapshotHead head) override;

private:
    SnapshotCache* m_cache; // not owned; outlives the list
};

} // namespace sol
