#include "Platform/ContactStore/StoreRoot.h"

#include "Platform/ContactStore/CardFile.h"
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactStore/FolderWatcher.h"
#include "Platform/ContactStore/NativeNames.h"
#include "Platform/ContactStore/SaveIntent.h"
#include "Platform/ContactStore/StorePaths.h"
#include "Platform/ContactStore/StoreReport.h"
#include "Platform/ContactStore/VCardMapping.h"
#include "Platform/Parallel.h"
#include "Platform/VCard/VCard.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStore, "com.tirnakel.solcontacts.store")

namespace sol {

namespace {

const QString metaFolder = QStringLiteral(".solcontacts");
const QString metaFile = QStringLiteral("store.json");
// A temporary file this old is no save still going on.
constexpr qint64 staleTemporarySeconds = 600;

bool isCardFileName(const QString& name)
{
    return !name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive);
}

QByteArray base64Url(const QString& s)
{
    return s.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The registry of roots, one per canonical folder, kept for the life of the process so that
// every store object agrees on the history.
struct Registry
{
    QMutex mutex;
    QHash<QString, std::shared_ptr<StoreRoot>> roots;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

QStringList ParsedFile::cardIds() const
{
    QStringList out;
    out.reserve(cards.size());
    for (const auto& c : cards)
        out << c->cardId;
    return out;
}

QHash<QString, QString> ParsedFile::idsByKey() const
{
    QHash<QString, QString> out;
    // Cards known by their identifiers alone have no keys to pass on.
    if (idsOnly)
        return out;
    for (const auto& c : cards)
        out.insert(c->key(), c->cardId);
    return out;
}

std::shared_ptr<const ParsedFile> ParsedFile::lean() const
{
    auto out = std::make_shared<ParsedFile>();
    out->stamp = stamp;
    out->skipReason = skipReason;
    out->partReason = partReason;
    out->cards.reserve(cards.size());
    for (const auto& c : cards) {
        if (!c->origin) {
            out->cards << c;
            continue;
        }
        auto l = std::make_shared<ParsedCard>(*c);
        l->origin.reset();
        out->cards << l;
    }
    return out;
}

void ParsedCard::setTexts(const QString& key, const QString& nameWords, const QString& emails)
{
    m_texts.clear();
    m_texts.reserve(key.size() + nameWords.size() + emails.size());
    m_texts.append(key).append(nameWords).append(emails);
    m_keyLength = key.size();
    m_wordsLength = nameWords.size();
}

bool ParsedCard::matchesName(const QStringList& queryWords) const
{
    if (queryWords.isEmpty())
        return false;
    const QStringView words = nameWords();
    QString probe;
    for (const QString& q : queryWords) {
        probe = QLatin1Char(' ') + q;
        if (!words.contains(probe))
            return false;
    }
    return true;
}

bool ParsedCard::hasEmail(const QString& foldedAddress) const
{
    return !foldedAddress.isEmpty()
           && emails().contains(QString(QLatin1Char('\n') + foldedAddress + QLatin1Char('\n')));
}

QString foldedForMatch(const QString& s)
{
    // Plain ASCII has nothing to decompose: most names take the short way.
    bool ascii = true;
    for (QChar c : s)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return s.toCaseFolded();
    const QString d = s.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(d.size());
    for (QChar c : d)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
}

namespace {

// Calls `word` with each run of letters and digits of the folded text, in order.
template<typename Word>
void forEachMatchWord(const QString& s, Word&& word)
{
    const QString folded = foldedForMatch(s);
    qsizetype start = -1;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        if (folded.at(i).isLetterOrNumber()) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            word(QStringView(folded).sliced(start, i - start));
            start = -1;
        }
    }
    if (start >= 0)
        word(QStringView(folded).sliced(start));
}

} // namespace

QStringList matchWords(const QString& s)
{
    QStringList out;
    forEachMatchWord(s, [&out](QStringView w) { out << w.toString(); });
    return out;
}

void appendMatchWords(QString& out, const QString& s)
{
    if (s.isEmpty())
        return;
    forEachMatchWord(s, [&out](QStringView w) {
        out += QLatin1Char(' ');
        out += w;
    });
}

QString StoreRoot::canonicalPath(const QString& rootPath)
{
    QDir().mkpath(rootPath);
    QString canonical = QFileInfo(rootPath).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(rootPath).absoluteFilePath());
    return canonical;
}

std::shared_ptr<StoreRoot> StoreRoot::forPath(const QString& rootPath)
{
    const QString canonical = canonicalPath(rootPath);
    Registry& reg = registry();
    QMutexLocker lock(&reg.mutex);
    if (auto it = reg.roots.constFind(canonical); it != reg.roots.cend()) {
        // A root folder removed and made again (tests do this) is a new root.
        if (QFileInfo::exists(canonical))
            return it.value();
    }
    std::shared_ptr<StoreRoot> root(new StoreRoot(canonical));
    root->initialise();
    reg.roots.insert(canonical, root);
    return root;
}

std::shared_ptr<StoreRoot> StoreRoot::separateForPath(const QString& rootPath)
{
    QDir().mkpath(rootPath);
    std::shared_ptr<StoreRoot> root(new StoreRoot(QFileInfo(rootPath).canonicalFilePath()));
    root->initialise(false);
    return root;
}

StoreRoot::StoreRoot(QString path) : m_path(std::move(path)), m_history(m_path + QLatin1Char('/') + metaFolder)
{
    m_notifier = ContactStoreNotifier::forRoot(m_path);
}

StoreRoot::~StoreRoot()
{
    // The notifier may be in use by connections of the application; it lives as long as the process.
}

QString StoreRoot::cardIdFor(const QString& container, const QString& fileName)
{
    return QString::fromLatin1(
        base64Url(container) + ':'
        + nativenames::encode(fileName).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void StoreRoot::initialise(bool watch)
{
    QDir().mkpath(m_path);
    const bool hadMetadata = QFileInfo::exists(m_path + QLatin1Char('/') + metaFolder + QLatin1Char('/') + metaFile);
    loadMetadata();
    if (!hadMetadata && listContainerFolders().isEmpty()) {
        // A new, empty address book gets one local container.
        const QString local = QStringLiteral("local");
        if (QDir(m_path).mkpath(local)) {
            m_types.insert(local, ContainerType::local);
            m_defaultContainer = local;
        }
        writeMetadata();
    }
    // A save of several files a crash cut short is finished before anything is read.
    if (const int n = SaveIntent::completeInterrupted(m_path))
        qCInfo(lcStore) << "finished" << n << "saves cut short by a crash";
    // The first scan also removes what a crash left between writing a card and renaming it into
    // place (see listFolder).
    QMutexLocker lock(&m_mutex);
    m_watching = watch && FolderWatcher::instance().watch(m_path, shared_from_this(), QString());
    fullScanLocked();
}

void StoreRoot::loadMetadata()
{
    QFile f(m_path + QLatin1Char('/') + metaFolder + QLatin1Char('/') + metaFile);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (!doc.isObject()) {
        qCWarning(lcStore) << "ignoring unreadable store metadata" << f.fileName() << err.errorString();
        return;
    }
    const QJsonObject o = doc.object();
    m_defaultContainer = o.value(QStringLiteral("defaultContainer")).toString();
    const QJsonObject containers = o.value(QStringLiteral("containers")).toObject();
    for (auto it = containers.begin(); it != containers.end(); ++it) {
        const int type = it.value().toObject().value(QStringLiteral("type")).toInt(-1);
        if (type >= 0 && type <= 3)
            m_types.insert(it.key(), ContainerType(type));
    }
}

void StoreRoot::writeMetadata()
{
    if (!storepaths::makeOwnFolder(m_path, m_path + QLatin1Char('/') + metaFolder)) {
        qCWarning(lcStore) << "cannot write store metadata: its folder is not inside the address book";
        return;
    }
    QJsonObject containers;
    for (auto it = m_types.cbegin(); it != m_types.cend(); ++it)
        containers.insert(it.key(), QJsonObject{{QStringLiteral("type"), int(it.value())}});
    const QJsonObject o{{QStringLiteral("defaultContainer"), m_defaultContainer},
                        {QStringLiteral("containers"), containers}};
    QSaveFile f(m_path + QLatin1Char('/') + metaFolder + QLatin1Char('/') + metaFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson()) < 0 || !f.commit())
        qCWarning(lcStore) << "cannot write store metadata" << f.fileName() << f.errorString();
}

QStringList StoreRoot::listContainerFolders() const
{
    QStringList out;
    DIR* dir = ::opendir(QFile::encodeName(m_path).constData());
    if (!dir)
        return out;
    while (const dirent* de = ::readdir(dir)) {
        const QString name = nativenames::decode(de->d_name);
        if (name.startsWith(QLatin1Char('.')))
            continue;
        bool isDir = de->d_type == DT_DIR;
        if (de->d_type == DT_UNKNOWN || de->d_type == DT_LNK) {
            struct stat st
            {
            };
            const QString path = m_path + QLatin1Char('/') + name;
            isDir = ::stat(nativenames::encode(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
            // A linked folder counts only when it stays inside the address book.
            if (isDir && de->d_type == DT_LNK && !storepaths::insideRoot(m_path, path))
                isDir = false;
        }
        if (isDir)
            out << name;
    }
    ::closedir(dir);
    out.sort();
    return out;
}

// One entry of a container's folder as listed: a card file, or a file that is none (oddMode).
struct ListedFile
{
    QString id;
    QString name;
    FileStamp stamp;
    mode_t oddMode = 0; // the type of a file that is not a regular file; 0 for a card file
};

namespace {

// The card files of a container's folder, in the folder's order. Touches nothing shared, so the
// folders of a first scan are listed at the same time. With `listOnly` a regular file is only
// named, not stamped (see scanContainerLocked). With `removingStale` the temporary files a crash
// left behind go on the way (storepaths::removeIfStaleTemporary), and the log tells how many: a
// folder of a large book is long to list, and the first scan lists it anyway.
std::vector<ListedFile> listFolder(const QString& folder, const QString& container, bool listOnly,
                                   bool removingStale = false)
{
    int stale = 0;
    const qint64 now = removingStale ? QDateTime::currentSecsSinceEpoch() : 0;
    const auto removed = qScopeGuard([&] {
        if (stale)
            qCInfo(lcStore) << "removed" << stale << "stale temporary files from" << container;
    });
    std::vector<ListedFile> out;
    out.reserve(1024);
    const QByteArray idPrefix = base64Url(container) + ':';
    DIR* dir = ::opendir(nativenames::encode(folder).constData());
    if (!dir)
        return out;
    const int dfd = ::dirfd(dir);
    while (const dirent* de = ::readdir(dir)) {
        if (de->d_name[0] == '.')
            continue;
        const qsizetype length = qsizetype(::strlen(de->d_name));
        const QByteArrayView bytes(de->d_name, length);
        // Held so that it turns back into the same bytes, UTF-8 or not; most names are plain
        // ASCII, which needs no checking.
        QString name = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })
                           ? QString::fromLatin1(bytes)
                           : nativenames::decode(de->d_name);
        if (!isCardFileName(name)) {
            if (removingStale && storepaths::removeIfStaleTemporary(dfd, de->d_name, now, staleTemporarySeconds))
                ++stale;
            continue;
        }
        ListedFile l;
        if (!listOnly || de->d_type != DT_REG) {
            struct stat st
            {
            };
            if (::fstatat(dfd, de->d_name, &st, 0) != 0)
                continue;
            l.stamp.device = quint64(st.st_dev);
            l.stamp.inode = quint64(st.st_ino);
            l.stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            if (!S_ISREG(st.st_mode)) {
                // A FIFO would block the read and a device never end it: neither is read.
                l.oddMode = st.st_mode;
            } else {
                l.stamp.size = qint64(st.st_size);
                l.stamp.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
            }
        }
        const QByteArray code = QByteArray::fromRawData(de->d_name, length)
                                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        l.id.reserve(idPrefix.size() + code.size());
        l.id.append(QLatin1StringView(idPrefix)).append(QLatin1StringView(code));
        l.name = std::move(name);
        out.push_back(std::move(l));
    }
    ::closedir(dir);
    return out;
}

} // namespace

void StoreRoot::fullScanLocked()
{
    {
        QMutexLocker dirty(&m_dirtyMutex);
        m_dirtyEverything = false;
        m_dirtyRoot = false;
        m_dirtyContainers.clear();
        m_dirtyFiles.clear();
    }
    scanRootLocked();
    // The folders are listed at the same time, then taken into the index one after the other.
    const QStringList containers = m_containers.keys();
    QList<QString> folders;
    for (const QString& c : containers)
        folders << m_containers.value(c);
    std::vector<std::vector<ListedFile>> listings(containers.size());
    const bool listOnly = !m_scanned && m_watching;
    const bool removingStale = !m_scanned;
    const auto list = [&](qsizetype i) {
        listings[size_t(i)] = listFolder(folders[i], containers[i], listOnly, removingStale);
    };
    std::vector<qsizetype> order(containers.size());
    std::iota(order.begin(), order.end(), 0);
    if (order.size() < 2)
        std::for_each(order.begin(), order.end(), list);
    else
        QtConcurrent::blockingMap(&parallelPool(), order.begin(), order.end(), list);
    for (qsizetype i = 0; i < containers.size(); ++i)
        applyListingLocked(containers[i], std::move(listings[size_t(i)]));
    m_scanned = true;
}

void StoreRoot::scanRootLocked()
{
    const QStringList folders = listContainerFolders();
    const QSet<QString> now(folders.cbegin(), folders.cend());
    bool containersChanged = false;
    QSet<QString> known(m_containers.keyBegin(), m_containers.keyEnd());
    for (const IndexEntry& e : std::as_const(m_index))
        known.insert(e.container);
    for (const QString& gone : known) {
        if (now.contains(gone))
            continue;
        for (auto it = m_index.begin(); it != m_index.end();) {
            if (it->container == gone) {
                it = eraseEntryLocked(it);
            } else {
                ++it;
            }
        }
        m_containers.remove(gone);
        containersChanged = true;
    }
    for (const QString& c : folders) {
        if (m_containers.contains(c))
            continue;
        containersChanged = true;
        const QString path = m_path + QLatin1Char('/') + c;
        m_containers.insert(c, path);
        // A folder that cannot be watched (the system's watch limit) makes every sync a full rescan.
        if (m_watching && !FolderWatcher::instance().watch(path, shared_from_this(), c))
            m_watching = false;
        if (m_scanned)
            scanContainerLocked(c);
    }
    if (containersChanged && m_scanned) {
        // An account that came or went is a change of the store, though no card changed.
        QMutexLocker dirty(&m_dirtyMutex);
        m_changedSinceNotice = true;
    }
}

void StoreRoot::scanContainerLocked(const QString& container)
{
    const QString folder = m_containers.value(container);
    if (folder.isEmpty())
        return;
    // On the first scan of a watched root the files are only listed: reading a card takes its
    // stamp from the open file, and the watcher reports every later change.
    applyListingLocked(container, listFolder(folder, container, !m_scanned && m_watching));
}

void StoreRoot::applyListingLocked(const QString& container, std::vector<ListedFile>&& files)
{
    const QString folder = m_containers.value(container);
    if (folder.isEmpty())
        return;
    // Every entry found in this pass gets the pass's number; the others are gone.
    const quint64 pass = ++m_scanPass;
    const QString idPrefix = QString::fromLatin1(base64Url(container) + ':');
    std::vector<ListedFile*> cards;
    cards.reserve(files.size());
    for (ListedFile& l : files) {
        if (!l.oddMode) {
            cards.push_back(&l);
            continue;
        }
        FileStamp odd;
        odd.device = l.stamp.device;
        odd.inode = l.stamp.inode;
        odd.mtimeNs = l.stamp.mtimeNs;
        const QString oddId = QStringLiteral("odd:") + folder + QLatin1Char('/') + l.name;
        if (shouldLogSkipLocked(oddId, odd))
            storereport::report(folder + QLatin1Char('/') + l.name,
                                S_ISFIFO(l.oddMode) ? QStringLiteral("a FIFO, not a regular file")
                                : S_ISCHR(l.oddMode) || S_ISBLK(l.oddMode)
                                    ? QStringLiteral("a device, not a regular file")
                                : S_ISDIR(l.oddMode) ? QStringLiteral("a folder, not a regular file")
                                                     : QStringLiteral("not a regular file"));
    }
    // The ids of a container form one run of the index (its prefix ends in a character no folder
    // name's code has). When the index holds none of them yet, as on the first scan, the files go
    // in sorted, each just before the same place, which spares a search of the whole index for
    // each file of a large book.
    const auto gap = m_index.lowerBound(idPrefix);
    if (gap == m_index.end() || !gap.key().startsWith(idPrefix)) {
        std::sort(cards.begin(), cards.end(), [](const ListedFile* a, const ListedFile* b) { return a->id < b->id; });
        for (ListedFile* l : cards) {
            const auto it = m_index.insert(
                gap, l->id, IndexEntry{l->id, container, std::move(l->name), folder, l->stamp, nullptr, pass});
            if (m_scanned)
                recordLocked(ChangeHistoryEvent::Kind::addContact, it.key());
        }
        return;
    }
    for (ListedFile* l : cards)
        if (IndexEntry* e = updateFromStat(l->id, container, l->name, folder, l->stamp))
            e->seenInPass = pass;
    for (auto it = m_index.begin(); it != m_index.end();) {
        if (it->container == container && it->seenInPass != pass) {
            it = eraseEntryLocked(it);
        } else {
            ++it;
        }
    }
}

void StoreRoot::statFileLocked(const QString& container, const QString& fileName)
{
    const QString folder = m_containers.value(container);
    if (folder.isEmpty() || !isCardFileName(fileName))
        return;
    updateFromStat(cardIdFor(container, fileName), container, fileName, folder,
                   FileStamp::of(folder + QLatin1Char('/') + fileName));
}

IndexEntry* StoreRoot::updateFromStat(const QString& id, const QString& container, const QString& fileName,
                                      const QString& folder, const std::optional<FileStamp>& stamp)
{
    auto it = m_index.find(id);
    if (!stamp) {
        if (it != m_index.end())
            eraseEntryLocked(it);
        return nullptr;
    }
    if (it == m_index.end()) {
        it = m_index.insert(id, IndexEntry{id, container, fileName, folder, *stamp, nullptr, 0});
        if (m_scanned)
            recordLocked(ChangeHistoryEvent::Kind::addContact, id);
        return &it.value();
    }
    if (stamp->isValid() && it->stamp != *stamp) {
        it->stamp = *stamp;
        it->oneCard = false;
        recordLocked(ChangeHistoryEvent::Kind::updateContact, id);
    }
    return &it.value();
}

void StoreRoot::syncChangesLocked()
{
    if (!m_scanned || !m_watching) {
        if (!m_scanned)
            fullScanLocked();
        else {
            scanRootLocked();
            for (const QString& c : m_containers.keys())
                scanContainerLocked(c);
        }
        return;
    }
    FolderWatcher::instance().drain();
    bool everything;
    bool root;
    QSet<QString> containers;
    QSet<QPair<QString, QString>> files;
    QSet<QString> lost;
    {
        QMutexLocker dirty(&m_dirtyMutex);
        lost.swap(m_lostWatches);
        everything = m_dirtyEverything;
        root = m_dirtyRoot;
        containers.swap(m_dirtyContainers);
        files.swap(m_dirtyFiles);
        m_dirtyEverything = m_dirtyRoot = false;
    }
    for (const QString& c : lost)
        m_containers.remove(c);
    if (everything) {
        scanRootLocked();
        for (const QString& c : m_containers.keys())
            scanContainerLocked(c);
        return;
    }
    if (root)
        scanRootLocked();
    for (const QString& c : containers)
        scanContainerLocked(c);
    for (const auto& f : files)
        if (!containers.contains(f.first))
            statFileLocked(f.first, f.second);
}

void StoreRoot::markDirty(const QString& container, const QString& name, bool isDir, bool watchGone)
{
    QMutexLocker dirty(&m_dirtyMutex);
    if (container.isEmpty()) {
        // The root itself: a container folder came or went.
        if (watchGone || (isDir && !name.startsWith(QLatin1Char('.'))))
            m_dirtyRoot = true;
        return;
    }
    if (watchGone) {
        // The folder went away or was replaced: look at the root again and watch it anew.
        m_dirtyRoot = true;
        m_dirtyContainers.insert(container);
        m_lostWatches.insert(container);
        return;
    }
    if (name == QLatin1String("displayname")) {
        m_changedSinceNotice = true;
        return;
    }
    if (isCardFileName(name))
        m_dirtyFiles.insert({container, name});
}

void StoreRoot::markEverythingDirty()
{
    QMutexLocker dirty(&m_dirtyMutex);
    m_dirtyEverything = true;
}

void StoreRoot::syncLocked()
{
    const quint64 before = m_history.sequence();
    syncChangesLocked();
    if (m_history.sequence() != before) {
        // Changes found here were made by other programs: whoever found them, a notice is due.
        QMutexLocker dirty(&m_dirtyMutex);
        m_changedSinceNotice = true;
    }
}

bool StoreRoot::takePendingNotice()
{
    QMutexLocker dirty(&m_dirtyMutex);
    const bool pending = m_changedSinceNotice;
    m_changedSinceNotice = false;
    return pending;
}

void StoreRoot::syncFromWatcher()
{
    {
        QMutexLocker lock(&m_mutex);
        syncLocked();
    }
    if (takePendingNotice())
        notifyChanged();
}

void StoreRoot::notifyChanged()
{
    emit m_notifier->didChange();
}

QList<Container> StoreRoot::containersLocked() const
{
    QList<Container> out;
    for (auto it = m_containers.cbegin(); it != m_containers.cend(); ++it) {
        Container c;
        c.identifier = it.key();
        QFile f(it.value() + QStringLiteral("/displayname"));
        if (f.open(QIODevice::ReadOnly)) {
            QString name = QString::fromUtf8(f.read(4096));
            const int nl = name.indexOf(QLatin1Char('\n'));
            if (nl >= 0)
                name.truncate(nl);
            if (name.endsWith(QLatin1Char('\r')))
                name.chop(1);
            c.name = name;
        }
        // Folders of the store's own making are recorded in the metadata; any other folder is
        // taken for an account synced from a server.
        c.type = m_types.value(it.key(), ContainerType::cardDAV);
        out << c;
    }
    return out;
}

QString StoreRoot::defaultContainerLocked() const
{
    if (m_containers.contains(m_defaultContainer))
        return m_defaultContainer;
    for (auto it = m_containers.cbegin(); it != m_containers.cend(); ++it)
        if (m_types.value(it.key()) == ContainerType::local)
            return it.key();
    return m_containers.isEmpty() ? QString() : m_containers.firstKey();
}

std::optional<QString> StoreRoot::containerPathLocked(const QString& containerId) const
{
    const auto it = m_containers.constFind(containerId);
    if (it == m_containers.cend())
        return std::nullopt;
    return it.value();
}

IndexEntry* StoreRoot::entryLocked(const QString& cardId)
{
    const auto it = m_index.find(CardFile::fileIdOf(cardId));
    return it == m_index.end() ? nullptr : &it.value();
}

QStringList StoreRoot::knownCardIds(const IndexEntry& e)
{
    if (e.parsed && !e.parsed->cards.isEmpty())
        return e.parsed->cardIds();
    return {e.cardId};
}

std::shared_ptr<const ParsedFile> StoreRoot::knownOf(const IndexEntry& e)
{
    if (e.parsed || !e.oneCard)
        return e.parsed;
    auto known = std::make_shared<ParsedFile>();
    known->stamp = e.stamp;
    known->idsOnly = true;
    auto card = std::make_shared<ParsedCard>();
    card->cardId = e.cardId;
    known->cards << card;
    return known;
}

QMap<QString, IndexEntry>::iterator StoreRoot::eraseEntryLocked(QMap<QString, IndexEntry>::iterator it)
{
    const QStringList ids = knownCardIds(*it);
    it = m_index.erase(it);
    for (const QString& id : ids)
        recordLocked(ChangeHistoryEvent::Kind::deleteContact, id);
    return it;
}

void StoreRoot::storeParsedLocked(const QString& fileId, std::shared_ptr<const ParsedFile> lean)
{
    IndexEntry* e = entryLocked(fileId);
    if (!e || !lean->stamp.isValid())
        return;
    if (!e->stamp.isValid())
        e->stamp = lean->stamp;
    if (e->stamp != lean->stamp)
        return;
    // The file's change itself is already in the journal under the file's identifier; what is
    // recorded here is which cards came and went, for a file holding several. The first read of a
    // file only learns what it holds.
    const bool known = e->parsed != nullptr;
    const QStringList before = knownCardIds(*e);
    e->parsed = std::move(lean);
    e->oneCard = false;
    if (!known)
        return;
    const QStringList after = knownCardIds(*e);
    if (before == after)
        return;
    for (const QString& id : before)
        if (!after.contains(id))
            recordLocked(ChangeHistoryEvent::Kind::deleteContact, id);
    for (const QString& id : after)
        if (!before.contains(id))
            recordLocked(ChangeHistoryEvent::Kind::addContact, id);
}

void StoreRoot::recordLocked(ChangeHistoryEvent::Kind kind, const QString& cardId)
{
    // Stamps are kept per file: the event goes with the state of the card's file after it.
    const QString fileId = CardFile::fileIdOf(cardId);
    const auto it = m_index.constFind(fileId);
    m_history.record(kind, cardId, fileId,
                     it == m_index.cend() ? std::nullopt : std::optional(HistoryJournal::stateOf(*it)));
}

QByteArray StoreRoot::tokenLocked()
{
    return m_history.handOut(m_index);
}

ChangeHistoryResult StoreRoot::historySinceLocked(const QByteArray& token)
{
    return m_history.since(token, m_index, [this](const IndexEntry& e) {
        // A file that changed since it was last read is read for the cards it holds now.
        if (e.parsed && e.parsed->stamp == e.stamp && !e.parsed->cards.isEmpty())
            return e.parsed->cardIds();
        if (e.oneCard)
            return QStringList{e.cardId};
        const auto parsed = readFile(m_path, e.folder, e.fileName, e.cardId, false,
                                     e.parsed ? e.parsed->idsByKey() : QHash<QString, QString>());
        return parsed->cards.isEmpty() ? QStringList{e.cardId} : parsed->cardIds();
    });
}

void StoreRoot::setEntryLocked(const QString& container, const QString& fileName)
{
    statFileLocked(container, fileName);
}

void StoreRoot::removeEntryLocked(const QString& fileId)
{
    if (const auto it = m_index.find(fileId); it != m_index.end())
        eraseEntryLocked(it);
}

bool StoreRoot::shouldLogSkipLocked(const QString& fileId, const FileStamp& stamp)
{
    const auto it = m_loggedSkips.constFind(fileId);
    if (it != m_loggedSkips.cend() && *it == stamp)
        return false;
    m_loggedSkips.insert(fileId, stamp);
    return true;
}

std::shared_ptr<const ParsedFile> StoreRoot::readFile(const QString& rootPath, const QString& folder,
                                                      const QString& fileName, const QString& fileId, bool withImages,
                                                      const QHash<QString, QString>& known, bool folderInside)
{
    const QString path = folder + QLatin1Char('/') + fileName;
    auto parsed = std::make_shared<ParsedFile>();
    // A file that cannot be read keeps the stamp it has, so it is read (and logged) again only
    // once it changes.
    const auto unreadable = [&](const QString& reason) {
        parsed->skipReason = reason;
        if (const auto stamp = FileStamp::of(path))
            parsed->stamp = *stamp;
        return parsed;
    };
    const QByteArray native = nativenames::encode(path);
    int fd = -1;
    if (folderInside) {
        // A file that is no link, in a folder inside the root, is inside the root.
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno != ELOOP)
            return unreadable(QStringLiteral("cannot open: ") + qt_error_string(errno));
    }
    if (fd < 0) {
        if (!storepaths::insideRoot(rootPath, path))
            return unreadable(QStringLiteral("a symbolic link leads out of the address book"));
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return unreadable(QStringLiteral("cannot open: ") + qt_error_string(errno));
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        parsed->skipReason = QStringLiteral("cannot read: ") + qt_error_string(errno);
        ::close(fd);
        return parsed;
    }
    parsed->stamp.device = quint64(st.st_dev);
    parsed->stamp.inode = quint64(st.st_ino);
    parsed->stamp.size = qint64(st.st_size);
    parsed->stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    parsed->stamp.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    const vcard::ParseLimits limits;
    if (parsed->stamp.size > limits.maxFileBytes) {
        parsed->skipReason = QStringLiteral("file too large");
        ::close(fd);
        return parsed;
    }
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    // A file cut short while it was read is read again once the watcher reports the change.
    bytes.truncate(got);
    // Each card is made into its contact as soon as it is read, and its parsed form let go, so a
    // file of many cards never holds all of them in both forms at once. The texts of the index are
    // gathered in buffers that every card reuses.
    QStringList part;
    QString nameWords;
    QString emails;
    parsed->skipReason = CardFile::scan(bytes, fileId, limits, known, [&](CardSlice&& slice, qsizetype slicesCut) {
        parsed->cards.reserve(slicesCut);
        const vcard::Card& card = slice.cards.first();
        if (card.damaged)
            part << QStringLiteral("card %1 read only partly: %2")
                        .arg(part.size() + 1)
                        .arg(card.warnings.join(QStringLiteral("; ")));
        auto pc = std::make_shared<ParsedCard>();
        pc->cardId = slice.cardId;
        pc->damaged = card.damaged;
        pc->readOnly = card.readOnly;
        auto fields = std::make_shared<ContactFields>(vcardmapping::readFields(card, slice.cardId));
        const bool hasImage = fields->imageData && !fields->imageData->isEmpty();
        if (!withImages)
            fields->imageData.reset();
        pc->hasImage = hasImage;
        nameWords.resize(0);
        for (const QString* name :
             {&fields->namePrefix, &fields->givenName, &fields->middleName, &fields->familyName, &fields->nameSuffix,
              &fields->nickname, &fields->phoneticGivenName, &fields->phoneticFamilyName, &fields->organizationName})
            appendMatchWords(nameWords, *name);
        emails.resize(0);
        for (const EmailEntry& e : fields->emailAddresses)
            if (const QString f = foldedForMatch(e.value.trimmed()); !f.isEmpty()) {
                if (emails.isEmpty())
                    emails += QLatin1Char('\n');
                emails += f;
                emails += QLatin1Char('\n');
            }
        pc->setTexts(slice.key, nameWords, emails);
        auto origin = std::make_shared<ContactOrigin>();
        origin->hasImage = hasImage;
        origin->cardId = std::move(slice.cardId);
        origin->folder = folder;
        origin->fileName = fileName;
        origin->stamp = parsed->stamp;
        if (slicesCut > 1)
            origin->key = slice.key;
        origin->original = std::move(fields);
        pc->origin = std::move(origin);
        parsed->cards.append(std::move(pc));
    });
    parsed->partReason = part.join(QStringLiteral(" | "));
    return parsed;
}

} // namespace sol
