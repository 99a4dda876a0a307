// Grouping the per-card records into people by their identity anchor, and
// the lookups from any card id to its person.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <algorithm>

namespace sol {

namespace {

// Card order within a group: primary cards first, then sort key, then id.
bool cardPrecedes(const Person& a, const Person& b)
{
    if (a.isPrimaryCard() != b.isPrimaryCard())
        return a.isPrimaryCard();
    if (const int c = compareCodePoints(a.sortKey(), b.sortKey()))
        return c < 0;
    return compareCodePoints(a.id(), b.id()) < 0;
}

Person personOfGroup(QList<Person> cards)
{
    std::sort(cards.begin(), cards.end(), cardPrecedes);
    const Person& first = cards.first();
    QStringList accounts;
    QStringList members;
    bool hidden = true;
    std::optional<ContactCircle> circle;
    for (const Person& card : std::as_const(cards)) {
        members.append(card.id());
        for (const QString& account : card.accountIDs()) {
            if (!accounts.contains(account))
                accounts.append(account);
        }
        hidden = hidden && card.hidden();
        if (card.circle() && (!circle || rawValue(*card.circle()) < rawValue(*circle)))
            circle = card.circle();
    }
    return first.with({.accountIDs = accounts, .hidden = hidden, .circle = circle, .memberIDs = members});
}

} // namespace

QList<Person> PeopleList::groupCards(const QList<Person>& records)
{
    QList<Person> result;
    result.reserve(records.size());
    QHash<QString, QList<Person>> buckets;
    QStringList anchorOrder; // keeps the output independent of hash order
    for (const Person& record : records) {
        if (!record.solID()) {
            result.append(record);
            continue;
        }
        auto it = buckets.find(*record.solID());
        if (it == buckets.end()) {
            anchorOrder.append(*record.solID());
            it = buckets.insert(*record.solID(), {});
        }
        it->append(record);
    }
    for (const QString& anchor : std::as_const(anchorOrder)) {
        const QList<Person>& bucket = buckets[anchor];
        result.append(bucket.size() == 1 ? bucket.first() : personOfGroup(bucket));
    }
    return result;
}

void PeopleList::applyRaw()
{
    // A record equal to the one the list already shows keeps the value the
    // list holds: a full read then costs no second copy of every person, and
    // the comparisons further down (people, sections) find shared values.
    if (!m_byID.isEmpty()) {
        for (Person& record : m_raw) {
            const auto it = m_byID.constFind(record.id());
            if (it != m_byID.cend() && it->memberIDs().isEmpty() && *it == record)
                record = *it;
        }
    }
    QList<Person> grouped = groupCards(m_raw);
    sortPeople(grouped, &Person::sortKey);
    // Likewise for the people of several cards, which grouping made anew.
    if (!m_byID.isEmpty()) {
        for (Person& p : grouped) {
            if (p.memberIDs().isEmpty())
                continue;
            const auto it = m_byID.constFind(p.id());
            if (it != m_byID.cend() && *it == p)
                p = *it;
        }
    }
    const bool samePeople = grouped == m_people;
    setPeople(samePeople ? m_people : grouped, samePeople);

    // byID is a function of the people: when they did not change, neither did it.
    QHash<QString, Person> byID;
    if (!samePeople)
        byID.reserve(m_people.size());
    QHash<QString, QString> groupOf;
    qint64 hidden = 0;
    QHash<ContactCircle, qint64> circles;
    for (const Person& p : std::as_const(m_people)) {
        if (!samePeople && !byID.contains(p.id()))
            byID.insert(p.id(), p);
        for (const QString& member : p.memberIDs())
            groupOf.insert(member, p.id());
        if (p.hidden())
            ++hidden;
        if (p.circle())
            ++circles[*p.circle()];
    }
    if (!samePeople) {
        m_byID = std::move(byID);
        emit byIDChanged();
    }
    m_groupOf = std::move(groupOf);
    setHiddenCount(hidden);
    setCircleCounts(circles);
    setIndex({});
    rebuild();
    startIndexing();
}

std::optional<Person> PeopleList::person(const QString& id) const
{
    QString key = m_aliases.value(id, id);
    key = m_groupOf.value(key, key);
    const auto it = m_byID.constFind(key);
    if (it == m_byID.cend())
        return std::nullopt;
    return *it;
}

QStringList PeopleList::cardIDs(const QString& of) const
{
    const std::optional<Person> p = person(of);
    if (!p)
        return {of};
    if (!p->memberIDs().isEmpty())
        return p->memberIDs();
    return {p->id()};
}

QList<Person> PeopleList::cardRecords(const QString& of) const
{
    QList<Person> records;
    for (const QString& id : cardIDs(of)) {
        const auto it = std::find_if(m_raw.cbegin(), m_raw.cend(), [&](const Person& p) { return p.id() == id; });
        if (it != m_raw.cend())
            records.append(*it);
    }
    return records;
}

} // namespace sol
