#include "SolContactsKit/Model/CardMirror.h"

#include "SolContactsKit/Model/CardChange.h"
#include "SolContactsKit/Model/DraftKinds.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <optional>

namespace sol::CardMirror {

namespace {

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

using namespace draftkinds;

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

// One kind of entry of the user's change as a change of another card
// (onto). The entries of `before` pair with the card's by EntryPairing's
// three ways; one the user removed only by identifier or value key, so that
// it never takes another entry of its label from a card that need not hold
// the same entries. An entry the user left that the card lacks is no change
// of the card; one the user changed that the card lacks is new to it.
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
    for (qsizetype i = 0; i < was.size(); ++i) {
        if (pairs.mine[i] >= 0) {
            baseOfMine[pairs.mine[i]] = i;
            continue;
        }
        const qsizetype j = toCard[i];
        if (j >= 0 && keys[0][i].id != keys[2][j].id && (keys[0][i].key.isEmpty() || keys[0][i].key != keys[2][j].key))
            toCard[i] = -1;
    }
    auto& base = out.base.*kind.list;
    base.clear();
    for (qsizetype i = 0; i < was.size(); ++i)
        if (const qsizetype j = toCard[i]; j >= 0) {
            auto e = was[i];
            e.id = theirs[j].id;
            e.isNew = false;
            base << e;
        }
    auto& edited = out.edited.*kind.list;
    edited.clear();
    for (qsizetype k = 0; k < mine.size(); ++k) {
        auto e = mine[k];
        if (const qsizetype i = baseOfMine[k]; i >= 0) {
            if (const qsizetype j = toCard[i]; j >= 0) {
                e.id = theirs[j].id;
                e.isNew = false;
            } else if (sameEntry(e, was[i])) {
                continue;
            } else {
                e.isNew = true;
            }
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
