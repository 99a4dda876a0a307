// ContactStore::execute: a save request, all or nothing. Under the root's
// lock, each change is planned against its file as it is now; every new
// content is written beside its file; the files are checked once more for
// writes of other programs; a save of several files records its intent; then
// the files are renamed into place and deleted (rolled back on a failure;
// when even that fails, the record stays and the next open finishes the save),
// the entries' identifiers are kept, and the index learns the new files.
#include "Platform/ContactStore/ContactStore.h"

#include "Platform/ContactStore/AtomicFile.h"
#include "Platform/ContactStore/CardFile.h"
#include "Platform/ContactStore/ContactOrigin.h"
#include "Platform/ContactStore/ContactStoreInternal.h"
#include "Platform/ContactStore/EntryIdentities.h"
#include "Platform/ContactStore/NativeNames.h"
#include "Platform/ContactStore/SaveIntent.h"
#include "Platform/ContactStore/StorePaths.h"
#include "Platform/ContactStore/StoreRoot.h"
#include "Platform/ContactStore/VCardMapping.h"
#include "Platform/VCard/VCard.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <memory>
#include <stop_token>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sol {

using namespace storeinternal;

namespace {

// One file a request writes: a new one, or an existing one with some of its cards changed or
// removed.
struct PendingFile
{
    QString cardId; // the file's identifier; for a new file, its card's
    QString container;
    QString fileName;
    QString path;
    bool isNew = false;
    std::optional<FileState> original;       // the file as it was before this request
    QHash<int, QList<vcard::Card>> replaced; // by slice: the content to write in its place
    QSet<int> removed;                       // slices deleted
    QList<vcard::Card> cards;                // the content of a new file

    bool modified() const { return !replaced.isEmpty(); }
    bool remove() const { return !removed.isEmpty(); }
};

[[noreturn]] void fail(int code, const QString& message, const QString& identifier = {})
{
    QVariantMap info;
    if (!identifier.isEmpty())
        info.insert(QStringLiteral("identifier"), identifier);
    throw ContactStoreError(code, message, info);
}

bool carriesNote(const vcard::Card& card)
{
    const vcard::Property* note = card.first(QStringLiteral("NOTE"));
    return note && !note->text().trimmed().isEmpty();
}

void setUid(vcard::Card& card, const QString& uid)
{
    card.properties.removeIf(
        [](const vcard::Property& p) { return p.name.compare(QLatin1String("UID"), Qt::CaseInsensitive) == 0; });
    card.properties.prepend(vcard::Property::text(QStringLiteral("UID"), uid));
}

bool writeBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    return AtomicFile::writeAll(path, bytes, error);
}

// One request's work, phase by phase, with the root's lock held by the caller throughout. A
// phase that fails throws; what is already renamed into place is rolled back first.
class SaveRun
{
public:
    SaveRun(StoreRoot& root, bool refuseNoted, std::stop_token stop = {})
        : m_root(root), m_refuseNoted(refuseNoted), m_entryIds(EntryIdentities::forRoot(root.path())),
          m_keptBefore(m_entryIds->tables()), m_stepHook(saveStepHook()), m_stop(std::move(stop))
    {
    }
    // Only a check is stopped: a plan left half-made is never staged.
    bool stopped() const { return m_stop.stop_requested(); }

    // Planning: each operation against its file as it is now.
    void plan(const SaveRequest::Operation& op)
    {
        if (op.op == SaveRequest::Op::update || op.op == SaveRequest::Op::remove)
            planChange(op);
        else
            planAdd(op);
    }
    // Writes every new content beside its file.
    void stage();
    // Makes every new content, as stage() would, and writes none: the refusals of a card that
    // would not read back whole come without anything written.
    void verify() const;
    // Right before the files are replaced: has another program written one of them meanwhile?
    void checkUntouched() const;
    // A save of several files leaves a record of what it is about to do before it starts, so
    // that a crash half-way is finished when the store next opens.
    void recordIntent(SaveIntent& intent);
    // Renames the staged files into place and deletes the emptied ones. On a failure what is
    // done is undone; what cannot be stays as the save left it, with the save's record kept for
    // the next open to finish, and the error says so.
    void commit(SaveIntent& intent);
    // Every card is in place: now what its entries' identifiers stand for. Should this fail,
    // the entries come back under the identifiers derived from their values.
    void storeEntryIdentities();
    // The index learns the new files at once; the watcher then finds nothing new in them.
    void updateIndex();
    // The file as this save left it, read with its cards under the identifiers they had.
    std::shared_ptr<const ParsedFile> readKeepingIds(const PendingFile& pf, const IndexEntry& e) const;

    const QList<Contact>& added() const { return m_added; }

private:
    std::pair<PendingFile&, int> pendingFor(const QString& cardId);
    void planChange(const SaveRequest::Operation& op);
    void planAdd(const SaveRequest::Operation& op);
    // Refuses the change when the file was written since the contact was read and another value
    // now stands in a field this save changes too.
    void checkChangedSinceRead(const Contact& contact, const PendingFile& pf, const vcard::Card& stored,
                               const QString& cardId, const ContactKeys& changed) const;
    // Refuses a deletion when the file was written since the contact was read and the card no
    // longer holds what was read: a delete takes every field, so any change of another program
    // would go unseen. A contact read without its fields cannot tell and is deleted as it is.
    void checkUnchangedSinceRead(const Contact& contact, const PendingFile& pf, const vcard::Card& stored,
                                 const QString& cardId) const;
    // What a file holds after the request: its new card, or the file with its changed cards in
    // their places. Refused (cardTooLarge) when a card it writes, or the whole file, would meet a
    // limit of the reader: read back, part of the card would be kept unread (an identity anchor
    // past the property limit makes the person two) or the file passed over.
    QByteArray content(const PendingFile& pf) const;
    // A card in its written form, refused as content() says.
    static QByteArray written(const QList<vcard::Card>& cards, const QString& cardId);
    // A card the codec could only partly read is kept aside before it is rewritten; without
    // that copy the rewrite would lose what the reader dropped, so it does not happen.
    void backUpDamaged(const PendingFile& pf) const;
    // Throws the failure of a step of commit(), after undoing what was done.
    [[noreturn]] void failCommit(SaveIntent& intent, const QString& message, const QString& identifier);
    // Puts back every file commit() changed; returns the paths it could not.
    QStringList rollBack();
    // False when a test makes the step fail.
    bool stepAllowed(ContactStore::SaveStep step, const QString& path) const
    {
        return !m_stepHook || m_stepHook(step, path);
    }

    StoreRoot& m_root;
    const bool m_refuseNoted;
    const std::shared_ptr<EntryIdentities> m_entryIds;
    const QHash<QString, EntryIdentities::Table> m_keptBefore;
    QHash<QString, EntryIdentities::Table> m_keptAfter; // the cards whose table this request changes
    const ContactStore::SaveStepHook m_stepHook;
    const std::stop_token m_stop;

    QList<PendingFile> m_files;
    QHash<QString, int> m_byFile;
    QList<Contact> m_added;

    std::vector<std::unique_ptr<AtomicFile>> m_writers;
    QList<int> m_writing;        // the file of each writer
    QList<QByteArray> m_digests; // the SHA-256 of each writer's content
    QSet<int> m_deleting;        // files left empty, which go
    size_t m_renamed = 0;        // writers renamed into place so far (the first ones)
    QList<int> m_deleted;        // files deleted so far
};

// The file of a card, read as it is now, and the card's slice in it.
std::pair<PendingFile&, int> SaveRun::pendingFor(const QString& cardId)
{
    const IndexEntry* e = m_root.entryLocked(cardId);
    if (!e)
        fail(ContactStoreError::recordDoesNotExist, QStringLiteral("The contact does not exist."), cardId);
    auto it = m_byFile.constFind(e->cardId);
    if (it == m_byFile.cend()) {
        PendingFile pf;
        pf.cardId = e->cardId;
        pf.container = e->container;
        pf.fileName = e->fileName;
        pf.path = e->path();
        pf.original = readState(m_root.path(), pf.path, e->cardId,
                                e->parsed ? e->parsed->idsByKey() : QHash<QString, QString>());
        if (!pf.original)
            fail(ContactStoreError::recordDoesNotExist, QStringLiteral("The contact does not exist."), cardId);
        if (pf.original->outside)
            fail(ContactStoreError::recordNotWritable,
                 QStringLiteral("The contact's file is a link that leads out of the address book."), cardId);
        if (pf.original->tooLarge)
            fail(ContactStoreError::recordNotWritable,
                 QStringLiteral("The contact's file is too large to be changed here."), cardId);
        m_files << pf;
        it = m_byFile.insert(e->cardId, int(m_files.size() - 1));
    }
    PendingFile& pf = m_files[*it];
    const int slice = pf.original->file.indexOf(cardId);
    if (slice < 0) {
        if (pf.original->file.slices().isEmpty())
            fail(ContactStoreError::recordNotWritable, QStringLiteral("The contact's file holds no readable card."),
                 cardId);
        fail(ContactStoreError::recordDoesNotExist, QStringLiteral("The contact does not exist."), cardId);
    }
    return {pf, slice};
}

void SaveRun::planChange(const SaveRequest::Operation& op)
{
    const Contact& contact = op.contact;
    if (contact.identifier().isEmpty())
        fail(ContactStoreError::invalidSaveRequest, QStringLiteral("The contact has not been saved yet."));
    auto [pf, slice] = pendingFor(contact.identifier());
    // The card may go by another identifier now than the one it was read under.
    const QString cardId = pf.original->file.slices()[slice].cardId;
    if (pf.removed.contains(slice))
        fail(ContactStoreError::recordDoesNotExist, QStringLiteral("The contact does not exist."), cardId);
    const vcard::Card& stored = pf.original->file.slices()[slice].cards.first();
    const bool noted = m_refuseNoted && carriesNote(stored);
    const auto refuse = [&] {
        fail(ContactStoreError::noteRefusal, QStringLiteral("The contact has a note and cannot be changed here."),
             cardId);
    };
    if (op.op == SaveRequest::Op::remove) {
        // A version nobody read is not the caller's to delete, whichever way it would go.
        checkUnchangedSinceRead(contact, pf, stored, cardId);
        if (noted)
            refuse();
        pf.removed.insert(slice);
        pf.replaced.remove(slice);
        if (m_keptBefore.contains(cardId))
            m_keptAfter.insert(cardId, {});
        return;
    }
    const ContactKeys changed = writableKeys(contact.changedKeys());
    if (changed.isEmpty())
        return;
    if (noted)
        refuse();
    checkChangedSinceRead(contact, pf, stored, cardId, changed);
    QList<vcard::Card> cards = pf.replaced.value(slice, pf.original->file.slices()[slice].cards);
    // The writer matches entries by the identifiers the card gives them; the app may
    // know some by the ones kept for them.
    const EntryIdentities::Table table = m_keptAfter.value(cardId, m_keptBefore.value(cardId));
    ContactFields wanted = contact.fields();
    EntryIdentities::toDerived(wanted, vcardmapping::readFields(cards.first(), cardId), table, changed);
    if (stopped())
        return;
    vcardmapping::writeFields(cards.first(), cardId, wanted, changed);
    if (stopped())
        return;
    m_keptAfter.insert(cardId, EntryIdentities::after(contact.fields(), vcardmapping::readFields(cards.first(), cardId),
                                                      table, changed));
    pf.replaced.insert(slice, cards);
}

void SaveRun::checkChangedSinceRead(const Contact& contact, const PendingFile& pf, const vcard::Card& stored,
                                    const QString& cardId, const ContactKeys& changed) const
{
    const auto& origin = ContactOriginAccess::of(contact);
    if (!origin || origin->cardId != contact.identifier() || origin->stamp == pf.original->stamp)
        return;
    // The file was written since the read (by another program, or by an earlier save of
    // this contact): those changes stay, unless they put another value into a field this
    // save changes as well.
    ContactFields now = vcardmapping::readFields(stored, cardId);
    EntryIdentities::keep(now, m_keptBefore.value(cardId));
    // A contact fetched by its identifier alone was read without its fields: any
    // other value in a field it changes may be another program's.
    const ContactFields& then = origin->original ? *origin->original : now;
    for (ContactKey key : changed.toList())
        if (!(key == ContactKey::imageData && origin->hasImage && !then.imageData)
            && (!origin->original || !now.sameField(then, key)) && !now.sameContent(contact.fields(), key))
            fail(ContactStoreError::changedElsewhere,
                 QStringLiteral("The contact was changed by another program; read it again."), cardId);
}

void SaveRun::checkUnchangedSinceRead(const Contact& contact, const PendingFile& pf, const vcard::Card& stored,
                                      const QString& cardId) const
{
    const auto& origin = ContactOriginAccess::of(contact);
    if (!origin || !origin->original || origin->cardId != contact.identifier()
        || origin->stamp == pf.original->stamp)
        return;
    // Another card of the file, or an earlier save of this process, may have written the file:
    // only this card's own content counts.
    ContactFields now = vcardmapping::readFields(stored, cardId);
    EntryIdentities::keep(now, m_keptBefore.value(cardId));
    const ContactFields& then = *origin->original;
    for (ContactKey key : ContactKeys::all().toList()) {
        if (key == ContactKey::thumbnailImageData || key == ContactKey::imageDataAvailable)
            continue;
        // A picture not fetched is known only as being there or not.
        const bool same = key == ContactKey::imageData && !then.imageData
                              ? now.imageData.has_value() == origin->hasImage
                              : now.sameField(then, key);
        if (!same)
            fail(ContactStoreError::changedElsewhere,
                 QStringLiteral("The contact was changed by another program; read it again."), cardId);
    }
}

void SaveRun::planAdd(const SaveRequest::Operation& op)
{
    const Contact& contact = op.contact;
    const QString containerId = op.containerId.value_or(m_root.defaultContainerLocked());
    const auto folder = m_root.containerPathLocked(containerId);
    if (!folder)
        fail(ContactStoreError::containerDoesNotExist, QStringLiteral("The account does not exist."), containerId);
    QString uid;
    QString fileName;
    do {
        uid = newUid();
        fileName = uid + QStringLiteral(".vcf");
    } while (QFileInfo::exists(*folder + QLatin1Char('/') + fileName));
    vcard::Card card;
    const auto& origin = ContactOriginAccess::of(contact);
    if (origin && origin->card) {
        card = *origin->card;
        card.damaged = card.readOnly = false;
        card.version = QStringLiteral("3.0");
        setUid(card, uid);
        const ContactKeys changed = writableKeys(contact.changedKeys());
        if (!changed.isEmpty())
            vcardmapping::writeFields(card, QString(), contact.fields(), changed);
    } else {
        ContactFields fields = contact.fields();
        card = vcardmapping::newCard(fields, uid);
    }
    PendingFile pf;
    pf.cardId = StoreRoot::cardIdFor(containerId, fileName);
    pf.container = containerId;
    pf.fileName = fileName;
    pf.path = *folder + QLatin1Char('/') + fileName;
    pf.isNew = true;
    pf.cards = {card};
    m_files << pf;
    Contact saved = contact;
    saved.setIdentifier(pf.cardId);
    m_added << saved;
}

QByteArray SaveRun::written(const QList<vcard::Card>& cards, const QString& cardId)
{
    QByteArray bytes;
    for (const vcard::Card& c : cards) {
        const QByteArray card = vcard::serialize(c);
        if (vcard::limitMet(card) != vcard::Limit::none)
            fail(ContactStoreError::cardTooLarge, ContactStoreError::cardTooLargeMessage(), cardId);
        bytes += card;
    }
    return bytes;
}

QByteArray SaveRun::content(const PendingFile& pf) const
{
    QByteArray bytes;
    if (pf.isNew) {
        bytes = written(pf.cards, pf.cardId);
    } else {
        QHash<int, QByteArray> replaced;
        for (auto it = pf.replaced.cbegin(); it != pf.replaced.cend(); ++it)
            replaced.insert(it.key(), written(it.value(), pf.original->file.slices()[it.key()].cardId));
        bytes = pf.original->file.assemble(replaced, pf.removed);
    }
    // The cards fit one by one; the file that holds them must too, or none of them is read.
    const vcard::ParseLimits limits;
    if ((pf.isNew || pf.modified()) && bytes.size() > limits.maxFileBytes)
        fail(ContactStoreError::cardTooLarge, ContactStoreError::cardTooLargeMessage(), pf.cardId);
    return bytes;
}

void SaveRun::verify() const
{
    for (const PendingFile& pf : m_files)
        if (!stopped() && (pf.isNew || pf.modified()))
            content(pf);
}

// Every new content is made first, so a card that would not read back whole stops the request
// before anything is written, not even a backup; then each is written beside its file, and only
// when all are written are they renamed into place, so a failure before that changes nothing.
void SaveRun::stage()
{
    QList<QByteArray> contents(m_files.size());
    for (int i = 0; i < m_files.size(); ++i) {
        const PendingFile& pf = m_files[i];
        // A file nobody changed is not rewritten, not even into the same content.
        if (pf.isNew || pf.modified() || pf.remove())
            contents[i] = content(pf);
    }
    for (int i = 0; i < m_files.size(); ++i) {
        const PendingFile& pf = m_files[i];
        if (!pf.isNew && !pf.modified() && !pf.remove())
            continue;
        const QByteArray bytes = std::exchange(contents[i], QByteArray());
        if (!pf.isNew) {
            if (pf.remove() && CardFile::isBlank(bytes)) {
                // Nothing else was in the file: the file goes.
                m_deleting.insert(i);
                continue;
            }
            if (bytes == pf.original->bytes())
                continue;
            backUpDamaged(pf);
        }
        auto w = std::make_unique<AtomicFile>(pf.path);
        if (!w->open() || !w->write(bytes))
            fail(ContactStoreError::ioFailure, QStringLiteral("The contact could not be written: ") + w->errorString(),
                 pf.cardId);
        m_writers.push_back(std::move(w));
        m_writing << i;
        m_digests << QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    }
}

void SaveRun::backUpDamaged(const PendingFile& pf) const
{
    bool damaged = false;
    for (auto it = pf.replaced.cbegin(); it != pf.replaced.cend(); ++it) {
        const vcard::Card& first = pf.original->file.slices()[it.key()].cards.first();
        damaged = damaged || first.damaged || first.readOnly;
    }
    if (!damaged)
        return;
    const QString backupDir = m_root.path() + QStringLiteral("/.solcontacts/backup/") + pf.container;
    QString why;
    if (!storepaths::makeOwnFolder(m_root.path(), backupDir))
        why = QStringLiteral("cannot make ") + backupDir + QStringLiteral(" inside the address book");
    else
        writeBytes(backupDir + QLatin1Char('/') + pf.fileName + QLatin1Char('.')
                       + QString::number(QDateTime::currentMSecsSinceEpoch()),
                   pf.original->bytes(), &why);
    if (!why.isEmpty())
        fail(ContactStoreError::ioFailure,
             QStringLiteral("The damaged contact was left unchanged because its backup copy could not be written: ")
                 + why,
             pf.cardId);
}

void SaveRun::checkUntouched() const
{
    for (const PendingFile& pf : m_files) {
        const bool touched = pf.isNew ? QFileInfo::exists(pf.path)
                                      : (pf.original
                                         && FileStamp::of(pf.path) != std::optional<FileStamp>(pf.original->stamp));
        if (touched && (pf.isNew || pf.modified() || pf.remove()))
            fail(ContactStoreError::changedElsewhere,
                 QStringLiteral("The contact was changed by another program; read it again."), pf.cardId);
    }
}

void SaveRun::recordIntent(SaveIntent& intent)
{
    if (m_writers.size() + size_t(m_deleting.size()) <= 1)
        return;
    for (size_t k = 0; k < m_writers.size(); ++k) {
        if (!m_writers[k]->finish())
            fail(ContactStoreError::ioFailure,
                 QStringLiteral("The contact could not be written: ") + m_writers[k]->errorString(),
                 m_files[m_writing[int(k)]].cardId);
        intent.addRename(m_writers[k]->temporaryName(), m_writers[k]->targetName(), m_digests[int(k)]);
    }
    for (int i : std::as_const(m_deleting))
        intent.addDeletion(nativenames::encode(m_files[i].path));
    QString why;
    if (!intent.write(&why))
        fail(ContactStoreError::ioFailure, QStringLiteral("The contacts could not be written: ") + why);
}

void SaveRun::commit(SaveIntent& intent)
{
    for (; m_renamed < m_writers.size(); ++m_renamed) {
        AtomicFile& w = *m_writers[m_renamed];
        const PendingFile& pf = m_files[m_writing[int(m_renamed)]];
        if (!stepAllowed(ContactStore::SaveStep::rename, pf.path))
            failCommit(intent, QStringLiteral("The contact could not be written: cannot replace the file"), pf.cardId);
        if (!w.commit())
            failCommit(intent, QStringLiteral("The contact could not be written: ") + w.errorString(), pf.cardId);
    }
    for (int i : std::as_const(m_deleting)) {
        const PendingFile& pf = m_files[i];
        if (!stepAllowed(ContactStore::SaveStep::deletion, pf.path)
            || (::unlink(nativenames::encode(pf.path).constData()) != 0 && errno != ENOENT))
            failCommit(intent, QStringLiteral("The contact could not be deleted."), pf.cardId);
        m_deleted << i;
    }
    stepAllowed(ContactStore::SaveStep::done, QString());
}

void SaveRun::failCommit(SaveIntent& intent, const QString& message, const QString& identifier)
{
    const QStringList unrestored = rollBack();
    if (unrestored.isEmpty())
        fail(ContactStoreError::ioFailure, message, identifier);
    qCWarning(lcStore).noquote() << "a save failed half-way and these files could not be put back:"
                                 << unrestored.join(QStringLiteral(", "))
                                 << "- it is finished when the address book is next opened";
    intent.keepForNextOpen();
    m_root.unfinishedSaves = true;
    fail(ContactStoreError::ioFailure,
         message + QLatin1StringView(message.endsWith(QLatin1Char('.')) ? " " : ". ")
             + QStringLiteral("The change will be finished when the address book is next opened."),
         identifier);
}

// What was renamed goes back under its temporary name (a new file) or is linked there again
// before the old content is written back (a changed one), and what was deleted is written anew.
// So when a file cannot be put back, every new content is still where the save's record
// expects it, and finishing the save from the record makes it whole.
QStringList SaveRun::rollBack()
{
    QStringList unrestored;
    QList<QByteArray> relinked;
    const auto couldNot = [&](const QString& path, const QString& why) {
        unrestored << path;
        qCWarning(lcStore).noquote() << "cannot put back" << path << ":" << why;
    };
    for (size_t k = 0; k < m_renamed; ++k) {
        const AtomicFile& w = *m_writers[k];
        const PendingFile& pf = m_files[m_writing[int(k)]];
        if (pf.isNew) {
            if (!stepAllowed(ContactStore::SaveStep::restore, pf.path))
                couldNot(pf.path, QStringLiteral("cannot remove it"));
            else if (::rename(w.targetName().constData(), w.temporaryName().constData()) != 0)
                couldNot(pf.path, QStringLiteral("cannot remove it: ") + qt_error_string(errno));
            else
                relinked << w.temporaryName();
            continue;
        }
        if (::link(w.targetName().constData(), w.temporaryName().constData()) != 0) {
            couldNot(pf.path, QStringLiteral("cannot keep its new content: ") + qt_error_string(errno));
            continue;
        }
        QString why;
        if (!stepAllowed(ContactStore::SaveStep::restore, pf.path))
            why = QStringLiteral("cannot write");
        else
            writeBytes(pf.path, pf.original->bytes(), &why);
        if (why.isEmpty()) {
            relinked << w.temporaryName();
        } else {
            // The new content stays in place: the second name of it goes (a rename onto the
            // same file would leave both).
            ::unlink(w.temporaryName().constData());
            couldNot(pf.path, why);
        }
    }
    for (int i : std::as_const(m_deleted)) {
        const PendingFile& pf = m_files[i];
        QString why;
        if (!stepAllowed(ContactStore::SaveStep::restore, pf.path))
            why = QStringLiteral("cannot write");
        else
            writeBytes(pf.path, pf.original->bytes(), &why);
        if (!why.isEmpty())
            couldNot(pf.path, why);
    }
    if (unrestored.isEmpty()) {
        // Undone: the new content goes with the rest of the staged files.
        for (const QByteArray& temporary : std::as_const(relinked))
            ::unlink(temporary.constData());
    } else {
        for (size_t k = m_renamed; k < m_writers.size(); ++k)
            m_writers[k]->keepTemporary();
    }
    return unrestored;
}

void SaveRun::storeEntryIdentities()
{
    for (auto it = m_keptAfter.cbegin(); it != m_keptAfter.cend(); ++it)
        if (it.value() != m_keptBefore.value(it.key()))
            m_entryIds->store(it.key(), it.value());
}

void SaveRun::updateIndex()
{
    for (int i = 0; i < m_files.size(); ++i) {
        const PendingFile& pf = m_files[i];
        if (m_deleting.contains(i)) {
            m_root.removeEntryLocked(pf.cardId);
            continue;
        }
        m_root.setEntryLocked(pf.container, pf.fileName);
        // A card taken out of a file of several: the index reads the file again, which puts
        // the card's departure into the journal. A card rewritten in a file of several is read
        // again too, so that it keeps its identifier whatever its key now is.
        if (pf.remove() || (pf.modified() && pf.original->file.slices().size() > 1))
            if (const IndexEntry* e = m_root.entryLocked(pf.cardId))
                m_root.storeParsedLocked(pf.cardId, readKeepingIds(pf, *e)->lean());
    }
}

std::shared_ptr<const ParsedFile> SaveRun::readKeepingIds(const PendingFile& pf, const IndexEntry& e) const
{
    QHash<QString, QString> known = pf.original->file.idsByKey();
    std::shared_ptr<const ParsedFile> parsed =
        StoreRoot::readFile(m_root.path(), e.folder, e.fileName, e.cardId, false, known);
    // The cards are where they were, less those this save took out. A card without UID is keyed
    // by its name: renamed, it would come back as another card, and whoever showed it would lose
    // it. Each keeps the identifier it had under the key it has now.
    const QList<CardSlice>& before = pf.original->file.slices();
    QStringList ids;
    for (qsizetype k = 0; k < before.size(); ++k)
        if (!pf.removed.contains(int(k)))
            ids << before[k].cardId;
    if (ids.size() != parsed->cards.size() || ids == parsed->cardIds())
        return parsed;
    known.clear();
    for (qsizetype j = 0; j < ids.size(); ++j)
        known.insert(parsed->cards[j]->key(), ids[j]);
    return StoreRoot::readFile(m_root.path(), e.folder, e.fileName, e.cardId, false, known);
}

} // namespace

void ContactStore::check(const SaveRequest& request, std::stop_token stop) const
{
    checkAccess(m_root->path());
    QMutexLocker lock(&m_root->mutex());
    m_root->syncLocked();
    SaveRun run(*m_root, false, std::move(stop));
    for (const SaveRequest::Operation& op : request.operations()) {
        if (run.stopped())
            return;
        run.plan(op);
    }
    run.verify();
}

void ContactStore::execute(SaveRequest& request)
{
    checkAccess(m_root->path());
    QList<Contact> added;
    {
        QMutexLocker lock(&m_root->mutex());
        if (m_root->passingErrors.load() > 0) {
            --m_root->passingErrors;
            fail(ContactStoreError::passing, QStringLiteral("The address book is busy; try again."));
        }
        // A save of this process that failed half-way and could not be undone is finished
        // before another one is planned on top of what it left.
        // While it cannot be finished, no other save goes on top: finishing it later would put
        // its content over a newer change.
        if (std::exchange(m_root->unfinishedSaves, false)) {
            int left = 0;
            SaveIntent::completeInterrupted(m_root->path(), &left);
            if (left > 0) {
                m_root->unfinishedSaves = true;
                fail(ContactStoreError::ioFailure,
                     QStringLiteral("An earlier change could not be finished, so this one was not made. "
                                    "The earlier change will be finished when the address book is next opened."));
            }
        }
        m_root->syncLocked();
        SaveRun run(*m_root, m_root->refusesNotedChanges && !m_mayChangeNotedCards);
        for (const SaveRequest::Operation& op : request.operations())
            run.plan(op);
        run.stage();
        run.checkUntouched();
        SaveIntent intent(m_root->path());
        const auto intentGone = qScopeGuard([&intent] { intent.remove(); });
        run.recordIntent(intent);
        run.commit(intent);
        run.storeEntryIdentities();
        run.updateIndex();
        added = run.added();
    }
    request.setAddedContacts(added);
    // One notice for this save and whatever other programs changed before it.
    m_root->takePendingNotice();
    m_root->notifyChanged();
}

} // namespace sol
