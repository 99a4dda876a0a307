// Sort orders and sections: pure functions of a list of people, run on the
// GUI thread for the current order of a small list and elsewhere for a large
// one and for the orders of the background index.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "Platform/Parallel.h"
#include "SolContactsKit/Activity.h"

#include "SolContactsKit/Tasks.h"

#include <QPointer>

#include <algorithm>
#include <limits>
#include <vector>

namespace sol {

namespace {

// From this many people on, an order the index lacks is sorted off the GUI
// thread; below it the sort takes less than the trip to another thread.
constexpr qsizetype offThreadPeople = 2000;

// Negative, zero or positive as a comes before, with or after b. The text keys here are compared
// by code point, which packedPrefix has to agree with.
int textCompare(const QString& a, const QString& b)
{
    return compareCodePoints(a, b);
}

bool sortKeyPrecedes(const Person& a, const Person& b)
{
    return textCompare(a.sortKey(), b.sortKey()) < 0;
}

// People without a circle get 99 and so follow every circle whose raw value is smaller.
// orderPrecedes subtracts two of these ranks, so they must stay far from the limits of an int.
int circleRank(const Person& p)
{
    return p.circle() ? rawValue(*p.circle()) : 99;
}

SectionKey circleSection(const Person& p)
{
    return SectionKey::circle(p.circle());
}

// 0 for a first code without a plus, 1 for one with it, 2 for phone numbers without a code, 3 for
// no phone number. Only the first code counts: "212" followed by "+44" is group 0. The groups
// match the split in areaSection, so its two sections without a code each form one run behind
// those with one.
int areaGroup(const Person& p)
{
    if (!p.areaCodes().isEmpty())
        return p.areaCodes().first().startsWith(QLatin1Char('+')) ? 1 : 0;
    return p.phoneNumbers().isEmpty() ? 3 : 2;
}

SectionKey areaSection(const Person& p)
{
    if (!p.areaCodes().isEmpty())
        return SectionKey::areaCode(p.areaCodes().first());
    return SectionKey::of(p.phoneNumbers().isEmpty() ? SectionKey::Kind::noPhone : SectionKey::Kind::otherNumbers);
}

SectionKey zipSection(const Person& p)
{
    const std::optional<QString> key = PeopleList::zipKey(p);
    return key ? SectionKey::postalCode(*key) : SectionKey::of(SectionKey::Kind::noAddress);
}

SectionKey fieldsSection(const Person& p)
{
    return SectionKey::fields(p.filledCount());
}

SectionKey photoSection(const Person& p)
{
    return SectionKey::of(p.hasImage() ? SectionKey::Kind::picture : SectionKey::Kind::noPicture);
}

// Four UTF-16 units in code point order: units of surrogate pairs are lifted
// above U+E000..U+FFFF, as compareCodePoints does.
quint64 packedPrefix(const QString& text)
{
    // The first unit ends in the highest 16 bits, so comparing two results as numbers compares the
    // texts unit by unit: "Ann" gives 0x0041006E006E0000.
    quint64 packed = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        // Past the end the unit stays 0, which puts "An" before "Ann". A real U+0000 in the text
        // packs the same way, so equal prefixes do not prove equal keys and sortPeople still
        // compares the whole texts.
        quint64 unit = 0;
        if (i < text.size()) {
            // U+E000..U+FFFF moves down to 0xD800..0xF7FF and the surrogates move up to
            // 0xF800..0xFFFF, so the two ranges change places without overlapping. U+FF21 becomes
            // 0xF721 and stays below the surrogate 0xD83D, which becomes 0xF83D.
            char16_t c = text.at(i).unicode();
            if (c >= 0xD800)
                c = (c >= 0xE000) ? char16_t(c - 0x800) : char16_t(c + 0x2000);
            unit = c;
        }
        packed = (packed << 16) | unit;
    }
    return packed;
}

// The list's own order of people: sort key, then id. Every order's sort is
// stable over this order, so it ends in it.
bool listPrecedes(const Person& a, const Person& b)
{
    if (const int c = textCompare(a.sortKey(), b.sortKey()))
        return c < 0;
    // With the id as the last key, two people with different ids never tie, and a bisection can
    // land on one exact person.
    return textCompare(a.id(), b.id()) < 0;
}

// Negated because smaller ranks come first: 12 filled fields give -12 and go before 3, which give
// -3. The count is capped before it is negated, so the result always fits an int.
int fieldsRank(const Person& p)
{
    // Most fields first; counts beyond an int's range cannot occur on a card.
    return int(-std::min<qint64>(p.filledCount(), std::numeric_limits<int>::max()));
}

// People with a postal code go before people without one; two without one tie here and are left to
// the next key.
int compareZipKeys(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return a.has_value() ? -1 : 1;
    return a ? textCompare(*a, *b) : 0;
}

// The whole order of one sort order, as sections() leaves its people: the
// order's own keys, then the list's order.
bool orderPrecedes(PeopleList::SortOrder order, const Person& a, const Person& b)
{
    using O = PeopleList::SortOrder;
    // Stays 0 for the last name order, which is the list's own order and is decided by
    // listPrecedes alone.
    int c = 0;
    switch (order) {
    case O::lastName: break;
    case O::firstName: c = textCompare(a.firstNameSortKey(), b.firstNameSortKey()); break;
    case O::circle: c = circleRank(a) - circleRank(b); break;
    case O::areaCode:
        // areaCodePrecedes answers only yes or no, so it is asked both ways. Two noes mean that
        // group, codes and sort key agree, and the id decides below.
        if (PeopleList::areaCodePrecedes(a, b))
            return true;
        if (PeopleList::areaCodePrecedes(b, a))
            return false;
        break;
    case O::zip: c = compareZipKeys(PeopleList::zipKey(a), PeopleList::zipKey(b)); break;
    case O::completeness: {
        const int ra = fieldsRank(a);
        const int rb = fieldsRank(b);
        c = ra < rb ? -1 : (ra > rb ? 1 : 0);
        break;
    }
    // For a with a picture and b without, this is 0 - 1 = -1, so a goes first.
    case O::photo: c = int(b.hasImage()) - int(a.hasImage()); break;
    }
    if (c)
        return c < 0;
    return listPrecedes(a, b);
}

// Has to give the same key for each order as the functions that sections() hands to grouped().
// patchSections finds sections by this key, and a difference would make it miss a section or open
// a second one for the same people.
SectionKey sectionKey(PeopleList::SortOrder order, const Person& p)
{
    using O = PeopleList::SortOrder;
    switch (order) {
    case O::lastName: return SectionKey::initial(p.sectionLetter());
    case O::firstName: return SectionKey::initial(p.firstNameSectionLetter());
    case O::circle: return circleSection(p);
    case O::areaCode: return areaSection(p);
    case O::zip: return zipSection(p);
    case O::completeness: return fieldsSection(p);
    case O::photo: return photoSection(p);
    }
    return {};
}

} // namespace

// True means the order is being sorted on another thread, by this call or an earlier one; false
// leaves the sorting to the caller. A list of exactly 2000 people already goes off the thread.
bool PeopleList::sortOffThread(SortOrder order)
{
    if (m_people.size() < offThreadPeople)
        return false;
    // A running sort counts only if it was started for the present version of the people. An entry
    // left by an older version does not hold a new sort back; the insert below overwrites it.
    const auto running = m_sortsUnderWay.constFind(order);
    if (running != m_sortsUnderWay.cend() && *running == m_peopleVersion)
        return true;
    m_sortsUnderWay.insert(order, m_peopleVersion);
    tasks::detach(runSort(order, m_people, m_peopleVersion), m_log, QStringLiteral("sort"));
    return true;
}

// The people and their version are taken by value: m_people may change while the sort runs, and
// the version tells afterwards whether the result still fits the list.
QCoro::Task<void> PeopleList::runSort(SortOrder order, QList<Person> people, int peopleVersion)
{
    const ActivityScope sorting(QStringLiteral("sort"));
    // The list can be destroyed during the co_await, so after it members are reached only through
    // this pointer, once it has been checked.
    QPointer<PeopleList> self(this);
    const Clock::time_point started = Clock::now();
    // The people go with the work, so that a superseded list is released there.
    auto task = tasks::run(tasks::userInitiated(),
                           [people = std::move(people), order] { return sections(people, order); });
    QList<Section> sorted = co_await std::move(task);
    // Sections not taken (of people the list no longer holds, or of an order
    // the background index brought first, which stays) are released
    // elsewhere: they may hold the last references to a whole book.
    auto release = [](QList<Section> sections) {
        tasks::utility().start([sections = std::move(sections)]() mutable { sections.clear(); });
    };
    if (!self || self->m_peopleVersion != peopleVersion) {
        release(std::move(sorted));
        co_return;
    }
    if (self->m_sortsUnderWay.value(order, -1) == peopleVersion)
        self->m_sortsUnderWay.remove(order);
    if (self->m_index.contains(order)) {
        release(std::move(sorted));
    } else {
        // The order enters the index before the signal and before rebuild(), so that both find it
        // there.
        self->m_index.insert(order, std::move(sorted));
        emit self->indexChanged();
    }
    self->m_log.log(QStringLiteral("sort %1: %2 people in %3 ms off the GUI thread")
                        .arg(rawValue(order))
                        .arg(self->m_people.size())
                        .arg(millisSince(started)));
    // Another order may have been chosen during the sort; the result then just waits in the index.
    if (self->m_sortOrder == order)
        self->rebuild();
}

bool PeopleList::peoplePrecede(const Person& a, const Person& b)
{
    return listPrecedes(a, b);
}

// Takes out the removed people first, then puts in the added ones, so a changed person can be
// given in both lists, old record and new. False means that a removed person was not found where
// the keys say; removals before that one have been made by then, so the sections may be half
// patched.
bool PeopleList::patchSections(QList<Section>& sections, SortOrder order, const QList<Person>& removed,
                               const QList<Person>& added)
{
    // Every key of an order covers one run of its sorted people ("#" of
    // the name orders aside, which always goes last), so sections stay in
    // the order of their first people and a person's place is found by
    // bisection within its section.
    const bool nameOrder = order == SortOrder::lastName || order == SortOrder::firstName;
    const SectionKey last = SectionKey::of(SectionKey::Kind::noInitial);
    auto find = [&](const SectionKey& key) {
        for (qsizetype i = 0; i < sections.size(); ++i) {
            if (sections.at(i).key == key)
                return i;
        }
        return qsizetype(-1);
    };
    auto before = [order](const Person& a, const Person& b) { return orderPrecedes(order, a, b); };
    for (const Person& p : removed) {
        // The record must be the one the sections were sorted with: section and place are both
        // found from its keys, and a newer record would lead elsewhere.
        const qsizetype s = find(sectionKey(order, p));
        if (s < 0)
            return false;
        QList<Person>& people = sections[s].people;
        // lower_bound gives the first person who does not go before p, which is the next person
        // when p is missing; the id check tells the two apart.
        const auto it = std::lower_bound(people.begin(), people.end(), p, before);
        if (it == people.end() || it->id() != p.id())
            return false;
        people.erase(it);
        // An empty section may not stay, because the search for a new section's place reads the
        // first person of the sections it passes.
        if (people.isEmpty())
            sections.removeAt(s);
    }
    for (const Person& p : added) {
        const SectionKey key = sectionKey(order, p);
        const qsizetype s = find(key);
        if (s >= 0) {
            QList<Person>& people = sections[s].people;
            people.insert(std::lower_bound(people.begin(), people.end(), p, before), p);
            continue;
        }
        // The "#" section is kept out of the comparison below, since it stands last whatever the
        // sort keys of its people are.
        const bool lastGoesLast = nameOrder && !sections.isEmpty() && sections.last().key == last;
        const qsizetype ordinary = sections.size() - (lastGoesLast ? 1 : 0);
        qsizetype at = ordinary;
        if (nameOrder && key == last) {
            at = sections.size();
        } else {
            // The new section goes before the first one whose first person follows p. With
            // sections A and C, a person under B precedes C's first person but not A's, so B goes
            // in at 1. If no section follows, it goes after the ordinary ones.
            for (qsizetype i = 0; i < ordinary; ++i) {
                if (before(p, sections.at(i).people.first())) {
                    at = i;
                    break;
                }
            }
        }
        sections.insert(at, Section{key, {p}});
    }
    return true;
}

// Puts new records in the places of the old ones when the change does not move anyone in this
// order. If neither record precedes the other, all keys of the order and the id agree, so the
// place stays right. On false the sections are untouched.
bool PeopleList::replaceInSections(QList<Section>& sections, SortOrder order,
                                   const QList<std::pair<Person, Person>>& swaps)
{
    // Every place is found before anything is written.
    QList<std::pair<qsizetype, qsizetype>> places;
    places.reserve(swaps.size());
    for (const auto& [old, now] : swaps) {
        const SectionKey key = sectionKey(order, old);
        if (key != sectionKey(order, now) || orderPrecedes(order, old, now) || orderPrecedes(order, now, old))
            return false;
        const auto section = std::find_if(sections.cbegin(), sections.cend(),
                                          [&](const Section& s) { return s.key == key; });
        if (section == sections.cend())
            return false;
        const QList<Person>& people = section->people;
        const auto it = std::lower_bound(
            people.cbegin(), people.cend(), old,
            [order](const Person& a, const Person& b) { return orderPrecedes(order, a, b); });
        if (it == people.cend() || it->id() != old.id())
            return false;
        // Kept as indices rather than iterators: the writes below may detach shared lists, and
        // iterators would still point into the old data.
        places.append({section - sections.cbegin(), it - people.cbegin()});
    }
    for (qsizetype i = 0; i < swaps.size(); ++i)
        sections[places.at(i).first].people[places.at(i).second] = swaps.at(i).second;
    return true;
}

// Sorts by rank, then key, then thenKey. Without a rank function all ranks are 0, and without
// thenKey equal keys stay in the order they came in. Small entries are moved about instead of the
// people, who are put in order once at the end.
void sortPeople(QList<Person>& people, const QString& (Person::*key)() const, const QString& (Person::*thenKey)() const,
                int (*rank)(const Person&))
{
    struct Entry
    {
        int rank;
        quint64 prefix;
        // Points to a string held by a person in the list, so the list must not change until the
        // sorted one has been built from it.
        const QString* key;
        const QString* thenKey;
        qsizetype index;
    };
    // Once the app is quitting nobody takes the order: the people stay as they are.
    if (stopRequested())
        return;
    std::vector<Entry> entries;
    entries.reserve(size_t(people.size()));
    for (qsizetype i = 0; i < people.size(); ++i) {
        const Person& p = people.at(i);
        const QString& k = (p.*key)();
        entries.push_back({rank ? rank(p) : 0, packedPrefix(k), &k, thenKey ? &(p.*thenKey)() : nullptr, i});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        // Different prefixes settle most of the work without touching the strings. "Anders" and
        // "Anderson" share "Ande" and go on to the full comparison.
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (const int c = compareCodePoints(*a.key, *b.key))
            return c < 0;
        return a.thenKey && compareCodePoints(*a.thenKey, *b.thenKey) < 0;
    });
    QList<Person> sorted;
    sorted.reserve(people.size());
    for (const Entry& e : entries)
        sorted.append(people.at(e.index));
    people = std::move(sorted);
}

bool PeopleList::areaCodePrecedes(const Person& a, const Person& b)
{
    const int ga = areaGroup(a);
    const int gb = areaGroup(b);
    if (ga != gb)
        return ga < gb;
    static const QString none;
    static const QString tilde = QStringLiteral("~");
    const QStringList& ca = a.areaCodes();
    const QStringList& cb = b.areaCodes();
    if (const int c = textCompare(ca.isEmpty() ? none : ca.at(0), cb.isEmpty() ? none : cb.at(0)))
        return c < 0;
    // A missing second code counts as "~", which comes after digits and "+", so someone with "212"
    // and "646" goes before someone with "212" alone.
    if (const int c = textCompare(ca.size() > 1 ? ca.at(1) : tilde, cb.size() > 1 ? cb.at(1) : tilde))
        return c < 0;
    return sortKeyPrecedes(a, b);
}

// The key groups codes by their first part, in capitals: "02139-4307" falls under "02139" and
// "k1a-0b1" under "K1A". Nothing is returned only when the person has no postal code at all.
std::optional<QString> PeopleList::zipKey(const Person& person)
{
    if (person.postalCodes().isEmpty())
        return std::nullopt;
    const QString& first = person.postalCodes().first();
    // One normal form, so that a code typed with a precomposed letter and the
    // same code with a combining accent fall in one section.
    const QString upper = first.toUpper().normalized(QString::NormalizationForm_C);
    // A leading hyphen gives an empty first piece, which is skipped. A code without any usable
    // piece, such as "-", becomes its own key as typed.
    for (const QString& piece : upper.split(QLatin1Char('-'))) {
        if (!piece.isEmpty())
            return piece;
    }
    return first;
}

bool PeopleList::zipPrecedes(const Person& a, const Person& b)
{
    const std::optional<QString> ka = zipKey(a);
    const std::optional<QString> kb = zipKey(b);
    if (ka.has_value() != kb.has_value())
        return ka.has_value();
    if (ka) {
        if (const int c = textCompare(*ka, *kb))
            return c < 0;
    }
    return sortKeyPrecedes(a, b);
}

// The people must come in the list's own order: the last name order only groups them, and the
// other orders leave their ties as they came.
QList<PeopleList::Section> PeopleList::sections(const QList<Person>& people, SortOrder order)
{
    if (people.isEmpty())
        return {};
    const SectionKey hash = SectionKey::of(SectionKey::Kind::noInitial);
    QList<Person> sorted = people;
    switch (order) {
    case SortOrder::lastName:
        return grouped(people, hash, [](const Person& p) { return SectionKey::initial(p.sectionLetter()); });
    case SortOrder::firstName:
        sortPeople(sorted, &Person::firstNameSortKey, &Person::sortKey);
        return grouped(sorted, hash, [](const Person& p) { return SectionKey::initial(p.firstNameSectionLetter()); });
    case SortOrder::circle:
        sortPeople(sorted, &Person::sortKey, nullptr, circleRank);
        return grouped(sorted, std::nullopt, circleSection);
    case SortOrder::areaCode:
        std::stable_sort(sorted.begin(), sorted.end(), areaCodePrecedes);
        return grouped(sorted, std::nullopt, areaSection);
    case SortOrder::zip: {
        // The same order as zipPrecedes, with each key made once.
        struct Keyed
        {
            std::optional<QString> key;
            Person person;
        };
        // A sort compares far more often than there are people, and zipKey changes case,
        // normalizes and splits on each call.
        std::vector<Keyed> keyed;
        keyed.reserve(size_t(people.size()));
        for (const Person& p : people)
            keyed.push_back({zipKey(p), p});
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.key.has_value() != b.key.has_value())
                return a.key.has_value();
            if (a.key) {
                if (const int c = textCompare(*a.key, *b.key))
                    return c < 0;
            }
            return sortKeyPrecedes(a.person, b.person);
        });
        for (qsizetype i = 0; i < sorted.size(); ++i)
            sorted[i] = std::move(keyed[size_t(i)].person);
    }
        return grouped(sorted, std::nullopt, zipSection);
    case SortOrder::completeness:
        sortPeople(sorted, &Person::sortKey, nullptr, fieldsRank);
        return grouped(sorted, std::nullopt, fieldsSection);
    case SortOrder::photo:
        sortPeople(sorted, &Person::sortKey, nullptr, [](const Person& p) { return p.hasImage() ? 0 : 1; });
        return grouped(sorted, std::nullopt, photoSection);
    }
    return {};
}

// Sections come out in the order in which their keys first appear. People of one key need not
// stand together: "#" names sorted before A and after Z still land in one section.
QList<PeopleList::Section> PeopleList::grouped(const QList<Person>& people, const std::optional<SectionKey>& last,
                                               const std::function<SectionKey(const Person&)>& keyOf)
{
    QHash<SectionKey, qsizetype> slot;
    QList<Section> result;
    for (const Person& p : people) {
        const SectionKey k = keyOf(p);
        auto it = slot.constFind(k);
        if (it == slot.cend()) {
            it = slot.insert(k, result.size());
            result.append(Section{k, {}});
        }
        result[*it].people.append(p);
    }
    if (last) {
        const auto it = slot.constFind(*last);
        // Taking a section out shifts the indices kept in slot, so this can only be done once
        // everyone is placed.
        if (it != slot.cend() && *it != result.size() - 1) {
            Section moved = result.takeAt(*it);
            result.append(std::move(moved));
        }
    }
    return result;
}

// Sections A, B, # become B, A, #, each with its people in reverse. Sections of people without a
// value keep their order among themselves at the end.
QList<PeopleList::Section> PeopleList::reversedSections(const QList<Section>& sections)
{
    auto reversedPeople = [](const Section& s) {
        Section r{s.key, s.people};
        std::reverse(r.people.begin(), r.people.end());
        return r;
    };
    QList<Section> result;
    result.reserve(sections.size());
    const bool pictureOrder = std::any_of(sections.cbegin(), sections.cend(),
                                          [](const Section& s) { return s.key.kind() == SectionKey::Kind::picture; });
    // In the picture order only the people turn round; the sections stay where they are.
    if (pictureOrder) {
        for (const Section& s : sections)
            result.append(reversedPeople(s));
        return result;
    }
    QList<Section> trailing;
    for (auto it = sections.crbegin(); it != sections.crend(); ++it) {
        if (!it->key.trailing())
            result.append(reversedPeople(*it));
    }
    for (const Section& s : sections) {
        if (s.key.trailing())
            result.append(reversedPeople(s));
    }
    return result;
}

} // namespace sol
