#include "SolContactsKit/Model/EntryPairing.h"

#include "SolContactsKit/Model/UnicodeText.h"

#include <QHash>
#include <QSet>

#include <algorithm>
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

// A number as pairing reads it: its national number and the country code it
// is written with ("" when none).
struct Number
{
    QString national;
    QString code;
};

Number numberOf(const QString& value)
{
    QList<char32_t> digits;
    for (const char32_t c : value.toUcs4())
        if (QChar::isNumber(c))
            digits << c;
    const qsizetype split = std::max<qsizetype>(0, digits.size() - 10);
    Number n;
    n.national = QString::fromUcs4(digits.constData() + split, digits.size() - split);
    qsizetype from = 0;
    while (from < split && QChar::digitValue(digits[from]) == 0)
        ++from;
    // Its digits as ASCII, whatever script they were written in.
    for (qsizetype i = from; i < split; ++i) {
        const int d = QChar::digitValue(digits[i]);
        n.code += d >= 0 ? QChar(QLatin1Char(char('0' + d))) : QChar(QLatin1Char('?'));
    }
    return n;
}

// Counts of the country codes numbers are written with, over the numbers
// of one version and by national number.
struct Codes
{
    QHash<QString, int> all;
    QHash<QString, QHash<QString, int>> byNumber;

    void count(const Number& n)
    {
        if (n.code.isEmpty() || n.national.isEmpty())
            return;
        ++all[n.code];
        ++byNumber[n.national][n.code];
    }
};

// The most common code of `counts` less `less` (of equals the lowest, so +1
// before the others); "" when none is left.
QString mostCommon(const QHash<QString, int>& counts, const QHash<QString, int>& less = {})
{
    int best = 0;
    QString code;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const int n = it.value() - less.value(it.key());
        if (n > best || (n == best && n > 0 && it.key() < code)) {
            best = n;
            code = it.key();
        }
    }
    return code;
}

// The code a number written without one is read with: the one its own
// version's other numbers are written with; in a version that writes none,
// the one the other versions write numbers with, where they write other
// numbers with one at all (a number another device wrote with its country
// code tells that device's country); else +1.
class HomeCodes
{
public:
    explicit HomeCodes(const QList<Codes>& versions) : m_versions(versions)
    {
        for (const Codes& v : versions)
            for (auto it = v.all.cbegin(); it != v.all.cend(); ++it)
                m_total[it.key()] += it.value();
    }

    QString of(qsizetype version, const QString& national)
    {
        const QString memo = QString::number(version) + QLatin1Char('|') + national;
        if (const auto known = m_home.constFind(memo); known != m_home.cend())
            return *known;
        const Codes& own = m_versions[version];
        QString code = mostCommon(own.all, own.byNumber.value(national));
        if (code.isEmpty()) {
            QHash<QString, int> others = m_total;
            QHash<QString, int> itself;
            for (auto it = own.all.cbegin(); it != own.all.cend(); ++it)
                others[it.key()] -= it.value();
            for (qsizetype v = 0; v < m_versions.size(); ++v)
                if (v != version)
                    for (auto it = m_versions[v].byNumber.value(national).cbegin();
                         it != m_versions[v].byNumber.value(national).cend(); ++it)
                        itself[it.key()] += it.value();
            code = mostCommon(others, itself).isEmpty() ? QStringLiteral("1") : mostCommon(others);
        }
        m_home.insert(memo, code);
        return code;
    }

private:
    const QList<Codes>& m_versions;
    QHash<QString, int> m_total;
    QHash<QString, QString> m_home;
};

QList<QList<Keys>> phoneKeys(const QList<const QList<Field>*>& versions)
{
    QList<QList<Number>> numbers;
    QList<Codes> codes;
    for (const QList<Field>* list : versions) {
        QList<Number>& out = numbers.emplace_back();
        Codes& counted = codes.emplace_back();
        out.reserve(list->size());
        for (const Field& f : *list) {
            out << numberOf(f.value);
            counted.count(out.last());
        }
    }
    HomeCodes home(codes);
    QList<QList<Keys>> keys;
    for (qsizetype v = 0; v < versions.size(); ++v) {
        QList<Keys>& out = keys.emplace_back();
        out.reserve(versions[v]->size());
        for (qsizetype i = 0; i < versions[v]->size(); ++i) {
            const Field& f = (*versions[v])[i];
            const Number& n = numbers[v][i];
            Keys k;
            k.id = f.id;
            k.place = placeOf(f.label);
            k.blank = text::trimmedSpaces(f.value).isEmpty();
            // Pairing reads the national number: a number whose country code
            // changed is that entry changed, not another one.
            k.key = n.national;
            // Fewer than ten digits: a short number, no country to read.
            const QString code = n.national.size() < 10 || !n.code.isEmpty() ? n.code : home.of(v, n.national);
            k.meaning = meaningOf(k.place, code + QLatin1Char('|') + n.national);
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

    // 1. The same identifier.
    void byID()
    {
        QHash<QString, qsizetype> toByID;
        toByID.reserve(m_to.size());
        for (qsizetype j = 0; j < m_to.size(); ++j)
            if (!m_to[j].blank && !m_to[j].id.isEmpty() && !toByID.contains(m_to[j].id))
                toByID.insert(m_to[j].id, j);
        for (qsizetype i = 0; i < m_from.size(); ++i) {
            if (m_from[i].blank || m_from[i].id.isEmpty())
                continue;
            const auto j = toByID.constFind(m_from[i].id);
            if (j != toByID.cend() && !m_taken[*j])
                take(i, *j);
        }
    }

    // 2. The same value key, one of the same place first. `as` gives the
    // place and key each entry of `from` is looked for with (nullptr: none).
    template<typename As>
    void byKey(As as)
    {
        index();
        for (const bool samePlace : {true, false}) {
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
    void byKey()
    {
        byKey([this](qsizetype i) { return &m_from[i]; });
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

QList<QList<Keys>> keysOf(QList<Field> ContactDraft::*list, const QList<const QList<Field>*>& versions)
{
    return list == &ContactDraft::phones ? phoneKeys(versions) : textKeys(versions);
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
    p.byID();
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
    p.byID();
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
