#include "Platform/ContactStore/ContactStore.h"
#include "Platform/XdgDirs.h"
#include "Platform/Parallel.h"

#include "Platform/ContactStore/AtomicFile.h"
#include "Platform/ContactStore/CardFile.h"
#include "Platform/ContactStore/ContactOrigin.h"
#include "Platform/ContactStore/EntryIdentities.h"
#include "Platform/ContactStore/NativeNames.h"
#include "Platform/ContactStore/SaveIntent.h"
#include "Platform/ContactStore/StorePaths.h"
#include "Platform/ContactStore/StoreReport.h"
#include "Platform/ContactStore/StoreRoot.h"
#include "Platform/ContactStore/VCardMapping.h"
#include "Platform/VCard/VCard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <fcntl.h>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sol {

namespace {

struct TestHooks
{
    QMutex mutex;
    std::optional<AuthorizationStatus> status;
    std::optional<ContactStoreError> requestError;
};

TestHooks& hooks()
{
    static TestHooks h;
    return h;
}

// Every call checks the permission first: an injected status, else whether the root folder can
// be read and written.
void checkAccess(const QString& root)
{
    std::optional<AuthorizationStatus> s;
    {
        QMutexLocker lock(&hooks().mutex);
        s = hooks().status;
    }
    const bool allowed = s ? (*s == AuthorizationStatus::authorized || *s == AuthorizationStatus::limited)
                           : ::access(QFile::encodeName(root).constData(), R_OK | W_OK | X_OK) == 0;
    if (!allowed)
        throw ContactStoreError(ContactStoreError::authorizationDenied, QStringLiteral("Access to the address book was denied."),
                                {{QStringLiteral("path"), root}});
}

// Holds the root's lock with the index brought up to date; raises the notice for changes of
// other programs that the update found once the lock is released.
class SyncedRoot
{
public:
    explicit SyncedRoot(StoreRoot& root)
        : m_root(root)
        , m_lock(&root.mutex())
    {
        root.syncLocked();
    }
    ~SyncedRoot()
    {
        m_lock.unlock();
        if (m_root.takePendingNotice())
            m_root.notifyChanged();
    }
    SyncedRoot(const SyncedRoot&) = delete;
    SyncedRoot& operator=(const SyncedRoot&) = delete;

private:
    StoreRoot& m_root;
    QMutexLocker<QMutex> m_lock;
};


// A file an enumeration goes through: the index's entry as it was when the enumeration began,
// and, once read for this enumeration, the file as read now (with its cards' fields).
struct Snap
{
    QString cardId;
    QString container;
    QString folder;
    QString fileName;
    FileStamp stamp;
    std::shared_ptr<const ParsedFile> known;    // what the index knows of the file (lean)
    std::shared_ptr<const ParsedFile> read;     // read by this enumeration
    std::shared_ptr<const ParsedFile> lean;     // what the index keeps of that read

    QString path() const { return folder + QLatin1Char('/') + fileName; }
    bool knownIsCurrent() const { return known && known->stamp == stamp; }
    // The file as this enumeration sees it.
    const ParsedFile& file() const { return read ? *read : *known; }
};

Snap snapOf(const IndexEntry& e)
{
    return Snap{e.cardId, e.container, e.folder, e.fileName, e.stamp, StoreRoot::knownOf(e), nullptr, nullptr};
}

// Reads the files of the given snaps, in parallel, and keeps the lean form of each read in the
// index, so that the next enumeration reads only files that changed or whose fields it needs.
// False when the application began to quit meanwhile: nothing is kept then, and nothing is
// enumerated.
bool readSnaps(StoreRoot& root, Snap* data, const QList<int>& need)
{
    if (need.isEmpty())
        return !stopRequested();
    const QString rootPath = root.path();
    // The folders of the batch are checked once for leading out of the root, each file then only
    // for being a link itself.
    QSet<QString> inside;
    QSet<QString> checked;
    for (int i : need)
        if (!checked.contains(data[i].folder)) {
            checked.insert(data[i].folder);
            if (storepaths::insideRoot(rootPath, data[i].folder))
                inside.insert(data[i].folder);
        }
    const auto read = [data, &rootPath, &inside](int i) {
        if (stopRequested())
            return;
        Snap& s = data[i];
        const QHash<QString, QString> known = s.known ? s.known->idsByKey() : QHash<QString, QString>();
        s.read = StoreRoot::readFile(rootPath, s.folder, s.fileName, s.cardId, false, known, inside.contains(s.folder));
        // A file read again only for its fields, unchanged, leaves what the index knows of it as
        // it is: every pass of a large book over the files would otherwise make the index anew,
        // scattered among the pass's freed fields. Else made here, on the reading threads, so
        // that the index's lock is held only to store it.
        s.lean = s.known && !s.known->idsOnly && s.known->stamp == s.read->stamp ? s.known : s.read->lean();
    };
    if (need.size() < 8) {
        for (int i : need)
            read(i);
    } else {
        QtConcurrent::blockingMap(&parallelPool(), need, read);
    }
    if (stopRequested())
        return false;
    QMutexLocker lock(&root.mutex());
    for (int i : need) {
        const Snap& s = data[i];
        const QString& why = s.read->cards.isEmpty() ? s.read->skipReason : s.read->partReason;
        if (!why.isEmpty() && root.shouldLogSkipLocked(s.cardId, s.read->stamp))
            storereport::report(s.path(), why);
        root.storeParsedLocked(s.cardId, s.lean);
    }
    return true;
}

// Whether the keys ask for anything the index does not keep.
bool needsFields(ContactKeys keys)
{
    keys.remove(ContactKey::identifier);
    keys.remove(ContactKey::imageDataAvailable);
    return !keys.isEmpty();
}

// A contact of the card. When the keys ask for the picture or its thumbnail, the card's file is
// read again for it: the index keeps no pictures. A card known only from the index (the keys need
// no fields) gives a contact with its identifier and whether it has a picture.
Contact makeContact(const QString& rootPath, const Snap& snap, const ParsedCard& card, const ContactKeys& keys,
                    const QHash<QString, EntryIdentities::Table>& kept)
{
    std::shared_ptr<const ContactOrigin> origin = card.origin;
    if (!origin) {
        auto o = std::make_shared<ContactOrigin>();
        o->cardId = card.cardId;
        o->folder = snap.folder;
        o->fileName = snap.fileName;
        o->stamp = snap.file().stamp;
        o->hasImage = card.hasImage;
        static const auto none = std::make_shared<const ContactFields>();
        return Contact::fromStore(card.cardId, keys, none, std::move(o));
    }
    const bool wantsImage = keys.contains(ContactKey::imageData) || keys.contains(ContactKey::thumbnailImageData);
    if (wantsImage && origin->hasImage) {
        const auto fresh = StoreRoot::readFile(rootPath, origin->folder, origin->fileName, CardFile::fileIdOf(card.cardId), true,
                                               {{card.key(), card.cardId}});
        for (const auto& c : fresh->cards)
            if (c->cardId == card.cardId)
                origin = c->origin;
        if (keys.contains(ContactKey::thumbnailImageData) && origin->original->imageData) {
            const QByteArray thumb = vcardmapping::thumbnailOf(*origin->original->imageData);
            if (!thumb.isEmpty()) {
                auto fields = std::make_shared<ContactFields>(*origin->original);
                fields->thumbnailImageData = thumb;
                auto withThumb = std::make_shared<ContactOrigin>(*origin);
                withThumb->original = fields;
                origin = withThumb;
            }
        }
    }
    if (const auto it = kept.constFind(card.cardId); it != kept.cend()) {
        // Entries the app edited come back under the identifiers it knows them by.
        auto fields = std::make_shared<ContactFields>(*origin->original);
        EntryIdentities::keep(*fields, it.value());
        auto o = std::make_shared<ContactOrigin>(*origin);
        o->original = std::move(fields);
        origin = std::move(o);
    }
    std::shared_ptr<const ContactFields> fields = origin->original;
    return Contact::fromStore(card.cardId, keys, std::move(fields), std::move(origin));
}

struct FileState
{
    FileStamp stamp;
    CardFile file;
    bool tooLarge = false;
    bool outside = false;   // a symbolic link leads out of the address book: never read, never written

    const QByteArray& bytes() const { return file.bytes(); }
};

// The file as it is now, read with the same size cap as the read path: a save never loads more
// than a read would.
std::optional<FileState> readState(const QString& rootPath, const QString& path, const QString& fileId,
                                   const QHash<QString, QString>& known = {})
{
    if (!storepaths::insideRoot(rootPath, path)) {
        FileState st;
        st.outside = true;
        return st;
    }
    const int fd = ::open(nativenames::encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    FileState st;
    struct stat sb {};
    if (::fstat(fd, &sb) != 0)
        return std::nullopt;
    st.stamp.device = quint64(sb.st_dev);
    st.stamp.inode = quint64(sb.st_ino);
    st.stamp.size = qint64(sb.st_size);
    st.stamp.mtimeNs = qint64(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
    st.stamp.ctimeNs = qint64(sb.st_ctim.tv_sec) * 1000000000 + sb.st_ctim.tv_nsec;
    const vcard::ParseLimits limits;
    if (st.stamp.size > limits.maxFileBytes) {
        st.tooLarge = true;
        return st;
    }
    QByteArray bytes(qsizetype(sb.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    st.file = CardFile::read(bytes, fileId, limits, known);
    return st;
}

ContactKeys writableKeys(ContactKeys keys)
{
    keys.remove(ContactKey::identifier);
    keys.remove(ContactKey::thumbnailImageData);
    keys.remove(ContactKey::imageDataAvailable);
    return keys;
}

QString newUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void setUid(vcard::Card& card, const QString& uid)
{
    card.properties.removeIf([](const vcard::Property& p) { return p.name.compare(QLatin1String("UID"), Qt::CaseInsensitive) == 0; });
    card.properties.prepend(vcard::Property::text(QStringLiteral("UID"), uid));
}

bool writeBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    return AtomicFile::writeAll(path, bytes, error);
}

} // namespace

// --- construction and access ----------------------------------------------------------------

ContactStore::ContactStore()
    : ContactStore(defaultRootPath())
{
}

ContactStore::ContactStore(const QString& rootPath)
    : m_root(StoreRoot::forPath(rootPath))
{
}

ContactStore::ContactStore(std::shared_ptr<StoreRoot> root)
    : m_root(std::move(root))
{
}

ContactStore ContactStore::separateForTesting(const QString& rootPath)
{
    return ContactStore(StoreRoot::separateForPath(rootPath));
}

ContactStore::~ContactStore() = default;

QString ContactStore::defaultRootPath()
{
    const QString env = qEnvironmentVariable("SOLCONTACTS_ADDRESSBOOK");
    if (!env.isEmpty())
        return env;
    return xdg::dataHome() + QStringLiteral("/contacts");
}

QString ContactStore::rootPath() const
{
    return m_root->path();
}

AuthorizationStatus ContactStore::authorizationStatus()
{
    return authorizationStatus(defaultRootPath());
}

AuthorizationStatus ContactStore::authorizationStatus(const QString& rootPath)
{
    {
        QMutexLocker lock(&hooks().mutex);
        if (hooks().status)
            return *hooks().status;
    }
    // A root that does not exist yet is made on first use: what counts then is its nearest parent.
    QFileInfo info(rootPath);
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return AuthorizationStatus::denied;
        info = QFileInfo(parent);
    }
    return info.isDir() && info.isReadable() && info.isWritable() && info.isExecutable() ? AuthorizationStatus::authorized
                                                                                           : AuthorizationStatus::denied;
}

void ContactStore::setAuthorizationStatusForTesting(std::optional<AuthorizationStatus> status)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().status = status;
}

void ContactStore::setRequestAccessErrorForTesting(std::optional<ContactStoreError> error)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().requestError = std::move(error);
}

void ContactStore::requestAccess(const std::function<void(bool, const std::optional<ContactStoreError>&)>& completion)
{
    std::optional<ContactStoreError> error;
    {
        QMutexLocker lock(&hooks().mutex);
        error = hooks().requestError;
    }
    const AuthorizationStatus s = authorizationStatus(rootPath());
    const bool granted = !error && (s == AuthorizationStatus::authorized || s == AuthorizationStatus::limited);
    completion(granted, error);
}

ContactStoreNotifier* ContactStore::notifier() const
{
    return m_root->notifier();
}

void ContactStore::setRefusesNotedCardChanges(bool on)
{
    m_root->refusesNotedChanges = on;
}

bool ContactStore::refusesNotedCardChanges() const
{
    return m_root->refusesNotedChanges;
}

void ContactStore::injectPassingErrors(int count)
{
    m_root->passingErrors = count;
}

// --- reads ----------------------------------------------------------------------------------

QByteArray ContactStore::currentHistoryToken() const
{
    checkAccess(m_root->path());
    SyncedRoot synced(*m_root);
    return m_root->tokenLocked();
}

QList<Container> ContactStore::containers(const std::optional<ContainerPredicate>& predicate) const
{
    checkAccess(m_root->path());
    SyncedRoot synced(*m_root);
    QList<Container> all = m_root->containersLocked();
    if (!predicate)
        return all;
    QStringList wanted;
    if (predicate->kind() == ContainerPredicate::Kind::identifiers) {
        wanted = predicate->arguments();
    } else {
        for (const QString& id : predicate->arguments())
            if (const IndexEntry* e = m_root->entryLocked(id))
                wanted << e->container;
    }
    QList<Container> out;
    for (const Container& c : all)
        if (wanted.contains(c.identifier))
            out << c;
    return out;
}

QString ContactStore::defaultContainerIdentifier() const
{
    checkAccess(m_root->path());
    SyncedRoot synced(*m_root);
    return m_root->defaultContainerLocked();
}

void ContactStore::enumerateContacts(const ContactFetchRequest& request,
                                     const std::function<void(const Contact&, bool&)>& block) const
{
    checkAccess(m_root->path());
    QList<Snap> snaps;
    // With identifiers, the cards asked for in the order asked; else every card of every file.
    QStringList wanted;
    const std::optional<ContactPredicate>& p = request.predicate;
    const bool byIdentifier = p && p->kind() == ContactPredicate::Kind::identifiers;
    {
        SyncedRoot synced(*m_root);
        const auto& index = m_root->indexLocked();
        if (byIdentifier) {
            QSet<QString> seen;
            QSet<QString> files;
            for (const QString& id : p->arguments()) {
                const QString fileId = CardFile::fileIdOf(id);
                const auto it = index.constFind(fileId);
                if (it == index.cend() || seen.contains(id))
                    continue;
                seen.insert(id);
                wanted << id;
                if (!files.contains(fileId)) {
                    files.insert(fileId);
                    snaps << snapOf(*it);
                }
            }
        } else {
            snaps.reserve(index.size());
            const QString container = p && p->kind() == ContactPredicate::Kind::inContainer ? p->arguments().value(0) : QString();
            for (const IndexEntry& e : index)
                if (container.isNull() || e.container == container)
                    snaps << snapOf(e);
        }
    }
    const bool withFields = needsFields(request.keysToFetch);
    const QStringList nameWords = p && p->kind() == ContactPredicate::Kind::matchingName ? matchWords(p->arguments().value(0)) : QStringList();
    const QString email = p && p->kind() == ContactPredicate::Kind::matchingEmail ? foldedForMatch(p->arguments().value(0).trimmed()) : QString();
    const auto selects = [&](const ParsedCard& c) {
        if (p && p->kind() == ContactPredicate::Kind::matchingName)
            return c.matchesName(nameWords);
        if (p && p->kind() == ContactPredicate::Kind::matchingEmail)
            return c.hasEmail(email);
        return true;
    };
    // A file is read when the index does not know it as it is now, or when the keys need the
    // fields of a card in it that the fetch may select.
    const bool answeredByIds = !withFields && !request.keysToFetch.contains(ContactKey::imageDataAvailable)
        && (!p || p->kind() == ContactPredicate::Kind::identifiers || p->kind() == ContactPredicate::Kind::inContainer);
    const auto mustRead = [&](const Snap& s) {
        if (!s.knownIsCurrent() || (s.known->idsOnly && !answeredByIds))
            return true;
        if (!withFields)
            return false;
        if (byIdentifier)
            return true;
        return std::any_of(s.known->cards.cbegin(), s.known->cards.cend(), [&](const auto& c) { return selects(*c); });
    };
    const QHash<QString, EntryIdentities::Table> kept = EntryIdentities::forRoot(m_root->path())->tables();
    const QString rootPath = m_root->path();

    if (byIdentifier) {
        QList<int> need;
        for (int i = 0; i < snaps.size(); ++i)
            if (mustRead(snaps[i]))
                need << i;
        if (!readSnaps(*m_root, snaps.data(), need))
            return;
        QHash<QString, std::pair<const Snap*, const ParsedCard*>> byId;
        for (const Snap& s : std::as_const(snaps))
            for (const auto& c : s.file().cards) {
                byId.insert(c->cardId, {&s, c.get()});
                // The keyed form leads to a card that goes by its file's identifier now.
                const QString keyed = CardFile::fileIdOf(c->cardId) + QLatin1Char(':') + c->key();
                if (!byId.contains(keyed))
                    byId.insert(keyed, {&s, c.get()});
            }
        bool stop = false;
        for (const QString& id : std::as_const(wanted)) {
            if (stopRequested())
                break;
            const auto it = byId.constFind(id);
            if (it == byId.cend())
                continue;
            block(makeContact(rootPath, *it->first, *it->second, request.keysToFetch, kept), stop);
            if (stop)
                break;
        }
        return;
    }

    // The files go in batches, in their order: the first contacts reach the caller while the
    // rest is still to be read, and only one batch of read fields is held at a time.
    bool stop = false;
    qsizetype batch = 128;
    for (qsizetype from = 0; from < snaps.size() && !stop; from += batch, batch = std::min<qsizetype>(batch * 2, 4096)) {
        const qsizetype to = std::min(snaps.size(), from + batch);
        QList<int> need;
        for (qsizetype i = from; i < to; ++i)
            if (mustRead(snaps[i]))
                need << int(i);
        if (!readSnaps(*m_root, snaps.data(), need))
            return;
        for (qsizetype i = from; i < to && !stop; ++i) {
            Snap& s = snaps[i];
            for (const auto& c : s.file().cards) {
                // Once the app is quitting nobody takes the contacts.
                if (stopRequested())
                    return;
                if (!selects(*c))
                    continue;
                block(makeContact(rootPath, s, *c, request.keysToFetch, kept), stop);
                if (stop)
                    break;
            }
            // What was read for this batch is let go as soon as its contacts are out.
            s.read.reset();
            s.lean.reset();
            s.known.reset();
        }
    }
}

QList<Contact> ContactStore::unifiedContacts(const ContactPredicate& predicate, const ContactKeys& keys) const
{
    QList<Contact> out;
    ContactFetchRequest request{keys, predicate, true};
    enumerateContacts(request, [&out](const Contact& c, bool&) { out << c; });
    return out;
}

Contact ContactStore::unifiedContact(const QString& identifier, const ContactKeys& keys) const
{
    const QList<Contact> found = unifiedContacts(ContactPredicate::withIdentifiers({identifier}), keys);
    if (found.isEmpty())
        throw ContactStoreError(ContactStoreError::recordDoesNotExist, QStringLiteral("The contact does not exist."),
                                {{QStringLiteral("identifier"), identifier}});
    return found.first();
}

ChangeHistoryResult ContactStore::changeHistory(const ChangeHistoryFetchRequest& request) const
{
    checkAccess(m_root->path());
    SyncedRoot synced(*m_root);
    return m_root->historySinceLocked(request.startingToken);
}

// --- saves ----------------------------------------------------------------------------------

namespace {

// One file a request writes: a new one, or an existing one with some of its cards changed or
// removed.
struct PendingFile
{
    QString cardId;        // the file's identifier; for a new file, its card's
    QString container;
    QString fileName;
    QString path;
    bool isNew = false;
    std::optional<FileState> original;           // the file as it was before this request
    QHash<int, QList<vcard::Card>> replaced;     // by slice: the content to write in its place
    QSet<int> removed;                           // slices deleted
    QList<vcard::Card> cards;                    // the content of a new file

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

} // namespace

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
        m_root->syncLocked();
        const bool refuseNoted = m_root->refusesNotedChanges && !m_mayChangeNotedCards;
        const std::shared_ptr<EntryIdentities> entryIds = EntryIdentities::forRoot(m_root->path());
        const QHash<QString, EntryIdentities::Table> keptBefore = entryIds->tables();
        QHash<QString, EntryIdentities::Table> keptAfter;   // the cards whose table this request changes

        QList<PendingFile> files;
        QHash<QString, int> byFile;
        // The file of a card, read as it is now, and the card's slice in it.
        const auto pendingFor = [&](const QString& cardId) -> std::pair<PendingFile&, int> {
            const IndexEntry* e = m_root->entryLocked(cardId);
            if (!e)
                fail(ContactStoreError::recordDoesNotExist, QStringLiteral("The contact does not exist."), cardId);
            auto it = byFile.constFind(e->cardId);
            if (it == byFile.cend()) {
                PendingFile pf;
                pf.cardId = e->cardId;
                pf.container = e->container;
                pf.fileName = e->fileName;
                pf.path = e->path();
                pf.original = readState(m_root->path(), pf.path, e->cardId,
                                        e->parsed ? e->parsed->idsByKey() : QHash<QString, QString>());
                if (!pf.original)
                    fail(ContactStoreError::recordDoesNotExist, QStringLiteral("The contact does not exist."), cardId);
                if (pf.original->outside)
                    fail(ContactStoreError::recordNotWritable,
                         QStringLiteral("The contact's file is a link that leads out of the address book."), cardId);
                if (pf.original->tooLarge)
                    fail(ContactStoreError::recordNotWritable, QStringLiteral("The contact's file is too large to be changed here."), cardId);
                files << pf;
                it = byFile.insert(e->cardId, int(files.size() - 1));
            }
            PendingFile& pf = files[*it];
            const int slice = pf.original->file.indexOf(cardId);
            if (slice < 0) {
                if (pf.original->file.slices().isEmpty())
                    fail(ContactStoreError::recordNotWritable, QStringLiteral("The contact's file holds no readable card."), cardId);
                fail(ContactStoreError::recordDoesNotExist, QStringLiteral("The contact does not exist."), cardId);
            }
            return {pf, slice};
        };

        for (const SaveRequest::Operation& op : request.operations()) {
            const Contact& contact = op.contact;
            if (op.op == SaveRequest::Op::update || op.op == SaveRequest::Op::remove) {
                if (contact.identifier().isEmpty())
                    fail(ContactStoreError::invalidSaveRequest, QStringLiteral("The contact has not been saved yet."));
                auto [pf, slice] = pendingFor(contact.identifier());
                // The card may go by another identifier now than the one it was read under.
                const QString cardId = pf.original->file.slices()[slice].cardId;
                if (pf.removed.contains(slice))
                    fail(ContactStoreError::recordDoesNotExist, QStringLiteral("The contact does not exist."), cardId);
                const vcard::Card& stored = pf.original->file.slices()[slice].cards.first();
                const bool noted = refuseNoted && carriesNote(stored);
                const auto refuse = [&] {
                    fail(ContactStoreError::noteRefusal, QStringLiteral("The contact has a note and cannot be changed here."), cardId);
                };
                if (op.op == SaveRequest::Op::remove) {
                    if (noted)
                        refuse();
                    pf.removed.insert(slice);
                    pf.replaced.remove(slice);
                    if (keptBefore.contains(cardId))
                        keptAfter.insert(cardId, {});
                    continue;
                }
                const ContactKeys changed = writableKeys(contact.changedKeys());
                if (changed.isEmpty())
                    continue;
                if (noted)
                    refuse();
                const auto& origin = ContactOriginAccess::of(contact);
                if (origin && origin->cardId == contact.identifier() && origin->stamp != pf.original->stamp) {
                    // The file was written since the read (by another program, or by an earlier save of
                    // this contact): those changes stay, unless they put another value into a field this
                    // save changes as well.
                    ContactFields now = vcardmapping::readFields(stored, cardId);
                    EntryIdentities::keep(now, keptBefore.value(cardId));
                    // A contact fetched by its identifier alone was read without its fields: any
                    // other value in a field it changes may be another program's.
                    const ContactFields& then = origin->original ? *origin->original : now;
                    for (ContactKey key : changed.toList())
                        if (!(key == ContactKey::imageData && origin->hasImage && !then.imageData)
                            && (!origin->original || !now.sameField(then, key)) && !now.sameContent(contact.fields(), key))
                            fail(ContactStoreError::changedElsewhere,
                                 QStringLiteral("The contact was changed by another program; read it again."), cardId);
                }
                QList<vcard::Card> cards = pf.replaced.value(slice, pf.original->file.slices()[slice].cards);
                // The writer matches entries by the identifiers the card gives them; the app may
                // know some by the ones kept for them.
                const EntryIdentities::Table table = keptAfter.value(cardId, keptBefore.value(cardId));
                ContactFields wanted = contact.fields();
                EntryIdentities::toDerived(wanted, vcardmapping::readFields(cards.first(), cardId), table, changed);
                vcardmapping::writeFields(cards.first(), cardId, wanted, changed);
                keptAfter.insert(cardId, EntryIdentities::after(contact.fields(), vcardmapping::readFields(cards.first(), cardId), table, changed));
                pf.replaced.insert(slice, cards);
            } else {
                const QString containerId = op.containerId.value_or(m_root->defaultContainerLocked());
                const auto folder = m_root->containerPathLocked(containerId);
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
                files << pf;
                Contact saved = contact;
                saved.setIdentifier(pf.cardId);
                added << saved;
            }
        }

        // Write every new content beside its file first; only when all are written are they renamed
        // into place, so a failure before that changes nothing.
        std::vector<std::unique_ptr<AtomicFile>> writers;
        QList<int> writing;
        QSet<int> deleting;
        for (int i = 0; i < files.size(); ++i) {
            const PendingFile& pf = files[i];
            // A file nobody changed is not rewritten, not even into the same content.
            if (!pf.isNew && !pf.modified() && !pf.remove())
                continue;
            QByteArray bytes;
            if (pf.isNew) {
                for (const vcard::Card& c : pf.cards)
                    bytes += vcard::serialize(c);
            } else {
                bytes = pf.original->file.assemble(pf.replaced, pf.removed);
                if (pf.remove() && CardFile::isBlank(bytes)) {
                    // Nothing else was in the file: the file goes.
                    deleting.insert(i);
                    continue;
                }
                if (bytes == pf.original->bytes())
                    continue;
                bool damaged = false;
                for (auto it = pf.replaced.cbegin(); it != pf.replaced.cend(); ++it) {
                    const vcard::Card& first = pf.original->file.slices()[it.key()].cards.first();
                    damaged = damaged || first.damaged || first.readOnly;
                }
                if (damaged) {
                    // A card the codec could only partly read is kept aside before it is rewritten;
                    // without that copy the rewrite would lose what the reader dropped, so it does not happen.
                    const QString backupDir = m_root->path() + QStringLiteral("/.solcontacts/backup/") + pf.container;
                    QString why;
                    if (!storepaths::makeOwnFolder(m_root->path(), backupDir))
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
            }
            auto w = std::make_unique<AtomicFile>(pf.path);
            if (!w->open() || !w->write(bytes))
                fail(ContactStoreError::ioFailure, QStringLiteral("The contact could not be written: ") + w->errorString(),
                     pf.cardId);
            writers.push_back(std::move(w));
            writing << i;
        }
        QList<int> committed;
        const auto rollBack = [&] {
            for (int i : committed) {
                const PendingFile& pf = files[i];
                if (pf.isNew)
                    ::unlink(nativenames::encode(pf.path).constData());
                else if (pf.original)
                    writeBytes(pf.path, pf.original->bytes(), nullptr);
            }
        };
        // Right before the files are replaced: has another program written one of them meanwhile?
        for (const PendingFile& pf : std::as_const(files)) {
            const bool touched = pf.isNew ? QFileInfo::exists(pf.path)
                                          : (pf.original && FileStamp::of(pf.path) != std::optional<FileStamp>(pf.original->stamp));
            if (touched && (pf.isNew || pf.modified() || pf.remove()))
                fail(ContactStoreError::changedElsewhere,
                     QStringLiteral("The contact was changed by another program; read it again."), pf.cardId);
        }
        // A save of several files leaves a record of what it is about to do before it starts, so
        // that a crash half-way is finished when the store next opens.
        SaveIntent intent(m_root->path());
        const auto intentGone = qScopeGuard([&intent] { intent.remove(); });
        if (writers.size() + size_t(deleting.size()) > 1) {
            for (size_t k = 0; k < writers.size(); ++k) {
                if (!writers[k]->finish())
                    fail(ContactStoreError::ioFailure, QStringLiteral("The contact could not be written: ") + writers[k]->errorString(),
                         files[writing[int(k)]].cardId);
                intent.addRename(writers[k]->temporaryName(), writers[k]->targetName());
            }
            for (int i : std::as_const(deleting))
                intent.addDeletion(nativenames::encode(files[i].path));
            QString why;
            if (!intent.write(&why))
                fail(ContactStoreError::ioFailure, QStringLiteral("The contacts could not be written: ") + why);
        }
        for (size_t k = 0; k < writers.size(); ++k) {
            if (!writers[k]->commit()) {
                const QString why = writers[k]->errorString();
                rollBack();
                fail(ContactStoreError::ioFailure, QStringLiteral("The contact could not be written: ") + why,
                     files[writing[int(k)]].cardId);
            }
            committed << writing[int(k)];
        }
        for (int i : std::as_const(deleting)) {
            const PendingFile& pf = files[i];
            if (::unlink(nativenames::encode(pf.path).constData()) != 0 && errno != ENOENT) {
                rollBack();
                fail(ContactStoreError::ioFailure, QStringLiteral("The contact could not be deleted."), pf.cardId);
            }
            committed << i;
        }

        // Every card is in place: now what its entries' identifiers stand for. Should this fail,
        // the entries come back under the identifiers derived from their values.
        for (auto it = keptAfter.cbegin(); it != keptAfter.cend(); ++it)
            if (it.value() != keptBefore.value(it.key()))
                entryIds->store(it.key(), it.value());

        // The index learns the new files at once; the watcher then finds nothing new in them.
        for (int i = 0; i < files.size(); ++i) {
            const PendingFile& pf = files[i];
            if (deleting.contains(i)) {
                m_root->removeEntryLocked(pf.cardId);
                continue;
            }
            m_root->setEntryLocked(pf.container, pf.fileName);
            // A card taken out of a file of several: the index reads the file again, which puts
            // the card's departure into the journal.
            if (pf.remove())
                if (const IndexEntry* e = m_root->entryLocked(pf.cardId))
                    m_root->storeParsedLocked(pf.cardId, StoreRoot::readFile(m_root->path(), e->folder, e->fileName, e->cardId,
                                                                             false, pf.original->file.idsByKey())
                                                             ->lean());
        }
    }
    request.setAddedContacts(added);
    // One notice for this save and whatever other programs changed before it.
    m_root->takePendingNotice();
    m_root->notifyChanged();
}

// --- vCard serialization ----------------------------------------------------------------------

namespace contactvcard {

ContactKeys descriptorForRequiredKeys()
{
    ContactKeys keys = ContactKeys::all();
    keys.remove(ContactKey::imageData);
    keys.remove(ContactKey::thumbnailImageData);
    keys.remove(ContactKey::imageDataAvailable);
    return keys;
}

QByteArray dataWithContacts(const QList<Contact>& contacts)
{
    QByteArray out;
    for (const Contact& contact : contacts) {
        if (!contact.areKeysAvailable(descriptorForRequiredKeys()))
            throw ContactStoreError(ContactStoreError::propertyNotFetched,
                                    QStringLiteral("The contact was not fetched with the keys vCard writing needs."));
        ContactKeys keys = writableKeys(contact.availableKeys());
        vcard::Card card;
        bool fromFile = false;
        const auto& origin = ContactOriginAccess::of(contact);
        if (origin && !origin->fileName.isEmpty()) {
            // The card as stored keeps what the contact does not model; the contact's own changes go on top.
            if (auto st = readState(QFileInfo(origin->folder).absolutePath(), origin->folder + QLatin1Char('/') + origin->fileName,
                                    CardFile::fileIdOf(origin->cardId));
                st && st->stamp == origin->stamp) {
                if (const int slice = st->file.indexOf(origin->cardId); slice >= 0) {
                    card = st->file.slices()[slice].cards.first();
                    fromFile = true;
                }
            }
        } else if (origin && origin->card) {
            card = *origin->card;
            fromFile = true;
        }
        if (fromFile) {
            const ContactKeys changed = writableKeys(contact.changedKeys());
            if (!changed.isEmpty())
                vcardmapping::writeFields(card, origin->cardId, contact.fields(), changed);
            // A picture that was not fetched is not the caller's to carry along.
            if (!contact.isKeyAvailable(ContactKey::imageData))
                card.properties.removeIf([](const vcard::Property& p) { return p.name.compare(QLatin1String("PHOTO"), Qt::CaseInsensitive) == 0; });
            card.version = QStringLiteral("3.0");
        } else {
            ContactFields fields = contact.fields();
            if (!keys.contains(ContactKey::imageData))
                fields.imageData.reset();
            card = vcardmapping::newCard(fields, newUid());
        }
        out += vcard::serialize(card);
    }
    return out;
}

QList<Contact> contactsWithData(const QByteArray& bytes)
{
    const vcard::ParseResult result = vcard::parse(bytes);
    if (result.cards.isEmpty() && !bytes.trimmed().isEmpty())
        throw ContactStoreError(ContactStoreError::vCardMalformed, QStringLiteral("The vCard data could not be read."),
                                {{QStringLiteral("reason"), result.skipReason}});
    QList<Contact> out;
    for (const vcard::Card& card : result.cards) {
        auto fields = std::make_shared<ContactFields>(vcardmapping::readFields(card, QString()));
        auto origin = std::make_shared<ContactOrigin>();
        origin->original = fields;
        origin->card = card;
        out << Contact::fromStore(QString(), ContactKeys::all(), fields, origin);
    }
    return out;
}

} // namespace contactvcard

} // namespace sol
