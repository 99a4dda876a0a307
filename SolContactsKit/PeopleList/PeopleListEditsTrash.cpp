// The Trash: people leave the address book by being written into one Trash
// file first and deleted afterwards, and come back from it card by card.
// A card is never deleted before a copy of it is on disk, and a Trash file is
// never removed before every card of it is back.
#include "SolContactsKit/PeopleList/PeopleListEdits.h"

#include "SolContactsKit/Activity.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QPointer>

#include <algorithm>

namespace sol {

namespace {

// The one line each permanent deletion leaves in the app log, so that a
// user who misses someone can find out what went and when: the files by
// name, which is all the log needs (their titles are already in it).
QString goneForGood(const QString& how, const QStringList& files)
{
    QStringList quoted;
    quoted.reserve(files.size());
    for (const QString& name : files)
        quoted << QStringLiteral("\u201C%1\u201D").arg(name);
    return QStringLiteral("%1: %2 deleted for good%3%4")
        .arg(how,
             files.size() == 1 ? QStringLiteral("1 Trash item") : QStringLiteral("%1 Trash items").arg(files.size()),
             files.isEmpty() ? QString() : QStringLiteral(": "), quoted.join(QStringLiteral(", ")));
}

} // namespace

namespace {

QCoro::Task<void> keepNoteOf(QPointer<PeopleList> list, QString cardID, QString note)
{
    if (!list)
        throw Error(QStringLiteral("The list closed before a card's note could be kept."));
    auto keeping = list->edits().keepCardNote(std::move(cardID), std::move(note));
    co_await std::move(keeping);
}

QCoro::Task<void> restoreHeld(std::shared_ptr<AddressBook> book)
{
    co_await book->restoreHeldNotes();
}

} // namespace

void PeopleListEdits::setTrash(std::shared_ptr<ContactTrash> trash)
{
    m_services.trashStore() = std::move(trash);
    loadTrash();
    // Held notes that met a newer note on their card wait for the Trash to keep that one.
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    if (!book)
        return;
    AddressBook::NoteKeeper keeper;
    if (m_services.trashStore()) {
        QPointer<PeopleList> list(&m_list);
        keeper = [list](QString cardID, QString note) { return keepNoteOf(list, std::move(cardID), std::move(note)); };
    }
    if (book->setNoteKeeper(std::move(keeper)) && m_list.access() == AddressBookAccess::granted)
        restoreHeld(book);
}

QCoro::Task<void> PeopleListEdits::keepCardNote(QString cardID, QString note)
{
    if (!m_services.trashStore())
        throw Error(QStringLiteral("Without a Trash a card's note can't be kept."));
    const std::optional<Person> p = m_list.person(cardID);
    auto keeping = keepEarlierVersions({cardID}, p ? p->displayName() : QString(), QStringLiteral("the note put back"),
                                       QStringList{note});
    co_await std::move(keeping);
}

QCoro::Task<void> PeopleListEdits::loadTrash()
{
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<ContactTrash> store = m_services.trashStore();
    if (!store) {
        m_services.setTrashItems({});
        co_return;
    }
    const QList<TrashItem> items = co_await store->items();
    // A store handed over meanwhile has started its own reload; this listing
    // is of the store before it.
    if (self && m_services.trashStore() == store)
        m_services.setTrashItems(items);
}

QHash<QString, QString> PeopleListEdits::accountNames() const
{
    QHash<QString, QString> names;
    for (const Account& a : std::as_const(m_list.accounts()))
        if (!names.contains(a.id))
            names.insert(a.id, a.name);
    return names;
}

QList<TrashFile::Card> PeopleListEdits::trashCards(const QList<CardRef>& cards, const QList<QByteArray>& vCards,
                                                   const QList<CardRef>& allCards,
                                                   const std::optional<QStringList>& notes,
                                                   const QHash<QString, QString>& names)
{
    QList<TrashFile::Card> out;
    const qsizetype n = std::min(cards.size(), vCards.size());
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const CardRef& card = cards[i];
        TrashFile::Card t;
        t.accountID = card.accountID;
        const auto name = names.constFind(card.accountID);
        t.accountName = name != names.cend() ? *name : card.accountID;
        t.vcard = vCards[i];
        const qsizetype at = allCards.indexOf(card);
        if (notes && at >= 0 && at < notes->size() && !notes->at(at).isEmpty())
            t.note = notes->at(at);
        out.append(t);
    }
    return out;
}

QCoro::Task<void> PeopleListEdits::trashThenDelete(TrashFile file, QStringList cardIDs)
{
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    std::shared_ptr<ContactTrash> store = m_services.trashStore();
    const SolLog log = m_services.log();
    auto adding = store->add(file);
    QString fileID = co_await std::move(adding);
    // Each newer version read is one more Trash file written: a card that keeps being rewritten
    // is left in the book after a few.
    constexpr int rounds = 4;
    for (qsizetype i = 0; i < cardIDs.size() && i < file.cards.size(); ++i) {
        for (int round = 0;; ++round) {
            auto deleting = book->deleteCardAsKept(cardIDs[i], file.cards[i].vcard);
            std::optional<QByteArray> newer = co_await std::move(deleting);
            if (!newer)
                break;
            if (round >= rounds)
                throw Error(QStringLiteral("Another program kept changing this contact while it was being deleted. "
                                           "It was left in place; try again."));
            file.cards[i].vcard = std::move(*newer);
            auto noteRead = book->notes({cardIDs[i]});
            if (const std::optional<QStringList> note = co_await std::move(noteRead); note && !note->isEmpty())
                file.cards[i].note = note->first().isEmpty() ? std::nullopt : std::optional<QString>(note->first());
            auto replacing = store->add(file);
            const QString replacement = co_await std::move(replacing);
            auto removing = store->remove(fileID);
            co_await std::move(removing);
            // Named, so that whoever misses a Trash file finds where its cards went.
            log.log(QStringLiteral("trash: a card changed after its copy was made; the Trash keeps its newer version: "
                                   "\u201C%1\u201D replaces \u201C%2\u201D")
                        .arg(replacement, fileID));
            fileID = replacement;
        }
    }
}

QCoro::Task<void> PeopleListEdits::moveToTrash(QStringList ids)
{
    // One person is the whole step: asked to stop, the Trash ends the person
    // it is moving and leaves the rest in the book.
    WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the move to the Trash"), WorkUnderWay::Steps::whole);
    const ActivityScope trashing(QStringLiteral("move to Trash"));
    std::shared_ptr<ContactTrash> store = m_services.trashStore();
    if (!store)
        throw MergeError(MergeError::Code::noTrashForDelete);
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const SolLog log = m_services.log();

    const QHash<QString, QString> names = accountNames();

    const QList<Person> people = distinctPeople(ids);
    if (people.isEmpty())
        co_return;

    // Other moves to the Trash may be running; each takes out only what it put in.
    QSet<QString> mine;
    for (const Person& p : people)
        if (!m_services.trashPending().contains(p.id()))
            mine.insert(p.id());
    m_services.trashPending().unite(mine);
    m_list.rebuild();
    m_services.setTrashProgress(PeopleList::TrashProgress{0, int(people.size())});

    QStringList refetchIDs;
    std::exception_ptr firstFailure;
    bool stopped = false;
    qint64 done = 0;
    job.setProgress(0, people.size());
    for (const Person& p : std::as_const(people)) {
        if (job.stopAsked()) {
            log.log(QStringLiteral("move to the Trash stopped after %1 of %2 people").arg(done).arg(people.size()));
            stopped = true;
            break;
        }
        const QStringList personCards = m_list.cardIDs(p.id());
        try {
            const QList<CardRef> cards = co_await book->cards(personCards);
            if (cards.isEmpty())
                throw AddressBookError(AddressBookError::Code::notFound);
            const QStringList cardList = cardIDsOf(cards);
            const QList<QByteArray> vCards = co_await book->vCards(cardList);
            const std::optional<QStringList> notes = co_await book->notes(cardList);

            TrashFile file;
            file.version = 1;
            file.name = p.displayName();
            file.deletedAt = QDateTime::currentDateTimeUtc();
            file.cards = trashCards(cards, vCards, cards, notes, names);
            co_await trashThenDelete(std::move(file), cardList);
            log.log(QStringLiteral("trashed %1 cards").arg(cards.size()));
        } catch (const std::exception& e) {
            log.error(QStringLiteral("trash failed for one person: ") + describe(e));
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
        if (!self)
            co_return;
        refetchIDs.append(personCards);
        job.setProgress(++done, people.size());
        if (std::optional<TrashProgress> progress = m_list.trashProgress()) {
            ++progress->done;
            m_services.setTrashProgress(progress);
        }
    }

    co_await m_list.refetch(refetchIDs);
    if (!self)
        co_return;
    co_await loadTrash();
    if (!self)
        co_return;
    m_services.trashPending().subtract(mine);
    // People that could not be trashed are still in the address book: show
    // them again (the refetch rebuilt the list while they were left out).
    if (firstFailure || stopped)
        m_list.rebuild();
    m_services.setTrashProgress(std::nullopt);
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

QCoro::Task<std::optional<QString>> PeopleListEdits::restore(TrashItem item)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the restore"));
    const ActivityScope restoring(QStringLiteral("restore from Trash"));
    std::shared_ptr<ContactTrash> store = m_services.trashStore();
    if (!store)
        throw MergeError(MergeError::Code::noTrashForRestore);
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const SolLog log = m_services.log();

    const TrashFile file = co_await store->file(item.id);

    QStringList added;    // the new cards, in file order
    QStringList restored; // their contacts, as the list will know them
    std::exception_ptr noteFailure;
    for (const TrashFile::Card& card : file.cards) {
        std::exception_ptr addFailure;
        QString newID;
        try {
            auto adding = book->restore(card.vcard, card.accountID);
            newID = co_await std::move(adding);
        } catch (...) {
            addFailure = std::current_exception();
        }
        if (addFailure) {
            // The file stays the one copy of the person: the cards already
            // added go again, so that trying once more does not double them.
            for (const QString& id : std::as_const(added)) {
                try {
                    co_await book->deleteCard(id);
                } catch (const std::exception& e) {
                    log.error(QStringLiteral("restore: couldn't take back a restored card: ") + describe(e));
                }
            }
            std::rethrow_exception(addFailure);
        }
        added.append(newID);

        if (card.note && !card.note->isEmpty()) {
            try {
                auto writing = book->setNote(*card.note, QStringList{newID});
                co_await std::move(writing);
            } catch (...) {
                if (!noteFailure)
                    noteFailure = std::current_exception();
            }
        }
        log.log(QStringLiteral("restore: imported, mapping"));
        const std::optional<QString> unified = co_await book->unifiedID(newID);
        restored.append(unified.value_or(newID));
        log.log(QStringLiteral("restore: mapped"));
    }
    if (!self)
        co_return std::nullopt;

    if (noteFailure) {
        co_await m_list.refetch(restored);
        throw StepError(QStringLiteral("put the note back (the Trash copy is kept)"), noteFailure);
    }

    co_await store->remove(item.id);
    log.log(QStringLiteral("restore: trash file removed"));
    if (!self)
        co_return std::nullopt;
    co_await m_list.refetch(restored);
    log.log(QStringLiteral("restore: refetched"));
    if (!self)
        co_return std::nullopt;
    // Only this entry left the Trash: listing the whole folder again after
    // each restore made restoring many entries quadratic.
    if (m_services.trashStore() == store) {
        QList<TrashItem> items = m_list.trashItems();
        items.removeIf([&](const TrashItem& t) { return t.id == item.id; });
        m_services.setTrashItems(items);
    } else {
        co_await loadTrash();
    }
    log.log(QStringLiteral("restore: done"));
    if (!self || restored.isEmpty())
        co_return std::nullopt;
    const std::optional<Person> p = m_list.person(restored.first());
    if (!p)
        co_return std::nullopt;
    co_return p->id();
}

QCoro::Task<void> PeopleListEdits::deleteFromTrash(TrashItem item)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the deletion from the Trash"));
    const ActivityScope deleting(QStringLiteral("delete from Trash"));
    std::shared_ptr<ContactTrash> store = m_services.trashStore();
    QPointer<PeopleList> self(&m_list);
    const SolLog log = m_services.log();
    if (store) {
        co_await store->remove(item.id);
        log.log(goneForGood(QStringLiteral("Delete Forever"), {item.id}));
    }
    if (self)
        co_await loadTrash();
}

QCoro::Task<void> PeopleListEdits::emptyTrash()
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the emptying of the Trash"));
    const ActivityScope emptying(QStringLiteral("empty Trash"));
    std::shared_ptr<ContactTrash> store = m_services.trashStore();
    QPointer<PeopleList> self(&m_list);
    const SolLog log = m_services.log();
    if (store) {
        QStringList gone;
        std::exception_ptr failure;
        try {
            gone = co_await store->removeAll();
        } catch (const ContactTrash::EmptiedInPart& e) {
            gone = e.removed();
            failure = std::current_exception();
        }
        // What went is gone whether or not the rest could follow.
        log.log(goneForGood(QStringLiteral("Empty Trash"), gone));
        if (failure)
            std::rethrow_exception(failure);
    }
    if (self)
        co_await loadTrash();
}

} // namespace sol
