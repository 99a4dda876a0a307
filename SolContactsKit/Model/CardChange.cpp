#include "SolContactsKit/Model/CardChange.h"

#include "SolContactsKit/Model/DraftKinds.h"

#include <QHash>

#include <algorithm>

namespace sol::CardChange {

namespace {

using namespace draftkinds;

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

// The entries by identifier, the blank ones left out (a blank entry is
// never written); on a repeated identifier the first wins.
template<typename Entry>
QHash<QString, Entry> byID(const QList<Entry>& entries, const Kind<Entry>& kind)
{
    QHash<QString, Entry> index;
    for (const Entry& e : entries)
        if (!kind.blank(e) && !index.contains(e.id))
            index.insert(e.id, e);
    return index;
}

// One kind of listed entry, three ways. Returns whether the change met
// another's change of the same entry.
template<typename Entry>
bool rebaseList(const Kind<Entry>& kind, const ContactDraft& base, const ContactDraft& edited,
                const ContactDraft& current, ContactDraft& out)
{
    const QList<Entry>& theirs = current.*kind.list;
    const QList<Entry>& mine = edited.*kind.list;
    QList<Entry>& result = out.*kind.list;
    if (sameList(theirs, base.*kind.list)) {
        result = mine;
        return false;
    }
    const QHash<QString, Entry> was = byID(base.*kind.list, kind);
    const QHash<QString, Entry> made = byID(mine, kind);
    QSet<QString> onCard;
    // The positions in result of the entries the other program added.
    QList<qsizetype> added;
    bool conflict = false;
    result.clear();
    for (const Entry& now : theirs) {
        onCard.insert(now.id);
        const auto before = was.constFind(now.id);
        if (before == was.constEnd()) {
            // Added by the other program.
            added << result.size();
            result << now;
            continue;
        }
        const auto after = made.constFind(now.id);
        if (after == made.constEnd()) {
            // Removed by the user; the other program's edit of it goes too.
            conflict = conflict || !sameEntry(now, *before);
            continue;
        }
        if (sameEntry(*after, *before)) {
            result << now;
            continue;
        }
        conflict = conflict || (!sameEntry(now, *before) && !sameEntry(now, *after));
        Entry changed = *after;
        changed.id = now.id;
        result << changed;
    }
    for (const Entry& e : mine) {
        if (kind.blank(e) || onCard.contains(e.id))
            continue;
        const auto before = was.constFind(e.id);
        if (before != was.constEnd()) {
            // Gone from the card: removed, or changed (a changed value comes
            // back as a new entry), by the other program. Kept only when the
            // user changed it too; then it takes the place of the first
            // entry of its label the other program added, the other
            // program's version of the same entry.
            if (sameEntry(e, *before))
                continue;
            conflict = true;
            const auto same = std::find_if(added.begin(), added.end(),
                                           [&](qsizetype at) { return samePlace(result[at], *before); });
            if (same != added.end()) {
                const QString id = result[*same].id;
                result[*same] = e;
                result[*same].id = id;
                added.erase(same);
                continue;
            }
        }
        const bool there = std::any_of(result.cbegin(), result.cend(), [&](const Entry& r) { return sameEntry(r, e); });
        if (!there)
            result << e;
    }
    return conflict;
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

} // namespace sol::CardChange
