// Merging people: one card per account is kept and given the combined
// content and one anchor; the photo and the note are carried over; the other
// cards are removed.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/AddressBook/ContactsAppScript.h"

#include <QPointer>
#include <algorithm>

namespace sol {

// Lists the cards of a merge without repeats, and never returns an empty list. The order carries
// meaning: merge() takes the first card as the primary one and as its result, and earlier cards
// win when accounts, identities and photos are chosen.
QStringList PeopleList::mergeCardList(const QStringList& ids, const QString& into) const
{
    QStringList cards;
    QSet<QString> seen;
    const auto append = [&](const QString& id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            cards.append(id);
        }
    };
    // The target's first card leads, or the given id itself when the list knows no cards for it.
    // Its other cards join only if ids names them or their person.
    const QStringList kept = cardIDs(into);
    append(kept.isEmpty() ? into : kept.first());
    for (const QString& id : ids) {
        const std::optional<Person> p = person(id);
        // An id without a person stays as it is, so card ids can be passed directly. If P has
        // members p1 and p2 and p1 leads, the ids P and q1 give p1, p2, q1.
        if (!p)
            append(id);
        else if (p->memberIDs().isEmpty())
            append(p->id());
        else
            for (const QString& member : p->memberIDs())
                append(member);
    }
    return cards;
}

QList<Person> PeopleList::rawRecords(const QStringList& ids) const
{
    // One pass over raw that remembers only the few ids asked for.
    QHash<QString, qsizetype> firstAt;
    firstAt.reserve(ids.size());
    // The value -1 means not found yet. The pass below fills in only negative entries, so the
    // first record with an id wins.
    for (const QString& id : ids)
        firstAt.insert(id, -1);
    for (qsizetype i = 0; i < m_records.size(); ++i)
        if (const auto it = firstAt.find(m_records[i].id()); it != firstAt.end() && *it < 0)
            *it = i;
    QList<Person> records;
    // Records come back in the order of ids, not in that of m_records, and ids without a record
    // are left out. splitByAccount() depends on this order.
    for (const QString& id : ids)
        if (const qsizetype at = firstAt.value(id, -1); at >= 0)
            records.append(m_records[at]);
    return records;
}

// Works out the kept and the surplus cards with the same steps as merge(), but writes nothing, so
// it can show the outcome beforehand.
std::pair<QList<Person>, QList<Person>> PeopleList::mergePlan(const QStringList& ids, const QString& into) const
{
    return splitByAccount(rawRecords(mergeCardList(ids, into)));
}

namespace {

QString trimmed(const QString& text)
{
    return text.trimmed();
}

} // namespace

QCoro::Task<PeopleList::MergeResult> PeopleList::merge(QStringList ids, QString into, std::optional<ContactDraft> draft,
                                                       std::optional<QString> note, std::optional<QByteArray> photo)
{
    // The list may be destroyed during any suspension. The book is held by its own pointer and the
    // decisions are in locals, so the writes can go on without the list; its members are touched
    // again only after self is checked.
    QPointer<PeopleList> self(this);
    std::shared_ptr<AddressBook> book = m_addressBook;

    // Everything the merge decides is taken now, before its first suspension.
    const QStringList cards = mergeCardList(ids, into);
    const QList<Person> records = rawRecords(cards);
    // The first record meets an empty set of covered accounts and is therefore always kept. When
    // cards.first() has a record, it is among the kept ones.
    const auto [keptRecords, surplus] = splitByAccount(records);
    QStringList keptIDs;
    for (const Person& r : keptRecords)
        keptIDs << r.id();
    // The cards a merge removes hold more than the combined draft carries
    // (other dates, relations, pictures, phonetic names, unknown fields):
    // they go to the Trash first, and without a Trash nothing is merged.
    const std::shared_ptr<ContactTrash> trashStore = m_trash;
    if (!surplus.isEmpty() && !trashStore)
        throw AddressBookError(AddressBookError::Code::readOnly);
    QHash<QString, QString> accountNames;
    for (const Account& a : std::as_const(m_accounts))
        if (!accountNames.contains(a.id))
            accountNames.insert(a.id, a.name);

    QList<ContactDraft> drafts;
    for (const QString& card : cards) {
        auto read = book->draft(card);
        std::optional<ContactDraft> d = co_await std::move(read);
        // Drafts, card references and notes are all read before the first save, so a card that has
        // vanished ends the merge with nothing changed.
        if (!d)
            throw MergeError(MergeError::Code::notFound);
        drafts.append(std::move(*d));
    }
    auto listing = book->cards(cards);
    // Sorting by the merge order puts the target's notes first. noteIDs is built from refs, and
    // the notes are matched to it by index below.
    const QList<CardRef> refs = sortCardRefs(co_await std::move(listing), cards);
    QStringList noteIDs;
    for (const CardRef& r : refs)
        noteIDs << r.cardID;
    auto noteRead = book->notes(noteIDs);
    const std::optional<QStringList> notes = co_await std::move(noteRead);

    // A draft from the caller replaces the automatic combination entirely.
    const ContactDraft combined = draft ? *draft : ContactDraft::merged(drafts);

    QString solID;
    QSet<QString> allSolIDs;
    for (const Person& r : records) {
        if (!r.solID())
            continue;
        // The first identity in card order survives and the others are returned to the caller.
        // Records with none, S2, S1 and S2 keep S2 and report S1.
        if (solID.isEmpty())
            solID = *r.solID();
        allSolIDs.insert(*r.solID());
    }
    if (solID.isEmpty())
        solID = SolID::generate();
    allSolIDs.remove(solID);

    std::optional<ContactCircle> circle;
    // The merged person is hidden only if all the records are; one visible card makes it visible.
    // An empty list starts as false, since otherwise nothing would turn it off.
    bool hidden = !records.isEmpty();
    for (const Person& r : records) {
        // The circle with the lowest raw value wins, and records without one don't count: 3, none,
        // 1 gives 1.
        if (r.circle() && (!circle || rawValue(*r.circle()) < rawValue(*circle)))
            circle = r.circle();
        hidden = hidden && r.hidden();
    }

    // Each kept card receives the same content and the same identity, which ties the cards of
    // different accounts into one person. Only the anchor on the first card is marked primary.
    for (const QString& kept : std::as_const(keptIDs)) {
        auto write = book->save(combined.withFreshIDs(kept));
        co_await std::move(write);
        SolID::Anchor anchor(solID, hidden, circle);
        anchor.primary = kept == cards.first();
        auto anchoring = book->writeAnchor(anchor, kept);
        co_await std::move(anchoring);
    }

    if (photo) {
        for (const QString& kept : std::as_const(keptIDs)) {
            auto write = book->setContactPhoto(*photo, kept);
            co_await std::move(write);
        }
    } else {
        const auto source = std::find_if(records.cbegin(), records.cend(), [](const Person& r) { return r.hasImage(); });
        // The first picture in card order is used. Its card may be a surplus one, so the copying
        // has to happen before the removal further down.
        if (source != records.cend()) {
            for (const QString& kept : std::as_const(keptIDs)) {
                if (kept == source->id())
                    continue;
                auto copy = book->copyPhoto(source->id(), kept);
                co_await std::move(copy);
            }
        }
    }

    // Without a result from the notes read, the notes are left alone, even if the caller passed
    // one.
    if (notes) {
        const QString target = note ? trimmed(*note) : ContactsAppScript::mergedNote(*notes);
        QHash<QString, QString> existing;
        // The second bound covers an answer shorter than the request; cards beyond it count as
        // having an empty note.
        for (qsizetype i = 0; i < noteIDs.size() && i < notes->size(); ++i)
            if (!existing.contains(noteIDs[i]))
                existing.insert(noteIDs[i], notes->at(i));
        const QSet<QString> keptSet(keptIDs.cbegin(), keptIDs.cend());
        QStringList targets;
        // Only kept cards whose trimmed note differs are written, which avoids needless writes to
        // the store.
        for (const CardRef& r : refs)
            if (keptSet.contains(r.unifiedID) && trimmed(existing.value(r.cardID)) != target)
                targets << r.cardID;
        // An empty text from the caller clears existing notes, while an empty combined note writes
        // nothing.
        if ((note || !target.isEmpty()) && !targets.isEmpty()) {
            auto write = book->setNote(target, targets);
            co_await std::move(write);
        }
    }

    if (!surplus.isEmpty()) {
        // The references read for the notes already name every card of the
        // merge; a second search of the store for the surplus ones would
        // find the same.
        QSet<QString> surplusIDs;
        for (const Person& r : surplus)
            surplusIDs.insert(r.id());
        QList<CardRef> doomed;
        for (const CardRef& r : refs)
            if (surplusIDs.contains(r.unifiedID))
                doomed.append(r);
        QStringList doomedIDs;
        for (const CardRef& r : doomed)
            doomedIDs << r.cardID;
        auto reading = book->vCards(doomedIDs);
        const QList<QByteArray> vCards = co_await std::move(reading);
        // vCards and cards are paired by position, so a differing count stops here, before
        // anything is put in the Trash or deleted.
        if (vCards.size() != doomed.size())
            throw AddressBookError(AddressBookError::Code::notFound);
        TrashFile file;
        file.name = surplus.first().displayName();
        file.deletedAt = QDateTime::currentDateTimeUtc();
        file.cards = trashCards(doomed, vCards, refs, notes, accountNames);
        auto keeping = trashStore->add(std::move(file));
        // The Trash file must be stored before the first deletion. If storing it fails, the
        // exception leaves here and the surplus cards remain.
        co_await std::move(keeping);
        for (const CardRef& r : doomed) {
            auto removal = book->deleteCard(r.cardID);
            co_await std::move(removal);
        }
        if (self) {
            auto listing = loadTrash();
            co_await std::move(listing);
        }
    }

    // Without the list there is nothing to refresh, and the result is made from locals alone.
    if (!self)
        co_return MergeResult{cards.first(), solID, QStringList(allSolIDs.cbegin(), allSolIDs.cend())};
    // The removed cards are passed too: refetch() drops the records of ids that the store no
    // longer returns.
    auto reread = refetch(cards);
    co_await std::move(reread);
    if (self)
        m_log.log(QStringLiteral("merged %1 cards, kept %2").arg(cards.size()).arg(keptIDs.size()));
    co_return MergeResult{cards.first(), solID, QStringList(allSolIDs.cbegin(), allSolIDs.cend())};
}

} // namespace sol
