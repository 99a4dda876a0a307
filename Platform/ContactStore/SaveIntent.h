#pragma once
// The record that makes a save of several files whole across a crash (internal to the store).
//
// A save that replaces or deletes more than one file writes every new content to its temporary
// file and syncs it first; then it writes this record (in ".solcontacts/saves/", one file per
// save) naming every rename, with a digest of the content it puts in place, and every deletion
// still to come, and only then starts them. When the save is done the record goes. A record left
// behind by a process that is gone is finished when the store opens: the renames whose temporary
// file is still there are made and the deletions done, so after any crash the save is either
// wholly absent (no record yet) or wholly there. A temporary file that is gone although its
// target does not hold its content, or whose content no longer matches its digest, cannot be put
// in place: when no rename was made yet the save is dropped whole instead (its temporary files
// removed, nothing deleted); when some were, what can be finished is, and the files left out are
// logged. A rename or deletion that fails while finishing leaves the record in place for the next
// try, and the running store makes no other save until it is finished. A record of a process
// still running is its own save under way and is left alone, unless that process gave it up
// (keepForNextOpen).
#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace sol {

class SaveIntent
{
public:
    // Written for one save on the root (a canonical path).
    explicit SaveIntent(const QString& canonicalRoot);
    ~SaveIntent();
    SaveIntent(const SaveIntent&) = delete;
    SaveIntent& operator=(const SaveIntent&) = delete;

    // Native names: temporary file -> target with the SHA-256 of the temporary file's content,
    // and files to delete.
    void addRename(const QByteArray& temporary, const QByteArray& target, const QByteArray& digest);
    void addDeletion(const QByteArray& path);

    // Writes the record to disk, synced. False (with why) when it cannot be written.
    bool write(QString* why);
    // The save is over (done or undone): the record goes.
    void remove();
    // The save failed half-way and could not be undone: the record stays, marked as no longer
    // this process's, so that the next open of the store finishes the save (in this process too).
    // remove() then leaves it alone.
    void keepForNextOpen();

    // Finishes the saves of processes that are gone; returns how many it finished. A save whose
    // renames or deletions fail keeps its record, so that the next try finishes it; `left` (when
    // given) counts those.
    static int completeInterrupted(const QString& canonicalRoot, int* left = nullptr);

private:
    QByteArray toJson(qint64 pid) const;

    QString m_root;
    QString m_path;
    struct Rename
    {
        QByteArray temporary;
        QByteArray target;
        QByteArray digest;
    };
    QList<Rename> m_renames;
    QList<QByteArray> m_deletions;
};

} // namespace sol
