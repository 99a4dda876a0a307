// Grouping the per-card records into people by their identity anchor, and
// the lookups from any card id to its person.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "Platform/Parallel.h"
#include "SolContactsKit/Tasks.h"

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

PeopleList::Grouping PeopleList::group(QList<Person> raw, const QHash<QString, Person>& oldByID,
                                       const QList<Person>& oldPeople, std::optional<SortOrder> order)
{
    Grouping g;
    // A record equal to the one the list already shows keeps the value the
    // list holds: a full read then costs no second copy of every person, and
    // the comparisons further down (people, sections) find shared values.
    if (!oldByID.isEmpty()) {
        for (Person& record : raw) {
            const auto it = oldByID.constFind(record.id());
            if (it != oldByID.cend() && it->memberIDs().isEmpty() && *it == record)
                record = *it;
        }
    }
    QList<Person> grouped = groupCards(raw);
    // Once the app is quitting nobody takes the grouping: the sorts are skipped.
    if (stopRequested())
        return g;
    // Equal sort keys go by id, so that the order is a function of the
    // people alone and a patch puts a changed person where a full sort would.
    sortPeople(grouped, &Person::sortKey, &Person::id);
    // Likewise for the people of several cards, which grouping made anew.
    if (!oldByID.isEmpty()) {
        for (Person& p : grouped) {
            if (p.memberIDs().isEmpty())
                continue;
            const auto it = oldByID.constFind(p.id());
            if (it != oldByID.cend() && *it == p)
                p = *it;
        }
    }
    g.samePeople = grouped == oldPeople;
    g.people = g.samePeople ? oldPeople : std::move(grouped);
    // byID is a function of the people: when they did not change, neither did it.
    if (g.samePeople)
        g.byID = oldByID;
    else
        g.byID.reserve(g.people.size());
    for (const Person& p : std::as_const(g.people)) {
        if (!g.samePeople && !g.byID.contains(p.id()))
            g.byID.insert(p.id(), p);
        for (const QString& member : p.memberIDs())
            g.groupOf.insert(member, p.id());
        if (p.hidden())
            ++g.hidden;
        if (p.circle())
            ++g.circles[*p.circle()];
    }
    // The order shown is needed at once; a non-name order waits while the
    // people hold the names pass only.
    if (order && (!needsDetails(*order) || g.people.isEmpty() || g.people.first().detailed()))
        g.sorted = std::make_pair(*order, sections(g.people, *order));
    g.raw = std::move(raw);
    return g;
}

void PeopleList::applyRaw()
{
    handOver(group(m_records, m_byID, m_people, m_sortOrder), m_peopleVersion);
}

void PeopleList::handOver(Grouping g, int peopleVersion)
{
    // What the list held before goes last on another thread: releasing a
    // whole book's people, lookups and sorted sections takes long.
    struct Earlier
    {
        QList<Person> raw;
        QList<Person> people;
        QHash<QString, Person> byID;
        QHash<SortOrder, QList<Section>> index;
        QList<Section> sections;
        std::optional<LastSearch> lastSearch;
    };
    auto earlier = std::make_shared<Earlier>(Earlier{m_records, m_people, m_byID, m_index, m_sections, m_lastSearch});

    m_records = std::move(g.raw);
    // People assigned since the grouping began: compare with those.
    const bool samePeople = peopleVersion == m_peopleVersion ? g.samePeople : g.people == m_people;
    setPeople(samePeople ? m_people : g.people, samePeople);
    if (!samePeople) {
        m_byID = std::move(g.byID);
        emit byIDChanged();
    }
    m_groupOf = std::move(g.groupOf);
    setHiddenCount(g.hidden);
    setCircleCounts(g.circles);
    setIndex({});
    if (g.sorted && g.sorted->first == m_sortOrder) {
        m_index.insert(g.sorted->first, std::move(g.sorted->second));
        emit indexChanged();
    }
    rebuild();
    startIndexing();
    tasks::utility().start([earlier = std::move(earlier)]() mutable { earlier.reset(); });
}

void PeopleList::applyRaw(const QSet<QString>& changedCards)
{
    // Many changes cost less as one regroup; a list never grouped has
    // nothing to patch.
    if (m_byID.isEmpty() || changedCards.size() > std::max<qsizetype>(64, m_records.size() / 8)) {
        applyRaw();
        return;
    }

    // The people the changed cards belonged to, and their anchors: every
    // card of such a group has to be grouped again.
    QHash<QString, Person> before;
    QSet<QString> anchors;
    auto takePerson = [&](const QString& cardID) {
        const auto it = m_byID.constFind(m_groupOf.value(cardID, cardID));
        if (it == m_byID.cend() || before.contains(it->id()))
            return;
        before.insert(it->id(), *it);
        if (it->solID())
            anchors.insert(*it->solID());
    };
    for (const QString& id : changedCards)
        takePerson(id);

    // The records to group again: the changed cards as raw holds them now,
    // and every card of an anchor involved. A changed card may carry an
    // anchor no earlier person was touched for (it joins a group): a second
    // walk takes that group's cards and people as well.
    QList<Person> records;
    QSet<QString> joined;
    for (const Person& r : std::as_const(m_records)) {
        if (changedCards.contains(r.id())) {
            records.append(r);
            if (r.solID() && !anchors.contains(*r.solID()))
                joined.insert(*r.solID());
        } else if (r.solID() && anchors.contains(*r.solID())) {
            records.append(r);
        }
    }
    if (!joined.isEmpty()) {
        for (const Person& r : std::as_const(m_records)) {
            if (r.solID() && joined.contains(*r.solID()) && !changedCards.contains(r.id())) {
                records.append(r);
                takePerson(r.id());
            }
        }
    }

    QList<Person> after = groupCards(records);
    std::sort(after.begin(), after.end(), peoplePrecede);
    bool same = after.size() == before.size();
    QSet<QString> afterIDs;
    for (Person& p : after) {
        // Ids are unique among people, else the whole list is grouped again
        // (the earlier of two people with one id wins the lookup).
        if ((m_byID.contains(p.id()) && !before.contains(p.id())) || afterIDs.contains(p.id())) {
            applyRaw();
            return;
        }
        afterIDs.insert(p.id());
        // An unchanged person keeps the value the list holds.
        const auto old = before.constFind(p.id());
        if (old != before.cend() && *old == p)
            p = *old;
        else
            same = false;
    }
    QList<Person> removed = before.values();
    std::sort(removed.begin(), removed.end(), peoplePrecede);

    // The people list: the removed ones found by bisection, the new ones
    // put in their places, everyone else moved over untouched.
    QList<qsizetype> gone;
    for (const Person& p : std::as_const(removed)) {
        const auto it = std::lower_bound(m_people.cbegin(), m_people.cend(), p, peoplePrecede);
        if (it == m_people.cend() || it->id() != p.id()) {
            applyRaw();
            return;
        }
        gone.append(it - m_people.cbegin());
    }
    QList<qsizetype> places;
    for (const Person& p : std::as_const(after))
        places.append(std::lower_bound(m_people.cbegin(), m_people.cend(), p, peoplePrecede) - m_people.cbegin());

    if (!same) {
        QList<Person> old = std::exchange(m_people, {});
        QList<Person> people;
        people.reserve(old.size() - gone.size() + after.size());
        qsizetype g = 0;
        qsizetype a = 0;
        for (qsizetype i = 0; i <= old.size(); ++i) {
            while (a < after.size() && places.at(a) == i)
                people.append(after.at(a++));
            if (i == old.size())
                break;
            if (g < gone.size() && gone.at(g) == i) {
                ++g;
                continue;
            }
            people.append(std::move(old[i]));
        }
        setPeople(people, false);
    } else {
        setPeople(m_people, true);
    }

    qint64 hidden = m_hiddenCount;
    QHash<ContactCircle, qint64> circles = m_circleCounts;
    for (const Person& p : std::as_const(removed)) {
        if (!same)
            m_byID.remove(p.id());
        for (const QString& member : p.memberIDs())
            m_groupOf.remove(member);
        hidden -= p.hidden() ? 1 : 0;
        if (p.circle() && --circles[*p.circle()] == 0)
            circles.remove(*p.circle());
    }
    for (const Person& p : std::as_const(after)) {
        if (!same)
            m_byID.insert(p.id(), p);
        for (const QString& member : p.memberIDs())
            m_groupOf.insert(member, p.id());
        hidden += p.hidden() ? 1 : 0;
        if (p.circle())
            ++circles[*p.circle()];
    }
    if (!same)
        emit byIDChanged();
    setHiddenCount(hidden);
    setCircleCounts(circles);

    // The sorted sections of every order held are patched the same way; an
    // order that cannot be is sorted again.
    if (!same && !m_index.isEmpty()) {
        QHash<SortOrder, QList<Section>> index = std::exchange(m_index, {});
        for (auto it = index.begin(); it != index.end();) {
            if (patchSections(it.value(), it.key(), removed, after))
                ++it;
            else
                it = index.erase(it);
        }
        m_index = std::move(index);
        emit indexChanged();
    }
    rebuild();
    // A sort still under way works on the people before this change.
    if (m_index.size() < allSortOrders().size() || m_indexDone != m_indexGeneration)
        startIndexing();
}

std::optional<Person> PeopleList::person(const QString& id) const
{
    // An alias stands only for an id no card of the list goes by: a card
    // that comes back under an old id is itself again.
    QString key = id;
    if (!m_groupOf.contains(id) && !m_byID.contains(id))
        key = m_aliases.value(id, id);
    key = m_groupOf.value(key, key);
    const auto it = m_byID.constFind(key);
    if (it == m_byID.cend())
        return std::nullopt;
    return *it;
}

void PeopleList::aliasGoneCards(const QStringList& cards, const QString& to)
{
    const std::optional<Person> target = person(to);
    if (!target)
        return;
    QSet<QString> gone;
    for (const QString& card : cards) {
        if (!m_groupOf.contains(card) && !m_byID.contains(card))
            gone.insert(card);
    }
    if (gone.isEmpty())
        return;
    // Ids that stood for one of these cards follow them to the person.
    for (auto it = m_aliases.begin(); it != m_aliases.end(); ++it) {
        if (gone.contains(it.value()))
            it.value() = target->id();
    }
    for (const QString& card : std::as_const(gone))
        m_aliases.insert(card, target->id());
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
        const auto it = std::find_if(m_records.cbegin(), m_records.cend(), [&](const Person& p) { return p.id() == id; });
        if (it != m_records.cend())
            records.append(*it);
    }
    return records;
}

} // namespace sol
