#pragma once
// Identifiers of labelled values that outlive an edit (internal to the store).
//
// The identifier of an entry (a phone, an e-mail, ...) is derived from the card and the entry's
// value, so an unchanged card gives the same identifiers on every read, in every process. An
// entry whose value the app changed would come back under a new one. The page keeps its cursor
// and open editors by entry identifier, so for cards the app wrote the store keeps a small table
// of its own: which derived identifier stands for which identifier the app knew. The table lives
// in the metadata folder (".solcontacts/entries/", one file per card), never in the card, so
// other programs read the card as they always did. A table that got lost costs only the kept
// identifiers: the entries are read with their derived ones again.
#include "Platform/ContactStore/Contact.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <memory>

namespace sol {

class EntryIdentities
{
public:
    using Table = QHash<QString, QString>; // derived identifier -> kept identifier, for one card

    // One per root folder for the life of the process.
    static std::shared_ptr<EntryIdentities> forRoot(const QString& rootPath);

    // The tables of every card, read again when another process (or this one) changed them.
    QHash<QString, Table> tables();
    // Replaces the table of one card (an empty table removes it). False when it cannot be written.
    bool store(const QString& cardId, const Table& table);

    // The fields as the app knows them: kept identifiers in place of derived ones. An entry whose
    // derived identifier another entry keeps gets one of its own, so identifiers stay unique.
    static void keep(ContactFields& fields, const Table& table);
    // The reverse for a save: the identifiers the card's entries have now (`current`, read with
    // derived identifiers) in place of those the app knows, for the keys being written. An
    // identifier the card does not have becomes empty, so the writer adds that entry anew.
    static void toDerived(ContactFields& wanted, const ContactFields& current, const Table& table,
                          const ContactKeys& keys);
    // After a save: the table of the card as written. `wanted` holds the identifiers the app knows,
    // `written` the card as written, read with derived identifiers; `keys` are the keys written.
    static Table after(const ContactFields& wanted, const ContactFields& written, const Table& before,
                       const ContactKeys& keys);

private:
    explicit EntryIdentities(QString rootPath);
    QString fileOf(const QString& cardId) const;

    QString m_folder;
    QMutex m_mutex;
    // The folder's times and inode at the last load.
    qint64 m_seenMtimeNs = 0;
    qint64 m_seenCtimeNs = 0;
    quint64 m_seenInode = 0;
    bool m_loaded = false;
    QHash<QString, Table> m_tables; // card id -> table
};

} // namespace sol
