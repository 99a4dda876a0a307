#pragma once
// The last address-book snapshot on disk, so that the list can show everybody
// at the next launch before the first read has finished. One JSON file,
// {"format": 10, "snapshot": {...}}, written compact and atomically.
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
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace sol {

namespace tasks {
class SerialQueue;
}

class SnapshotCache
{
public:
    static constexpr int format = 10;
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

    QCoro::Task<std::optional<AddressBookSnapshot>> load();
    QCoro::Task<void> save(AddressBookSnapshot snapshot);
    QCoro::Task<void> clear();

    // The blocking steps, for callers already off the GUI thread.
    static std::optional<AddressBookSnapshot> decode(const QByteArray& bytes);
    static QByteArray encode(const AddressBookSnapshot& snapshot);

private:
    QString m_path;
    std::unique_ptr<tasks::SerialQueue> m_queue;
    // The last reason logged for a refused file, so that one bad file is
    // named once and not at every load (touched on the queue's thread only).
    QString m_loggedRefusal;
};

} // namespace sol
