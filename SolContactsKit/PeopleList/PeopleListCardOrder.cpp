// The card order the writing operations share: one card per account, and
// cards ordered by their contact's position.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <algorithm>

namespace sol {

// Splits records so that a single-account record whose account an earlier one covers becomes
// surplus, while a record with several accounts, or none, is always kept. Input order matters: [A,
// B] then [A] makes the second surplus, but [A] then [A, B] keeps both. Ordering is separate:
// sortCardRefs turns a list of ids into positions, and cardPrecedes compares cards by them.
std::pair<QList<Person>, QList<Person>> PeopleList::splitByAccount(const QList<Person>& records)
{
    QList<Person> kept;
    QList<Person> surplus;
    QSet<QString> covered;
    for (const Person& record : records) {
        const QStringList& accounts = record.accountIDs();
        if (accounts.size() == 1) {
            if (covered.contains(accounts.first())) {
                surplus.append(record);
            } else {
                covered.insert(accounts.first());
                kept.append(record);
            }
        } else {
            for (const QString& account : accounts)
                covered.insert(account);
            kept.append(record);
        }
    }
    return {kept, surplus};
}

bool PeopleList::cardPrecedes(const CardRef& a, const CardRef& b, const QHash<QString, qsizetype>& positions)
{
    const auto pa = positions.constFind(a.unifiedID);
    const auto pb = positions.constFind(b.unifiedID);
    const bool inA = pa != positions.constEnd();
    const bool inB = pb != positions.constEnd();
    // A card whose contact has no position sorts after those that have one.
    if (inA != inB)
        return inA;
    if (inA && *pa != *pb)
        return *pa < *pb;
    // Cards of one contact share a position, so the card id decides between them and distinct
    // cards never tie.
    return a.cardID < b.cardID;
}

QList<CardRef> PeopleList::sortCardRefs(const QList<CardRef>& refs, const QStringList& order)
{
    // A repeated id keeps its first position.
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (!positions.contains(order[i]))
            positions.insert(order[i], i);
    QList<CardRef> sorted = refs;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const CardRef& a, const CardRef& b) { return cardPrecedes(a, b, positions); });
    return sorted;
}

} // namespace sol
