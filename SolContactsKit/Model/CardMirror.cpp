#include "SolContactsKit/Model/CardMirror.h"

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

// Whether `entries` hold one that says the same as `e`.
template<typename Entry>
bool holdsSame(const QList<Entry>& entries, const Entry& e)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&e](const Entry& x) { return sameEntry(x, e); });
}

// The entry of the content that forCard writes in place of the target's
// entry of the same value: the first of that value, or none.
template<typename Entry>
const Entry* counterpart(const Kind<Entry>& kind, const Entry& theirs, const ContactDraft& content)
{
    for (const Entry& e : content.*kind.list)
        if (!kind.blank(e) && kind.key(e) == kind.key(theirs))
            return &e;
    return nullptr;
}

// Whether the content's entry of that value is one the user left as it was
// (the saved card held it so before the save): the target's own version
// then stays.
template<typename Entry>
bool leftByUser(const Entry& e, const ContactDraft& edited, const QList<Entry> ContactDraft::*list)
{
    return holdsSame(edited.*list, e);
}

// Whether writing the content over the target replaces the target's own
// version of an entry it holds by value (another label, other address
// parts) that the user did not see either.
template<typename Entry>
bool overwrites(const Kind<Entry>& kind, const Entry& theirs, const ContactDraft& content, const ContactDraft& edited)
{
    const Entry* mine = counterpart(kind, theirs, content);
    if (!mine || sameEntry(*mine, theirs))
        return false;
    return !leftByUser(*mine, edited, kind.list) && !holdsSame(edited.*kind.list, theirs);
}

} // namespace

ContactDraft afterSave(const ContactDraft& before, const ContactDraft& after, const QList<ContactDraft>& others)
{
    // The other cards as far as they may still give anything: without the
    // entries the user removed from the saved card, and without the single
    // values the user cleared there (a value the card held and lacks now).
    QList<ContactDraft> drafts{after};
    for (ContactDraft other : others) {
        forEachKind([&](const auto& kind) {
            const QSet<QString> removed = keysOf(before, kind) - keysOf(after, kind);
            if (removed.isEmpty())
                return;
            auto& entries = other.*kind.list;
            entries.removeIf([&](const auto& e) { return removed.contains(kind.key(e)); });
        });
        for (const TextField& t : textFields)
            if (!isBlank(before.*t.member) && isBlank(after.*t.member))
                other.*t.member = QString();
        if (before.birthday && !after.birthday)
            other.birthday.reset();
        drafts << other;
    }
    // The saved card first: its values win, the others fill what it lacks
    // and add what it does not hold.
    ContactDraft result = ContactDraft::merged(drafts);
    // Merging keeps a taken address's identifier, which names an entry of
    // another card: here it becomes a new entry of the saved card.
    QSet<QString> own;
    for (const ContactDraft::Address& a : after.addresses)
        own.insert(a.id);
    for (ContactDraft::Address& a : result.addresses)
        if (!own.contains(a.id)) {
            a.id = newID();
            a.isNew = true;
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
    for (const TextField& t : textFields) {
        const QString mine = trimmed(target.*t.member);
        if (!mine.isEmpty() && mine != trimmed(content.*t.member) && mine != trimmed(edited.*t.member))
            note(QString::fromLatin1(t.name));
    }
    forEachKind([&](const auto& kind) {
        const QSet<QString> kept = keysOf(content, kind) + keysOf(edited, kind);
        for (const auto& e : target.*kind.list) {
            if (kind.blank(e))
                continue;
            if (!kept.contains(kind.key(e)) || overwrites(kind, e, content, edited))
                note(QString::fromLatin1(kind.name));
        }
    });
    if (target.birthday && target.birthday != content.birthday && target.birthday != edited.birthday)
        note(QStringLiteral("birthday"));
    return kinds;
}

ContactDraft forCard(const ContactDraft& content, const ContactDraft& target, const ContactDraft& edited)
{
    ContactDraft copy = content;
    copy.id = target.id;
    copy.accountID.reset();
    copy.messageLinkIDs.clear();
    copy.otherLabels.clear();

    // Each entry of the content takes the identifier of a target entry of the
    // same value, each identifier once; the rest are new.
    const auto reuse = [&edited](auto& entries, const auto& theirs, const auto& kind, auto&& taken) {
        using Entry = std::decay_t<decltype(theirs.first())>;
        QHash<QString, QList<Entry>> free;
        for (const auto& e : theirs)
            if (!kind.blank(e))
                free[kind.key(e)].append(e);
        for (auto& e : entries) {
            QList<Entry>& same = free[kind.key(e)];
            if (!kind.blank(e) && !same.isEmpty()) {
                const Entry own = same.takeFirst();
                if (leftByUser(e, edited, kind.list))
                    e = own;
                e.id = own.id;
                e.isNew = false;
                taken(e.id);
            } else {
                e.id = newID();
                e.isNew = true;
            }
        }
    };
    for (const auto& kind : fieldKinds)
        reuse(copy.*kind.list, target.*kind.list, kind, [](const QString&) {});
    reuse(copy.addresses, target.addresses, addressKind, [](const QString&) {});
    // A link kept on a messaging entry of the target stays one.
    reuse(copy.links, target.links, linkKind, [&](const QString& id) {
        if (target.messageLinkIDs.contains(id))
            copy.messageLinkIDs.insert(id);
    });
    return copy;
}

} // namespace sol::CardMirror
