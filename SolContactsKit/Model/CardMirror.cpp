#include "SolContactsKit/Model/CardMirror.h"

#include "SolContactsKit/Model/CardChange.h"
#include "SolContactsKit/Model/DraftKinds.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <type_traits>

namespace sol::CardMirror {

namespace {

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

using namespace draftkinds;

// For each entry of `from`, the index of its pair in `to`, or -1.
QList<qsizetype> pairsOf(const QList<ContactDraft::Field>& from, const QList<ContactDraft::Field>& to,
                         const Kind<ContactDraft::Field>& kind)
{
    return CardChange::pairFields(from, to, kind.list == &ContactDraft::phones ? &ContactDraft::phoneKey
                                                                                : &ContactDraft::entryKey);
}
QList<qsizetype> pairsOf(const QList<ContactDraft::Address>& from, const QList<ContactDraft::Address>& to,
                         const Kind<ContactDraft::Address>&)
{
    return CardChange::pairAddresses(from, to);
}
// Links pair by identifier, then by service and handle, each once.
QList<qsizetype> pairsOf(const QList<LinkedAccount>& from, const QList<LinkedAccount>& to,
                         const Kind<LinkedAccount>& kind)
{
    QList<qsizetype> pairs(from.size(), -1);
    QList<bool> taken(to.size(), false);
    for (int step = 0; step < 2; ++step)
        for (qsizetype i = 0; i < from.size(); ++i) {
            if (pairs[i] >= 0 || kind.blank(from[i]))
                continue;
            for (qsizetype j = 0; j < to.size(); ++j) {
                if (taken[j] || kind.blank(to[j]))
                    continue;
                if (step == 0 ? from[i].id == to[j].id : kind.key(from[i]) == kind.key(to[j])) {
                    pairs[i] = j;
                    taken[j] = true;
                    break;
                }
            }
        }
    return pairs;
}

// For each entry of `was` (the saved card's base), the index of its pair on
// another card of the person (`theirs`), or -1. Two cards of one person need
// not hold the same entries, so an entry pairs by identifier or value key;
// only an entry the user changed (`now` holds it under its identifier with
// other content) also pairs as the only entry of its label left on each
// side, the other card's own change of it, which the user's change meets.
template<typename Entry>
QList<qsizetype> acrossCards(const QList<Entry>& was, const QList<Entry>& now, const QList<Entry>& theirs,
                             const Kind<Entry>& kind)
{
    QList<qsizetype> pairs(was.size(), -1);
    QList<bool> taken(theirs.size(), false);
    for (int step = 0; step < 2; ++step)
        for (qsizetype i = 0; i < was.size(); ++i) {
            if (pairs[i] >= 0 || kind.blank(was[i]))
                continue;
            for (qsizetype j = 0; j < theirs.size(); ++j) {
                if (taken[j] || kind.blank(theirs[j]))
                    continue;
                if (step == 0 ? was[i].id == theirs[j].id : kind.key(was[i]) == kind.key(theirs[j])) {
                    pairs[i] = j;
                    taken[j] = true;
                    break;
                }
            }
        }
    QList<Entry> changed;
    QList<qsizetype> changedAt;
    for (qsizetype i = 0; i < was.size(); ++i) {
        if (pairs[i] >= 0)
            continue;
        const auto mine = std::find_if(now.cbegin(), now.cend(), [&](const Entry& e) { return e.id == was[i].id; });
        if (mine != now.cend() && !sameEntry(*mine, was[i])) {
            changed << was[i];
            changedAt << i;
        }
    }
    QList<Entry> left;
    QList<qsizetype> leftAt;
    for (qsizetype j = 0; j < theirs.size(); ++j)
        if (!taken[j]) {
            left << theirs[j];
            leftAt << j;
        }
    if (!changed.isEmpty() && !left.isEmpty()) {
        const QList<qsizetype> byLabel = pairsOf(changed, left, kind);
        for (qsizetype k = 0; k < changed.size(); ++k)
            if (byLabel[k] >= 0)
                pairs[changedAt[k]] = leftAt[byLabel[k]];
    }
    return pairs;
}

// The entries of `entries` under the identifiers of their pairs in `card`,
// else in `now`, else new ones.
template<typename Entry>
void takeIDs(QList<Entry>& entries, const Kind<Entry>& kind, const QList<Entry>& card, const QList<Entry>* now)
{
    const QList<qsizetype> pairs = pairsOf(entries, card, kind);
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
        const QList<qsizetype> second = pairsOf(unpaired, free, kind);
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

// Whether two entries mean the same: the same place and value key (a
// number written another way is the same number); an address, every part.
template<typename Entry>
bool sameMeaning(const Kind<Entry>& kind, const Entry& a, const Entry& b)
{
    if constexpr (std::is_same_v<Entry, ContactDraft::Address>)
        return sameEntry(a, b);
    else
        return samePlace(a, b) && kind.key(a) == kind.key(b);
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
            QSet<QString> held = keysOf(result, kind);
            for (const auto& e : theirs.*kind.list) {
                if (kind.blank(e) || known.contains(e.id) || held.contains(kind.key(e)))
                    continue;
                held.insert(kind.key(e));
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
    QStringList kinds;
    const auto note = [&kinds](const QString& kind) {
        if (!kinds.contains(kind))
            kinds << kind;
    };
    // A single value: the saved card's goes onto every card; the card's own,
    // where the user saw another, is lost.
    for (const TextField& t : textFields) {
        const QString mine = trimmed(target.*t.member);
        if (!mine.isEmpty() && mine != trimmed(content.*t.member) && mine != trimmed(edited.*t.member))
            note(QString::fromLatin1(t.name));
    }
    // An entry: the change meets the card's own change of it.
    const Change change = onto(edited, content, target);
    QStringList single;
    for (const TextField& t : textFields)
        single << QString::fromLatin1(t.name);
    single << QStringLiteral("birthday");
    for (const QString& kind : CardChange::rebase(change.base, change.edited, target).conflicts)
        if (!single.contains(kind))
            note(kind);
    if (target.birthday && target.birthday != content.birthday && target.birthday != edited.birthday)
        note(QStringLiteral("birthday"));
    return kinds;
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
        const QList<qsizetype> pairs = pairsOf(theirs, content.*kind.list, kind);
        for (qsizetype i = 0; i < theirs.size(); ++i) {
            if (kind.blank(theirs[i]))
                continue;
            if (pairs[i] < 0 || !sameMeaning(kind, theirs[i], (content.*kind.list)[pairs[i]]))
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
    // The single values are the saved card's (lost() names what they take).
    static_cast<NameAndWork&>(out) = static_cast<const NameAndWork&>(content);
    out.birthday = content.birthday;
    return out;
}

} // namespace sol::CardMirror
