#pragma once
// The last address-book snapshot on disk, so that the list can show everybody
// at the next launch before the first read has finished. One JSON file,
// {"format": 11, "head": {...}, "snapshot": {...}}, written compact and
// atomically. The head comes first and is small: what the first screen
// shows (its first rows in the order it was sorted by, the counts of the
// sidebar, the headings), so that a launch paints it from the start of the
// file while the whole list is decoded behind it. A file without a usable
// head still loads whole.
//
// SnapshotCache is an actor: its calls run one at a time, in the order they
// arrive, on its own thread, so a save never overlaps a load or another
// save and the last save wins. Nothing ever fails: a missing, unreadable,
// truncated, foreign or newer-format file loads as nothing and is replaced by
// the next save; a failed save leaves the previous file in place.
//
// The file is read only when it is a regular file of at most maxFileBytes,
// opened without blocking: a cache path that became a pipe, a device or a
// link to one must not hang or flood the launch. A file that is refused or
// does not decode is named once, with the reason, in app.log; a missing file
// is the normal first launch and is not logged.
#include "SolContactsKit/AddressBook/AddressBook.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

namespace sol {

namespace tasks {
class SerialQueue;
}

// The first screen of the list when the snapshot was written.
struct SnapshotHead
{
    QString order; // the raw value of the sort order
    bool descending = false;
    QList<Person> rows; // its first people, as the list grouped them
    QList<Account> accounts;
    qint64 visible = 0; // people not archived
    qint64 hidden = 0;
    QList<std::pair<int, qint64>> circles;           // circle raw value -> people
    QList<std::pair<QString, qint64>> accountCounts; // account id -> people not archived
    QList<std::pair<QString, qint64>> headings;      // heading title -> people not archived
    // The stored section key of each heading, in the same order; files
    // written before sections had keys have none, and a reader that
    // predates them passes over it.
    QStringList headingKeys;

    bool operator==(const SnapshotHead&) const = default;
    QJsonObject toJson() const;
    // Throws DecodingError for what is not this layout.
    static SnapshotHead fromJson(const QJsonObject& o);
};

class SnapshotCache
{
public:
    static constexpr int format = 11;
    // The head is read from at most this many bytes at the start of the file,
    // and first from the smaller start that holds any usual head: the fresh
    // pages of a larger buffer cost the launch more than the read itself.
    static constexpr qint64 maxHeadBytes = qint64(4) << 20;
    static constexpr qint64 firstHeadBytes = qint64(256) << 10;
    static inline const QString fileName = QStringLiteral("solcontacts-snapshot.json");
    // Far above what a million people take; a larger file is not ours.
    static constexpr qint64 maxFileBytes = qint64(1) << 30;

    // A cache on that file; nothing is read or written yet.
    explicit SnapshotCache(QString path);
    ~SnapshotCache();
    SnapshotCache(const SnapshotCache&) = delete;
    SnapshotCache& operator=(const SnapshotCache&) = delete;

    // "solcontacts-snapshot.json" in $XDG_CACHE_HOME (~/.cache); absent when
    // there is no caches folder. Made once, on first use.
    static SnapshotCache* shared();

    const QString& url() const { return m_path; }

    // The head alone, from the start of the file; absent when the file has
    // none or is not ours. Refusals are left to load() to name.
    QCoro::Task<std::optional<SnapshotHead>> loadHead();
    QCoro::Task<std::optional<AddressBookSnapshot>> load();
    QCoro::Task<void> save(AddressBookSnapshot snapshot, std::optional<SnapshotHead> head = std::nullopt);
    QCoro::Task<void> clear();

    // The blocking steps, for callers already off the GUI thread.
    static std::optional<AddressBookSnapshot> decode(const QByteArray& bytes);
    static QByteArray encode(const AddressBookSnapshot& snapshot,
                             const std::optional<SnapshotHead>& head = std::nullopt);
    // The head of a file's first bytes (the whole file or a prefix of it).
    static std::optional<SnapshotHead> decodeHead(QByteArrayView bytes);

private:
    QString m_path;
    std::unique_ptr<tasks::SerialQueue> m_queue;
    // The last reason logged for a refused file, so that one bad file is
    // named once and not at every load (touched on the queue's thread only).
    QString m_loggedRefusal;
};

} // namespace sol
