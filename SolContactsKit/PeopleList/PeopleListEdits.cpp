// The list's side of its writing operations: the state the writes show the
// views (a bulk write's progress, the Trash list) is set here, where it is held.
#include "SolContactsKit/PeopleList/PeopleList.h"

namespace sol {

// ---- The state the writes show ----------------------------------------------------
void PeopleList::setBulkProgress(const std::optional<BulkProgress>& progress)
{
    m_bulkProgress = progress;
    emit bulkProgressChanged();
}

void PeopleList::setTrashItems(const QList<TrashItem>& items)
{
    assign(m_trashItems, items, &PeopleList::trashItemsChanged);
}

void PeopleList::setTrashProgress(const std::optional<TrashProgress>& progress)
{
    m_trashProgress = progress;
    emit trashProgressChanged();
}

} // namespace sol
