// The write side of the system address book: saving drafts and the anchor
// writes, with the routines every writer shares (the retry of a passing
// store error, the note refusal, and the route through the Contacts
// scripting peer for cards the store refuses to change because of a note).
// Photos, deletion, vCards and restore: SystemAddressBookWriteCards.cpp;
// notes: SystemAddressBookNotes.cpp.
#include "SolContactsKit/AddressBook/SystemAddressBook.h"

#include "SolContactsKit/AddressBook/CardWrite.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/AddressBook/SystemAddressBookWriteSupport.h"
#include "SolContactsKit/Model/CardChange.h"
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/SolLog.h"
#include "SolContactsKit/Tasks.h"

#include <QMutex>
#include <QThread>
#include <QUuid>

#include <stdexcept>

namespace sol {

namespace writes {

const SolLog& log()
{
    static const SolLog logger(QString::fromLatin1(SolLog::subsystem), QStringLiteral("store"));
    return logger;
}

QCoro::Task<void> runScript(QString script, QString root)
{
    if (!ContactsAppScript::isEnabled)
        throw AddressBookError(AddressBookError::Code::hasNote);
    auto ready = ContactsAppScript::ensureReady();
    co_await std::move(ready);
    auto run = ContactsAppScript::runChecked(std::move(script), std::move(root));
    co_await std::move(run);
}

QCoro::Task<void> writeBodyToCards(QStringList ids, QString body, QString root)
{
    const qsizetype n = ids.size();
    auto run = runScript(ContactsAppScript::script(body, ids), std::move(root));
    co_await std::move(run);
    log().log(QStringLiteral("wrote %1 cards through the Contacts scripting peer (contact has a note)").arg(n));
}

bool refusedForNote(ContactStore& store, SaveRequest& request)
{
    try {
        SystemAddressBook::saveWithRetry(store, request);
    } catch (const std::exception& error) {
        if (SystemAddressBook::isNoteRefusal(error))
            return true;
        throw;
    }
    return false;
}

bool updateRefusedForNote(ContactStore& store, const Contact& contact)
{
    SaveRequest request;
    request.updateContact(contact);
    return refusedForNote(store, request);
}

} // namespace writes

using writes::log;

// --- shared routines --------------------------------------------------------------------------

void SystemAddressBook::saveWithRetry(ContactStore& store, SaveRequest& request)
{
    try {
        try {
            store.execute(request);
        } catch (const ContactStoreError& e) {
            if (e.code() != ContactStoreError::passing)
                throw;
            log().log(QStringLiteral("save hit 134040; retrying once"));
            QThread::msleep(300);
            store.execute(request);
        }
    } catch (const ContactStoreError& e) {
        if (e.code() != ContactStoreError::cardTooLarge)
            throw;
        log().error(QStringLiteral("save refused: %1 would be too large to read back").arg(e.userInfoText()));
        throw AddressBookError(AddressBookError::Code::tooLarge);
    }
}

namespace {

QMutex& hookLock()
{
    static QMutex lock;
    return lock;
}

SystemAddressBook::BeforeWriteHook& beforeWriteHook()
{
    static SystemAddressBook::BeforeWriteHook hook;
    return hook;
}

SystemAddressBook::BeforeWriteHook& beforeDeleteHook()
{
    static SystemAddressBook::BeforeWriteHook hook;
    return hook;
}

SystemAddressBook::BeforeWriteHook& beforePeerDeleteHook()
{
    static SystemAddressBook::BeforeWriteHook hook;
    return hook;
}

void runHook(SystemAddressBook::BeforeWriteHook& (*which)(), const QString& cardID)
{
    SystemAddressBook::BeforeWriteHook hook;
    {
        const QMutexLocker locked(&hookLock());
        hook = which();
    }
    if (hook)
        hook(cardID);
}

} // namespace

void SystemAddressBook::setBeforeWriteHookForTesting(BeforeWriteHook hook)
{
    const QMutexLocker locked(&hookLock());
    beforeWriteHook() = std::move(hook);
}

void SystemAddressBook::runBeforeWriteHook(const QString& cardID)
{
    runHook(beforeWriteHook, cardID);
}

void SystemAddressBook::setBeforeDeleteHookForTesting(BeforeWriteHook hook)
{
    const QMutexLocker locked(&hookLock());
    beforeDeleteHook() = std::move(hook);
}

void SystemAddressBook::runBeforeDeleteHook(const QString& cardID)
{
    runHook(beforeDeleteHook, cardID);
}

void SystemAddressBook::setBeforePeerDeleteHookForTesting(BeforeWriteHook hook)
{
    const QMutexLocker locked(&hookLock());
    beforePeerDeleteHook() = std::move(hook);
}

void SystemAddressBook::runBeforePeerDeleteHook(const QString& cardID)
{
    runHook(beforePeerDeleteHook, cardID);
}

bool SystemAddressBook::isNoteRefusal(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const AddressBookError*>(&error))
        return e->code() == AddressBookError::Code::hasNote;
    if (const auto* e = dynamic_cast<const ContactStoreError*>(&error))
        return e->code() == ContactStoreError::noteRefusal;
    return false;
}

QCoro::Task<void> SystemAddressBook::writeThroughContactsApp(QString cardID, QString body)
{
    auto read = cards({cardID});
    const QList<CardRef> refs = co_await std::move(read);
    QStringList ids;
    for (const CardRef& r : refs)
        ids << r.cardID;
    if (ids.isEmpty())
        throw AddressBookError(AddressBookError::Code::hasNote);
    auto write = writes::writeBodyToCards(ids, body, m_rootPath);
    co_await std::move(write);
}

// --- saving a draft ---------------------------------------------------------------------------

namespace {

struct SaveOutcome
{
    enum class Kind {
        saved,
        viaContactsApp,
        nameViaContactsApp,
        // Another program changed what the change changes too: nothing written.
        conflict,
    } kind;
    QString id;
    QString body;
    std::optional<ContactDraft> current{};
    QStringList conflicts{};
};

// How often a change is put onto a card that keeps being changed between the read and the write
// before the save gives up.
constexpr int changeAttempts = 8;

// What the user is told when the card kept changing under every try.
QString gaveUpMessage()
{
    return QStringLiteral("Another program kept changing this contact while it was saved. Nothing was saved; "
                          "try again.");
}

QString errorLine(const QString& kind, const std::exception& error)
{
    QString domain = QStringLiteral("sol");
    qint64 code = 0;
    QString info = QStringLiteral("{}");
    if (const auto* e = dynamic_cast<const ContactStoreError*>(&error)) {
        domain = e->domain();
        code = e->code();
        info = e->userInfoText();
    } else if (const auto* e = dynamic_cast<const AddressBookError*>(&error)) {
        domain = QStringLiteral("sol.AddressBookError");
        code = qint64(e->code());
    } else {
        info = QStringLiteral("{message = %1}").arg(writes::describe(error));
    }
    return QStringLiteral("save failed (%1): %2 %3 %4").arg(kind, domain).arg(code).arg(info);
}

// Without a base the draft is a new card; with one, the change from the base to the draft goes onto
// the card the draft's id names.
SaveOutcome saveOnce(const QString& root, const ContactDraft& given, const std::optional<ContactDraft>& base,
                     const EntryPairing::SharedReading& phones)
{
    ContactStore store(root);
    ContactDraft draft = given;
    SaveRequest request;
    const bool isEdit = base.has_value();
    const QString kind = isEdit ? QStringLiteral("edit") : QStringLiteral("new");
    Contact contact;
    Contact fetched;
    if (isEdit) {
        try {
            fetched = store.unifiedContact(*draft.id, ContactKeys(ContactDraft::keysToFetch()));
        } catch (const std::exception&) {
            throw AddressBookError(AddressBookError::Code::notFound);
        }
        ContactDraft current(fetched);
        // The caller's reading where it holds the card's numbers as they are now.
        const EntryPairing::SharedReading reading = EntryPairing::covering(phones, {&*base, &given, &current});
        CardChange::Rebased change =
            reading ? CardChange::rebase(*base, given, current, reading->reading) : CardChange::rebase(*base, given, current);
        if (!change.conflicts.isEmpty()) {
            log().log(QStringLiteral("save: another program changed the same details (%1)")
                          .arg(change.conflicts.join(QStringLiteral(", "))));
            return {SaveOutcome::Kind::conflict, *draft.id, {}, std::move(current), change.conflicts};
        }
        draft = std::move(change.draft);
        SystemAddressBook::runBeforeWriteHook(*draft.id);
        contact = fetched;
        draft.apply(contact);
        request.updateContact(contact);
    } else {
        draft.apply(contact);
        request.addContact(contact, draft.accountID);
    }
    try {
        SystemAddressBook::saveWithRetry(store, request);
    } catch (const std::exception& error) {
        if (const auto* e = dynamic_cast<const ContactStoreError*>(&error);
            isEdit && e && e->code() == ContactStoreError::changedElsewhere)
            throw;
        // Deleted by another program between the read and the write.
        if (const auto* e = dynamic_cast<const ContactStoreError*>(&error);
            isEdit && e && e->code() == ContactStoreError::recordDoesNotExist)
            throw AddressBookError(AddressBookError::Code::notFound);
        if (SystemAddressBook::isNoteRefusal(error)) {
            if (isEdit) {
                // Writing the rest and dropping a relabelled date would report a change that
                // never reached the card; the whole edit fails instead, with nothing written.
                if (!ContactsAppScript::updateCarries(fetched, contact)) {
                    const Error uncarried(ContactsAppScript::uncarriedChangeMessage);
                    log().error(errorLine(kind, uncarried));
                    throw uncarried;
                }
                return {SaveOutcome::Kind::viaContactsApp, *draft.id,
                        ContactsAppScript::updateBody(contact, ContactsAppScript::Fields::all())};
            }
            const QString body = ContactsAppScript::updateBody(contact, ContactsAppScript::Fields::names());
            Contact placeholder;
            draft.apply(placeholder);
            placeholder.setGivenName(QStringLiteral("Pending ")
                                     + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8));
            placeholder.setMiddleName(QString());
            placeholder.setFamilyName(QString());
            placeholder.setNamePrefix(QString());
            placeholder.setNameSuffix(QString());
            placeholder.setNickname(QString());
            placeholder.setOrganizationName(QString());
            SaveRequest second;
            second.addContact(placeholder, draft.accountID);
            SystemAddressBook::saveWithRetry(store, second);
            return {SaveOutcome::Kind::nameViaContactsApp, second.addedContacts().first().identifier(), body};
        }
        log().error(errorLine(kind, error));
        throw;
    }
    log().log(QStringLiteral("saved contact (%1)").arg(kind));
    return {SaveOutcome::Kind::saved, isEdit ? contact.identifier() : request.addedContacts().first().identifier(), {}};
}

// Writes the draft as a new card; with a base, only what changed from the base to the draft, onto
// the card as it is (see AddressBook::saveChange).
SaveOutcome saveBlocking(const QString& root, const ContactDraft& given, const std::optional<ContactDraft>& base,
                         const EntryPairing::SharedReading& phones)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return saveOnce(root, given, base, phones);
        } catch (const ContactStoreError& e) {
            // Deleted by another program between this save's read and its write: as gone as a
            // card the read did not find.
            if (base && e.code() == ContactStoreError::recordDoesNotExist)
                throw AddressBookError(AddressBookError::Code::notFound);
            // Another program wrote the card between this save's read and its write: the change
            // goes onto the card as it is now.
            if (!base || e.code() != ContactStoreError::changedElsewhere)
                throw;
            if (attempt >= changeAttempts) {
                // Given up: said in the log and to the user, whose typing stays for another try.
                log().error(QStringLiteral("save failed (edit): the card changed again between the read and the "
                                           "write %1 times; gave up with nothing written")
                                .arg(changeAttempts));
                throw Error(gaveUpMessage());
            }
            log().log(QStringLiteral("card changed while it was written; the change is put onto it again"));
        }
    }
}

// Takes away a placeholder card whose naming script failed, so no "Pending" card is left behind.
void removePlaceholder(const QString& root, const QString& id)
{
    try {
        ContactStore store(root);
        SaveRequest request;
        request.deleteContact(store.unifiedContact(id, ContactKeys{ContactKey::identifier}));
        SystemAddressBook::saveWithRetry(store, request);
    } catch (const std::exception& e) {
        log().error(QStringLiteral("couldn't remove the placeholder card: ") + writes::describe(e));
    }
}

} // namespace

QCoro::Task<QString> SystemAddressBook::save(ContactDraft draft)
{
    // A card already in the book is never written whole: that would undo what another program
    // wrote since the draft was read. Its only write is a change (saveChange).
    if (draft.id)
        throw std::logic_error("an existing card is written only as a change");
    auto write = saveDraft(std::move(draft), std::nullopt);
    const ChangeOutcome outcome = co_await std::move(write);
    co_return outcome.cardID;
}

QCoro::Task<ChangeOutcome> SystemAddressBook::saveChange(ContactDraft base, ContactDraft edited,
                                                         EntryPairing::SharedReading phones)
{
    if (!base.id)
        throw std::logic_error("a change is written onto a card the book holds");
    if (!edited.id)
        edited.id = base.id;
    auto write = saveDraft(std::move(edited), std::move(base), std::move(phones));
    co_return co_await std::move(write);
}

QCoro::Task<ChangeOutcome> SystemAddressBook::saveDraft(ContactDraft draft, std::optional<ContactDraft> base,
                                                        EntryPairing::SharedReading phones)
{
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(),
                           [root, draft, base, phones] { return saveBlocking(root, draft, base, phones); });
    const SaveOutcome outcome = co_await std::move(task);
    switch (outcome.kind) {
    case SaveOutcome::Kind::saved: break;
    case SaveOutcome::Kind::conflict: co_return ChangeOutcome{outcome.id, outcome.current, outcome.conflicts};
    case SaveOutcome::Kind::viaContactsApp: {
        auto write = writeThroughContactsApp(outcome.id, outcome.body);
        co_await std::move(write);
        break;
    }
    case SaveOutcome::Kind::nameViaContactsApp: {
        std::exception_ptr failure;
        try {
            auto run = writes::runScript(ContactsAppScript::script(outcome.body, {outcome.id}), root);
            co_await std::move(run);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            const QString id = outcome.id;
            auto cleanup = tasks::run(tasks::userInitiated(), [root, id] { removePlaceholder(root, id); });
            co_await std::move(cleanup);
            std::rethrow_exception(failure);
        }
        log().log(QStringLiteral(
            "new card named through the Contacts scripting peer (its name links to a contact with a note)"));
        break;
    }
    }
    co_return ChangeOutcome{outcome.id};
}

// --- anchor writes ----------------------------------------------------------------------------

namespace {

const ContactKeys anchorKeys{ContactKey::identifier, ContactKey::urlAddresses};

Contact fetchForAnchor(const ContactStore& store, const QString& cardID)
{
    try {
        return store.unifiedContact(cardID, anchorKeys);
    } catch (const std::exception&) {
        throw AddressBookError(AddressBookError::Code::notFound);
    }
}

// Changes the card's anchor in the contact, fetched with its web addresses: the anchor goes
// first, the other anchor entries go.
void changeAnchorIn(Contact& contact, const std::function<void(SolID::Anchor&)>& change)
{
    const QList<UrlEntry> urls = contact.urlAddresses();

    // The anchor is the first anchor entry with a usable identifier: an entry with an empty
    // identifier before it must not make the card lose the person it belongs to.
    int firstAnchor = -1;
    int usedAnchor = -1;
    std::optional<SolID::Anchor> anchor;
    for (int i = 0; i < urls.size(); ++i) {
        if (!SolID::isAnchor(urls[i].value))
            continue;
        if (firstAnchor < 0)
            firstAnchor = i;
        if (!anchor) {
            if (auto parsed = SolID::Anchor::fromUrls({urls[i].value})) {
                anchor = std::move(parsed);
                usedAnchor = i;
            }
        }
    }
    if (!anchor) {
        anchor = SolID::Anchor(SolID::generate(), false, std::nullopt);
        usedAnchor = firstAnchor;
    }
    change(*anchor);

    const QString text = anchor->urlString();
    QList<UrlEntry> written;
    written << (usedAnchor >= 0 ? urls[usedAnchor].bySettingLabel(SolID::anchorLabel, text)
                                : UrlEntry::create(SolID::anchorLabel, text));
    for (const UrlEntry& e : urls)
        if (!SolID::isAnchor(e.value))
            written << e;
    contact.setUrlAddresses(written);
}

std::optional<QString> changeAnchorBlocking(const QString& root, const QString& cardID,
                                            const std::function<void(SolID::Anchor&)>& change)
{
    ContactStore store(root);
    Contact contact = fetchForAnchor(store, cardID);
    changeAnchorIn(contact, change);
    if (writes::updateRefusedForNote(store, contact))
        return ContactsAppScript::updateBody(contact, ContactsAppScript::Fields::urls());
    return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QString>> SystemAddressBook::changeAnchor(QString cardID,
                                                                    std::function<void(SolID::Anchor&)> change)
{
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(),
                           [root, cardID, change] { return changeAnchorBlocking(root, cardID, change); });
    co_return co_await std::move(task);
}

namespace {

// The common tail of the anchor writes. The URL list written through the scripting peer is the
// one of this card alone, so the other cards of the person keep their own anchors and primary
// marks.
QCoro::Task<void> anchorWrite(SystemAddressBook& book, QString cardID, std::function<void(SolID::Anchor&)> change)
{
    auto changing = book.changeAnchor(cardID, std::move(change));
    const std::optional<QString> body = co_await std::move(changing);
    if (body) {
        auto write = writes::writeBodyToCards({cardID}, *body, book.rootPath());
        co_await std::move(write);
    }
}

} // namespace

QCoro::Task<QString> SystemAddressBook::writeMissingSolID(QString cardID)
{
    const QString root = m_rootPath;
    auto read = tasks::run(tasks::userInitiated(), [root, cardID] {
        ContactStore store(root);
        QStringList texts;
        for (const UrlEntry& e : fetchForAnchor(store, cardID).urlAddresses())
            texts << e.value;
        return SolID::id(texts);
    });
    const std::optional<QString> existing = co_await std::move(read);
    if (existing)
        co_return *existing;
    const QString fresh = SolID::generate();
    auto write = anchorWrite(*this, cardID,
                             [fresh](SolID::Anchor& a) { a = SolID::Anchor(fresh, false, std::nullopt); });
    co_await std::move(write);
    log().log(QStringLiteral("wrote SolID"));
    co_return fresh;
}

QCoro::Task<QString> SystemAddressBook::ensureSolID(QString cardID)
{
    auto task = writeMissingSolID(std::move(cardID));
    co_return co_await std::move(task);
}

QCoro::Task<void> SystemAddressBook::setHidden(bool hidden, QString cardID)
{
    auto write = anchorWrite(*this, cardID, [hidden](SolID::Anchor& a) { a.hidden = hidden; });
    co_await std::move(write);
    log().log(QStringLiteral("hidden=") + (hidden ? QStringLiteral("true") : QStringLiteral("false")));
}

QCoro::Task<void> SystemAddressBook::setCircle(std::optional<ContactCircle> circle, QString cardID)
{
    auto write = anchorWrite(*this, cardID, [circle](SolID::Anchor& a) { a.circle = circle; });
    co_await std::move(write);
    log().log(QStringLiteral("circle=%1").arg(circle ? rawValue(*circle) : 0));
}

QCoro::Task<void> SystemAddressBook::writeAnchor(SolID::Anchor anchor, QString cardID)
{
    auto write = anchorWrite(*this, cardID, [anchor](SolID::Anchor& a) { a = anchor; });
    co_await std::move(write);
}

// --- checking a write of several steps ----------------------------------------------------------

namespace {

// Each card with every step applied, as the writes will leave it, checked by the store in one
// request that writes nothing. Each card of a large merge is long to build: a stop is seen
// between them as well as within the store's check.
void checkWritesBlocking(const QString& root, const QList<CardWrite>& writes, const std::stop_token& stop)
{
    ContactStore store(root);
    ContactKeys keys(ContactDraft::keysToFetch());
    keys |= ContactKeys{ContactKey::identifier, ContactKey::urlAddresses, ContactKey::imageData, ContactKey::note};
    SaveRequest request;
    for (const CardWrite& w : writes) {
        if (stop.stop_requested())
            return;
        if (!w.draft.id)
            continue;
        Contact contact;
        try {
            contact = store.unifiedContact(*w.draft.id, keys);
        } catch (const std::exception&) {
            continue; // the write itself tells that the card has gone
        }
        w.draft.apply(contact);
        if (w.anchor) {
            const SolID::Anchor anchor = *w.anchor;
            changeAnchorIn(contact, [anchor](SolID::Anchor& a) { a = anchor; });
        }
        if (w.photo) {
            contact.setImageData(*w.photo);
        } else if (w.photoFrom) {
            try {
                const std::optional<QByteArray> picture =
                    store.unifiedContact(*w.photoFrom, ContactKeys{ContactKey::identifier, ContactKey::imageData})
                        .imageData();
                if (picture && !picture->isEmpty())
                    contact.setImageData(picture);
            } catch (const std::exception&) {
                // a card gone gives no picture
            }
        }
        if (w.note)
            contact.setNote(*w.note);
        request.updateContact(contact);
    }
    try {
        store.check(request, stop);
    } catch (const ContactStoreError& e) {
        if (e.code() == ContactStoreError::cardTooLarge) {
            log().error(QStringLiteral("write refused before it began: %1 would be too large to read back")
                            .arg(e.userInfoText()));
            throw AddressBookError(AddressBookError::Code::tooLarge);
        }
        // Anything else is for the writes to meet and report.
    }
}

} // namespace

QCoro::Task<void> SystemAddressBook::checkWrites(QList<CardWrite> writes, std::stop_token stop)
{
    if (writes.isEmpty() || stop.stop_requested())
        co_return;
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(),
                           [root, writes, stop] { checkWritesBlocking(root, writes, stop); });
    co_await std::move(task);
}

} // namespace sol
