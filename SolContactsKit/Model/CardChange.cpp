#include "SolContactsKit/Model/CardChange.h"

#include "SolContactsKit/Model/DraftKinds.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace sol::CardChange {

namespace {

using namespace draftkinds;
using Field = ContactDraft::Field;
using Address = ContactDraft::Address;

// A label as pairing and meaning read it: a device that saves the card again
// may write its parameters in capitals.
QString labelOf(const QString& label)
{
    return trimmed(label).toCaseFolded();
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

// Where an entry sits on a card (pairing's last step): its label, or a
// linked account's service.
QString placeOf(const Field& f)
{
    return labelOf(f.label);
}
QString placeOf(const Address& a)
{
    return labelOf(a.label);
}
QString placeOf(const LinkedAccount& l)
{
    return QString::number(static_cast<int>(l.service));
}

// What an entry says, whatever the form it is written in: its place with
// its value as its kind compares values. An address says all five parts.
template<typename Entry>
QString meaningOf(const Kind<Entry>& kind, const Entry& e)
{
    return placeOf(e) + QLatin1Char('\n') + kind.key(e);
}
QString meaningOf(const Kind<Address>&, const Address& a)
{
    return placeOf(a) + QLatin1Char('\n') + partOf(a.street) + QLatin1Char('|') + partOf(a.city) + QLatin1Char('|')
           + partOf(a.state) + QLatin1Char('|') + partOf(a.postalCode) + QLatin1Char('|') + partOf(a.country);
}

// A value key that says something: a phone without digits, or an address
// without street and postal code, pairs by its place only.
template<typename Entry>
QString pairingKey(const Kind<Entry>& kind, const Entry& e)
{
    const QString key = kind.key(e);
    return key == QLatin1String("|") ? QString() : key;
}

// Steps 1 and 2 always; step 3 (the only entry of a place) where `byPlace`:
// between the copy the user saw and the user's version the identifiers
// hold, so a removed entry and a new one of its label stay two entries.
template<typename Entry>
QList<qsizetype> pairUp(const Kind<Entry>& kind, const QList<Entry>& from, const QList<Entry>& to, bool byPlace = true)
{
    QList<qsizetype> pairs(from.size(), -1);
    QList<bool> taken(to.size(), false);
    const auto usable = [&](const QList<Entry>& list, qsizetype i) { return !kind.blank(list[i]); };
    const auto take = [&](qsizetype i, qsizetype j) {
        pairs[i] = j;
        taken[j] = true;
    };

    // 1. The same identifier.
    QHash<QString, qsizetype> toByID;
    for (qsizetype j = 0; j < to.size(); ++j)
        if (usable(to, j) && !to[j].id.isEmpty() && !toByID.contains(to[j].id))
            toByID.insert(to[j].id, j);
    for (qsizetype i = 0; i < from.size(); ++i) {
        if (!usable(from, i) || from[i].id.isEmpty())
            continue;
        const auto j = toByID.constFind(from[i].id);
        if (j != toByID.constEnd() && !taken[*j])
            take(i, *j);
    }

    // 2. The same value key: one of the same place first, so that of two
    // entries with one value the relabelled one is not taken for the other.
    for (const bool samePlaceOnly : {true, false}) {
        for (qsizetype i = 0; i < from.size(); ++i) {
            if (pairs[i] >= 0 || !usable(from, i))
                continue;
            const QString key = pairingKey(kind, from[i]);
            if (key.isEmpty())
                continue;
            for (qsizetype j = 0; j < to.size(); ++j) {
                if (taken[j] || !usable(to, j) || pairingKey(kind, to[j]) != key)
                    continue;
                if (samePlaceOnly && placeOf(to[j]) != placeOf(from[i]))
                    continue;
                take(i, j);
                break;
            }
        }
    }

    if (!byPlace)
        return pairs;
    // 3. Of what is left, the only entry of a place on each side.
    QHash<QString, QList<qsizetype>> fromLeft;
    QHash<QString, QList<qsizetype>> toLeft;
    for (qsizetype i = 0; i < from.size(); ++i)
        if (pairs[i] < 0 && usable(from, i))
            fromLeft[placeOf(from[i])] << i;
    for (qsizetype j = 0; j < to.size(); ++j)
        if (!taken[j] && usable(to, j))
            toLeft[placeOf(to[j])] << j;
    for (auto it = fromLeft.cbegin(); it != fromLeft.cend(); ++it) {
        const QList<qsizetype> there = toLeft.value(it.key());
        if (it->size() == 1 && there.size() == 1)
            take(it->first(), there.first());
    }
    return pairs;
}

// Two lists of entries that say the same, entry for entry, identifiers included.
template<typename Entry>
bool sameList(const QList<Entry>& a, const QList<Entry>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || !sameEntry(a[i], b[i]))
            return false;
    return true;
}

// One entry of the result, with the entry of the user's version it stands
// for (-1 for one the user's version does not hold).
template<typename Entry>
struct Placed
{
    Entry entry;
    qsizetype mine;
};

// One kind of listed entry, three ways. Returns whether the change met
// another's change of the same entry.
template<typename Entry>
bool rebaseList(const Kind<Entry>& kind, const ContactDraft& base, const ContactDraft& edited,
                const ContactDraft& current, ContactDraft& out)
{
    const QList<Entry>& was = base.*kind.list;
    const QList<Entry>& theirs = current.*kind.list;
    const QList<Entry>& mine = edited.*kind.list;
    QList<Entry>& result = out.*kind.list;
    if (sameList(theirs, was)) {
        result = mine;
        return false;
    }
    const auto same = [&](const Entry& a, const Entry& b) { return meaningOf(kind, a) == meaningOf(kind, b); };

    const QList<qsizetype> toMine = pairUp(kind, was, mine, false);
    const QList<qsizetype> toTheirs = pairUp(kind, was, theirs);
    QList<qsizetype> baseOfTheirs(theirs.size(), -1);
    QList<bool> mineFromBase(mine.size(), false);
    for (qsizetype i = 0; i < was.size(); ++i) {
        if (toTheirs[i] >= 0)
            baseOfTheirs[toTheirs[i]] = i;
        if (toMine[i] >= 0)
            mineFromBase[toMine[i]] = true;
    }
    // What both added: an entry of the user's of the same value as one the
    // other program added is one entry.
    QList<qsizetype> addedMine;
    QList<qsizetype> addedTheirs;
    for (qsizetype k = 0; k < mine.size(); ++k)
        if (!mineFromBase[k] && !kind.blank(mine[k]))
            addedMine << k;
    for (qsizetype j = 0; j < theirs.size(); ++j)
        if (baseOfTheirs[j] < 0)
            addedTheirs << j;
    QHash<qsizetype, qsizetype> bothAdded; // theirs -> mine
    QSet<qsizetype> mineAddedOnCard;
    for (const qsizetype k : addedMine) {
        const QString key = pairingKey(kind, mine[k]);
        if (key.isEmpty())
            continue;
        for (const qsizetype j : addedTheirs)
            if (!bothAdded.contains(j) && !kind.blank(theirs[j]) && pairingKey(kind, theirs[j]) == key) {
                bothAdded.insert(j, k);
                mineAddedOnCard.insert(k);
                break;
            }
    }

    bool conflict = false;
    QList<Placed<Entry>> placed;
    // The card's entries in its order, each as the three ways make it.
    for (qsizetype j = 0; j < theirs.size(); ++j) {
        const Entry& now = theirs[j];
        const qsizetype i = baseOfTheirs[j];
        if (i < 0) {
            const auto both = bothAdded.constFind(j);
            if (both == bothAdded.constEnd()) {
                placed << Placed<Entry>{now, -1};
            } else {
                Entry e = mine[*both];
                e.id = now.id;
                placed << Placed<Entry>{e, *both};
            }
            continue;
        }
        const Entry& before = was[i];
        const bool theyChanged = !sameEntry(now, before) && !same(now, before);
        const qsizetype k = toMine[i];
        if (k < 0) {
            // Removed by the user; the other program's change of it goes too.
            conflict = conflict || theyChanged;
            continue;
        }
        if (sameEntry(mine[k], before)) {
            placed << Placed<Entry>{now, k};
            continue;
        }
        conflict = conflict || (theyChanged && !same(now, mine[k]));
        Entry e = mine[k];
        e.id = now.id;
        placed << Placed<Entry>{e, k};
    }
    // The user's entries the card no longer holds: new ones, and changed
    // ones the other program removed, where the user put them.
    for (qsizetype k = 0; k < mine.size(); ++k) {
        if (kind.blank(mine[k]) || mineAddedOnCard.contains(k))
            continue;
        if (mineFromBase[k]) {
            const qsizetype i = static_cast<qsizetype>(toMine.indexOf(k));
            if (toTheirs[i] >= 0 || sameEntry(mine[k], was[i]))
                continue;
            // Changed by the user, removed by the other program.
            conflict = true;
        }
        qsizetype at = 0;
        for (qsizetype p = 0; p < placed.size(); ++p)
            if (placed[p].mine >= 0 && placed[p].mine < k)
                at = p + 1;
        placed.insert(at, Placed<Entry>{mine[k], k});
    }
    result.clear();
    for (const Placed<Entry>& p : std::as_const(placed))
        result << p.entry;
    return conflict;
}

template<typename Entry>
QString putShownIn(const Kind<Entry>& kind, ContactDraft& draft, const Entry& shown)
{
    QList<Entry>& list = draft.*kind.list;
    const qsizetype at = pairUp(kind, QList<Entry>{shown}, list).value(0, -1);
    if (at < 0) {
        list << shown;
        return shown.id;
    }
    const QString id = list[at].id;
    list[at] = shown;
    list[at].id = id;
    return id;
}

template<typename Entry>
const Kind<Entry>& kindOf(QList<Entry> ContactDraft::*list)
{
    if constexpr (std::is_same_v<Entry, Address>) {
        Q_UNUSED(list);
        return addressKind;
    } else {
        for (const auto& kind : fieldKinds)
            if (kind.list == list)
                return kind;
        return fieldKinds[0];
    }
}

} // namespace

Rebased rebase(const ContactDraft& base, const ContactDraft& edited, const ContactDraft& current)
{
    Rebased out;
    ContactDraft& d = out.draft;
    d = current;
    d.id = edited.id;
    d.accountID = edited.accountID;
    d.anchorURL = edited.anchorURL;
    const auto conflict = [&out](const QString& kind) {
        if (!out.conflicts.contains(kind))
            out.conflicts << kind;
    };

    for (const TextField& t : textFields) {
        const QString& mine = edited.*t.member;
        const QString& was = base.*t.member;
        if (trimmed(mine) == trimmed(was))
            continue;
        const QString& theirs = current.*t.member;
        if (trimmed(theirs) != trimmed(was) && trimmed(theirs) != trimmed(mine))
            conflict(QString::fromLatin1(t.name));
        d.*t.member = mine;
    }

    forEachKind([&](const auto& kind) {
        if (rebaseList(kind, base, edited, current, d))
            conflict(QString::fromLatin1(kind.name));
    });
    // A link keeps the kind of entry it was read from: the card's where it
    // is the card's, the user's where the user made it.
    d.messageLinkIDs.clear();
    for (const LinkedAccount& link : d.links)
        if (current.messageLinkIDs.contains(link.id) || edited.messageLinkIDs.contains(link.id))
            d.messageLinkIDs.insert(link.id);

    if (edited.birthday != base.birthday) {
        if (current.birthday != base.birthday && current.birthday != edited.birthday)
            conflict(QStringLiteral("birthday"));
        d.birthday = edited.birthday;
    }

    // The labels of the card's other entries: the user's where the user
    // relabelled one the card still holds.
    for (auto it = edited.otherLabels.cbegin(); it != edited.otherLabels.cend(); ++it) {
        const auto was = base.otherLabels.constFind(it.key());
        if (was != base.otherLabels.cend() && *was == *it)
            continue;
        const auto now = current.otherLabels.constFind(it.key());
        if (now == current.otherLabels.cend())
            continue;
        if (was != base.otherLabels.cend() && *now != *was && *now != *it)
            conflict(QStringLiteral("label"));
        d.otherLabels.insert(it.key(), *it);
    }
    return out;
}

QList<qsizetype> pairFields(const QList<Field>& from, const QList<Field>& to, QString (*key)(const QString&))
{
    const Kind<Field>& kind = key == &ContactDraft::phoneKey ? fieldKinds[0] : fieldKinds[1];
    return pairUp(kind, from, to);
}

QList<qsizetype> pairAddresses(const QList<Address>& from, const QList<Address>& to)
{
    return pairUp(addressKind, from, to);
}

QString putShown(ContactDraft& draft, QList<Field> ContactDraft::*list, const Field& shown)
{
    return putShownIn(kindOf(list), draft, shown);
}

QString putShown(ContactDraft& draft, const Address& shown)
{
    return putShownIn(addressKind, draft, shown);
}

} // namespace sol::CardChange
