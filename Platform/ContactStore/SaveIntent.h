#pragma once
// The record that makes a save of several files whole across a crash (internal to the store).
//
// A save that replaces or deletes more than one file writes every new content to its temporary
// file and syncs it first; then it writes this record (in ".solcontacts/saves/", one file per
// save) naming every rename and deletion still to come, and only then starts them. When the save
// is done the record goes. A record left behind by a process that is gone is finished when the
// store opens: the renames whose temporary file is still there are made and the deletions done,
// so after any crash the save is either wholly absent (no record yet) or wholly there.
// A record of a process still running is its own save under way and is left alone.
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

    // Native names: temporary file -> target, and files to delete.
    void addRename(const QByteArray& temporary, const QByteArray& target);
    void addDeletion(const QByteArray& path);

    // Writes the record to disk, synced. False (with why) when it cannot be written.
    bool write(QString* why);
    // The save is over (done or undone): the record goes.
    void remove();

    // Finishes the saves of processes that are gone; returns how many it finished.
    static int completeInterrupted(const QString& canonicalRoot);

private:
    QString m_root;
    QString m_path;
    QList<std::pair<QByteArray, QByteArray>> m_renames;
    QList<QByteArray> m_deletions;
};

} // namespace sol
