#include "SolContactsKit/Model/CardMirror.h"

#include "SolContactsKit/Model/CardChange.h"
#include "SolContactsKit/Model/DraftKinds.h"

#include <QHash>
#include <QSet>
#include <QUuid>

namespace sol::CardMirror {

namespace {

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

using namespace draftkinds;

// For each entry of `was` (the saved card's base), the index of its pair on
// another card of the person (`theirs`), or -1, by EntryPairing's steps. Two
// cards of one person need not hold the same entries, so the last step (the
// only entry of a label left on each side) pairs only an entry the user kept
// or changed (`now` holds it under its identifier): the other card's own
// version of it, which another program may have written since. Left by the
// user, that version stays and the base's is not added beside it; changed,
// the user's change meets it. An entry the user removed pairs by value only:
// it never takes another entry of its label from the other card.
template<typename Entry>
QList<qsizetype> acrossCards(const QList<Entry>& was, const QList<Entry>& now, const QList<Entry>& theirs,
                             const Kind<Entry>& kind)
{
    const auto keys = pairingKeys(kind, {&was, &theirs});
    QList<qsizetype> pairs = EntryPairing::pair(keys[0], keys[1], EntryPairing::Steps::noPlace);
    QSet<QString> kept;
    for (const Entry& e : now)
        kept.insert(e.id);
    QList<EntryPairing::Keys> left;
    QList<qsizetype> leftAt;
    for (qsizetype i = 0; i < was.size(); ++i)
        if (pairs[i] < 0 && kept.contains(was[i].id)) {
            left << keys[0][i];
            leftAt << i;
        }
    if (left.isEmpty())
        return pairs;
    QList<bool> taken(theirs.size(), false);
    for (const qsizetype j : std::as_const(pairs))
        if (j >= 0)
            taken[j] = true;
    QList<EntryPairing::Keys> free;
    QList<qsizetype> freeAt;
    for (qsizetype j = 0; j < theirs.size(); ++j)
        if (!taken[j]) {
            free << keys[1][j];
            freeAt << j;
        }
    const QList<qsizetype> byPlace = EntryPairing::pair(left, free);
    for (qsizetype k = 0; k < left.size(); ++k)
        if (byPlace[k] >= 0)
            pairs[leftAt[k]] = freeAt[byPlace[k]];
    return pairs;
}

// The entries of `entries` under the identifiers of their pairs in `card`,
// else in `now`, else new ones.
template<typename Entry>
void takeIDs(QList<Entry>& entries, const Kind<Entry>& kind, const QList<Entry>& card, const QList<Entry>* now)
{
    const QList<qsizetype> pairs = pairsOf(kind, entries, card);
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
        const QList<qsizetype> second = pairsOf(kind, unpaired, free);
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

ContactDraft asChangeOf(const ContactDraft& content, const ContactDraft& card, const ContactDraft* now)
{
    ContactDraft copy = content;
    copy.id = card.id;
    copy.accountID.reset();
    forEachKind(
        [&](const auto& kind) { takeIDs(copy.*kind.list, kind, card.*kind.list, now ? &(now->*kind.list) : nullptr); });
    copy.otherLabels = card.otherLabels;
    copy.otherKeys = card.otherKeys;
    copy.messageLinkIDs.clear();
    for (const LinkedAccount& link : copy.links)
        if (card.messageLinkIDs.contains(link.id) || (now && now->messageLinkIDs.contains(link.id)))
            copy.messageLinkIDs.insert(link.id);
    return copy;
}

Change onto(const ContactDraft& before, const ContactDraft& after, const ContactDraft& target)
{
    Change out{before, after};
    for (ContactDraft* d : {&out.base, &out.edited}) {
        d->id = target.id;
        d->accountID.reset();
        d->otherLabels = target.otherLabels;
        d->otherKeys = target.otherKeys;
        d->messageLinkIDs = target.messageLinkIDs;
    }
    forEachKind([&](const auto& kind) {
        const auto& was = before.*kind.list;
        const auto& theirs = target.*kind.list;
        const QList<qsizetype> pairs = acrossCards(was, after.*kind.list, theirs, kind);
        // The entries the target holds in the base, under the target's
        // identifiers; the user's version of the others is new to it.
        QHash<QString, QString> ids;
        auto& base = out.base.*kind.list;
        base.clear();
        for (qsizetype i = 0; i < was.size(); ++i) {
            if (pairs[i] < 0) {
                ids.insert(was[i].id, newID());
                continue;
            }
            auto e = was[i];
            e.id = theirs[pairs[i]].id;
            ids.insert(was[i].id, e.id);
            base << e;
        }
        for (auto& e : out.edited.*kind.list)
            if (const auto it = ids.constFind(e.id); it != ids.cend())
                e.id = *it;
    });
    // A single value the target lacks counts as lacking in the base: the
    // user's value is then new to it.
    for (const TextField& t : textFields)
        if (isBlank(target.*t.member))
            out.base.*t.member = QString();
    if (!target.birthday)
        out.base.birthday.reset();
    return out;
}

ContactDraft afterSave(const ContactDraft& before, const ContactDraft& after, const QList<ContactDraft>& others)
{
    ContactDraft result = after;
    for (const ContactDraft& other : others) {
        // The other card with the user's change: what it adds is what it
        // holds there that no entry of the saved card's base stands for.
        const Change change = onto(before, after, other);
        const ContactDraft theirs = CardChange::rebase(change.base, change.edited, other).draft;
        forEachKind([&](const auto& kind) {
            QSet<QString> known;
            for (const auto& e : change.base.*kind.list)
                known.insert(e.id);
            for (const auto& e : change.edited.*kind.list)
                known.insert(e.id);
            // A value the result holds is not added again.
            const auto& list = theirs.*kind.list;
            const auto keys = pairingKeys(kind, {&(result.*kind.list), &list});
            const auto valueOf = [](const EntryPairing::Keys& k) { return k.key.isEmpty() ? k.meaning : k.key; };
            QSet<QString> held;
            for (const EntryPairing::Keys& k : keys[0])
                if (!k.blank)
                    held.insert(valueOf(k));
            for (qsizetype j = 0; j < list.size(); ++j) {
                const auto& e = list[j];
                if (keys[1][j].blank || known.contains(e.id) || held.contains(valueOf(keys[1][j])))
                    continue;
                held.insert(valueOf(keys[1][j]));
                auto added = e;
                added.isNew = true;
                (result.*kind.list) << added;
            }
        });
        for (const TextField& t : textFields)
            if (isBlank(result.*t.member) && isBlank(before.*t.member) && !isBlank(theirs.*t.member))
                result.*t.member = theirs.*t.member;
        if (!result.birthday && !before.birthday)
            result.birthday = theirs.birthday;
    }
    return result;
}

QStringList lost(const ContactDraft& target, const ContactDraft& content, const ContactDraft& edited)
{
    // The change put onto the card meets the card's own change of an entry
    // or single value; what the user left stays as the card has it.
    const Change change = onto(edited, content, target);
    return CardChange::rebase(change.base, change.edited, target).conflicts;
}

QStringList lostToSync(const ContactDraft& target, const ContactDraft& content)
{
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
        const auto keys = pairingKeys(kind, {&theirs, &(content.*kind.list)});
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

ContactDraft forCard(const ContactDraft& content, const ContactDraft& target, const ContactDraft& edited)
{
    const Change change = onto(edited, content, target);
    ContactDraft out = CardChange::rebase(change.base, change.edited, target).draft;
    out.accountID.reset();
    return out;
}

} // namespace sol::CardMirror
