// Merging people: one card per account is kept and given the combined
// content and one anchor; the photo and the note are carried over; the other
// cards are removed.
#include "SolContactsKit/PeopleList/PeopleListEdits.h"

#include "SolContactsKit/PeopleList/PeopleList.h"

#include "Platform/ContactStore/ContactStoreError.h"
#include "SolContactsKit/Activity.h"
#include "SolContactsKit/AddressBook/CardWrite.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/Model/CardChange.h"
#include "SolContactsKit/Model/CardMirror.h"

#include <QPointer>
#include <algorithm>

namespace sol {

QStringList PeopleListEdits::mergeCardList(const QStringList& ids, const QString& into) const
{
    QStringList cards;
    QSet<QString> seen;
    const auto append = [&](const QString& id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            cards.append(id);
        }
    };
    const QStringList kept = m_list.cardIDs(into);
    append(kept.isEmpty() ? into : kept.first());
    for (const QString& id : ids) {
        const std::optional<Person> p = m_list.person(id);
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

QList<Person> PeopleListEdits::rawRecords(const QStringList& ids) const
{
    // One pass over raw that remembers only the few ids asked for.
    QHash<QString, qsizetype> firstAt;
    firstAt.reserve(ids.size());
    for (const QString& id : ids)
        firstAt.insert(id, -1);
    for (qsizetype i = 0; i < m_list.raw().size(); ++i)
        if (const auto it = firstAt.find(m_list.raw()[i].id()); it != firstAt.end() && *it < 0)
            *it = i;
    QList<Person> records;
    for (const QString& id : ids)
        if (const qsizetype at = firstAt.value(id, -1); at >= 0)
            records.append(m_list.raw()[at]);
    return records;
}

std::pair<QList<Person>, QList<Person>> PeopleListEdits::mergePlan(const QStringList& ids, const QString& into) const
{
    return m_list.splitByAccount(rawRecords(mergeCardList(ids, into)));
}

namespace {

QString trimmed(const QString& text)
{
    return text.trimmed();
}

// What a merge reads before it writes: each card's draft, the cards'
// references in merge order, and their notes (absent when the scripting
// channel is off).
struct MergeReads
{
    QList<ContactDraft> drafts;
    QList<CardRef> refs;
    QStringList noteIDs;
    std::optional<QStringList> notes;
};

QCoro::Task<MergeReads> readMergeCards(std::shared_ptr<AddressBook> book, QStringList cards)
{
    MergeReads reads;
    for (const QString& card : cards) {
        std::optional<ContactDraft> d;
        try {
            auto read = book->draft(card);
            d = co_await std::move(read);
        } catch (const ContactStoreError& e) {
            // Deleted by another program, found as the file is read.
            if (e.code() != ContactStoreError::recordDoesNotExist)
                throw;
        }
        if (!d)
            throw MergeError(MergeError::Code::notFound);
        reads.drafts.append(std::move(*d));
    }
    auto listing = book->cards(cards);
    reads.refs = PeopleList::sortCardRefs(co_await std::move(listing), cards);
    for (const CardRef& r : std::as_const(reads.refs))
        reads.noteIDs << r.cardID;
    auto noteRead = book->notes(reads.noteIDs);
    reads.notes = co_await std::move(noteRead);
    co_return reads;
}

// The anchor the merged person goes by: the first SolID among the records
// (a new one when none has any), the closest circle, and hidden only when
// every card is. `others` holds the SolIDs the merge retires.
struct MergedAnchor
{
    QString solID;
    QSet<QString> others;
    std::optional<ContactCircle> circle;
    bool hidden = false;
};

MergedAnchor mergedAnchor(const QList<Person>& records)
{
    MergedAnchor a;
    for (const Person& r : records) {
        if (!r.solID())
            continue;
        if (a.solID.isEmpty())
            a.solID = *r.solID();
        a.others.insert(*r.solID());
    }
    if (a.solID.isEmpty())
        a.solID = SolID::generate();
    a.others.remove(a.solID);

    a.hidden = !records.isEmpty();
    for (const Person& r : records) {
        if (r.circle() && (!a.circle || rawValue(*r.circle()) < rawValue(*a.circle)))
            a.circle = r.circle();
        a.hidden = a.hidden && r.hidden();
    }
    return a;
}

// The note the kept cards end with: the one given, else the cards' notes
// merged; absent when none is written (the notes could not be read, or
// there is nothing to write).
std::optional<QString> targetNote(const std::optional<QString>& note, const std::optional<QStringList>& notes)
{
    if (!notes)
        return std::nullopt;
    const QString target = note ? trimmed(*note) : ContactsAppScript::mergedNote(*notes);
    if (!note && target.isEmpty())
        return std::nullopt;
    return target;
}

// The anchor a kept card is given.
SolID::Anchor keptAnchor(const MergedAnchor& merged, const QString& kept, const QString& primary)
{
    SolID::Anchor anchor(merged.solID, merged.hidden, merged.circle);
    anchor.primary = kept == primary;
    return anchor;
}

// The kept cards as the merge leaves them, every step done: the combined
// content, the anchor, the photo (carryPhoto's) and the note.
QList<CardWrite> keptWrites(const ContactDraft& combined, const MergedAnchor& merged, const QStringList& keptIDs,
                            const QString& primary, const std::optional<QByteArray>& photo,
                            const QList<Person>& records, const std::optional<QString>& note)
{
    const auto source = std::find_if(records.cbegin(), records.cend(), [](const Person& r) { return r.hasImage(); });
    QList<CardWrite> writes;
    for (const QString& kept : keptIDs) {
        CardWrite w{combined.withFreshIDs(kept)};
        w.anchor = keptAnchor(merged, kept, primary);
        if (photo)
            w.photo = photo;
        else if (source != records.cend() && source->id() != kept)
            w.photoFrom = source->id();
        w.note = note;
        writes << std::move(w);
    }
    return writes;
}

// The card as the merge's content was made from it: the caller's read of
// it, else the merge's own.
std::optional<ContactDraft> baseOf(const QString& card, const QList<ContactDraft>& bases,
                                   const QList<ContactDraft>& read)
{
    for (const QList<ContactDraft>* list : {&bases, &read})
        for (const ContactDraft& d : *list)
            if (d.id == card)
                return d;
    return std::nullopt;
}

// The drafts read now in the order of the sheet's reads, then those it did
// not read.
QList<ContactDraft> inOrderOf(const QList<ContactDraft>& bases, const QList<ContactDraft>& read)
{
    QList<ContactDraft> ordered;
    QSet<QString> placed;
    for (const ContactDraft& b : bases)
        for (const ContactDraft& d : read)
            if (d.id == b.id && !placed.contains(d.id.value_or(QString()))) {
                placed.insert(d.id.value_or(QString()));
                ordered << d;
            }
    for (const ContactDraft& d : read)
        if (!placed.contains(d.id.value_or(QString())))
            ordered << d;
    return ordered;
}

// The photo given, else the first card's with a picture, onto every kept card.
QCoro::Task<void> carryPhoto(std::shared_ptr<AddressBook> book, std::optional<QByteArray> photo, QList<Person> records,
                             QStringList keptIDs)
{
    if (photo) {
        for (const QString& kept : std::as_const(keptIDs)) {
            auto write = book->setContactPhoto(*photo, kept);
            co_await std::move(write);
        }
        co_return;
    }
    const auto source = std::find_if(records.cbegin(), records.cend(), [](const Person& r) { return r.hasImage(); });
    if (source == records.cend())
        co_return;
    for (const QString& kept : std::as_const(keptIDs)) {
        if (kept == source->id())
            continue;
        auto copy = book->copyPhoto(source->id(), kept);
        co_await std::move(copy);
    }
}

// The note of the merged people as the merge sheet reads it: each person's
// cards' notes merged, in card order, then those of the people merged, the
// kept person first. `people` holds each person's cards in that order.
QString peopleNote(const QList<QStringList>& people, const QList<CardRef>& refs, const QStringList& noteIDs,
                   const QStringList& notes)
{
    QStringList each;
    for (const QStringList& cards : people) {
        QStringList own;
        for (const CardRef& r : PeopleList::sortCardRefs(refs, cards))
            if (cards.contains(r.cardID))
                if (const qsizetype at = noteIDs.indexOf(r.cardID); at >= 0 && at < notes.size())
                    own << notes[at];
        each << ContactsAppScript::mergedNote(own);
    }
    return ContactsAppScript::mergedNote(each);
}

// What the merge writes as the note, and whether it meets another program's
// change of it.
struct NoteChange
{
    std::optional<QString> target;
    bool conflict = false;
};

// The note given as a change from the note the sheet read (`base`) onto the
// note as it is now (`now`, the people's notes merged the same way): a note
// the user left takes the cards' notes as they are now; one the user changed
// is written, and meets another program's change where that note changed
// too, to another text. Without a base the note given is written as it is;
// without a note the cards' notes merged. Absent when nothing is written.
NoteChange noteChange(const std::optional<QString>& note, const std::optional<QString>& base, const QString& now,
                      const std::optional<QStringList>& notes)
{
    if (!notes)
        return {};
    if (!note || !base)
        return {targetNote(note, notes), false};
    if (trimmed(*note) == trimmed(*base))
        return {trimmed(now).isEmpty() ? std::nullopt : std::optional<QString>(trimmed(now)), false};
    return {trimmed(*note), trimmed(now) != trimmed(*base) && trimmed(now) != trimmed(*note)};
}

// Whether the base note holds this card's note as one of its parts, as
// mergedNote joins them: the user saw it, and a note written over it loses
// nothing unseen.
bool seenIn(const std::optional<QString>& base, const QString& cardNote)
{
    const QString own = trimmed(cardNote);
    if (own.isEmpty())
        return true;
    if (!base)
        return false;
    const QString parts = QStringLiteral("\n\n") + trimmed(*base) + QStringLiteral("\n\n");
    return parts.contains(QStringLiteral("\n\n") + own + QStringLiteral("\n\n"));
}

// The Trash file of the surplus cards, read as they are now, and the card of each of its cards.
struct SurplusFile
{
    TrashFile file;
    QStringList cardIDs;
};

QCoro::Task<SurplusFile> surplusFile(std::shared_ptr<AddressBook> book, QList<Person> surplus, MergeReads reads,
                                     QHash<QString, QString> accountNames)
{
    // The references read for the notes already name every card of the
    // merge; a second search of the store for the surplus ones would
    // find the same.
    QSet<QString> surplusIDs;
    for (const Person& r : std::as_const(surplus))
        surplusIDs.insert(r.id());
    QList<CardRef> doomed;
    for (const CardRef& r : std::as_const(reads.refs))
        if (surplusIDs.contains(r.unifiedID))
            doomed.append(r);
    QStringList doomedIDs;
    for (const CardRef& r : std::as_const(doomed))
        doomedIDs << r.cardID;
    auto reading = book->vCards(doomedIDs);
    const QList<QByteArray> vCards = co_await std::move(reading);
    if (vCards.size() != doomed.size())
        throw AddressBookError(AddressBookError::Code::notFound);
    SurplusFile out;
    out.file.name = surplus.first().displayName();
    out.file.deletedAt = QDateTime::currentDateTimeUtc();
    out.file.cards = PeopleListEdits::trashCards(doomed, vCards, reads.refs, reads.notes, accountNames);
    out.cardIDs = doomedIDs;
    co_return out;
}

} // namespace

QCoro::Task<void> PeopleListEdits::checkMerge(QStringList ids, QString into, ContactDraft draft,
                                              std::optional<QString> note, std::optional<QByteArray> photo,
                                              std::stop_token stop)
{
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const QStringList cards = mergeCardList(ids, into);
    const QList<Person> records = rawRecords(cards);
    QStringList keptIDs;
    for (const Person& r : m_list.splitByAccount(records).first)
        keptIDs << r.id();
    std::optional<QStringList> notes;
    if (note) {
        // Only whether the notes can be read counts then: the scripting
        // channel is what reads and writes them.
        if (ContactsAppScript::isEnabled)
            notes = QStringList();
    } else {
        auto listing = book->cards(cards);
        const QList<CardRef> refs = PeopleList::sortCardRefs(co_await std::move(listing), cards);
        auto noteRead = book->notes(cardIDsOf(refs));
        notes = co_await std::move(noteRead);
    }
    auto checking = book->checkWrites(
        keptWrites(draft, mergedAnchor(records), keptIDs, cards.first(), photo, records, targetNote(note, notes)),
        std::move(stop));
    co_await std::move(checking);
}

QCoro::Task<MergeResult> PeopleListEdits::merge(QStringList ids, QString into, std::optional<ContactDraft> draft,
                                                std::optional<QString> note, std::optional<QByteArray> photo,
                                                QList<ContactDraft> bases, std::optional<QString> noteBase)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the merge"));
    const ActivityScope merging(QStringLiteral("merge"));
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();

    // Everything the merge decides is taken now, before its first suspension.
    const QStringList cards = mergeCardList(ids, into);
    const QList<Person> records = rawRecords(cards);
    const auto [keptRecords, surplus] = m_list.splitByAccount(records);
    QStringList keptIDs;
    for (const Person& r : keptRecords)
        keptIDs << r.id();
    // The cards a merge removes hold more than the combined draft carries
    // (other dates, relations, pictures, phonetic names, unknown fields):
    // they go to the Trash first, and without a Trash nothing is merged.
    const std::shared_ptr<ContactTrash> trashStore = m_services.trashStore();
    if (!surplus.isEmpty() && !trashStore)
        throw MergeError(MergeError::Code::noTrashForMerge);
    QHash<QString, QString> names = accountNames();

    // The people as the sheet read their notes: the kept person first.
    QList<QStringList> notePeople;
    for (const QString& id : QStringList{into} + ids) {
        const QStringList members = m_list.cardIDs(id);
        const QStringList group = members.isEmpty() ? QStringList{id} : members;
        if (!notePeople.contains(group))
            notePeople << group;
    }

    auto reading = readMergeCards(book, cards);
    const MergeReads reads = co_await std::move(reading);
    // The sheet's choices are a change from the cards as it read them
    // (`bases`): put onto the cards as they are now, what another program
    // wrote meanwhile stays (a changed entry is not left beside its old
    // value, an entry added to a card that goes is carried to the kept one).
    // The merged drafts give the entries they take from later cards new
    // identifiers: the sheet's draft and the content now meet the content
    // shown under its identifiers, each entry paired by meaning.
    // Every number of the sheet's draft and of the cards as it read them and
    // as they are now, read once: each step below and each card's write
    // share the reading (a merged draft holds only their texts).
    QList<const ContactDraft*> compared;
    if (draft)
        compared << &*draft;
    for (const ContactDraft& d : std::as_const(bases))
        compared << &d;
    for (const ContactDraft& d : reads.drafts)
        compared << &d;
    const EntryPairing::SharedReading phones = EntryPairing::readTogether(compared);
    ContactDraft combined = draft ? *draft : ContactDraft::merged(reads.drafts);
    if (draft && !bases.isEmpty()) {
        const ContactDraft shown = ContactDraft::merged(bases);
        ContactDraft chosen = CardMirror::asChangeOf(*draft, shown, nullptr, &phones->reading);
        chosen.anchorURL = draft->anchorURL;
        combined = CardChange::rebase(shown, chosen,
                                      CardMirror::asChangeOf(ContactDraft::merged(inOrderOf(bases, reads.drafts)), shown,
                                                             nullptr, &phones->reading),
                                      phones->reading)
                       .draft;
    }
    const QString nowNote = reads.notes ? peopleNote(notePeople, reads.refs, reads.noteIDs, *reads.notes) : QString();
    if (noteChange(note, noteBase, nowNote, reads.notes).conflict && !trashStore)
        throw Error(QStringLiteral("Another program changed this contact's note too, and without a Trash its version "
                                   "can't be kept. Nothing was saved."));
    const MergedAnchor anchor = mergedAnchor(records);
    const MergeResult result{cards.first(), anchor.solID, QStringList(anchor.others.cbegin(), anchor.others.cend())};

    // A kept card too large to read back would be refused half-way, some
    // cards written and none removed: the kept cards are checked whole first.
    auto checking = book->checkWrites(
        keptWrites(combined, anchor, keptIDs, cards.first(), photo, records, targetNote(note, reads.notes)), {});
    co_await std::move(checking);

    // Each kept card gets the combined content in place of what it held when
    // the content was made, and the anchor; the first card of the merge is
    // the primary one. What another program added to it since stays.
    for (const QString& kept : std::as_const(keptIDs)) {
        // Every kept card was read above (a card that could not be is no
        // merge), so each has a base.
        const std::optional<ContactDraft> base = baseOf(kept, bases, reads.drafts);
        const std::optional<ContactDraft> now = baseOf(kept, {}, reads.drafts);
        if (!base)
            throw MergeError(MergeError::Code::notFound);
        // Each entry under the identifier of the card's own entry it pairs
        // with, so that the change meets it as the same entry.
        try {
            auto write =
                writeChange(*base, CardMirror::asChangeOf(combined, *base, now ? &*now : nullptr, &phones->reading),
                            QStringLiteral("the merge"), phones);
            co_await std::move(write);
        } catch (const ContactStoreError& e) {
            // Deleted while it was written: nothing is merged into it.
            if (e.code() != ContactStoreError::recordDoesNotExist)
                throw;
            throw MergeError(MergeError::Code::notFound);
        }
        auto anchoring = book->writeAnchor(keptAnchor(anchor, kept, cards.first()), kept);
        co_await std::move(anchoring);
    }
    auto photoing = carryPhoto(book, std::move(photo), records, keptIDs);
    co_await std::move(photoing);
    // The note as it is now, read again: one another program wrote while
    // the cards were written is met too.
    if (reads.notes) {
        auto noteRead = book->notes(reads.noteIDs);
        const std::optional<QStringList> notesNow = co_await std::move(noteRead);
        if (!self)
            co_return result;
        const NoteChange change =
            noteChange(note, noteBase, notesNow ? peopleNote(notePeople, reads.refs, reads.noteIDs, *notesNow) : QString(),
                       notesNow);
        if (change.target) {
            // The kept cards whose note differs from the one written, and of
            // them those whose note the sheet did not show.
            const QSet<QString> keptSet(keptIDs.cbegin(), keptIDs.cend());
            QStringList targets;
            QStringList unseen;
            QStringList unseenNotes;
            for (const CardRef& r : std::as_const(reads.refs)) {
                if (!keptSet.contains(r.unifiedID) || targets.contains(r.cardID))
                    continue;
                const QString own = notesNow->value(reads.noteIDs.indexOf(r.cardID));
                if (trimmed(own) == *change.target)
                    continue;
                targets << r.cardID;
                if (change.conflict && !seenIn(noteBase, own)) {
                    unseen << r.cardID;
                    unseenNotes << own;
                }
            }
            if (!unseen.isEmpty()) {
                // Only a note written while the cards were written gets
                // here: the cards are merged, the note is left as it is.
                if (!trashStore)
                    throw Error(QStringLiteral("Another program changed this contact's note too, and without a "
                                               "Trash its version can't be kept. The note was not changed."));
                m_services.log().log(QStringLiteral("merge: the cards' own note kept in the Trash first"));
                auto keeping = keepEarlierVersions(unseen, m_list.person(cards.first()).value_or(Person()).displayName(),
                                                   QStringLiteral("the merge"), unseenNotes);
                co_await std::move(keeping);
                if (!self)
                    co_return result;
            }
            if (!targets.isEmpty()) {
                auto write = book->setNote(*change.target, targets);
                co_await std::move(write);
            }
        }
    }

    if (!surplus.isEmpty()) {
        // The surplus cards go into one Trash file, then out of the address book, each only as
        // the Trash keeps it.
        auto readingSurplus = surplusFile(book, surplus, reads, std::move(names));
        SurplusFile doomed = co_await std::move(readingSurplus);
        auto trashing = trashThenDelete(std::move(doomed.file), std::move(doomed.cardIDs));
        co_await std::move(trashing);
        if (self) {
            auto listing = loadTrash();
            co_await std::move(listing);
        }
    }

    if (!self)
        co_return result;
    auto reread = m_list.refetch(cards);
    co_await std::move(reread);
    if (self)
        m_services.log().log(QStringLiteral("merged %1 cards, kept %2").arg(cards.size()).arg(keptIDs.size()));
    co_return result;
}

} // namespace sol
