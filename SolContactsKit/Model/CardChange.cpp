#include "SolContactsKit/Model/CardChange.h"

#include "SolContactsKit/Model/DraftKinds.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace sol::CardChange {

namespace {

using namespace draftkinds;
using EntryPairing::Keys;
using Field = ContactDraft::Field;
using Address = ContactDraft::Address;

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

// One entry of the result in the card's order: the card's entry, or the
// user's version of it under the card's identifier; with the entry of the
// user's version it stands for (-1 for one the user's version does not hold).
struct Placed
{
    qsizetype theirs;
    qsizetype mine;
    bool usersVersion;
    // The user gave the entry only another label: the card's form of its
    // value stays (a number another device wrote again is not put back as
    // the user's copy wrote it).
    bool labelOnly = false;
};

// `mine` is `was` with another label and nothing else changed.
template<typename Entry>
bool onlyRelabelled(const Entry& mine, const Entry& was)
{
    if constexpr (requires { mine.label; }) {
        Entry relabelled = was;
        relabelled.label = mine.label;
        return !sameEntry(mine, was) && sameEntry(mine, relabelled);
    } else {
        return false;
    }
}

// One kind of listed entry, three ways. Returns whether the change met
// another's change of the same entry.
template<typename Entry>
bool rebaseList(const Kind<Entry>& kind, const ContactDraft& base, const ContactDraft& edited,
                const ContactDraft& current, const PhoneReading& phones, ContactDraft& out)
{
    const QList<Entry>& was = base.*kind.list;
    const QList<Entry>& theirs = current.*kind.list;
    const QList<Entry>& mine = edited.*kind.list;
    QList<Entry>& result = out.*kind.list;
    if (sameList(theirs, was)) {
        result = mine;
        return false;
    }
    if (sameList(mine, was)) {
        result = theirs;
        return false;
    }

    // Each entry's keys once, every number read one way in all three.
    const QList<QList<Keys>> keys = pairingKeys(kind, {&was, &mine, &theirs}, &phones);
    const QList<Keys>& keysWas = keys[0];
    const QList<Keys>& keysMine = keys[1];
    const QList<Keys>& keysTheirs = keys[2];
    const EntryPairing::ThreeWay pairs = EntryPairing::pairThreeWay(keysWas, keysMine, keysTheirs);
    const QList<qsizetype>& toMine = pairs.mine;
    const QList<qsizetype>& toTheirs = pairs.theirs;
    QList<qsizetype> baseOfTheirs(theirs.size(), -1);
    QList<qsizetype> baseOfMine(mine.size(), -1);
    for (qsizetype i = 0; i < was.size(); ++i) {
        if (toTheirs[i] >= 0)
            baseOfTheirs[toTheirs[i]] = i;
        if (toMine[i] >= 0)
            baseOfMine[toMine[i]] = i;
    }
    const auto userKept = [&](qsizetype i) { return toMine[i] >= 0 && sameEntry(mine[toMine[i]], was[i]); };
    // Two entries mean the same when they read the same, or their keys say so.
    const auto same = [](const Entry& a, const Keys& ka, const Entry& b, const Keys& kb) {
        return sameEntry(a, b) || ka.meaning == kb.meaning;
    };

    // A value one side brought: an entry it added, or one it changed to
    // another value key. Where both brought one value, it is one entry, the
    // user's version: the same change on both sides, or an entry the user
    // added that the other program made meanwhile.
    const auto brought = [](const QList<Keys>& side, qsizetype at, qsizetype from, const QList<Keys>& before) {
        return !side[at].blank && !side[at].key.isEmpty() && (from < 0 || side[at].key != before[from].key);
    };
    QHash<QString, qsizetype> mineBrought;
    // What the user wrote (an entry added, or changed in value or label), by
    // meaning: the other program writing the same meaning (the same relabel,
    // or the same label on one value) is one entry too.
    QHash<QString, qsizetype> mineWrote;
    for (qsizetype k = 0; k < mine.size(); ++k) {
        if (brought(keysMine, k, baseOfMine[k], keysWas) && !mineBrought.contains(keysMine[k].key))
            mineBrought.insert(keysMine[k].key, k);
        if (!keysMine[k].blank && (baseOfMine[k] < 0 || !sameEntry(mine[k], was[baseOfMine[k]]))
            && !mineWrote.contains(keysMine[k].meaning))
            mineWrote.insert(keysMine[k].meaning, k);
    }
    // The card's entries that meet what the user brought or wrote (the
    // user's entry), and the one of them that takes the place of an entry
    // the user added.
    QHash<qsizetype, qsizetype> meets;
    QHash<qsizetype, qsizetype> slotOf;
    QSet<qsizetype> slotted;
    if (!mineWrote.isEmpty()) {
        for (qsizetype j = 0; j < theirs.size(); ++j) {
            const qsizetype i = baseOfTheirs[j];
            // The user's own change or removal of the entry stands already.
            if (i >= 0 && !userKept(i))
                continue;
            qsizetype k = -1;
            if (brought(keysTheirs, j, i, keysWas))
                k = mineBrought.value(keysTheirs[j].key, -1);
            // Else an entry the other program added or gave another meaning
            // that says what the user wrote.
            if (k < 0 && (i < 0 || !same(theirs[j], keysTheirs[j], was[i], keysWas[i])))
                k = mineWrote.value(keysTheirs[j].meaning, -1);
            if (k < 0)
                continue;
            meets.insert(j, k);
            if (baseOfMine[k] < 0 && !slotted.contains(k)) {
                slotted.insert(k);
                slotOf.insert(j, k);
            }
        }
    }

    bool conflict = false;
    QList<Placed> placed;
    placed.reserve(theirs.size());
    QList<bool> mineOnCard(mine.size(), false);
    const auto place = [&](qsizetype j, qsizetype k, bool usersVersion, bool labelOnly = false) {
        placed << Placed{j, k, usersVersion, labelOnly};
        if (k >= 0)
            mineOnCard[k] = true;
    };
    // The card's entries in its order, each as the three ways make it.
    for (qsizetype j = 0; j < theirs.size(); ++j) {
        const Entry& now = theirs[j];
        if (const auto k = meets.constFind(j); k != meets.cend()) {
            // Brought by both: the user's version, once; the card's other
            // meaning of it goes to the Trash.
            conflict = conflict || !same(now, keysTheirs[j], mine[*k], keysMine[*k]);
            if (slotOf.value(j, -1) == *k)
                place(j, *k, true);
            continue;
        }
        const qsizetype i = baseOfTheirs[j];
        if (i < 0) {
            place(j, -1, false);
            continue;
        }
        const bool theyChanged = !same(now, keysTheirs[j], was[i], keysWas[i]);
        const qsizetype k = toMine[i];
        if (k < 0) {
            // Removed by the user; the other program's change of it goes too.
            conflict = conflict || theyChanged;
            continue;
        }
        if (sameEntry(mine[k], was[i])) {
            place(j, k, false);
            continue;
        }
        conflict = conflict || (theyChanged && !same(now, keysTheirs[j], mine[k], keysMine[k]));
        place(j, k, true, onlyRelabelled(mine[k], was[i]) && keysTheirs[j].meaning == keysWas[i].meaning);
    }
    // The user's entries the card no longer holds: new ones, and changed
    // ones the other program removed, where the user put them: after the
    // last entry placed for an earlier one of the user's.
    QList<qsizetype> placedAt(mine.size(), -1);
    for (qsizetype p = 0; p < placed.size(); ++p)
        if (placed[p].mine >= 0)
            placedAt[placed[p].mine] = p;
    QHash<qsizetype, QList<qsizetype>> after; // a placed entry's index (-1: the front) -> the user's entries
    qsizetype anchor = -1;
    for (qsizetype k = 0; k < mine.size(); ++k) {
        if (k > 0)
            anchor = std::max(anchor, placedAt[k - 1]);
        if (mineOnCard[k] || kind.blank(mine[k]))
            continue;
        if (const qsizetype i = baseOfMine[k]; i >= 0) {
            if (toTheirs[i] >= 0 || sameEntry(mine[k], was[i]))
                continue;
            // Changed by the user, removed by the other program.
            conflict = true;
        }
        after[anchor] << k;
    }
    result.clear();
    result.reserve(placed.size() + after.size());
    for (const qsizetype k : after.value(-1))
        result << mine[k];
    for (qsizetype p = 0; p < placed.size(); ++p) {
        const Placed& at = placed[p];
        if (at.labelOnly) {
            result << theirs[at.theirs];
            if constexpr (requires { result.last().label; })
                result.last().label = mine[at.mine].label;
        } else if (at.usersVersion) {
            result << mine[at.mine];
            result.last().id = theirs[at.theirs].id;
        } else {
            result << theirs[at.theirs];
        }
        if (!after.isEmpty())
            for (const qsizetype k : after.value(p))
                result << mine[k];
    }
    return conflict;
}

// The labels of the card's other entries (dates, related names, social and
// messaging entries): the user's where the user relabelled one the card
// still holds, found as any entry is. Their values are the card's: the
// draft writes only labels. Returns whether a relabel met the other
// program's own relabel of the entry.
bool rebaseOtherLabels(const ContactDraft& base, const ContactDraft& edited, const ContactDraft& current,
                       ContactDraft& out)
{
    bool conflict = false;
    // Labels that differ only in capitals are one label.
    const auto sameLabel = [](const QString& a, const QString& b) {
        return trimmed(a).toCaseFolded() == trimmed(b).toCaseFolded();
    };
    std::optional<QList<QList<Keys>>> keys;
    std::optional<QList<qsizetype>> toNow;
    QHash<QString, qsizetype> baseAt;
    for (auto it = edited.otherLabels.cbegin(); it != edited.otherLabels.cend(); ++it) {
        const auto was = base.otherLabels.constFind(it.key());
        if (was == base.otherLabels.cend()) {
            if (current.otherLabels.contains(it.key()))
                out.otherLabels.insert(it.key(), *it);
            continue;
        }
        if (sameLabel(*was, *it))
            continue;
        if (!keys) {
            keys = EntryPairing::otherKeysOf({&base, &current});
            toNow = EntryPairing::pair((*keys)[0], (*keys)[1]);
            for (qsizetype i = 0; i < (*keys)[0].size(); ++i)
                baseAt.insert((*keys)[0][i].id, i);
        }
        const qsizetype j = toNow->value(baseAt.value(it.key(), -1), -1);
        if (j < 0)
            continue; // gone from the card: the draft holds no value to bring it back with
        const QString& id = (*keys)[1][j].id;
        const QString now = current.otherLabels.value(id);
        if (!sameLabel(now, *was) && !sameLabel(now, *it))
            conflict = true;
        out.otherLabels.insert(id, *it);
    }
    return conflict;
}

} // namespace

Rebased rebase(const ContactDraft& base, const ContactDraft& edited, const ContactDraft& current)
{
    // Only a change of numbers needs them read.
    if (sameList(current.phones, base.phones) || sameList(edited.phones, base.phones))
        return rebase(base, edited, current, PhoneReading({}));
    return rebase(base, edited, current, EntryPairing::phonesOf({&base, &edited, &current}));
}

Rebased rebase(const ContactDraft& base, const ContactDraft& edited, const ContactDraft& current,
               const PhoneReading& phones)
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
        if (rebaseList(kind, base, edited, current, phones, d))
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

    if (rebaseOtherLabels(base, edited, current, d))
        conflict(QStringLiteral("label"));
    return out;
}

} // namespace sol::CardChange
