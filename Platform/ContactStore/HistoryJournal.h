#pragma once
// The change history of one address-book root (internal to the store), kept so that a token
// outlives the process that handed it out.
//
// Within the process every change gets a sequence number and the journal answers a token of its
// own exactly, event by event. For every other process (a later launch, or another program
// running at the same time) the journal also keeps, in the root's metadata folder, what it takes
// to follow its tokens without it: the stamps of every card file at its first token (the "base")
// and, after that, each event with the stamp the file had then (the "log"). Another journal
// rebuilds the stamps as they were at the token and compares them with the files as they are now.
//
// What is on disk may lag behind the tokens (a process that ended before it wrote its last events):
// the rebuilt state is then older than the token, so the answer holds more changes than happened,
// never fewer. A token whose base is gone, unreadable or newer than the token gives the
// drop-everything event.
#include "Platform/ContactStore/ChangeHistory.h"
#include "Platform/ContactStore/FileStamp.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <optional>

namespace sol {

struct IndexEntry;

class HistoryJournal
{
public:
    // `metaFolder` is the store's metadata folder; the journal keeps its files in "history/" there.
    explicit HistoryJournal(QString metaFolder);

    // One event; `stamp` is the state of the card's file after it (ignored for deletes).
    void record(ChangeHistoryEvent::Kind kind, const QString& cardId, const FileStamp& stamp);
    quint64 sequence() const { return m_sequence; }

    // The token naming the current point, written down first so that other processes can follow
    // it. Entries of `index` whose stamp is not known yet get it from the file.
    QByteArray handOut(QMap<QString, IndexEntry>& index);
    // The events since `token`, and the current token (as handOut()).
    ChangeHistoryResult since(const QByteArray& token, QMap<QString, IndexEntry>& index);

    // The folder of the journal files of every process on this root.
    QString folder() const { return m_folder; }

private:
    struct Event
    {
        quint64 sequence;
        ChangeHistoryEvent event;
        FileStamp stamp;
    };
    QByteArray tokenAt(quint64 sequence) const;
    void writeBase(QMap<QString, IndexEntry>& index);
    void appendLog();
    std::optional<QList<ChangeHistoryEvent>> followForeign(const QUuid& instance, quint64 since, QMap<QString, IndexEntry>& index) const;
    void removeStaleFiles() const;

    QString m_folder;
    QUuid m_instance;
    quint64 m_sequence = 0;
    quint64 m_floor = 0;           // the oldest point the in-memory journal can be followed from
    QList<Event> m_events;         // in-memory journal, ordered by sequence
    qsizetype m_unlogged = 0;      // events at the end of m_events not in the log file yet
    bool m_hasBase = false;
    bool m_baseFailed = false;
    quint64 m_baseSequence = 0;
    qsizetype m_baseEntries = 0;
    qsizetype m_loggedSinceBase = 0;
};

} // namespace sol
