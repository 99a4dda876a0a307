#pragma once
// The change history of one address-book root (internal to the store), kept so that a token
// outlives the process that handed it out.
//
// Within the process every change gets a sequence number and the journal answers a token of its
// own exactly, event by event. For every other process (a later launch, or another program
// running at the same time) the journal also keeps, in the root's metadata folder, what it takes
// to follow its tokens without it: the stamp of every card file at its first token, with the cards
// the file held (the "base"), and, after that, each event with the state of its file then (the
// "log"). Another journal rebuilds the files as they were at the token and compares them with the
// files as they are now. Stamps are per file, answers per card: a file that changed is read for
// the cards it holds now, and its cards that came, went or stayed are reported as such.
//
// What is on disk may lag behind the tokens (a process that ended before it wrote its last events):
// the rebuilt state is then older than the token, so the answer holds more changes than happened,
// never fewer. A token whose base is gone, unreadable or newer than the token gives the
// drop-everything event.
#include "Platform/ContactStore/ChangeHistory.h"
#include "Platform/ContactStore/FileStamp.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace sol {

struct IndexEntry;

class HistoryJournal
{
public:
    // `metaFolder` is the store's metadata folder; the journal keeps its files in "history/" there.
    explicit HistoryJournal(QString metaFolder);

    // A file as a later process needs to know it: its stamp and the cards it was last read with
    // (no list: the file's own identifier, for a file never read or holding one card), which are
    // those of an older state when the file changed after that read.
    struct FileState
    {
        FileStamp stamp;
        QStringList cards;
        bool cardsStale = false;
        // Read in this state, and holding one card, the one its own identifier names: a later
        // launch that finds the file unchanged knows its card without reading it.
        bool oneCard = false;
    };
    static FileState stateOf(const IndexEntry& e);
    // The cards a file holds now, read again when it changed since its last read.
    using CardsNow = std::function<QStringList(const IndexEntry&)>;

    // One event, of a card or of a whole file; `state` is that of the file after it (none: the
    // file is gone).
    void record(ChangeHistoryEvent::Kind kind, const QString& cardId, const QString& fileId,
                const std::optional<FileState>& state);
    quint64 sequence() const { return m_sequence; }

    // The token naming the current point, written down first so that other processes can follow
    // it. Entries of `index` whose stamp is not known yet get it from the file.
    QByteArray handOut(QMap<QString, IndexEntry>& index);
    // The events since `token`, and the current token (as handOut()).
    // An event of a whole file is answered for each card the file holds now. Following another
    // process's token, the entries of files found as that process had read them with one card
    // learn their card from it (IndexEntry::oneCard), so that listing every identifier afterwards
    // needs no read of them. Gives up (drop everything) once the application begins to quit.
    ChangeHistoryResult since(const QByteArray& token, QMap<QString, IndexEntry>& index, const CardsNow& cardsNow);

    // The folder of the journal files of every process on this root.
    QString folder() const { return m_folder; }

private:
    // Reports damage to a file of the history once while the file keeps its size.
    void reportDamage(const QString& path, qint64 size, const QString& reason) const;
    mutable QHash<QString, qint64> m_reportedDamage;

    struct Event
    {
        quint64 sequence;
        ChangeHistoryEvent event;
        QString fileId;
        std::optional<FileState> state;
    };
    QByteArray tokenAt(quint64 sequence) const;
    void writeBase(QMap<QString, IndexEntry>& index);
    void appendLog();
    std::optional<QList<ChangeHistoryEvent>> followForeign(const QUuid& instance, quint64 since,
                                                           QMap<QString, IndexEntry>& index,
                                                           const CardsNow& cardsNow) const;
    void removeStaleFiles() const;

    QString m_folder;
    QUuid m_instance;
    quint64 m_sequence = 0;
    quint64 m_floor = 0;      // the oldest point the in-memory journal can be followed from
    QList<Event> m_events;    // in-memory journal, ordered by sequence
    qsizetype m_unlogged = 0; // events at the end of m_events not in the log file yet
    bool m_hasBase = false;
    bool m_baseFailed = false;
    quint64 m_baseSequence = 0;
    qsizetype m_baseEntries = 0;
    qsizetype m_loggedSinceBase = 0;
};

} // namespace sol
