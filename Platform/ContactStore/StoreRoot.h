#pragma once
// The shared state of one address-book root (internal to the store): the index of card files
// with their stamps and what it takes to find their cards, the containers, the change journal and
// the notifier. One per root folder for the life of the process, shared by every ContactStore
// object on it.
#include "Platform/ContactStore/ChangeHistory.h"
#include "Platform/ContactStore/Contact.h"
#include "Platform/ContactStore/ContactOrigin.h"
#include "Platform/ContactStore/Container.h"
#include "Platform/ContactStore/FileStamp.h"
#include "Platform/ContactStore/HistoryJournal.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QUuid>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace sol {

class ContactStoreNotifier;
struct ListedFile;

// One card of a file as the store read it. What the index keeps of a card is only what finds it
// and answers the predicates (its identifiers, whether it has a picture, its folded name words and
// e-mail addresses): the fields themselves are read from the file whenever a fetch asks for them,
// so a large book does not keep every contact in memory, and a fetch sees the file as it is.
// The index keeps one of these for every card of a large book, so its texts share one block.
struct ParsedCard
{
    QString cardId;
    bool damaged = false;
    bool readOnly = false;
    bool hasImage = false;

    std::shared_ptr<const ContactOrigin> origin; // with the fields as read; none in the index

    // `key`: see CardFile. `nameWords`: the folded words of its names and company, each after a
    // blank. `emails`: its folded e-mail addresses, each between line breaks.
    void setTexts(const QString& key, const QString& nameWords, const QString& emails);
    QString key() const { return m_texts.left(m_keyLength); }
    QStringView nameWords() const { return QStringView(m_texts).sliced(m_keyLength, m_wordsLength); }
    QStringView emails() const { return QStringView(m_texts).sliced(m_keyLength + m_wordsLength); }

    // Every query word begins one of the card's name words (none: false).
    bool matchesName(const QStringList& queryWords) const;
    // One of its addresses is the folded address (empty: false).
    bool hasEmail(const QString& foldedAddress) const;

private:
    QString m_texts; // the key, the name words and the e-mails, one after the other
    qsizetype m_keyLength = 0;
    qsizetype m_wordsLength = 0;
};

// Case- and diacritic-insensitive form for the name and e-mail predicates.
QString foldedForMatch(const QString& s);
// The folded words of the text: its runs of letters and digits.
QStringList matchWords(const QString& s);
// Appends each of those words to `out`, each after a blank.
void appendMatchWords(QString& out, const QString& s);

// One file's content as the store read it.
struct ParsedFile
{
    FileStamp stamp;                                // the file state this was read from
    QString skipReason;                             // why the file shows no contact
    QString partReason;                             // what of its cards was read only partly
    QList<std::shared_ptr<const ParsedCard>> cards; // in file order
    // Only the identifiers of the cards are known (learnt from an earlier launch's history, not
    // read): no keys, pictures, names or addresses.
    bool idsOnly = false;

    QStringList cardIds() const;
    // The identifiers of the cards by key, for the next read of the file (CardFile::read).
    QHash<QString, QString> idsByKey() const;
    // What the index keeps of this read: the same without the cards' fields and origins.
    std::shared_ptr<const ParsedFile> lean() const;
};

struct IndexEntry
{
    QString cardId;
    QString container;
    QString fileName;
    QString folder;
    FileStamp stamp;
    std::shared_ptr<const ParsedFile> parsed; // null or stale until read; lean (see ParsedFile::lean)
    quint64 seenInPass = 0;
    // Not read, but known from an earlier launch's history to hold, as stamped, one card named by
    // the file's identifier: a flag rather than a ParsedFile, since most files of a large book are
    // known this way after a launch from its snapshot. Cleared when the stamp changes.
    bool oneCard = false;

    QString path() const { return folder + QLatin1Char('/') + fileName; }
};

class StoreRoot : public std::enable_shared_from_this<StoreRoot>
{
public:
    static std::shared_ptr<StoreRoot> forPath(const QString& rootPath);
    // The folder a root path names, made when missing: the key of the root and of its notifier.
    static QString canonicalPath(const QString& rootPath);
    // A root state of its own, outside the registry and unwatched: what another process on the
    // same folder has. For tests of what the store shares across processes.
    static std::shared_ptr<StoreRoot> separateForPath(const QString& rootPath);
    ~StoreRoot();

    const QString& path() const { return m_path; }
    ContactStoreNotifier* notifier() const { return m_notifier; }

    static QString cardIdFor(const QString& container, const QString& fileName);

    // The lock around the index, the containers and the journal. Saves hold it while writing.
    QMutex& mutex() { return m_mutex; }
    // Brings the index up to date with the folders. Call with mutex() held; when it found changes,
    // takePendingNotice() is true afterwards and the caller raises the notice once unlocked.
    void syncLocked();
    bool takePendingNotice();

    // Call with mutex() held, after syncLocked().
    QList<Container> containersLocked() const;
    QString defaultContainerLocked() const;
    std::optional<QString> containerPathLocked(const QString& containerId) const;
    const QMap<QString, IndexEntry>& indexLocked() const { return m_index; }
    // The entry of a file, found by the identifier of the file or of any card in it.
    IndexEntry* entryLocked(const QString& cardId);
    // Keeps a new read of a file, in its lean form (ParsedFile::lean, made by the caller, so that
    // reads in parallel make it outside the lock); when the file's cards are not the ones known
    // before, their arrival and departure go into the journal.
    void storeParsedLocked(const QString& fileId, std::shared_ptr<const ParsedFile> lean);

    // Journal (mutex() held).
    void recordLocked(ChangeHistoryEvent::Kind kind, const QString& cardId);
    QByteArray tokenLocked();
    ChangeHistoryResult historySinceLocked(const QByteArray& token);

    // After a save: the index learns the new state of one file without a rescan (mutex() held).
    void setEntryLocked(const QString& container, const QString& fileName);
    void removeEntryLocked(const QString& fileId);

    // Watcher side.
    void markDirty(const QString& container, const QString& name, bool isDir, bool watchGone);
    void markEverythingDirty();
    void syncFromWatcher();
    void notifyChanged();

    // Switches and test hooks.
    // On from the start with $SOLCONTACTS_REFUSE_NOTED_CHANGES=1, so that a
    // whole launch (the self-checks in CI) meets the refusal that some
    // systems make of changes to cards with a note.
    std::atomic<bool> refusesNotedChanges{qEnvironmentVariableIntValue("SOLCONTACTS_REFUSE_NOTED_CHANGES") == 1};
    std::atomic<int> passingErrors{0};
    // A save of this process failed half-way and left its record for the next open; the next
    // save finishes it first. Under mutex().
    bool unfinishedSaves = false;

    // Reads one file into a ParsedFile (no lock needed). A file that leads out of the root
    // through a symbolic link is not read.
    // With `withImages` the cards keep their pictures (for one fetch; never kept in the index).
    // `known` is what idsByKey() gave for the file's last read, so its cards keep their identifiers.
    // With `folderInside` the caller has just found the folder inside the root (for a batch of
    // files): then only the file itself is checked for being a link, which spares resolving every
    // part of its path for each file of a large book.
    static std::shared_ptr<const ParsedFile>
    readFile(const QString& rootPath, const QString& folder, const QString& fileName, const QString& fileId,
             bool withImages = false, const QHash<QString, QString>& known = {}, bool folderInside = false);
    // The card identifiers a file was last known to hold (the file's own while it was never read).
    static QStringList knownCardIds(const IndexEntry& e);
    // What the index knows of a file's cards: its lean read, or, for a file known to hold one
    // card (IndexEntry::oneCard), that card's identifier alone; null when nothing is known.
    static std::shared_ptr<const ParsedFile> knownOf(const IndexEntry& e);
    // True the first time a file in this state is found unreadable: it is logged once until it changes.
    bool shouldLogSkipLocked(const QString& fileId, const FileStamp& stamp);

private:
    explicit StoreRoot(QString path);
    void initialise(bool watch = true);
    void loadMetadata();
    void writeMetadata();
    void syncChangesLocked();
    void fullScanLocked();
    void scanRootLocked();
    void scanContainerLocked(const QString& container);
    // Brings the index's entries of a container in line with a listing of its folder.
    void applyListingLocked(const QString& container, std::vector<ListedFile>&& files);
    void statFileLocked(const QString& container, const QString& fileName);
    IndexEntry* updateFromStat(const QString& id, const QString& container, const QString& fileName,
                               const QString& folder, const std::optional<FileStamp>& stamp);
    QStringList listContainerFolders() const;
    // Records the departure of every card of the entry and drops it.
    QMap<QString, IndexEntry>::iterator eraseEntryLocked(QMap<QString, IndexEntry>::iterator it);

    QString m_path;
    QMutex m_mutex;
    ContactStoreNotifier* m_notifier = nullptr;
    bool m_scanned = false;
    quint64 m_scanPass = 0;
    bool m_watching = false;

    // Containers: folder name -> path; metadata of our own.
    QMap<QString, QString> m_containers;
    QHash<QString, ContainerType> m_types;
    QString m_defaultContainer;

    QMap<QString, IndexEntry> m_index;       // card id -> entry
    QHash<QString, FileStamp> m_loggedSkips; // unreadable files logged, in the state logged

    HistoryJournal m_history;

    // Dirty names from the watcher; guarded by m_dirtyMutex alone (a leaf lock).
    QMutex m_dirtyMutex;
    bool m_dirtyEverything = false;
    bool m_dirtyRoot = false;
    QSet<QString> m_dirtyContainers;
    QSet<QPair<QString, QString>> m_dirtyFiles;
    QSet<QString> m_lostWatches;
    bool m_changedSinceNotice = false;
};

} // namespace sol
