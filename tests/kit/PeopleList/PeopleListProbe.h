#pragma once
// The tests' one way into the people list's state: what the list's own
// writers change (the records, the Trash's pending set) set directly, so a
// test can show how the list follows.
#include "SolContactsKit/PeopleList/PeopleList.h"

namespace sol {

class PeopleListProbe
{
public:
    PeopleListProbe() = delete;

    static void setRaw(PeopleList& list, const QList<Person>& raw) { list.m_records = raw; }
    static void markPendingTrash(PeopleList& list, const QString& id)
    {
        list.m_pendingTrash.insert(id);
        list.rebuild();
    }
};

} // namespace sol
