#pragma once
// The one way into the address book. The list model holds an AddressBook,
// calls it from the GUI thread and awaits each operation; the one real
// implementation is SystemAddressBook, tests may plug in their own.
//
// Operations 1 to 26 are coroutines whose blocking work runs off the GUI
// thread; access() and storeChanges() are synchronous. Identifiers are
// strings throughout: a person id is any card id that resolves to a unified
// contact, a card id names one card of one account.
//
// Reads that find nothing: card(), unifiedID(), thumbnail() and photos() give
// an absent value or an empty list; draft() is never absent (the optional is
// the interface's, for books that may answer so): a card that cannot be
// fetched, one another program deleted included, throws the store's error.
#include "Platform/Error.h"
#include "SolContactsKit/Model/ContactCircle.h"
#include "SolContactsKit/Model/EntryPairing.h"
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/Model/SolID.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace sol {

class ContactCard;
struct ContactDraft;
struct CardWrite;
struct ChangeOutcome;

// One account of the address book: one container of the store.
struct Account
{
    QString id;
    QString name;
    // Where a new card goes when it names no account.
    bool isDefault = false;

    bool operator==(const Account&) const = default;
    QJsonObject toJson() const;
    static Account fromJson(const QJsonObject& o);
};

inline size_t qHash(const Account& a, size_t seed = 0) noexcept
{
    return qHashMulti(seed, a.id, a.name, a.isDefault);
}

// One card of a person: one contact of one account.
struct CardRef
{
    QString cardID;
    QString unifiedID;
    QString accountID;

    bool operator==(const CardRef&) const = default;
};

// The card ids of the references, in order.
inline QStringList cardIDsOf(const QList<CardRef>& refs)
{
    QStringList ids;
    ids.reserve(refs.size());
    for (const CardRef& r : refs)
        ids.append(r.cardID);
    return ids;
}

inline size_t qHash(const CardRef& r, size_t seed = 0) noexcept
{
    return qHashMulti(seed, r.cardID, r.unifiedID, r.accountID);
}

enum class AddressBookAccess { notDetermined, granted, limited, denied };

// Maps the store's authorization status (0 not determined, 1 restricted,
// 2 denied, 3 authorized, 4 limited); any other value is denied.
AddressBookAccess addressBookAccessFromStatus(int status);

// Everything one full read returns, and the content of the snapshot file.
struct AddressBookSnapshot
{
    QList<Person> people;
    QList<Account> accounts;
    std::optional<QByteArray> historyToken; // only after a detailed read
    std::optional<QDateTime> fullReadAt;    // only after a detailed read

    // Default coding: the token as Base64 text, the time as seconds since
    // 2001-01-01 UTC; both keys are left out when absent.
    QJsonObject toJson() const;
    static AddressBookSnapshot fromJson(const QJsonObject& o);
};

// What a read of the change history returns.
struct AddressBookChanges
{
    bool startOver = false;
    QList<Person> changed;
    QSet<QString> deleted;
    QHash<QString, QStringList> membership; // unified id -> account ids
    std::optional<QByteArray> token;
};

// The address book's errors meant for the user. tooLarge: a card would be written past what
// the address book reads back whole (the store's cardTooLarge), so nothing was written.
class AddressBookError : public Error
{
public:
    enum class Code { readOnly, notFound, hasNote, tooLarge };

    explicit AddressBookError(Code code);
    Code code() const noexcept { return m_code; }
    static QString messageFor(Code code);

    bool operator==(const AddressBookError& other) const noexcept { return m_code == other.m_code; }

private:
    Code m_code;
};

// The stream of store-changed notices: one changed() per change of the
// store, in order, until ended(). The consumer owns it; dropping it stops
// the delivery.
class StoreNotices : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
    void ended();
};

class AddressBook
{
public:
    virtual ~AddressBook() = default;

    virtual AddressBookAccess access() const = 0;                                                 // 0
    virtual QCoro::Task<AddressBookAccess> requestAccess() = 0;                                   // 1
    virtual QCoro::Task<AddressBookSnapshot> readAll(bool details) = 0;                           // 2
    virtual QCoro::Task<std::optional<ContactCard>> card(QString id) = 0;                         // 3
    virtual QCoro::Task<std::optional<ContactDraft>> draft(QString id) = 0;                       // 4
    // Adds the draft as a new card in its account (the default one when it names none) and returns
    // the card's id. Only a new card: a draft with an id throws std::logic_error, since a card
    // already in the book is written only as a change (saveChange below).
    virtual QCoro::Task<QString> save(ContactDraft draft) = 0;                                    // 5
    virtual QCoro::Task<void> deleteContact(QString id) = 0;                                      // 6
    virtual QCoro::Task<QString> ensureSolID(QString cardID) = 0;                                 // 7
    virtual QCoro::Task<void> setHidden(bool hidden, QString cardID) = 0;                         // 8
    virtual QCoro::Task<void> setCircle(std::optional<ContactCircle> circle, QString cardID) = 0; // 9
    virtual QCoro::Task<void> setContactPhoto(QByteArray picture, QString personID) = 0;          // 10
    virtual QCoro::Task<QList<Person>> people(QStringList ids) = 0;                               // 11
    virtual QCoro::Task<QList<CardRef>> cards(QStringList ids) = 0;                               // 12
    virtual QCoro::Task<void> deleteCard(QString cardID) = 0;                                     // 13
    virtual QCoro::Task<QSet<QString>> allIDs() = 0;                                              // 14
    virtual QCoro::Task<QList<QByteArray>> vCards(QStringList cardIDs) = 0;                       // 15
    virtual QCoro::Task<QString> restore(QByteArray vCard, std::optional<QString> into) = 0;      // 16
    virtual QCoro::Task<std::optional<QString>> unifiedID(QString cardID) = 0;                    // 17
    virtual QCoro::Task<void> writeAnchor(SolID::Anchor anchor, QString cardID) = 0;              // 18
    virtual QCoro::Task<void> copyPhoto(QString from, QString to) = 0;                            // 19
    virtual QCoro::Task<QList<QByteArray>> photos(QStringList personIDs) = 0;                     // 20
    virtual QCoro::Task<std::optional<QStringList>> notes(QStringList cardIDs) = 0;               // 21
    virtual QCoro::Task<void> setNote(QString note, QStringList cardIDs) = 0;                     // 22
    virtual QCoro::Task<int> restoreHeldNotes() = 0;                                              // 23
    virtual QCoro::Task<AddressBookChanges> changes(QByteArray since) = 0;                        // 24
    virtual QCoro::Task<QHash<QString, QStringList>> membership() = 0;                            // 25
    virtual QCoro::Task<std::optional<QByteArray>> thumbnail(QString id) = 0;                     // 26
    virtual std::unique_ptr<StoreNotices> storeChanges() = 0;                                     // 27

    // Writes what the user changed from `base` (the card as an editor read it) to `edited` onto
    // the card as it is when the write happens, so that what another program wrote meanwhile
    // stays (CardChange::rebase). A change that lands between this write's own read and its
    // write is caught by the store and the change is put onto the card again. Where both changed
    // the same field or entry, nothing is written and the outcome says so. A card gone throws
    // AddressBookError(notFound). Numbers are read by `phones` where given (the reading of the
    // save or merge the write is part of, holding the card's numbers as the caller read them).
    virtual QCoro::Task<ChangeOutcome> saveChange(ContactDraft base, ContactDraft edited,
                                                  EntryPairing::SharedReading phones = {}) = 0;

    // Deletes the card only while it is still the version `kept` holds: its vCard as vCards() gave
    // it, the copy the caller keeps (a Trash file). A card another program changed since is left
    // in place and its vCard as it is now is returned, for the caller to keep that version before
    // it deletes again from it; absent once the card is deleted. A card gone throws
    // AddressBookError(notFound), as deleteCard() does.
    virtual QCoro::Task<std::optional<QByteArray>> deleteCardAsKept(QString cardID, QByteArray kept) = 0;

    // Writes nothing: throws AddressBookError(tooLarge) when one of the cards, written as told,
    // would be more than the address book reads back whole, so a write of several steps can
    // fail before its first one. Other failures (a card gone) are the writes' own to report. An
    // address book without such a limit checks nothing. A stop requested ends the check early,
    // having found nothing: its asker no longer wants the answer.
    virtual QCoro::Task<void> checkWrites(QList<CardWrite> writes, std::stop_token stop);

    // What keeps a card's note (the card as it is, with that note) in the Trash before a held note
    // is written over it; throws when it cannot, and the held note then waits.
    using NoteKeeper = std::function<QCoro::Task<void>(QString cardID, QString note)>;
    // Hands over the keeper (empty: none). True when held notes wait for one, so that the caller
    // runs restoreHeldNotes() again. A book that holds no notes needs none.
    virtual bool setNoteKeeper(NoteKeeper keeper)
    {
        Q_UNUSED(keeper);
        return false;
    }

    // Begins, in the background, what every read needs first (opening the address book), so that
    // it overlaps the building of the window. Returns at once; a book that opens at once has
    // nothing to do.
    virtual void prepare() {}

    // readAll(false), whose people carry their account identifiers, and which may hand the people
    // read so far to firstPart once, early, on the reading thread, so a first launch can show them
    // while the rest is read. The result holds every person, those of the first part included.
    virtual QCoro::Task<AddressBookSnapshot> readNames(std::function<void(AddressBookSnapshot)> firstPart)
    {
        Q_UNUSED(firstPart);
        return readAll(false);
    }

    // readAll(true), which may hand each batch of people to eachPart as soon as it is read, on the
    // reading thread, so that the list can let go of the names pass's records for them before the
    // whole book is read. The result holds every person, those of the parts included.
    virtual QCoro::Task<AddressBookSnapshot> readDetails(std::function<void(QList<Person>)> eachPart)
    {
        Q_UNUSED(eachPart);
        return readAll(true);
    }
};

} // namespace sol
