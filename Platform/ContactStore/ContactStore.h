#pragma once
// The contact store: the address book as a tree of vCard folders.
//
// The root (ContactStore::defaultRootPath(): $SOLCONTACTS_ADDRESSBOOK, else
// $XDG_DATA_HOME/contacts) holds one folder per container (account); every direct subfolder whose
// name does not start with "." is a container, and each ".vcf" file in it holds one card, or
// several (an export dropped in), each a contact of its own. The store's own metadata (container
// types, the default container, what it takes to follow history tokens, the kept identifiers of
// edited entries) lives in ".solcontacts/" at the root and never in the cards. A new, empty root
// gets one local container.
//
// A ContactStore object is cheap and independent: open one per operation, from any thread. All
// objects on one root share one index (the cards' files, their stamps and what finds their cards),
// one change history and one file watcher for the life of the process, so they agree on
// identifiers, history tokens and notices. A fetch that asks for more than identifiers reads the
// cards' files again, so it sees each file as it is. Every call blocks; none may run on the GUI thread. A history token
// outlives the process: the store keeps, in its metadata folder, the stamps of the files it had seen when it handed the
// token out, so a later launch or another process on the same root can follow it by comparing them with the files as
// they are. A token it cannot follow (another root, history removed) gives the drop-everything event.
//
// Card identifiers are built from the container and the file name (and, in a file of several
// cards, the card's UID or name), drawn from [A-Za-z0-9_:-], and resolved only through the index.
// A card keeps its identifier while other cards of its file come and go; one made from its UID or
// name leads to the card also where it goes by the file's alone (see CardFile).
// A card is its own unified contact: its unified identifier is its card identifier. Nothing is
// read or written through a symbolic link that leads out of the root (the store's own folders in
// ".solcontacts/" included), and a picture is read from its card only when a fetch asks for it.
//
// Saves are all or nothing: every file is written to a temporary file in the same folder and
// renamed over the old one. A save of several files leaves a record of its renames before the
// first one (SaveIntent), and a save a crash cut short is finished when the store next opens, so
// it is whole across a crash too. An update writes only the fields the caller changed, into the file as
// it is now, keeping every other property and every other card of the file byte for byte; a card
// the reader could read only partly is copied to ".solcontacts/backup/" first, and the save fails
// when that copy cannot be made. When another program changed one of those fields since
// the read, the save fails with ContactStoreError::changedElsewhere instead of overwriting it.
// A deletion of a contact read with its fields fails the same way when the card no longer holds
// what was read, so a version nobody saw is never deleted unseen.
#include "Platform/ContactStore/ChangeHistory.h"
#include "Platform/ContactStore/Contact.h"
#include "Platform/ContactStore/ContactStoreError.h"
#include "Platform/ContactStore/Container.h"
#include "Platform/ContactStore/FetchRequest.h"
#include "Platform/ContactStore/SaveRequest.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace sol {

class StoreRoot;

// The platform's authorization values.
enum class AuthorizationStatus {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
    limited = 4,
};

// Raises didChange() once for every change of the store: after each successful save of any
// store object on the root, and when the file watcher sees another program change a card or a
// container. Emitted from whichever thread noticed the change; connect with the default
// (auto) connection type.
class ContactStoreNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The notifier of the root, without opening the store (no scan): cheap on any thread. It is
    // the one every store object on the root raises; changes of other programs are noticed once a
    // store object has opened the root and its file watcher runs.
    static ContactStoreNotifier* forRoot(const QString& rootPath);

signals:
    void didChange();
};

class ContactStore
{
public:
    // A store on defaultRootPath().
    ContactStore();
    // A store on the given root folder (created when it does not exist).
    explicit ContactStore(const QString& rootPath);
    ~ContactStore();
    ContactStore(const ContactStore&) = default;
    ContactStore& operator=(const ContactStore&) = default;

    // $SOLCONTACTS_ADDRESSBOOK, else $XDG_DATA_HOME/contacts (~/.local/share/contacts).
    static QString defaultRootPath();
    QString rootPath() const;

    // authorized when the root (or, while it does not exist, its nearest existing parent) can be
    // read and written, denied otherwise; or what setAuthorizationStatusForTesting set.
    static AuthorizationStatus authorizationStatus();
    static AuthorizationStatus authorizationStatus(const QString& rootPath);
    static void setAuthorizationStatusForTesting(std::optional<AuthorizationStatus> status);
    // Runs `completion` once, on the calling thread, before returning: granted when the status is
    // authorized or limited. There is nobody to ask here; tests may inject an error.
    void
    requestAccess(const std::function<void(bool granted, const std::optional<ContactStoreError>& error)>& completion);
    static void setRequestAccessErrorForTesting(std::optional<ContactStoreError> error);

    // The token naming the history of the root as this process sees it now.
    QByteArray currentHistoryToken() const;

    // Every container in folder-name order (or those the predicate selects). Throws.
    QList<Container> containers(const std::optional<ContainerPredicate>& predicate = std::nullopt) const;
    QString defaultContainerIdentifier() const;

    // The contacts the predicate selects, with the given keys. Throws on failure.
    QList<Contact> unifiedContacts(const ContactPredicate& predicate, const ContactKeys& keys) const;
    // One contact; throws recordDoesNotExist when there is none.
    Contact unifiedContact(const QString& identifier, const ContactKeys& keys) const;
    // One callback per contact, grouped by container, in an order that stays the same while the
    // cards do; the callback may set `stop`. The first callbacks come while later files are still
    // to be read. Files that hold no readable card are skipped (and
    // logged once under "com.tirnakel.solcontacts.store"). Throws on failure.
    void enumerateContacts(const ContactFetchRequest& request,
                           const std::function<void(const Contact&, bool& stop)>& block) const;

    // Executes every change of the request, or none. Throws ContactStoreError. A card that would
    // meet a limit of the reader once written (ContactStoreError::cardTooLarge) is not written.
    void execute(SaveRequest& request);
    // What execute() would refuse before writing, found without writing anything: the request is
    // planned against the files as they are now and every card it changes is made in its written
    // form. The note refusal is left out, as the scripting peer makes those changes. Throws
    // ContactStoreError. A stop requested (by a caller that no longer wants the answer) ends the
    // check at its next step, with nothing found: a large card's check need not run to its end.
    void check(const SaveRequest& request, std::stop_token stop = {}) const;

    // The events since the request's token. A token of this process gives the events as they
    // happened; a token of another process (or an earlier launch) gives what differs between the
    // files then and now, one event per card. A token this store cannot follow (another root, its
    // history removed or damaged) gives one dropEverything event. Includes the changes other
    // programs made to the folders, found by a rescan.
    ChangeHistoryResult changeHistory(const ChangeHistoryFetchRequest& request) const;

    // Told, once until the file changes, of every file the store skips or reads only partly (too
    // large, no readable card, not a regular file, a capped photo or property count, a damaged
    // change history), with its path and why: the app puts it in its own log. Process-wide; called
    // on whichever thread read the file, with the store's lock held, so it must not block or call
    // the store. An empty function ends the reports.
    using SkipReporter = std::function<void(const QString& path, const QString& reason)>;
    static void setSkipReporter(SkipReporter reporter);

    // The notifier of this root (one per root, for the life of the process).
    ContactStoreNotifier* notifier() const;

    // The right to change cards that carry a note while the note refusal is on (the scripting peer).
    void setMayChangeNotedCards(bool may) { m_mayChangeNotedCards = may; }

    // Store switches and test hooks, shared by every store object on the root.
    // Refuse (code 134092) a save that changes or deletes a card carrying a note. Off by default.
    void setRefusesNotedCardChanges(bool on);
    bool refusesNotedCardChanges() const;
    // The next `count` executions fail with the passing error 134040, writing nothing.
    void injectPassingErrors(int count);

    // The steps of a save that change the book's files, in order: each staged file renamed into
    // place, each emptied file deleted, then (all done) the save's record removed; on a failure,
    // each file put back as it was.
    enum class SaveStep {
        rename,
        deletion,
        done,
        restore,
    };
    // Called right before each step with the file's path (none for done); false makes the step
    // fail as an I/O error would. For tests of failures half-way and of what a crash leaves.
    // Process-wide; an empty function ends it.
    using SaveStepHook = std::function<bool(SaveStep step, const QString& path)>;
    static void setSaveStepHookForTesting(SaveStepHook hook);

    // A store object with a root state of its own (index, history, no file watcher), as another
    // process on the same folder has. For tests of what is shared across processes.
    static ContactStore separateForTesting(const QString& rootPath);

private:
    explicit ContactStore(std::shared_ptr<StoreRoot> root);

    std::shared_ptr<StoreRoot> m_root;
    bool m_mayChangeNotedCards = false;
};

// vCard serialization of contacts (vCard 3.0).
namespace contactvcard {

// The keys a contact needs for dataWithContacts().
ContactKeys descriptorForRequiredKeys();
// The cards of the contacts, one after the other. Unknown properties of cards read from the store
// or from bytes are kept. Throws propertyNotFetched when a required key is missing, and
// changedElsewhere when a contact's file changed after the contact was fetched (fetch it again).
QByteArray dataWithContacts(const QList<Contact>& contacts);
// The cards the bytes hold, as new contacts (no identifier) that keep their unknown properties.
// Throws vCardMalformed when the bytes hold no readable vCard data.
QList<Contact> contactsWithData(const QByteArray& bytes);

} // namespace contactvcard

} // namespace sol
