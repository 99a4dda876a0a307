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

namespace {

// What a patch groups again: the records, and the people they made before.
struct Regroup
{
    QHash<QString, Person> before;
    QList<Person> records;
};

Regroup regroupRecords(const QSet<QString>& changedCards, const QList<Person>& raw, const QHash<QString, Person>& byID,
                       const QHash<QString, QString>& groupOf)
{
    Regroup r;
    // The people the changed cards belonged to, and their anchors: every
    // card of such a group has to be grouped again.
    QSet<QString> anchors;
    auto takePerson = [&](const QString& cardID) {
        const auto it = byID.constFind(groupOf.value(cardID, cardID));
        if (it == byID.cend() || r.before.contains(it->id()))
            return;
        r.before.insert(it->id(), *it);
        if (it->solID())
            anchors.insert(*it->solID());
    };
    for (const QString& id : changedCards)
        takePerson(id);

    // The records to group again: the changed cards as raw holds them now,
    // and every card of an anchor involved. A changed card may carry an
    // anchor no earlier person was touched for (it joins a group): a second
    // walk takes that group's cards and people as well.
    QSet<QString> joined;
    for (const Person& record : raw) {
        if (changedCards.contains(record.id())) {
            r.records.append(record);
            if (record.solID() && !anchors.contains(*record.solID()))
                joined.insert(*record.solID());
        } else if (record.solID() && anchors.contains(*record.solID())) {
            r.records.append(record);
        }
    }
    if (!joined.isEmpty()) {
        for (const Person& record : raw) {
            if (record.solID() && joined.contains(*record.solID()) && !changedCards.contains(record.id())) {
                r.records.append(record);
                takePerson(record.id());
            }
        }
    }
    return r;
}

// The people the records make, in list order, each unchanged one keeping
// the value the list holds; `same` is cleared when any of them changed.
// Absent when ids would not be unique among people (the earlier of two
// people with one id wins the lookup): the whole list is grouped again then.
std::optional<QList<Person>> regroupedPeople(const Regroup& r, const QHash<QString, Person>& byID, bool& same)
{
    QList<Person> after = PeopleList::groupCards(r.records);
    std::sort(after.begin(), after.end(), PeopleList::peoplePrecede);
    same = after.size() == r.before.size();
    QSet<QString> afterIDs;
    for (Person& p : after) {
        if ((byID.contains(p.id()) && !r.before.contains(p.id())) || afterIDs.contains(p.id()))
            return std::nullopt;
        afterIDs.insert(p.id());
        const auto old = r.before.constFind(p.id());
        if (old != r.before.cend() && *old == p)
            p = *old;
        else
            same = false;
    }
    return after;
}

// Where a patch changes the people list: the positions of the removed ones,
// found by bisection, and the places the new ones go to.
struct Splice
{
    QList<qsizetype> gone;
    QList<qsizetype> places;
};

// Absent when a removed person is not where the order puts it.
std::optional<Splice> locate(const QList<Person>& people, const QList<Person>& removed, const QList<Person>& after)
{
    Splice s;
    for (const Person& p : removed) {
        const auto it = std::lower_bound(people.cbegin(), people.cend(), p, PeopleList::peoplePrecede);
        if (it == people.cend() || it->id() != p.id())
            return std::nullopt;
        s.gone.append(it - people.cbegin());
    }
    for (const Person& p : after)
        s.places.append(std::lower_bound(people.cbegin(), people.cend(), p, PeopleList::peoplePrecede)
                        - people.cbegin());
    return s;
}

// The removed people taken out, the new ones put in their places,
// everyone else moved over untouched.
QList<Person> spliced(QList<Person> old, const Splice& s, const QList<Person>& after)
{
    QList<Person> people;
    people.reserve(old.size() - s.gone.size() + after.size());
    qsizetype g = 0;
    qsizetype a = 0;
    for (qsizetype i = 0; i <= old.size(); ++i) {
        while (a < after.size() && s.places.at(a) == i)
            people.append(after.at(a++));
        if (i == old.size())
            break;
        if (g < s.gone.size() && s.gone.at(g) == i) {
            ++g;
            continue;
        }
        people.append(std::move(old[i]));
    }
    return people;
}

} // namespace

void PeopleList::applyRaw(const QSet<QString>& changedCards)
{
    // Many changes cost less as one regroup; a list never grouped has
    // nothing to patch.
    if (m_byID.isEmpty() || changedCards.size() > std::max<qsizetype>(64, m_records.size() / 8)) {
        applyRaw();
        return;
    }

    const Regroup regroup = regroupRecords(changedCards, m_records, m_byID, m_groupOf);
    bool same = false;
    const std::optional<QList<Person>> regrouped = regroupedPeople(regroup, m_byID, same);
    if (!regrouped) {
        applyRaw();
        return;
    }
    const QList<Person>& after = *regrouped;
    QList<Person> removed = regroup.before.values();
    std::sort(removed.begin(), removed.end(), peoplePrecede);

    const std::optional<Splice> splice = locate(m_people, removed, after);
    if (!splice) {
        applyRaw();
        return;
    }
    if (!same)
        setPeople(spliced(std::exchange(m_people, {}), *splice, after), false);
    else
        setPeople(m_people, true);

    patchLookups(removed, after, same);
    if (!same)
        patchIndex(removed, after);
    rebuild();
    // A sort still under way works on the people before this change.
    if (m_index.size() < allSortOrders().size() || m_indexDone != m_indexGeneration)
        startIndexing();
}

void PeopleList::patchLookups(const QList<Person>& removed, const QList<Person>& after, bool same)
{
    qint64 hidden = m_hiddenCount;
    QHash<ContactCircle, qint64> circles = m_circleCounts;
    for (const Person& p : removed) {
        if (!same)
            m_byID.remove(p.id());
        for (const QString& member : p.memberIDs())
            m_groupOf.remove(member);
        hidden -= p.hidden() ? 1 : 0;
        if (p.circle() && --circles[*p.circle()] == 0)
            circles.remove(*p.circle());
    }
    for (const Person& p : after) {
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
}

void PeopleList::patchIndex(const QList<Person>& removed, const QList<Person>& after)
{
    // The sorted sections of every order held are patched the way the
    // people were; an order that cannot be is sorted again.
    if (m_index.isEmpty())
        return;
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
        const auto it = std::find_if(m_records.cbegin(), m_records.cend(),
                                     [&](const Person& p) { return p.id() == id; });
        if (it != m_records.cend())
            records.append(*it);
    }
    return records;
}

} // namespace sol
