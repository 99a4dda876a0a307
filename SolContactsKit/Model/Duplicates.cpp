#include "SolContactsKit/Model/Duplicates.h"

#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/Fold.h"
#include "SolContactsKit/Model/UnicodeText.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <numeric>
#include <vector>

namespace sol {

namespace {

enum Reason : unsigned {
    email = 1,
    phone = 2,
    name = 4,
};

// A key is shared by too many people to say anything about them (a company
// switchboard, a family's shared address) when 7 or more hold it.
constexpr qsizetype maxPeoplePerKey = 6;
// At least 7 digits: shorter numbers (extensions, short codes) say nothing.
constexpr qsizetype minPhoneKeyLength = 7;
constexpr int minNameLength = 4;

// True when the text has at least `count` user-perceived characters.
bool hasCharacters(const QString& text, int count)
{
    if (text.size() < count)
        return false;
    // Below U+0300 (no combining marks, no surrogates) every code unit is a
    // character of its own, except a CR LF pair.
    const bool simple = std::all_of(text.cbegin(), text.cend(),
                                    [](QChar c) { return c.unicode() < 0x300 && c != QLatin1Char('\r'); });
    if (simple)
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1)
        if (++seen >= count)
            return true;
    return false;
}

unsigned reasonOf(const QString& key)
{
    if (key.startsWith(QLatin1String("e:")))
        return email;
    if (key.startsWith(QLatin1String("p:")))
        return phone;
    return name;
}

// The person's distinct match keys. A person has few of them, so a list
// with a linear check is cheaper than a set.
QStringList keysOf(const Person& person)
{
    QStringList keys;
    const auto add = [&keys](QString key) {
        if (!keys.contains(key))
            keys << std::move(key);
    };
    if (!person.givenName().isEmpty() && !person.familyName().isEmpty()) {
        const QString folded = fold(person.givenName() + QLatin1Char(' ') + person.familyName());
        const QString value = text::trimmedSpaces(folded).toString();
        if (hasCharacters(value, minNameLength))
            add(QStringLiteral("n:") + value);
    }
    for (const QString& number : person.phoneNumbers()) {
        const QString value = ContactDraft::phoneKey(number);
        if (value.size() >= minPhoneKeyLength)
            add(QStringLiteral("p:") + value);
    }
    for (const QString& address : person.emailAddresses()) {
        const QString value = text::trimmedSpaces(address).toString().toLower();
        if (value.contains(QLatin1Char('@')))
            add(QStringLiteral("e:") + value);
    }
    return keys;
}

// Disjoint sets over positions, with path halving on lookup.
class DisjointSets
{
public:
    explicit DisjointSets(qsizetype n) : m_parent(size_t(n))
    {
        std::iota(m_parent.begin(), m_parent.end(), qsizetype(0));
    }
    qsizetype find(qsizetype x)
    {
        while (m_parent[size_t(x)] != x) {
            m_parent[size_t(x)] = m_parent[size_t(m_parent[size_t(x)])];
            x = m_parent[size_t(x)];
        }
        return x;
    }
    void join(qsizetype a, qsizetype b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            m_parent[size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<qsizetype> m_parent;
};

} // namespace

QString DuplicateGroup::id() const
{
    QStringList ids;
    ids.reserve(people.size());
    for (const Person& p : people)
        ids << p.id();
    std::sort(ids.begin(), ids.end());
    return ids.join(QLatin1Char('+'));
}

bool DuplicateGroup::hasStrongReason() const
{
    return std::any_of(reasons.cbegin(), reasons.cend(), [](const QString& r) { return r != Duplicates::sameName; });
}

size_t qHash(const DuplicateGroup& group, size_t seed) noexcept
{
    return qHashMulti(seed, group.people, group.reasons);
}

QList<DuplicateGroup> Duplicates::groups(const QList<Person>& people)
{
    // Index: each key with the positions of the people holding it, ascending.
    QHash<QString, QList<qsizetype>> index;
    index.reserve(people.size() * 3);
    for (qsizetype i = 0; i < people.size(); ++i)
        for (const QString& key : keysOf(people[i]))
            index[key].append(i);

    DisjointSets sets(people.size());
    std::vector<unsigned> reasons(size_t(people.size()), 0);
    for (auto it = index.cbegin(); it != index.cend(); ++it) {
        const QList<qsizetype>& holders = it.value();
        if (holders.size() < 2 || holders.size() > maxPeoplePerKey)
            continue;
        const unsigned reason = reasonOf(it.key());
        for (qsizetype p : holders) {
            sets.join(holders.first(), p);
            reasons[size_t(p)] |= reason;
        }
    }

    // Collect by set, members in input order; sets are numbered by their
    // first member so the groups come out in a stable order before sorting.
    QHash<qsizetype, qsizetype> groupOfRoot;
    QList<QList<qsizetype>> members;
    for (qsizetype i = 0; i < people.size(); ++i) {
        const qsizetype root = sets.find(i);
        auto it = groupOfRoot.find(root);
        if (it == groupOfRoot.end()) {
            it = groupOfRoot.insert(root, members.size());
            members.append(QList<qsizetype>());
        }
        members[*it].append(i);
    }

    QList<DuplicateGroup> groups;
    for (const QList<qsizetype>& positions : std::as_const(members)) {
        if (positions.size() < 2)
            continue;
        DuplicateGroup group;
        unsigned found = 0;
        for (qsizetype p : positions) {
            group.people << people[p];
            found |= reasons[size_t(p)];
        }
        if (found & email)
            group.reasons << sameEmail;
        if (found & phone)
            group.reasons << samePhone;
        if (found & name)
            group.reasons << sameName;
        groups << group;
    }

    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        const bool strongA = a.hasStrongReason();
        const bool strongB = b.hasStrongReason();
        if (strongA != strongB)
            return strongA;
        if (a.people.size() != b.people.size())
            return a.people.size() > b.people.size();
        return a.people.first().sortKey() < b.people.first().sortKey();
    });
    return groups;
}

} // namespace sol
