#include "Platform/ContactStore/ContactStore.h"
#include "Platform/Parallel.h"
#include "Platform/XdgDirs.h"

#include "Platform/ContactStore/AtomicFile.h"
#include "Platform/ContactStore/CardFile.h"
#include "Platform/ContactStore/ContactOrigin.h"
#include "Platform/ContactStore/ContactStoreInternal.h"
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
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sol {

using namespace storeinternal;

namespace {

struct TestHooks
{
    QMutex mutex;
    std::optional<AuthorizationStatus> status;
    std::optional<ContactStoreError> requestError;
    ContactStore::SaveStepHook saveStep;
};

TestHooks& hooks()
{
    static TestHooks h;
    return h;
}

} // namespace

// Every call checks the permission first: an injected status, else whether the root folder can
// be read and written.
void storeinternal::checkAccess(const QString& root)
{
    std::optional<AuthorizationStatus> s;
    {
        QMutexLocker lock(&hooks().mutex);
        s = hooks().status;
    }
    const bool allowed = s ? (*s == AuthorizationStatus::authorized || *s == AuthorizationStatus::limited)
                           : ::access(QFile::encodeName(root).constData(), R_OK | W_OK | X_OK) == 0;
    if (!allowed)
        throw ContactStoreError(ContactStoreError::authorizationDenied,
                                QStringLiteral("Access to the address book was denied."),
                                {{QStringLiteral("path"), root}});
}

namespace {

// Holds the root's lock with the index brought up to date; raises the notice for changes of
// other programs that the update found once the lock is released.
class SyncedRoot
{
public:
    explicit SyncedRoot(StoreRoot& root) : m_root(root), m_lock(&root.mutex()) { root.syncLocked(); }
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
    std::shared_ptr<const ParsedFile> known; // what the index knows of the file (lean)
    std::shared_ptr<const ParsedFile> read;  // read by this enumeration
    std::shared_ptr<const ParsedFile> lean;  // what the index keeps of that read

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
        const auto fresh = StoreRoot::readFile(rootPath, origin->folder, origin->fileName,
                                               CardFile::fileIdOf(card.cardId), true, {{card.key(), card.cardId}});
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

} // namespace

std::optional<FileState> storeinternal::readState(const QString& rootPath, const QString& path, const QString& fileId,
                                                  const QHash<QString, QString>& known)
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
    struct stat sb
    {
    };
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

ContactKeys storeinternal::writableKeys(ContactKeys keys)
{
    keys.remove(ContactKey::identifier);
    keys.remove(ContactKey::thumbnailImageData);
    keys.remove(ContactKey::imageDataAvailable);
    return keys;
}

QString storeinternal::newUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// --- construction and access ----------------------------------------------------------------

ContactStore::ContactStore() : ContactStore(defaultRootPath()) {}

ContactStore::ContactStore(const QString& rootPath) : m_root(StoreRoot::forPath(rootPath)) {}

ContactStore::ContactStore(std::shared_ptr<StoreRoot> root) : m_root(std::move(root)) {}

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
    return info.isDir() && info.isReadable() && info.isWritable() && info.isExecutable()
               ? AuthorizationStatus::authorized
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

void ContactStore::setSaveStepHookForTesting(SaveStepHook hook)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().saveStep = std::move(hook);
}

ContactStore::SaveStepHook storeinternal::saveStepHook()
{
    QMutexLocker lock(&hooks().mutex);
    return hooks().saveStep;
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
            const QString container = p && p->kind() == ContactPredicate::Kind::inContainer ? p->arguments().value(0)
                                                                                            : QString();
            for (const IndexEntry& e : index)
                if (container.isNull() || e.container == container)
                    snaps << snapOf(e);
        }
    }
    const bool withFields = needsFields(request.keysToFetch);
    const QStringList nameWords = p && p->kind() == ContactPredicate::Kind::matchingName
                                      ? matchWords(p->arguments().value(0))
                                      : QStringList();
    const QString email = p && p->kind() == ContactPredicate::Kind::matchingEmail
                              ? foldedForMatch(p->arguments().value(0).trimmed())
                              : QString();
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
                               && (!p || p->kind() == ContactPredicate::Kind::identifiers
                                   || p->kind() == ContactPredicate::Kind::inContainer);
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
    for (qsizetype from = 0; from < snaps.size() && !stop;
         from += batch, batch = std::min<qsizetype>(batch * 2, 4096)) {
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

// Saves (execute) are in ContactStoreSave.cpp.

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
            const QHash<QString, QString> known = origin->key.isEmpty()
                                                      ? QHash<QString, QString>()
                                                      : QHash<QString, QString>{{origin->key, origin->cardId}};
            if (auto st = readState(QFileInfo(origin->folder).absolutePath(),
                                    origin->folder + QLatin1Char('/') + origin->fileName,
                                    CardFile::fileIdOf(origin->cardId), known);
                st && st->stamp == origin->stamp) {
                if (const int slice = st->file.indexOf(origin->cardId); slice >= 0) {
                    card = st->file.slices()[slice].cards.first();
                    fromFile = true;
                }
            }
            // Written anew from its fields, a stored card would lose its UID and all the contact
            // does not model: the caller fetches it again instead.
            if (!fromFile)
                throw ContactStoreError(ContactStoreError::changedElsewhere,
                                        QStringLiteral("The contact's file changed after the contact was fetched."),
                                        {{QStringLiteral("identifier"), contact.identifier()}});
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
                card.properties.removeIf([](const vcard::Property& p) {
                    return p.name.compare(QLatin1String("PHOTO"), Qt::CaseInsensitive) == 0;
                });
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
        origin->card = std::make_shared<const vcard::Card>(card);
        out << Contact::fromStore(QString(), ContactKeys::all(), fields, origin);
    }
    return out;
}

} // namespace contactvcard

} // namespace sol
