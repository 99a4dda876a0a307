#pragma once
// The address book on the system's contact store (the folder tree of vCards).
//
// Every operation stands alone: it captures its arguments, runs its blocking
// work on a pool thread (user-initiated, or utility for allIDs() and
// thumbnail()) with a contact store object of its own, and the caller awaits
// the result (requestAccess() too, since opening a store may scan the
// folders). The card and picture reads (card(), thumbnail() and the
// picture step of photos()) share one store object per root, made on first
// use. The store links no cards, so a card's unified identifier is its card
// identifier.
//
// Read side: SystemAddressBookRead.cpp (permission, full read, membership,
// change history, store notices; what the store skips or reads only partly
// goes to the app's log, under "store") and SystemAddressBookCard.cpp (single cards,
// drafts, people, cards of a person, identifiers, pictures). Write side:
// SystemAddressBookWrite.cpp.
#include "Platform/ContactStore/ContactStore.h"
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/AddressBook/CardWrite.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/ContactDraft.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace sol {

class SystemAddressBook : public AddressBook
{
public:
    // The address book at ContactStore::defaultRootPath() as it is now.
    SystemAddressBook();
    // The address book at the given root (tests, benchmarks).
    explicit SystemAddressBook(QString rootPath);

    const QString& rootPath() const { return m_rootPath; }

    AddressBookAccess access() const override;                                                 // 0
    QCoro::Task<AddressBookAccess> requestAccess() override;                                   // 1
    QCoro::Task<AddressBookSnapshot> readAll(bool details) override;                           // 2
    QCoro::Task<std::optional<ContactCard>> card(QString id) override;                         // 3
    QCoro::Task<std::optional<ContactDraft>> draft(QString id) override;                       // 4
    QCoro::Task<QString> save(ContactDraft draft) override;                                    // 5
    QCoro::Task<ChangeOutcome> saveChange(ContactDraft base, ContactDraft edited,
                                          EntryPairing::SharedReading phones = {}) override;
    QCoro::Task<std::optional<QByteArray>> deleteCardAsKept(QString cardID, QByteArray kept) override;
    QCoro::Task<void> deleteContact(QString id) override;                                      // 6
    QCoro::Task<QString> ensureSolID(QString cardID) override;                                 // 7
    QCoro::Task<void> setHidden(bool hidden, QString cardID) override;                         // 8
    QCoro::Task<void> setCircle(std::optional<ContactCircle> circle, QString cardID) override; // 9
    QCoro::Task<void> setContactPhoto(QByteArray picture, QString personID) override;          // 10
    QCoro::Task<QList<Person>> people(QStringList ids) override;                               // 11
    QCoro::Task<QList<CardRef>> cards(QStringList ids) override;                               // 12
    QCoro::Task<void> deleteCard(QString cardID) override;                                     // 13
    QCoro::Task<QSet<QString>> allIDs() override;                                              // 14
    QCoro::Task<QList<QByteArray>> vCards(QStringList cardIDs) override;                       // 15
    QCoro::Task<QString> restore(QByteArray vCard, std::optional<QString> into) override;      // 16
    QCoro::Task<std::optional<QString>> unifiedID(QString cardID) override;                    // 17
    QCoro::Task<void> writeAnchor(SolID::Anchor anchor, QString cardID) override;              // 18
    QCoro::Task<void> copyPhoto(QString from, QString to) override;                            // 19
    QCoro::Task<QList<QByteArray>> photos(QStringList personIDs) override;                     // 20
    QCoro::Task<std::optional<QStringList>> notes(QStringList cardIDs) override;               // 21
    QCoro::Task<void> setNote(QString note, QStringList cardIDs) override;                     // 22
    QCoro::Task<int> restoreHeldNotes() override;                                              // 23
    QCoro::Task<AddressBookChanges> changes(QByteArray since) override;                        // 24
    QCoro::Task<QHash<QString, QStringList>> membership() override;                            // 25
    QCoro::Task<std::optional<QByteArray>> thumbnail(QString id) override;                     // 26
    std::unique_ptr<StoreNotices> storeChanges() override;                                     // 27
    QCoro::Task<void> checkWrites(QList<CardWrite> writes, std::stop_token stop) override;
    QCoro::Task<AddressBookSnapshot> readNames(std::function<void(AddressBookSnapshot)> firstPart) override;
    QCoro::Task<AddressBookSnapshot> readDetails(std::function<void(QList<Person>)> eachPart) override;
    // restoreHeldNotes() writes back the notes of the notes-in-flight journal, one a card, as the
    // card's note meets them: a lifted note left the card without one, so a card still without a
    // note gets it back and a card that has it already needs nothing. A card another device gave
    // a note since has that note kept (the keeper) before the held note is written; with no
    // keeper, or one that fails, both stay as they are until a later run. It returns how many
    // left the journal. One run at a time: a call during a run has it go round once more, and
    // returns 0.
    bool setNoteKeeper(NoteKeeper keeper) override;
    // Opens the store on a pool thread: its first open lists and files every card file.
    void prepare() override;
    // How many people readNames() gathers before it hands them over (tests use a few).
    void setFirstPartSize(qsizetype people) { m_firstPartSize = people; }

    // --- pieces shared by the readers and the writers (all blocking) ---

    // The eight name and company keys of the quick pass.
    static ContactKeys quickKeys();
    // The quick keys and the twelve list, picture and date keys of the
    // detailed pass.
    static ContactKeys detailedKeys();
    // Every key the contact page shows (23 keys).
    static ContactKeys cardKeys();

    // Unified contact id -> the ids of the containers holding a card of it,
    // each list in container order. Logs its timing on "accounts".
    static QHash<QString, QStringList> readMembership(const ContactStore& store, const QList<Container>& containers);

    // The account name of a container: its trimmed name, unless that is
    // empty, "Card" or "Contacts"; then a name by the container's type.
    static QString accountName(const Container& container, const ContactStore& store);
    static QString accountName(const Container& container, const QString& defaultContainerID);

    // A Person of one contact (fetched with detailedKeys(), or quickKeys()
    // when not detailed); memberIDs stays empty.
    static Person person(const Contact& contact, bool detailed, const QStringList& accountIDs);
    // person() of each contact, in order, with its membership entry.
    static QList<Person> convert(const QList<Contact>& contacts, bool detailed,
                                 const QHash<QString, QStringList>& membership);
    // How many fields of the contact are filled (anchor URLs do not count).
    static qint64 filledCount(const Contact& contact);
    // Street, city and state, the empty ones left out, joined by a blank.
    static QString placeText(const PostalAddress& address);

    // The picture as a JPEG whose longest side is at most `longestSide`,
    // turned upright by its orientation; absent when it does not decode.
    static std::optional<QByteArray> downscaledJPEG(const QByteArray& picture, int longestSide);

    // The per-account cards of the given people: the cards a search by the
    // person's name (else company, else first e-mail address, else
    // identifier) finds whose unified contact is one of the given ids, each
    // with its account; the person's own card always counts, also when the
    // search text finds nothing. Lookups that fail are passed over; a failed
    // search throws. No order.
    static QList<CardRef> cardsOf(const ContactStore& store, const QStringList& ids);
    // The full card of a contact fetched with cardKeys().
    static ContactCard cardFromContact(const Contact& contact);

    // --- write side: pieces shared by the writers (SystemAddressBookWrite*.cpp) ---

    // Executes the request; on the passing error 134040 logs, waits 0.3 s and
    // tries once more. A card the store will not write because it would be
    // too large to read back is AddressBookError tooLarge. Blocking.
    static void saveWithRetry(ContactStore& store, SaveRequest& request);
    // The store's refusal to change a card with a note (134092), or
    // AddressBookError hasNote.
    static bool isNoteRefusal(const std::exception& error);

    // Called on the writing thread each time saveChange (or a note's write) has read the card and
    // is about to write it, with the card's id; tests write the card there, as another program
    // would, to land a change between the read and the write. Process-wide; empty ends it.
    using BeforeWriteHook = std::function<void(const QString& cardID)>;
    static void setBeforeWriteHookForTesting(BeforeWriteHook hook);
    static void runBeforeWriteHook(const QString& cardID);
    // The same for deleteCardAsKept: called each time it has found the card as kept and is about
    // to delete it, so a test can change the card in that gap.
    static void setBeforeDeleteHookForTesting(BeforeWriteHook hook);
    static void runBeforeDeleteHook(const QString& cardID);
    // The same for a card with a note, which the store would not delete: called once the first
    // look found it as kept, before the scripting peer's delete is queued.
    static void setBeforePeerDeleteHookForTesting(BeforeWriteHook hook);
    static void runBeforePeerDeleteHook(const QString& cardID);
    // One script that runs `body` on every card of the contact of `cardID`
    // through the Contacts scripting peer, saved once.
    QCoro::Task<void> writeThroughContactsApp(QString cardID, QString body);
    // Reads the card's anchor (a fresh one when it has none), changes it and
    // writes it back as the card's first URL entry. Returns the URL body for
    // the scripting peer when the store refused because of a note.
    QCoro::Task<std::optional<QString>> changeAnchor(QString cardID, std::function<void(SolID::Anchor&)> change);
    // ensureSolID()'s work: the card's identifier, written when missing.
    QCoro::Task<QString> writeMissingSolID(QString cardID);

protected:
    // A new store object on this address book's root.
    ContactStore openStore() const;
    // The one store object of the card and picture reads, per root.
    ContactStore sharedStore() const;

private:
    // What save and saveChange share: without a base the draft as a new card, with one only what
    // changed, onto the card as it is.
    QCoro::Task<ChangeOutcome> saveDraft(ContactDraft draft, std::optional<ContactDraft> base,
                                         EntryPairing::SharedReading phones = {});

    // One pass over the journal; restoreHeldNotes() runs them one at a time.
    QCoro::Task<int> restoreHeldNotesOnce();

    QString m_rootPath;
    NoteKeeper m_noteKeeper;
    bool m_restoring = false;
    bool m_restoreAgain = false;
    bool m_notesAwaitKeeper = false;
    // More than the tallest window shows (the snapshot's head keeps as many rows), and no more
    // than the store's first batch of files holds, so the window shows people after one batch.
    qsizetype m_firstPartSize = 120;
};

} // namespace sol
