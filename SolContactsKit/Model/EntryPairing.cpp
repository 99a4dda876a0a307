#include "SolContactsKit/Model/EntryPairing.h"

#include "SolContactsKit/Model/UnicodeText.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

namespace sol::EntryPairing {

namespace {

using Field = ContactDraft::Field;
using Address = ContactDraft::Address;

QString trimmedText(const QString& text)
{
    return text::trimmedSpaces(text).toString();
}

QString placeOf(const QString& label)
{
    return trimmedText(label).toCaseFolded();
}

// Letters and numbers only, case folded: one address part as its meaning.
QString partOf(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out += c.toCaseFolded();
    return out;
}

QString meaningOf(const QString& place, const QString& value)
{
    return place + QLatin1Char('\n') + value;
}

// ---- phones

QList<QList<Keys>> phoneKeys(const QList<const QList<Field>*>& versions, const PhoneReading* reading)
{
    std::optional<PhoneReading> own;
    if (!reading) {
        QStringList texts;
        for (const QList<Field>* list : versions)
            for (const Field& f : *list)
                texts << f.value;
        reading = &own.emplace(texts);
    }
    QList<QList<Keys>> keys;
    keys.reserve(versions.size());
    for (const QList<Field>* list : versions) {
        QList<Keys>& out = keys.emplace_back();
        out.reserve(list->size());
        for (const Field& f : *list) {
            Keys k;
            k.id = f.id;
            k.place = placeOf(f.label);
            k.blank = text::trimmedSpaces(f.value).isEmpty();
            if (!k.blank) {
                PhoneReading::Read read = reading->of(f.value);
                // Two numbers of one national number in two countries are
                // two numbers: the key is the whole meaning.
                if (!read.key.isEmpty())
                    k.key = read.meaning;
                k.meaning = meaningOf(k.place, read.meaning);
            } else {
                k.meaning = meaningOf(k.place, QString());
            }
            out << std::move(k);
        }
    }
    return keys;
}

// The keys of each version's entries, one entry's keys made at a time.
template<typename Entry, typename Make>
QList<QList<Keys>> eachKeys(const QList<const QList<Entry>*>& versions, Make make)
{
    QList<QList<Keys>> keys;
    keys.reserve(versions.size());
    for (const QList<Entry>* list : versions) {
        QList<Keys>& out = keys.emplace_back();
        out.reserve(list->size());
        for (const Entry& e : *list)
            out << make(e);
    }
    return keys;
}

QList<QList<Keys>> textKeys(const QList<const QList<Field>*>& versions)
{
    return eachKeys(versions, [](const Field& f) {
        Keys k;
        k.id = f.id;
        k.place = placeOf(f.label);
        k.key = ContactDraft::entryKey(f.value);
        k.blank = k.key.isEmpty();
        k.meaning = meaningOf(k.place, k.key);
        return k;
    });
}

// ---- pairing

// A place and a value key, as a hash key that copies neither.
struct PlaceAndKey
{
    QStringView place;
    QStringView key;
    bool operator==(const PlaceAndKey&) const = default;
};
size_t qHash(const PlaceAndKey& k, size_t seed = 0) noexcept
{
    return qHashMulti(seed, k.place, k.key);
}

// The entries of `to` by one key, each key's first entry not taken yet
// found in amortised constant time: the key's head, and per entry the next
// of its key.
template<typename Key>
class Candidates
{
public:
    // Entries are added last to first.
    void add(const Key& key, qsizetype j, QList<qsizetype>& next)
    {
        auto it = m_head.find(key);
        if (it == m_head.end()) {
            m_head.insert(key, j);
        } else {
            next[j] = *it;
            *it = j;
        }
    }
    qsizetype first(const Key& key, const QList<qsizetype>& next, const QList<bool>& taken)
    {
        const auto it = m_head.find(key);
        if (it == m_head.end())
            return -1;
        qsizetype& j = *it;
        while (j >= 0 && taken[j])
            j = next[j];
        return j;
    }
    void reserve(qsizetype n) { m_head.reserve(n); }

private:
    QHash<Key, qsizetype> m_head;
};

class Pairing
{
public:
    Pairing(const QList<Keys>& from, const QList<Keys>& to)
        : pairs(from.size(), -1), m_from(from), m_to(to), m_taken(to.size(), false)
    {
    }

    // For each entry of `from`, the index of its pair, or -1.
    QList<qsizetype> pairs;

    // 1. The same identifier. Where both sides were read from the store
    // (not `carried`), an identifier of an entry that another entry of its
    // version shares a value key with is not trusted: the store names an
    // entry by its value and its rank among equal values, so a reorder of
    // equal values, or a change of one of them, moves the identifier onto
    // the other. Those entries pair by value key and place.
    void byID(bool carried)
    {
        QSet<QStringView> sharedFrom;
        QSet<QStringView> sharedTo;
        if (!carried) {
            sharedFrom = sharedKeys(m_from);
            sharedTo = sharedKeys(m_to);
        }
        QHash<QString, qsizetype> toByID;
        toByID.reserve(m_to.size());
        for (qsizetype j = 0; j < m_to.size(); ++j)
            if (!m_to[j].blank && !m_to[j].id.isEmpty() && !toByID.contains(m_to[j].id)
                && !sharedTo.contains(m_to[j].key))
                toByID.insert(m_to[j].id, j);
        for (qsizetype i = 0; i < m_from.size(); ++i) {
            if (m_from[i].blank || m_from[i].id.isEmpty() || sharedFrom.contains(m_from[i].key))
                continue;
            const auto j = toByID.constFind(m_from[i].id);
            if (j != toByID.cend() && !m_taken[*j])
                take(i, *j);
        }
    }

    // 2. The same value key, one of the same place first (`anyPlace`
    // false: that only). `as` gives the place and key each entry of `from`
    // is looked for with (nullptr: none).
    template<typename As>
    void byKey(As as, bool anyPlace = true)
    {
        index();
        for (const bool samePlace : {true, false}) {
            if (!samePlace && !anyPlace)
                break;
            for (qsizetype i = 0; i < m_from.size(); ++i) {
                if (pairs[i] >= 0 || m_from[i].blank)
                    continue;
                const Keys* k = as(i);
                if (!k || k->key.isEmpty())
                    continue;
                const qsizetype j = samePlace ? m_byPlaceAndKey.first(PlaceAndKey{k->place, k->key}, m_nextOfPlaceAndKey, m_taken)
                                              : m_byKey.first(k->key, m_nextOfKey, m_taken);
                if (j >= 0)
                    take(i, j);
            }
        }
    }
    void byKey(bool anyPlace = true)
    {
        byKey([this](qsizetype i) { return &m_from[i]; }, anyPlace);
    }

    // Leaves the entries of `to` that `keep` names out of the steps to come.
    template<typename Keep>
    void holdBack(Keep keep)
    {
        for (qsizetype j = 0; j < m_to.size(); ++j)
            if (!m_taken[j] && keep(m_to[j]))
                m_taken[j] = true;
    }

    // 3. Of what is left, the only entry of a place on each side.
    void byPlace()
    {
        QHash<QString, std::pair<qsizetype, int>> fromLeft;
        QHash<QString, std::pair<qsizetype, int>> toLeft;
        for (qsizetype i = 0; i < m_from.size(); ++i)
            if (pairs[i] < 0 && !m_from[i].blank) {
                auto& [at, count] = fromLeft[m_from[i].place];
                at = i;
                ++count;
            }
        for (qsizetype j = 0; j < m_to.size(); ++j)
            if (!m_taken[j] && !m_to[j].blank) {
                auto& [at, count] = toLeft[m_to[j].place];
                at = j;
                ++count;
            }
        for (auto it = fromLeft.cbegin(); it != fromLeft.cend(); ++it) {
            if (it->second != 1)
                continue;
            const auto there = toLeft.constFind(it.key());
            if (there != toLeft.cend() && there->second == 1)
                take(it->first, there->first);
        }
    }

private:
    // The value keys more than one entry of `list` holds.
    static QSet<QStringView> sharedKeys(const QList<Keys>& list)
    {
        QSet<QStringView> seen;
        QSet<QStringView> shared;
        for (const Keys& k : list)
            if (!k.blank && !k.key.isEmpty() && !seen.contains(k.key))
                seen.insert(k.key);
            else if (!k.blank && !k.key.isEmpty())
                shared.insert(k.key);
        return shared;
    }

    void take(qsizetype i, qsizetype j)
    {
        pairs[i] = j;
        m_taken[j] = true;
    }

    void index()
    {
        if (m_indexed)
            return;
        m_indexed = true;
        m_byKey.reserve(m_to.size());
        m_byPlaceAndKey.reserve(m_to.size());
        m_nextOfKey.fill(-1, m_to.size());
        m_nextOfPlaceAndKey.fill(-1, m_to.size());
        for (qsizetype j = m_to.size() - 1; j >= 0; --j) {
            if (m_to[j].blank || m_to[j].key.isEmpty())
                continue;
            m_byKey.add(m_to[j].key, j, m_nextOfKey);
            m_byPlaceAndKey.add(PlaceAndKey{m_to[j].place, m_to[j].key}, j, m_nextOfPlaceAndKey);
        }
    }

    const QList<Keys>& m_from;
    const QList<Keys>& m_to;
    QList<bool> m_taken;
    bool m_indexed = false;
    Candidates<QString> m_byKey;
    Candidates<PlaceAndKey> m_byPlaceAndKey;
    QList<qsizetype> m_nextOfKey;
    QList<qsizetype> m_nextOfPlaceAndKey;
};

} // namespace

QList<QList<Keys>> keysOf(QList<Field> ContactDraft::*list, const QList<const QList<Field>*>& versions,
                          const PhoneReading* phones)
{
    return list == &ContactDraft::phones ? phoneKeys(versions, phones) : textKeys(versions);
}

PhoneReading phonesOf(const QList<const ContactDraft*>& drafts)
{
    QStringList texts;
    for (const ContactDraft* d : drafts)
        for (const Field& f : d->phones)
            texts << f.value;
    return PhoneReading(texts);
}

SharedReading readTogether(const QList<const ContactDraft*>& drafts)
{
    QSet<QString> texts;
    for (const ContactDraft* d : drafts)
        for (const Field& f : d->phones)
            texts.insert(f.value);
    QStringList list(texts.cbegin(), texts.cend());
    list.sort();
    return std::make_shared<const SharedPhones>(SharedPhones{std::move(texts), PhoneReading(list)});
}

SharedReading covering(const SharedReading& given, const QList<const ContactDraft*>& drafts)
{
    if (!given)
        return given;
    for (const ContactDraft* d : drafts)
        for (const Field& f : d->phones)
            if (!given->texts.contains(f.value)) {
                ContactDraft all;
                for (const QString& text : given->texts)
                    all.phones << Field{QString(), QString(), text};
                QList<const ContactDraft*> with = drafts;
                with << &all;
                return readTogether(with);
            }
    return given;
}

QList<QList<Keys>> keysOf(const QList<const QList<Address>*>& versions)
{
    return eachKeys(versions, [](const Address& a) {
        Keys k;
        k.id = a.id;
        k.place = placeOf(a.label);
        k.blank = a.isEmpty();
        const QString key = ContactDraft::addressKey(a);
        if (key != QLatin1String("|"))
            k.key = key;
        k.meaning = meaningOf(k.place, partOf(a.street) + QLatin1Char('|') + partOf(a.city) + QLatin1Char('|')
                                           + partOf(a.state) + QLatin1Char('|') + partOf(a.postalCode)
                                           + QLatin1Char('|') + partOf(a.country));
        return k;
    });
}

QList<QList<Keys>> keysOf(const QList<const QList<LinkedAccount>*>& versions)
{
    return eachKeys(versions, [](const LinkedAccount& l) {
        Keys k;
        k.id = l.id;
        k.place = QString::number(static_cast<int>(l.service));
        k.blank = l.cleanHandle().isEmpty();
        k.key = LinkedAccount::dedupeKey(l.service, l.handle);
        k.meaning = meaningOf(k.place, k.key);
        return k;
    });
}

QList<QList<Keys>> otherKeysOf(const QList<const ContactDraft*>& versions)
{
    QList<QList<Keys>> keys;
    for (const ContactDraft* d : versions) {
        QStringList ids = d->otherLabels.keys();
        std::sort(ids.begin(), ids.end());
        QList<Keys>& out = keys.emplace_back();
        out.reserve(ids.size());
        for (const QString& id : std::as_const(ids)) {
            // "date\x1f2011-06-04": the kind, then the value.
            const QString read = d->otherKeys.value(id);
            const QString kind = read.section(QChar(0x1f), 0, 0);
            Keys k;
            k.id = id;
            k.place = kind + QChar(0x1f) + placeOf(d->otherLabels.value(id));
            if (!read.isEmpty())
                k.key = read;
            k.meaning = meaningOf(k.place, k.key);
            out << std::move(k);
        }
    }
    return keys;
}

QList<qsizetype> pair(const QList<Keys>& from, const QList<Keys>& to, Steps steps)
{
    Pairing p(from, to);
    p.byID(steps == Steps::noPlace);
    p.byKey();
    if (steps == Steps::all)
        p.byPlace();
    return p.pairs;
}

QList<qsizetype> pairEntries(QList<Field> ContactDraft::*list, const QList<Field>& from, const QList<Field>& to,
                             Steps steps)
{
    const QList<QList<Keys>> keys = keysOf(list, QList<const QList<Field>*>{&from, &to});
    return pair(keys[0], keys[1], steps);
}

QList<qsizetype> pairEntries(const QList<Address>& from, const QList<Address>& to, Steps steps)
{
    const QList<QList<Keys>> keys = keysOf(QList<const QList<Address>*>{&from, &to});
    return pair(keys[0], keys[1], steps);
}

QList<qsizetype> pairEntries(const QList<LinkedAccount>& from, const QList<LinkedAccount>& to, Steps steps)
{
    const QList<QList<Keys>> keys = keysOf(QList<const QList<LinkedAccount>*>{&from, &to});
    return pair(keys[0], keys[1], steps);
}

ThreeWay pairThreeWay(const QList<Keys>& base, const QList<Keys>& mine, const QList<Keys>& theirs)
{
    ThreeWay out;
    out.mine = pair(base, mine, Steps::noPlace);
    Pairing p(base, theirs);
    p.byID(false);
    p.byKey(false);
    // The same relabel on both sides: of entries of one value, the card's
    // under the user's new label is the one the user relabelled.
    p.byKey(
        [&](qsizetype i) -> const Keys* {
            const qsizetype k = out.mine[i];
            return k >= 0 && mine[k].key == base[i].key && mine[k].place != base[i].place ? &mine[k] : nullptr;
        },
        false);
    p.byKey();
    // The same change on both sides: the card holds the user's new value of
    // an entry whose old one it no longer holds.
    p.byKey([&](qsizetype i) -> const Keys* {
        const qsizetype k = out.mine[i];
        return k >= 0 && mine[k].key != base[i].key ? &mine[k] : nullptr;
    });
    // A value the user brought (added, or changed an entry to) that the card
    // holds meets the user's entry as one; it is no other entry's stand-in.
    QSet<QString> brought;
    QList<bool> fromBase(mine.size(), false);
    for (qsizetype i = 0; i < base.size(); ++i)
        if (out.mine[i] >= 0)
            fromBase[out.mine[i]] = true;
    for (qsizetype i = 0; i < base.size(); ++i)
        if (const qsizetype k = out.mine[i]; k >= 0 && mine[k].key != base[i].key)
            brought.insert(mine[k].key);
    for (qsizetype k = 0; k < mine.size(); ++k)
        if (!fromBase[k] && !mine[k].blank)
            brought.insert(mine[k].key);
    brought.remove(QString());
    if (!brought.isEmpty())
        p.holdBack([&](const Keys& k) { return brought.contains(k.key); });
    p.byPlace();
    out.theirs = p.pairs;
    return out;
}

} // namespace sol::EntryPairing
