// Re-reading the cards a write touched, and dropping cached cards and
// thumbnails (a person's cards with it).
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QPointer>

namespace sol {

// Reads the given cards again and swaps their records in the list. An id that the store no longer
// returns loses its record, so this also serves after deletions. If the first read fails, the list
// stays as it was.
QCoro::Task<void> PeopleList::refetch(QStringList ids)
{
    QPointer<PeopleList> self(this);
    std::shared_ptr<AddressBook> book = m_addressBook;
    m_log.log(QStringLiteral("refetch: %1 ids").arg(ids.size()));

    QList<Person> fresh;
    try {
        fresh = co_await book->people(ids);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self)
        co_return;
    m_log.log(QStringLiteral("refetch: fetched %1").arg(fresh.size()));

    QSet<QString> fetched;
    for (const Person& p : std::as_const(fresh))
        fetched.insert(p.id());

    // An id missing from the answer may be deleted, or may now belong to a contact with another
    // unified id; the store is asked which.
    for (const QString& id : std::as_const(ids)) {
        if (fetched.contains(id))
            continue;
        const std::optional<QString> unified = co_await book->unifiedID(id);
        if (!self)
            co_return;
        if (!unified || *unified == id)
            continue;
        // The alias lets the old id lead to the contact that took it over.
        m_aliases.insert(id, *unified);
        if (fetched.contains(*unified))
            continue;
        QList<Person> more;
        QStringList one;
        one.append(*unified);
        try {
            more = co_await book->people(one);
        } catch (const std::exception&) {
            more.clear();
        }
        if (!self)
            co_return;
        for (const Person& p : std::as_const(more)) {
            // Two old ids can lead to the same contact, which must enter the records only once.
            if (!fetched.contains(p.id())) {
                fetched.insert(p.id());
                fresh.append(p);
            }
        }
    }

    // Asked and returned ids both leave before the fresh records are appended, so no id appears
    // twice. If a comes back and b is now c, the records a, b, c, d become d, a, c.
    QSet<QString> replaced(ids.cbegin(), ids.cend());
    replaced.unite(fetched);
    QList<Person> records;
    records.reserve(m_records.size() + fresh.size());
    for (const Person& p : std::as_const(m_records)) {
        if (!replaced.contains(p.id()))
            records.append(p);
    }
    records.append(fresh);
    m_records = records;

    const QStringList replacedIDs(replaced.cbegin(), replaced.cend());
    // This tells a detailed read under way to keep these records instead of its older ones.
    noteRecordsChanged(replacedIDs);
    invalidateCards(replacedIDs);
    applyRaw(replaced);
    saveSnapshot();
}

void PeopleList::invalidateCards(const QStringList& ids)
{
    QSet<QString> dropped(ids.cbegin(), ids.cend());
    // A card's change also affects the person it is grouped into, so the entry under the group's
    // id is dropped as well.
    for (const QString& id : ids) {
        const auto it = m_groupOf.constFind(id);
        if (it != m_groupOf.cend())
            dropped.insert(*it);
    }
    m_cards.drop(dropped);
    emit cardsVersionChanged();
}

void PeopleList::clearCards(bool keepThumbnails)
{
    m_cards.clear(keepThumbnails);
    emit cardsVersionChanged();
}

} // namespace sol
