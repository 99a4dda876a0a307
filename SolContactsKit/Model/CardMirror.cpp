#include "SolContactsKit/Model/CardMirror.h"

#include "SolContactsKit/Model/CardChange.h"
#include "SolContactsKit/Model/DraftKinds.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <type_traits>

namespace sol::CardMirror {

namespace {

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

using namespace draftkinds;
using EntryPairing::Keys;

// The entries of `entries` under the identifiers of their pairs in `card`,
// else in `now`, else new ones.
template<typename Entry>
void takeIDs(QList<Entry>& entries, const Kind<Entry>& kind, const QList<Entry>& card, const QList<Entry>* now,
             const PhoneReading& phones)
{
    const QList<qsizetype> pairs = pairsOf(kind, entries, card, &phones);
    QList<qsizetype> later(entries.size(), -1);
    if (now) {
        // What `card` gave already is not given twice.
        QList<Entry> unpaired;
        QList<qsizetype> at;
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (pairs[i] < 0) {
                unpaired << entries[i];
                at << i;
            }
        QSet<QString> used;
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (pairs[i] >= 0)
                used.insert(card[pairs[i]].id);
        QList<Entry> free;
        QList<qsizetype> freeAt;
        for (qsizetype j = 0; j < now->size(); ++j)
            if (!used.contains((*now)[j].id)) {
                free << (*now)[j];
                freeAt << j;
            }
        const QList<qsizetype> second = pairsOf(kind, unpaired, free, &phones);
        for (qsizetype k = 0; k < at.size(); ++k)
            if (second[k] >= 0)
                later[at[k]] = freeAt[second[k]];
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        if (pairs[i] >= 0 || later[i] >= 0) {
            e.id = pairs[i] >= 0 ? card[pairs[i]].id : (*now)[later[i]].id;
            e.isNew = false;
        } else {
            e.id = newID();
            e.isNew = true;
        }
    }
}

} // namespace

ContactDraft asChangeOf(const ContactDraft& content, const ContactDraft& card, const ContactDraft* now,
                        const PhoneReading* phones)
{
    std::optional<PhoneReading> own;
    if (!phones)
        phones = &own.emplace(now ? EntryPairing::phonesOf({&content, &card, now})
                                  : EntryPairing::phonesOf({&content, &card}));
    ContactDraft copy = content;
    copy.id = card.id;
    copy.accountID.reset();
    forEachKind([&](const auto& kind) {
        takeIDs(copy.*kind.list, kind, card.*kind.list, now ? &(now->*kind.list) : nullptr, *phones);
    });
    copy.otherLabels = card.otherLabels;
    copy.otherKeys = card.otherKeys;
    copy.messageLinkIDs.clear();
    for (const LinkedAccount& link : copy.links)
        if (card.messageLinkIDs.contains(link.id) || (now && now->messageLinkIDs.contains(link.id)))
            copy.messageLinkIDs.insert(link.id);
    return copy;
}

namespace {

// The part of an entry's meaning that is its value (its meaning without its
// place): a number as the reading has it, an address's five parts.
QStringView valueOf(const Keys& k)
{
    return QStringView(k.meaning).mid(k.meaning.lastIndexOf(QLatin1Char('\n')) + 1);
}

// Two entries of two cards hold one value: the same value key, and for a
// number the same number (two numbers of one key in two countries are two).
template<typename Entry>
bool sameValue(const Keys& a, const Keys& b)
{
    if (a.blank || b.blank || a.key.isEmpty() || a.key != b.key)
        return false;
    if constexpr (std::is_same_v<Entry, ContactDraft::Field>)
        return valueOf(a) == valueOf(b);
    else
        return true;
}

// The label of an entry (a linked account has none).
template<typename Entry>
QString labelOf(const Entry& e)
{
    if constexpr (requires { e.label; })
        return e.label;
    else
        return QString();
}

// `e` with the label of `from`.
template<typename Entry>
Entry withLabelOf(Entry e, const Entry& from)
{
    if constexpr (requires { e.label; })
        e.label = from.label;
    return e;
}

// One kind of entry of the user's change as a change of another card
// (onto), part by part. The entries of `before` pair with the card's by
// EntryPairing's steps, but one the user changed or removed keeps its pair
// only where the card's entry holds its value or identifier: never another
// entry of its label, as a card need not hold the same entries. Of an entry
// the user changed, the part the user left (the label, or the value) is the
// card's own on both sides, and of the part the user changed the card's
// own where it says what the user saw, else what the user saw (the card's
// version is then lost to the change). An entry the user changed that the
// card lacks is new to it, and one the user left that it lacks no change of
// it; a value the user brought (added, or changed an entry to) that the card
// holds in an entry it keeps stays as the card has it.
template<typename Entry>
void ontoKind(const Kind<Entry>& kind, const ContactDraft& before, const ContactDraft& after, const ContactDraft& card,
              const PhoneReading& phones, Change& out)
{
    const QList<Entry>& was = before.*kind.list;
    const QList<Entry>& mine = after.*kind.list;
    const QList<Entry>& theirs = card.*kind.list;
    const auto keys = pairingKeys(kind, {&was, &mine, &theirs}, &phones);
    const EntryPairing::ThreeWay pairs = EntryPairing::pairThreeWay(keys[0], keys[1], keys[2]);
    QList<qsizetype> toCard = pairs.theirs;
    QList<qsizetype> baseOfMine(mine.size(), -1);
    const auto userKept = [&](qsizetype i) { return pairs.mine[i] >= 0 && sameEntry(mine[pairs.mine[i]], was[i]); };
    // The user left the value (changed the label at most).
    const auto valueKept = [&](qsizetype i) {
        return pairs.mine[i] >= 0 && sameEntry(withLabelOf(mine[pairs.mine[i]], was[i]), was[i]);
    };
    for (qsizetype i = 0; i < was.size(); ++i) {
        if (pairs.mine[i] >= 0)
            baseOfMine[pairs.mine[i]] = i;
        const qsizetype j = toCard[i];
        if (j >= 0 && !userKept(i) && keys[0][i].id != keys[2][j].id && !sameValue<Entry>(keys[0][i], keys[2][j]))
            toCard[i] = -1;
    }
    // The card's entries that hold their value after the change: those the
    // user's change does not give another value.
    QList<bool> stays(theirs.size(), true);
    for (qsizetype i = 0; i < was.size(); ++i)
        if (toCard[i] >= 0 && !valueKept(i))
            stays[toCard[i]] = false;
    // The card holds the value of the user's entry `k` in an entry other
    // than `j` that stays.
    const auto heldElsewhere = [&](qsizetype k, qsizetype j) {
        for (qsizetype l = 0; l < theirs.size(); ++l)
            if (l != j && stays[l] && sameValue<Entry>(keys[1][k], keys[2][l]))
                return true;
        return false;
    };

    auto& base = out.base.*kind.list;
    base.clear();
    for (qsizetype i = 0; i < was.size(); ++i) {
        const qsizetype j = toCard[i];
        if (j < 0)
            continue;
        auto e = theirs[j];
        // Changed to a number the card holds in another entry: the card's
        // entry goes as it is, whatever its label.
        const qsizetype k = pairs.mine[i];
        if (k >= 0 && !valueKept(i) && heldElsewhere(k, j)) {
            if (!sameValue<Entry>(keys[0][i], keys[2][j]))
                e = withLabelOf(was[i], e);
        } else if (k >= 0) {
            // What the user changed, where the card's own says otherwise
            // than what the user saw (and than the user made it): what the
            // user saw, so that the card's is lost to the change.
            const auto sameLabel = [](const QString& a, const QString& b) {
                return trimmed(a).toCaseFolded() == trimmed(b).toCaseFolded();
            };
            if (trimmed(labelOf(mine[k])) != trimmed(labelOf(was[i])) && !sameLabel(labelOf(e), labelOf(was[i]))
                && !sameLabel(labelOf(e), labelOf(mine[k])))
                e = withLabelOf(e, was[i]);
            if (!valueKept(i) && !sameValue<Entry>(keys[0][i], keys[2][j]))
                e = withLabelOf(was[i], e);
        } else if (!sameValue<Entry>(keys[0][i], keys[2][j])) {
            e = withLabelOf(was[i], e);
        }
        e.id = theirs[j].id;
        e.isNew = false;
        base << e;
    }
    auto& edited = out.edited.*kind.list;
    edited.clear();
    for (qsizetype k = 0; k < mine.size(); ++k) {
        auto e = mine[k];
        const qsizetype i = baseOfMine[k];
        const qsizetype j = i >= 0 ? toCard[i] : -1;
        if (i >= 0 && userKept(i)) {
            if (j >= 0)
                edited << theirs[j];
            continue;
        }
        if (kind.blank(e)) {
            if (j >= 0) {
                e.id = theirs[j].id;
                e.isNew = false;
                edited << e;
            }
            continue;
        }
        if ((i < 0 || !valueKept(i)) && heldElsewhere(k, j))
            continue;
        if (j >= 0) {
            if (trimmed(labelOf(e)) == trimmed(labelOf(was[i])))
                e = withLabelOf(e, theirs[j]);
            if (valueKept(i))
                e = withLabelOf(theirs[j], e);
            e.id = theirs[j].id;
            e.isNew = false;
        } else if (i >= 0) {
            e.isNew = true;
        }
        edited << e;
    }
}

// The user's relabels of dates, related names, social and messaging entries
// (a draft holds only their labels) as relabels of the card's: each entry
// the user relabelled pairs with the card's as any entry does (identifier,
// value key, then place), and that entry of the card has the label the user
// saw in `base` and the user's in `edited`. Every other entry of the card
// keeps its own label on both sides, so the change leaves it as it is.
void ontoOtherLabels(const ContactDraft& before, const ContactDraft& after, const ContactDraft& card, Change& out)
{
    for (ContactDraft* d : {&out.base, &out.edited}) {
        d->otherLabels = card.otherLabels;
        d->otherKeys = card.otherKeys;
    }
    const auto relabelled = [&](const QString& id) {
        const auto mine = after.otherLabels.constFind(id);
        return mine != after.otherLabels.cend() && *mine != before.otherLabels.value(id);
    };
    const QList<QString> ids = before.otherLabels.keys();
    if (std::none_of(ids.cbegin(), ids.cend(), relabelled))
        return;
    const QList<QList<EntryPairing::Keys>> keys = EntryPairing::otherKeysOf({&before, &after, &card});
    const EntryPairing::ThreeWay pairs = EntryPairing::pairThreeWay(keys[0], keys[1], keys[2]);
    for (qsizetype i = 0; i < keys[0].size(); ++i) {
        const qsizetype k = pairs.mine[i];
        const qsizetype j = pairs.theirs[i];
        if (k < 0 || j < 0)
            continue;
        const QString was = before.otherLabels.value(keys[0][i].id);
        const QString mine = after.otherLabels.value(keys[1][k].id);
        if (mine == was)
            continue;
        out.base.otherLabels.insert(keys[2][j].id, was);
        out.edited.otherLabels.insert(keys[2][j].id, mine);
    }
}

} // namespace

Change onto(const ContactDraft& before, const ContactDraft& after, const ContactDraft& target)
{
    return onto(before, after, target, EntryPairing::phonesOf({&before, &after, &target}));
}

Change onto(const ContactDraft& before, const ContactDraft& after, const ContactDraft& target,
            const PhoneReading& phones)
{
    Change out{before, after};
    for (ContactDraft* d : {&out.base, &out.edited}) {
        d->id = target.id;
        d->accountID.reset();
        d->anchorURL.reset();
        d->messageLinkIDs = target.messageLinkIDs;
    }
    forEachKind([&](const auto& kind) { ontoKind(kind, before, after, target, phones, out); });
    // A link the user added keeps the kind of entry the user made it.
    QSet<QString> onCard;
    for (const LinkedAccount& link : target.links)
        onCard.insert(link.id);
    for (const LinkedAccount& link : out.edited.links)
        if (!onCard.contains(link.id) && after.messageLinkIDs.contains(link.id))
            out.edited.messageLinkIDs.insert(link.id);
    // A single value the user left is the card's own; one the user changed
    // is the user's, and where the card lacks it the user's value is new to it.
    for (const TextField& t : textFields) {
        if (trimmed(before.*t.member) == trimmed(after.*t.member))
            out.base.*t.member = out.edited.*t.member = target.*t.member;
        else if (isBlank(target.*t.member))
            out.base.*t.member = QString();
    }
    if (before.birthday == after.birthday)
        out.base.birthday = out.edited.birthday = target.birthday;
    else if (!target.birthday)
        out.base.birthday.reset();
    ontoOtherLabels(before, after, target, out);
    return out;
}

CardWrite forCard(const ContactDraft& before, const ContactDraft& after, const ContactDraft& base,
                  const ContactDraft& now)
{
    return forCard(before, after, base, now, EntryPairing::phonesOf({&before, &after, &base, &now}));
}

CardWrite forCard(const ContactDraft& before, const ContactDraft& after, const ContactDraft& base,
                  const ContactDraft& now, const PhoneReading& phones)
{
    // The card as it was read with the user's copy, with the user's change:
    // where its own version of an entry or value the user changed differs
    // from the one the user saw, that version is lost. Every pass reads the
    // numbers of all four one way.
    const Change change = onto(before, after, base, phones);
    const CardChange::Rebased mine = CardChange::rebase(change.base, change.edited, base, phones);
    // That put onto the card as it is now: what another program wrote to it
    // since stays, and its own change of what the user changed is lost.
    CardChange::Rebased written = CardChange::rebase(base, mine.draft, now, phones);
    CardWrite out{std::move(written.draft), mine.conflicts};
    out.draft.id = now.id;
    out.draft.accountID.reset();
    out.draft.anchorURL.reset();
    for (const QString& kind : std::as_const(written.conflicts))
        if (!out.lost.contains(kind))
            out.lost << kind;
    return out;
}

QStringList lostToSync(const ContactDraft& target, const ContactDraft& content, const PhoneReading* phones)
{
    std::optional<PhoneReading> own;
    if (!phones)
        phones = &own.emplace(EntryPairing::phonesOf({&target, &content}));
    QStringList kinds;
    const auto note = [&kinds](const QString& kind) {
        if (!kinds.contains(kind))
            kinds << kind;
    };
    for (const TextField& t : textFields) {
        const QString mine = trimmed(target.*t.member);
        if (!mine.isEmpty() && mine != trimmed(content.*t.member))
            note(QString::fromLatin1(t.name));
    }
    forEachKind([&](const auto& kind) {
        // Each entry of the target pairs with the content's entry that takes
        // its place; one without a pair, or whose pair says otherwise, is lost.
        const auto& theirs = target.*kind.list;
        const auto keys = pairingKeys(kind, {&theirs, &(content.*kind.list)}, phones);
        const QList<qsizetype> pairs = EntryPairing::pair(keys[0], keys[1]);
        for (qsizetype i = 0; i < theirs.size(); ++i) {
            if (keys[0][i].blank)
                continue;
            if (pairs[i] < 0 || keys[0][i].meaning != keys[1][pairs[i]].meaning)
                note(QString::fromLatin1(kind.name));
        }
    });
    if (target.birthday && target.birthday != content.birthday)
        note(QStringLiteral("birthday"));
    return kinds;
}

} // namespace sol::CardMirror
