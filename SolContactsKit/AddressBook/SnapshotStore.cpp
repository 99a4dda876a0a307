// The app's snapshot file behind the list's store interface.
#include "SolContactsKit/AddressBook/SnapshotStore.h"

namespace sol {

// Each of these overrides returns the cache's own task unchanged, with no coroutine here, so loads
// and saves run in the order in which the cache receives the calls.
QCoro::Task<std::optional<AddressBookSnapshot>> SnapshotCacheStore::load()
{
    return m_cache->load();
}

QCoro::Task<void> SnapshotCacheStore::save(AddressBookSnapshot snapshot)
{
    return m_cache->save(std::move(snapshot));
}

QCoro::Task<std::optional<SnapshotHead>> SnapshotCacheStore::loadHead()
{
    return m_cache->loadHead();
}

QCoro::Task<void> SnapshotCacheStore::saveWithHead(AddressBookSnapshot snapshot, SnapshotHead head)
{
    return m_cache->save(std::move(snapshot), std::move(head));
}

} // namespace sol
