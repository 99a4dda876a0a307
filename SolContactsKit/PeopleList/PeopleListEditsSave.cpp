// Saving a person: every edit of a card's fields, former marks, a save's
// change carried onto the person's cards in other accounts, and Sync from
// Primary, without losing what only one of them holds.
#include "SolContactsKit/PeopleList/PeopleListEdits.h"

#include "SolContactsKit/PeopleList/PeopleList.h"

#include "Platform/ContactStore/ContactStoreError.h"
#include "SolContactsKit/Activity.h"
#include "SolContactsKit/AddressBook/CardWrite.h"
#include "SolContactsKit/Model/CardChange.h"
#include "SolContactsKit/Model/CardMirror.h"
#include "SolContactsKit/Model/EntryPairing.h"
#include "SolContactsKit/Model/ExLabel.h"
#include "SolContactsKit/Model/UnicodeText.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace sol {

namespace {

// The card's draft; absent when another program deleted it (the address
// book throws the store's error for it, which may come only as the file is
// read).
QCoro::Task<std::optional<ContactDraft>> draftIfThere(std::shared_ptr<AddressBook> book, QString id)
{
    try {
        auto read = book->draft(std::move(id));
        co_return co_await std::move(read);
    } catch (const ContactStoreError& e) {
        if (e.code() != ContactStoreError::recordDoesNotExist)
            throw;
    }
    co_return std::nullopt;
}

// How many reads for editing keep the other cards read with them: the
// copies the views hold open at once (a page, its quick edit, an editor).
constexpr qsizetype readsKept = 8;

} // namespace

QCoro::Task<std::optional<ContactDraft>> PeopleListEdits::draft(QString id, DraftRead read)
{
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    // The address book throws for a card it cannot fetch; a card that is
    // simply gone is no draft here, for the callers that tell so.
    auto reading = draftIfThere(book, std::move(id));
    std::optional<ContactDraft> d = co_await std::move(reading);
    if (read != DraftRead::forEditing || !d || !d->id || !self)
        co_return d;
    const QStringList members = m_list.cardIDs(*d->id);
    if (members.size() < 2 || !members.contains(*d->id))
        co_return d;
    // The person's other cards as they are while the user's copy is read: a
    // save from it tells what another program wrote to them since from what
    // they held before it.
    ReadTogether together{*d, {}};
    try {
        for (const QString& other : members) {
            if (other == *d->id)
                continue;
            auto readingOther = draftIfThere(book, other);
            std::optional<ContactDraft> o = co_await std::move(readingOther);
            if (o)
                together.others.insert(other, std::move(*o));
        }
    } catch (const std::exception& e) {
        // The save then takes them as they are when it runs.
        if (self)
            m_services.log().log(
                QStringLiteral("draft: the other cards could not be read with it: %1").arg(QString::fromUtf8(e.what())));
        co_return d;
    }
    if (!self)
        co_return d;
    m_readsTogether.removeIf([&](const ReadTogether& r) { return r.copy == together.copy; });
    m_readsTogether << std::move(together);
    while (m_readsTogether.size() > readsKept)
        m_readsTogether.removeFirst();
    co_return d;
}

QHash<QString, ContactDraft> PeopleListEdits::othersReadWith(const ContactDraft& copy) const
{
    for (auto it = m_readsTogether.crbegin(); it != m_readsTogether.crend(); ++it)
        if (it->copy == copy)
            return it->others;
    return {};
}

quint64 PeopleListEdits::beginCardWrite(const QString& cardID)
{
    const quint64 stamp = ++m_cardWriteCount;
    m_cardWrites.insert(cardID, stamp);
    return stamp;
}

namespace {

// "Home", "Home and Work", "Home, Work and iCloud".
QString spokenList(const QStringList& names)
{
    if (names.size() <= 1)
        return names.value(0);
    return QStringList(names.cbegin(), names.cend() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
           + names.last();
}

// The cards that a mirror's writes would make lose something of their own,
// and the kinds of what they would lose.
struct Losses
{
    QStringList cards;
    QStringList kinds;
};

// The losses `lost` finds on each card (its kinds, by the card's index).
template<typename Lost>
Losses lossesBy(const QStringList& ids, qsizetype cards, Lost lost)
{
    Losses losses;
    for (qsizetype i = 0; i < ids.size() && i < cards; ++i) {
        const QStringList kinds = lost(i);
        if (kinds.isEmpty())
            continue;
        losses.cards << ids[i];
        for (const QString& kind : kinds)
            if (!losses.kinds.contains(kind))
                losses.kinds << kind;
    }
    return losses;
}

// Every draft a mirror compares, so that one text reads one way on every
// card: `drafts`, the cards as they are now and as they were read with the
// user's copy.
QList<const ContactDraft*> allOf(QList<const ContactDraft*> drafts, const QList<ContactDraft>& cards,
                                 const QHash<QString, ContactDraft>& bases = {})
{
    for (const ContactDraft& d : cards)
        drafts << &d;
    for (const ContactDraft& d : bases)
        drafts << &d;
    return drafts;
}

// The user's change from `before` to `after` as each card (as it is now)
// gets it, from the card as it was read with the user's copy (`bases`, by
// card id; the card as it is now where that is unknown), the numbers of
// all of them read by `phones`.
QList<CardMirror::CardWrite> changeOnCards(const QList<ContactDraft>& drafts, const ContactDraft& before,
                                           const ContactDraft& after, const QHash<QString, ContactDraft>& bases,
                                           const PhoneReading& phones)
{
    QList<CardMirror::CardWrite> writes;
    writes.reserve(drafts.size());
    for (const ContactDraft& now : drafts)
        writes << CardMirror::forCard(before, after, bases.value(now.id.value_or(QString()), now), now, phones);
    return writes;
}

// What those writes make each card lose.
Losses lossesOfChange(const QStringList& ids, const QList<CardMirror::CardWrite>& writes)
{
    return lossesBy(ids, writes.size(), [&](qsizetype i) { return writes[i].lost; });
}

// What Sync from Primary, writing the source's content over each card, makes
// them lose.
Losses lossesToSync(const QStringList& ids, const QList<ContactDraft>& drafts, const ContactDraft& content,
                    const PhoneReading& phones)
{
    return lossesBy(ids, drafts.size(),
                    [&](qsizetype i) { return CardMirror::lostToSync(drafts[i], content, &phones); });
}

// The cards among `ids` whose own picture a copy of the source card's would
// replace: both hold a picture, and they differ. A card without one takes the
// source's, and a source without one leaves every picture as it is.
QCoro::Task<QStringList> ownPictures(std::shared_ptr<AddressBook> book, QString source, QStringList ids)
{
    auto readingSource = book->photos({source});
    const QList<QByteArray> sources = co_await std::move(readingSource);
    QStringList out;
    if (sources.isEmpty())
        co_return out;
    for (const QString& id : ids) {
        auto reading = book->photos({id});
        const QList<QByteArray> theirs = co_await std::move(reading);
        if (!theirs.isEmpty() && theirs.first() != sources.first())
            out << id;
    }
    co_return out;
}

// The error of a mirror that would lose what only some cards hold while
// there is no Trash to keep their earlier versions in.
Error noTrashForLosses(const QString& what, const QStringList& accounts, const Losses& losses, const QString& after)
{
    const bool one = losses.cards.size() == 1;
    return Error(QStringLiteral("%1 would replace details that only the %2 %3 (%4), and without a Trash %5 can't "
                                "be kept. %6")
                     .arg(what, spokenList(accounts), one ? QStringLiteral("card holds") : QStringLiteral("cards hold"),
                          losses.kinds.join(QStringLiteral(", ")),
                          one ? QStringLiteral("its earlier version") : QStringLiteral("their earlier versions"),
                          after));
}

} // namespace

QStringList PeopleListEdits::cardAccountNames(const QStringList& cardIDs) const
{
    const QHash<QString, QString> names = accountNames();
    QStringList out;
    for (const Person& record : rawRecords(cardIDs)) {
        const QString account = record.accountIDs().value(0);
        const QString name = names.value(account, account);
        if (!name.isEmpty() && !out.contains(name))
            out << name;
    }
    return out;
}

QCoro::Task<QString> PeopleListEdits::save(ContactDraft draft, std::optional<ContactDraft> base)
{
    // An existing card is only ever written as a change from the copy the
    // user saw: a whole draft written over it would undo what another
    // program or window wrote since that copy was read.
    if (draft.id && !base)
        throw std::logic_error("an existing card is saved as a change from the copy the user saw");
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the save"));
    const ActivityScope saving(QStringLiteral("save"));
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    m_list.setStatusNotice(std::nullopt);
    // The card as the user saw it before this edit: an entry it held and
    // the draft lacks was removed by the user, while one another program
    // added since is kept.
    std::optional<ContactDraft> before = draft.id ? std::move(base) : std::nullopt;
    // The user's change as the person's other cards get it; a new card's
    // every entry and value is new to them.
    SavedChange change{before.value_or(ContactDraft()), draft, {}};
    if (draft.id) {
        const QString id = *draft.id;
        // Counted before the write starts: Sync from Primary already under
        // way must not overwrite this card with content it read earlier.
        beginCardWrite(id);
        const QStringList members = m_list.cardIDs(id);
        if (members.size() >= 2 && members.contains(id)) {
            // The other cards as they were read with the user's copy, where
            // that read kept them; the others as they are now.
            change.bases = othersReadWith(change.before);
            QStringList otherIDs;
            QList<ContactDraft> others;
            for (const QString& other : members) {
                if (other == id)
                    continue;
                auto readingOther = draftIfThere(book, other);
                std::optional<ContactDraft> d = co_await std::move(readingOther);
                if (d) {
                    otherIDs << other;
                    if (!change.bases.contains(other))
                        change.bases.insert(other, *d);
                    others << std::move(*d);
                }
            }
            if (!self)
                co_return id;
            // Every number of the person's cards and of the user's versions,
            // read once: the loss check, the mirror and every write share it.
            change.phones = EntryPairing::readTogether(allOf({&change.before, &change.after}, others, change.bases));
            // Refused before anything is written: no card loses its own
            // version of what the user changed without a Trash to keep it.
            const Losses losses = lossesOfChange(
                otherIDs, changeOnCards(others, change.before, change.after, change.bases, change.phones->reading));
            if (!losses.cards.isEmpty() && !m_services.trashStore())
                throw noTrashForLosses(QStringLiteral("This change"), cardAccountNames(losses.cards), losses,
                                       QStringLiteral("Nothing was changed."));
        }
    }
    QString cardID;
    if (before) {
        auto write = writeChange(*before, std::move(draft), QStringLiteral("the save"), change.phones);
        cardID = co_await std::move(write);
    } else {
        auto write = book->save(std::move(draft));
        cardID = co_await std::move(write);
    }
    if (!self)
        co_return cardID;
    auto mapping = book->unifiedID(cardID);
    const QString personID = (co_await std::move(mapping)).value_or(cardID);
    if (!self)
        co_return personID;

    const std::optional<Person> p = m_list.person(personID);
    if (p && p->memberIDs().size() >= 2) {
        // The card just written is the source: the user's change spreads to
        // the other cards, each of which keeps what the user did not change.
        auto mirror = makeAlike(personID, cardID, std::move(change));
        co_await std::move(mirror);
    } else {
        auto reread = m_list.refetch({personID});
        co_await std::move(reread);
    }
    co_return personID;
}

QCoro::Task<void> PeopleListEdits::mirrorCards(QString of, std::optional<QString> from)
{
    const WorkUnderWay::Job job = m_list.work().begin(from ? QStringLiteral("the save")
                                                           : QStringLiteral("the sync from the primary card"));
    m_list.setStatusNotice(std::nullopt);
    auto mirror = makeAlike(std::move(of), std::move(from), std::nullopt);
    co_await std::move(mirror);
}

QCoro::Task<void> PeopleListEdits::makeAlike(QString of, std::optional<QString> from, std::optional<SavedChange> saved)
{
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const std::optional<Person> p = m_list.person(of);
    if (!p || p->memberIDs().size() < 2)
        co_return;
    const QStringList members = p->memberIDs();
    const QString source = from && members.contains(*from) ? *from : members.first();
    const QString personName = p->displayName();

    // What each card's write count was when the source was read: Sync from
    // Primary leaves a card written again after that to the save that wrote
    // it, as the source's content it read is older.
    QHash<QString, quint64> seen;
    for (const QString& id : members)
        seen.insert(id, m_cardWrites.value(id));

    auto read = draftIfThere(book, source);
    const std::optional<ContactDraft> current = co_await std::move(read);
    if (!current)
        throw MergeError(MergeError::Code::notFound);
    // The other cards as they are now: what each is written as, and which of
    // them would lose something.
    QStringList targets;
    QList<ContactDraft> targetDrafts;
    for (const QString& id : members) {
        if (id == source)
            continue;
        auto reading = draftIfThere(book, id);
        std::optional<ContactDraft> d = co_await std::move(reading);
        if (!d) {
            m_services.log().log(QStringLiteral("mirror: a card is gone, passed over"));
            continue;
        }
        targets << id;
        targetDrafts << std::move(*d);
    }
    if (!self)
        co_return;

    const QString why = saved ? QStringLiteral("the save") : QStringLiteral("Sync from Primary");
    // Each card's write is worked out once, every number of every card read
    // one way: by the save's reading where it holds them all (the cards as
    // they were when the save read them), else by one reading of them all.
    const QList<const ContactDraft*> compared =
        saved ? allOf({&saved->before, &saved->after, &*current}, targetDrafts, saved->bases)
              : allOf({&*current}, targetDrafts);
    const EntryPairing::SharedReading phones = saved && saved->phones
                                                   ? EntryPairing::covering(saved->phones, compared)
                                                   : EntryPairing::readTogether(compared);
    const QList<CardMirror::CardWrite> changes =
        saved ? changeOnCards(targetDrafts, saved->before, saved->after, saved->bases, phones->reading)
              : QList<CardMirror::CardWrite>();
    Losses losses = saved ? lossesOfChange(targets, changes)
                          : lossesToSync(targets, targetDrafts, *current, phones->reading);
    // The source's picture goes onto the other cards. One that has a picture
    // of its own keeps its earlier version in the Trash first; without a
    // Trash it keeps its picture, the cards' other details still made alike.
    auto readingPictures = ownPictures(book, source, targets);
    const QStringList ownPicture = co_await std::move(readingPictures);
    if (!self)
        co_return;
    const bool trash = m_services.trashStore() != nullptr;
    if (trash) {
        for (const QString& id : ownPicture)
            if (!losses.cards.contains(id))
                losses.cards << id;
        if (!ownPicture.isEmpty() && !losses.kinds.contains(QStringLiteral("photo")))
            losses.kinds << QStringLiteral("photo");
    }
    if (!losses.cards.isEmpty()) {
        if (!trash) {
            // A save checks this before it writes; only a card changed since
            // then gets here, and the saved card is written already.
            const Error refusal = noTrashForLosses(saved ? QStringLiteral("Making the other cards like the saved one")
                                                         : QStringLiteral("Sync from Primary"),
                                                   cardAccountNames(losses.cards), losses,
                                                   saved ? QStringLiteral("The other cards were left as they were.")
                                                         : QStringLiteral("Nothing was changed."));
            if (saved) {
                auto reread = m_list.refetch(members);
                co_await std::move(reread);
            }
            throw refusal;
        }
        m_services.log().log(QStringLiteral("mirror: %1 cards lose %2, kept in the Trash first")
                                 .arg(losses.cards.size())
                                 .arg(losses.kinds.join(QStringLiteral(", "))));
        auto keeping = keepEarlierVersions(losses.cards, personName, why);
        co_await std::move(keeping);
        if (!self)
            co_return;
    }

    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QString& target = targets[i];
        if (!self)
            co_return;
        // A save's change goes onto a card as it is, whoever wrote it since;
        // the source's content as Sync from Primary read it is older than a
        // save begun since.
        if (!saved && m_cardWrites.value(source) != seen.value(source)) {
            m_services.log().log(QStringLiteral("mirror: source written again, left to the later save"));
            co_return;
        }
        if (!saved && m_cardWrites.value(target) != seen.value(target)) {
            m_services.log().log(QStringLiteral("mirror: a card was written meanwhile, left as it is"));
            continue;
        }
        seen.insert(target, beginCardWrite(target));
        // Onto the card as it is now: a change another program made to it
        // since it was read stays. After a save the card gets the user's
        // change put onto it; Sync from Primary gives it the source's
        // content, each entry under the identifier of the card's entry it
        // pairs with.
        try {
            const ContactDraft& now = targetDrafts[i];
            auto write = writeChange(
                now, saved ? changes[i].draft : CardMirror::asChangeOf(*current, now, nullptr, &phones->reading), why,
                phones);
            co_await std::move(write);
        } catch (const AddressBookError& e) {
            // Deleted by another program since it was read: it stays deleted.
            if (e.code() != AddressBookError::Code::notFound)
                throw;
            if (!self)
                co_return;
            m_services.log().log(QStringLiteral("mirror: a card is gone, passed over"));
            continue;
        } catch (const ContactStoreError& e) {
            // Deleted while it was written.
            if (e.code() != ContactStoreError::recordDoesNotExist)
                throw;
            if (!self)
                co_return;
            m_services.log().log(QStringLiteral("mirror: a card is gone, passed over"));
            continue;
        }
        if (!self)
            co_return;
        if (trash || !ownPicture.contains(target)) {
            auto photo = book->copyPhoto(source, target);
            co_await std::move(photo);
        }
    }
    if (!self)
        co_return;
    auto reread = m_list.refetch(members);
    co_await std::move(reread);
}

QCoro::Task<void> PeopleListEdits::keepEarlierVersions(QStringList cardIDs, QString personName, QString why,
                                                       std::optional<QStringList> notes)
{
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    std::shared_ptr<ContactTrash> store = m_services.trashStore();
    const QHash<QString, QString> names = accountNames();
    const QStringList accounts = cardAccountNames(cardIDs);

    auto locating = book->cards(cardIDs);
    QList<CardRef> refs = co_await std::move(locating);
    std::sort(refs.begin(), refs.end(), [&cardIDs](const CardRef& a, const CardRef& b) {
        return cardIDs.indexOf(a.cardID) < cardIDs.indexOf(b.cardID);
    });
    auto reading = book->vCards(cardIDsOf(refs));
    const QList<QByteArray> vCards = co_await std::move(reading);
    // A card that cannot be read into the Trash is not overwritten either.
    if (refs.size() != cardIDs.size() || vCards.size() != refs.size())
        throw AddressBookError(AddressBookError::Code::notFound);

    // A mirror never writes notes: the cards keep theirs, and the Trash copy
    // needs none. A note written over is given.
    std::optional<QStringList> refNotes;
    if (notes) {
        refNotes = QStringList();
        for (const CardRef& r : std::as_const(refs))
            refNotes->append(notes->value(cardIDs.indexOf(r.cardID)));
    }
    const bool one = cardIDs.size() == 1;
    TrashFile file;
    file.version = 1;
    file.name = text::isolatedIfSteering(personName) + QStringLiteral(" (earlier ") + spokenList(accounts)
                + (one ? QStringLiteral(" card)") : QStringLiteral(" cards)"));
    file.deletedAt = QDateTime::currentDateTimeUtc();
    file.cards = trashCards(refs, vCards, refs, refNotes, names);
    auto adding = store->add(std::move(file));
    co_await std::move(adding);
    if (!self)
        co_return;
    m_list.setStatusNotice(
        one ? QStringLiteral("Kept the %1 card's earlier version in the Trash: it held details %2 replaced.")
                  .arg(spokenList(accounts), why)
            : QStringLiteral("Kept the earlier versions of the %1 cards in the Trash: they held details %2 replaced.")
                  .arg(spokenList(accounts), why));
    auto listing = loadTrash();
    co_await std::move(listing);
}

namespace {

// The list went (the app closing) while a change met another program's.
Error listGone()
{
    return Error(QStringLiteral("The contact was changed elsewhere while it was saved. Nothing was saved."));
}

} // namespace

QCoro::Task<QString> PeopleListEdits::writeChange(ContactDraft base, ContactDraft edited, QString why,
                                                  EntryPairing::SharedReading phones)
{
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    // Each round keeps the version the change meets; a card rewritten again
    // meanwhile is met once more.
    constexpr int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        auto write = book->saveChange(base, edited, phones);
        const ChangeOutcome outcome = co_await std::move(write);
        if (outcome.written())
            co_return outcome.cardID;
        if (!self)
            throw listGone();
        const QString kinds = outcome.conflicts.join(QStringLiteral(", "));
        if (!m_services.trashStore())
            throw Error(QStringLiteral("Another program changed this contact's %1 too, and without a Trash its "
                                       "version can't be kept. Nothing was saved.")
                            .arg(kinds));
        m_services.log().log(QStringLiteral("save: the card's own change of %1 kept in the Trash first").arg(kinds));
        const std::optional<Person> p = m_list.person(outcome.cardID);
        auto keeping = keepEarlierVersions({outcome.cardID}, p ? p->displayName() : QString(), why);
        co_await std::move(keeping);
        if (!self)
            throw listGone();
        phones = EntryPairing::covering(phones, {&base, &edited, &*outcome.current});
        edited = phones ? CardChange::rebase(base, edited, *outcome.current, phones->reading).draft
                        : CardChange::rebase(base, edited, *outcome.current).draft;
        base = *outcome.current;
    }
    throw Error(QStringLiteral("The contact kept being changed elsewhere while it was saved. Its earlier versions are "
                               "in the Trash; try again."));
}

QCoro::Task<void> PeopleListEdits::update(QString cardID, std::function<void(ContactDraft&)> change)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the save"));
    auto read = draft(cardID);
    std::optional<ContactDraft> d = co_await std::move(read);
    if (!d)
        throw AddressBookError(AddressBookError::Code::notFound);
    const ContactDraft base = *d;
    change(*d);
    auto write = save(std::move(*d), base);
    co_await std::move(write);
}

namespace {

// The card as the address book reads it now; one deleted meanwhile is not
// found (the store's error for it becomes the address book's, whose message
// the user reads).
QCoro::Task<ContactDraft> readNow(std::shared_ptr<AddressBook> book, QString cardID)
{
    std::optional<ContactDraft> d;
    try {
        auto read = book->draft(cardID);
        d = co_await std::move(read);
    } catch (const ContactStoreError& e) {
        if (e.code() != ContactStoreError::recordDoesNotExist)
            throw;
    }
    if (!d)
        throw AddressBookError(AddressBookError::Code::notFound);
    co_return std::move(*d);
}

} // namespace

QCoro::Task<void> PeopleListEdits::update(QString cardID, std::function<void(ContactDraft&)> shown,
                                          std::function<void(ContactDraft&)> change)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the save"));
    auto read = readNow(m_services.addressBook(), cardID);
    ContactDraft base = co_await std::move(read);
    if (shown)
        shown(base);
    ContactDraft mine = base;
    change(mine);
    auto write = save(std::move(mine), std::move(base));
    co_await std::move(write);
}

QCoro::Task<void> PeopleListEdits::setFormer(bool former, QString fieldID, QString cardID)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the save"));
    auto read = draft(cardID);
    std::optional<ContactDraft> d = co_await std::move(read);
    if (!d)
        throw AddressBookError(AddressBookError::Code::notFound);
    const ContactDraft base = *d;

    bool found = false;
    const auto relabel = [&](QString& label) {
        label = former ? ExLabel::former(label) : ExLabel::restored(label);
        found = true;
    };
    for (QList<ContactDraft::Field>* fields : {&d->phones, &d->emails, &d->urls})
        for (ContactDraft::Field& f : *fields)
            if (f.id == fieldID)
                relabel(f.label);
    for (ContactDraft::Address& a : d->addresses)
        if (a.id == fieldID)
            relabel(a.label);
    // Dates, related names and social and messaging entries come back to
    // any predefined label: their own (anniversary, spouse ...) are not among
    // those the editors offer.
    if (const auto other = d->otherLabels.find(fieldID); other != d->otherLabels.end()) {
        *other = former ? ExLabel::former(*other) : ExLabel::restoredAny(*other);
        found = true;
    }
    if (!found)
        throw AddressBookError(AddressBookError::Code::notFound);

    auto write = save(std::move(*d), base);
    co_await std::move(write);
}

QCoro::Task<void> PeopleListEdits::deleteContact(QString id)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the deletion"));
    QPointer<PeopleList> self(&m_list);
    auto removal = m_services.addressBook()->deleteContact(std::move(id));
    co_await std::move(removal);
    if (!self)
        co_return;
    auto reload = m_list.load();
    co_await std::move(reload);
}

} // namespace sol
