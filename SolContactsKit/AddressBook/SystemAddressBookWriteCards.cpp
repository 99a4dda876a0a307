// Contact photos, deleting cards and contacts, vCards and restore.
#include "SolContactsKit/AddressBook/SystemAddressBook.h"

#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/AddressBook/NoteGuard.h"
#include "SolContactsKit/AddressBook/SystemAddressBookWriteSupport.h"
#include "SolContactsKit/Tasks.h"

#include <QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace sol {

using writes::log;

namespace {

const ContactKeys photoKeys{ContactKey::identifier, ContactKey::imageData};

// The plain picture write: true when the store refused it because of a note.
bool writePicture(const QString& root, const QString& id, const QByteArray& picture)
{
    ContactStore store(root);
    Contact contact;
    try {
        contact = store.unifiedContact(id, photoKeys);
    } catch (const std::exception&) {
        throw AddressBookError(AddressBookError::Code::notFound);
    }
    contact.setImageData(picture);
    if (writes::updateRefusedForNote(store, contact))
        return true;
    log().log(QStringLiteral("contact photo set"));
    return false;
}

} // namespace

QCoro::Task<void> SystemAddressBook::setContactPhoto(QByteArray picture, QString personID)
{
    const QString root = m_rootPath;
    auto first = tasks::run(tasks::userInitiated(),
                            [root, personID, picture] { return writePicture(root, personID, picture); });
    if (!co_await std::move(first))
        co_return;
    if (!ContactsAppScript::isEnabled)
        throw AddressBookError(AddressBookError::Code::hasNote);

    auto reading = cards({personID});
    QStringList ids;
    for (const CardRef& r : co_await std::move(reading))
        ids << r.cardID;
    auto noteRead = ContactsAppScript::notes(ids, root);
    const QStringList notes = co_await std::move(noteRead);
    QList<std::pair<QString, QString>> held;
    QHash<QString, QString> journal;
    for (qsizetype i = 0; i < qMin(ids.size(), notes.size()); ++i) {
        if (notes[i].isEmpty())
            continue;
        held.append({ids[i], notes[i]});
        journal.insert(ids[i], notes[i]);
    }
    if (held.isEmpty())
        throw AddressBookError(AddressBookError::Code::hasNote);

    // Every lifted note is on disk before the first one is touched.
    auto holding = tasks::run(tasks::userInitiated(), [journal] { NoteGuard::hold(journal); });
    co_await std::move(holding);
    for (const auto& [id, note] : held) {
        auto clear = writes::setNoteOn(QString(), {id}, root);
        co_await std::move(clear);
    }
    std::exception_ptr pending;
    try {
        auto second = tasks::run(tasks::userInitiated(),
                                 [root, personID, picture] { return writePicture(root, personID, picture); });
        if (co_await std::move(second))
            pending = std::make_exception_ptr(AddressBookError(AddressBookError::Code::hasNote));
    } catch (...) {
        pending = std::current_exception();
    }
    for (const auto& [id, note] : held) {
        auto putBack = writes::setNoteOn(note, {id}, root);
        co_await std::move(putBack);
    }
    auto removing = tasks::run(tasks::userInitiated(), [journal] { NoteGuard::remove(journal); });
    co_await std::move(removing);
    if (pending)
        std::rethrow_exception(pending);
    log().log(QStringLiteral("contact photo set (%1 notes lifted and restored)").arg(held.size()));
}

QCoro::Task<void> SystemAddressBook::copyPhoto(QString from, QString to)
{
    const QString root = m_rootPath;
    // The picture when the target refused it because of a note; nothing when done or when the
    // source has no picture.
    auto task = tasks::run(tasks::userInitiated(), [root, from, to]() -> std::optional<QByteArray> {
        ContactStore store(root);
        std::optional<QByteArray> picture;
        try {
            picture = store.unifiedContact(from, photoKeys).imageData();
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!picture || picture->isEmpty())
            return std::nullopt;
        Contact target;
        try {
            target = store.unifiedContact(to, photoKeys);
        } catch (const std::exception&) {
            // A picture that could not be copied is reported, not passed over in silence.
            throw AddressBookError(AddressBookError::Code::notFound);
        }
        target.setImageData(picture);
        if (writes::updateRefusedForNote(store, target))
            return picture;
        return std::nullopt;
    });
    const std::optional<QByteArray> refused = co_await std::move(task);
    if (!refused)
        co_return;
    // The target carries a note: the picture goes the way of a contact photo, the notes lifted
    // and put back around it, rather than being reported as copied when it was not.
    log().log(QStringLiteral("photo not copied directly: card has a note"));
    auto write = setContactPhoto(*refused, to);
    co_await std::move(write);
}

// --- deleting ---------------------------------------------------------------------------------

namespace {

// The plain delete of one card: true when the store refused it because of a note.
bool deletePlain(const QString& root, const QString& cardID)
{
    ContactStore store(root);
    Contact card;
    try {
        card = store.unifiedContact(cardID, ContactKeys{ContactKey::identifier});
    } catch (const ContactStoreError& e) {
        if (e.code() == ContactStoreError::recordDoesNotExist)
            throw AddressBookError(AddressBookError::Code::notFound);
        throw;
    }
    SaveRequest request;
    request.deleteContact(card);
    if (writes::refusedForNote(store, request))
        return true;
    log().log(QStringLiteral("deleted one card"));
    return false;
}

// The delete of a card with a note, which the store leaves to the scripting peer.
QCoro::Task<void> deleteThroughPeer(QString root, QString cardID)
{
    auto run = writes::runScript(ContactsAppScript::deleteScript(cardID), root);
    co_await std::move(run);
    log().log(QStringLiteral("deleted one card through the Contacts scripting peer (it has a note)"));
}

QCoro::Task<void> deleteOne(QString root, QString cardID)
{
    auto plain = tasks::run(tasks::userInitiated(), [root, cardID] { return deletePlain(root, cardID); });
    if (!co_await std::move(plain))
        co_return;
    auto peer = deleteThroughPeer(std::move(root), std::move(cardID));
    co_await std::move(peer);
}

// The keys a card is fetched with to be written out as a vCard: every key, its picture included.
ContactKeys vCardKeys()
{
    ContactKeys keys = contactvcard::descriptorForRequiredKeys();
    keys.insert(ContactKey::imageData);
    return keys;
}

// The card as vCards() gives it; a card not there is AddressBookError notFound.
Contact fetchForVCard(const ContactStore& store, const QString& cardID)
{
    try {
        return store.unifiedContact(cardID, vCardKeys());
    } catch (const ContactStoreError& e) {
        if (e.code() == ContactStoreError::recordDoesNotExist)
            throw AddressBookError(AddressBookError::Code::notFound);
        throw;
    }
}

// How often a card's vCard is read again when its file changes between the card's fetch and the
// reading of its stored form (another card of the file written meanwhile, say).
constexpr int vCardReadAttempts = 8;

// The card as vCards() gives it, with its vCard.
struct CardAndVCard
{
    Contact card;
    QByteArray vCard;
};

CardAndVCard readWithVCard(const ContactStore& store, const QString& cardID)
{
    for (int attempt = 1;; ++attempt) {
        Contact card = fetchForVCard(store, cardID);
        try {
            QByteArray vCard = contactvcard::dataWithContacts({card});
            return {std::move(card), std::move(vCard)};
        } catch (const ContactStoreError& e) {
            if (e.code() != ContactStoreError::changedElsewhere || attempt >= vCardReadAttempts)
                throw;
        }
    }
}

// How often a delete meets a card that keeps being written between its read and its delete, with
// nothing changed in what it holds (another card of its file, say), before it gives up.
constexpr int deleteAttempts = 8;

// What a delete of a card as kept came to.
struct KeptDelete
{
    std::optional<QByteArray> newer; // the card now, when it is not the version kept
    bool refusedForNote = false;     // the store would not delete it: the scripting peer does
};

// Deletes the card while it reads as `kept`. The store refuses the delete when the card changed
// after this read (ContactStoreError changedElsewhere): it is read again, and found newer.
KeptDelete deleteAsKeptBlocking(const QString& root, const QString& cardID, const QByteArray& kept)
{
    for (int attempt = 1;; ++attempt) {
        ContactStore store(root);
        auto [card, now] = readWithVCard(store, cardID);
        if (now != kept) {
            log().log(QStringLiteral("delete: the card changed since its copy was made; left for the newer copy"));
            return {std::move(now)};
        }
        SystemAddressBook::runBeforeDeleteHook(cardID);
        SaveRequest request;
        request.deleteContact(card);
        try {
            if (writes::refusedForNote(store, request))
                return {std::nullopt, true};
            log().log(QStringLiteral("deleted one card"));
            return {};
        } catch (const ContactStoreError& e) {
            if (e.code() == ContactStoreError::recordDoesNotExist)
                throw AddressBookError(AddressBookError::Code::notFound);
            if (e.code() != ContactStoreError::changedElsewhere || attempt >= deleteAttempts)
                throw;
        }
    }
}

// The delete of a noted card as kept, through the scripting peer. The card is read again on the
// script queue, right before the peer's delete and after every script queued before it: a card
// written since the worker's look (a device's sync landing in between) is not deleted, and comes
// back as it is now, as on the direct route.
QCoro::Task<std::optional<QByteArray>> deleteAsKeptThroughPeer(QString root, QString cardID, QByteArray kept)
{
    if (!ContactsAppScript::isEnabled)
        throw AddressBookError(AddressBookError::Code::hasNote);
    auto ready = ContactsAppScript::ensureReady();
    co_await std::move(ready);
    struct Outcome
    {
        std::optional<QByteArray> newer;
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run(&ContactsAppScript::queue(), [root, cardID, kept] {
        Outcome out;
        try {
            ContactStore store(root);
            QByteArray now = readWithVCard(store, cardID).vCard;
            if (now != kept)
                out.newer = std::move(now);
            else
                ContactsAppScript::execute(ContactsAppScript::deleteScript(cardID), root);
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (outcome.newer) {
        log().log(QStringLiteral("delete: the card changed since its copy was made; left for the newer copy"));
        co_return std::move(outcome.newer);
    }
    log().log(QStringLiteral("deleted one card through the Contacts scripting peer (it has a note)"));
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> SystemAddressBook::deleteCardAsKept(QString cardID, QByteArray kept)
{
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(),
                           [root, cardID, kept] { return deleteAsKeptBlocking(root, cardID, kept); });
    KeptDelete outcome = co_await std::move(task);
    if (outcome.newer)
        co_return std::move(outcome.newer);
    if (!outcome.refusedForNote)
        co_return std::nullopt;
    runBeforePeerDeleteHook(cardID);
    auto peer = deleteAsKeptThroughPeer(root, cardID, std::move(kept));
    co_return co_await std::move(peer);
}

QCoro::Task<void> SystemAddressBook::deleteCard(QString cardID)
{
    auto task = deleteOne(m_rootPath, std::move(cardID));
    co_await std::move(task);
}

QCoro::Task<void> SystemAddressBook::deleteContact(QString id)
{
    auto reading = cards({id});
    const QList<CardRef> refs = co_await std::move(reading);
    if (refs.isEmpty())
        throw AddressBookError(AddressBookError::Code::notFound);
    for (const CardRef& r : refs) {
        auto task = deleteOne(m_rootPath, r.cardID);
        co_await std::move(task);
    }
    log().log(QStringLiteral("deleted contact (%1 cards)").arg(refs.size()));
}

// --- vCards and restore -----------------------------------------------------------------------

QCoro::Task<QList<QByteArray>> SystemAddressBook::vCards(QStringList cardIDs)
{
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(), [root, cardIDs] {
        ContactStore store(root);
        QList<QByteArray> out;
        for (const QString& id : cardIDs)
            out << readWithVCard(store, id).vCard;
        return out;
    });
    co_return co_await std::move(task);
}

QCoro::Task<QString> SystemAddressBook::restore(QByteArray vCard, std::optional<QString> into)
{
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(), [root, vCard, into] {
        ContactStore store(root);
        // Untrusted bytes: a failure to read them is thrown before anything is written.
        const QList<Contact> cards = contactvcard::contactsWithData(vCard);
        if (cards.isEmpty())
            throw AddressBookError(AddressBookError::Code::notFound);
        std::optional<QString> target;
        if (into) {
            try {
                for (const Container& c : store.containers())
                    if (c.identifier == *into)
                        target = into;
            } catch (const std::exception&) {
            }
        }
        SaveRequest request;
        request.addContact(cards.first(), target);
        if (writes::refusedForNote(store, request))
            throw AddressBookError(AddressBookError::Code::hasNote);
        log().log(QStringLiteral("restored a card"));
        return request.addedContacts().first().identifier();
    });
    co_return co_await std::move(task);
}

} // namespace sol
