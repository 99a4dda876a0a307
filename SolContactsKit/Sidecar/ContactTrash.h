#pragma once
// The Trash: one file per trashed person in "Documents/Trash" of the cloud
// folder, named "<yyyy-MM-dd HHmmss> <title>.solcontact" (with " 2", " 3"...
// before the extension when the name is taken). A file is the person's
// TrashFile as compact JSON ("default coding": dates as seconds since 2001,
// bytes as Base64), compressed as one LZFSE stream with no header of its own.
//
// The store keeps nothing but its root and runs its calls one at a time on its
// own thread. The folder is synced, so listing skips files that cannot be
// read, decompressed (within a size cap) or decoded, and the identifiers it
// takes back (file names) may name nothing outside the folder.
#include "SolContactsKit/Sidecar/Sidecar.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace sol {

namespace tasks {
class SerialQueue;
}

// The content of one Trash file. Decoding throws DecodingError when a
// required key is missing or of the wrong type; unknown keys are ignored.
struct TrashFile
{
    struct Card
    {
        QString accountID;
        QString accountName;
        QByteArray vcard;
        std::optional<QString> note; // absent: no note (an empty note is written as absent)

        QJsonObject toJson() const;
        static Card fromJson(const QJsonObject& o);
    };

    qint64 version = 1;
    QString name;
    QDateTime deletedAt;
    QList<Card> cards;

    QJsonObject toJson() const;
    static TrashFile fromJson(const QJsonObject& o);
};

// One entry of the Trash list.
struct TrashItem
{
    QString id; // the file name, extension included
    QString name;
    QDateTime deletedAt;
    QStringList accounts; // distinct account names, ascending by code points
    // What tells people of the same name apart: the first company and the
    // first e-mail address found on the cards; empty when there is none.
    QString organization;
    QString email;

    bool operator==(const TrashItem&) const = default;
};

size_t qHash(const TrashItem& item, size_t seed = 0) noexcept;

class ContactTrash
{
public:
    static inline const QString fileExtension = QStringLiteral(".solcontact");
    // Caps on what one Trash file may take: once decompressed, and on disk.
    // A file holds one person's cards and notes. A card file is at most
    // 16 MB as the store reads it, 21.4 MB once Base64 in the JSON, so the cap
    // leaves room for a card of that size or a few with large photos; add()
    // refuses a record beyond it, so no file is written that would not be read
    // back. LZFSE never stores more than the input and its block headers.
    static constexpr qint64 maxDecodedBytes = 32ll * 1024 * 1024;
    static constexpr qint64 maxFileBytes = maxDecodedBytes + 64 * 1024;
    // Listing decodes files of up to this size side by side, and larger ones
    // one at a time, so its peak memory stays near one large file.
    static constexpr qint64 parallelDecodedBytes = 1024 * 1024;

    explicit ContactTrash(const QString& root);
    ~ContactTrash();
    ContactTrash(const ContactTrash&) = delete;
    ContactTrash& operator=(const ContactTrash&) = delete;

    const QString& root() const { return m_root; }

    // Writes the record as a new file and returns its name; never replaces a
    // file. A record whose JSON exceeds maxDecodedBytes is refused (FileError
    // writeUnknown, with its own message) and nothing is written.
    QCoro::Task<QString> add(TrashFile file);
    // The record in the named file; throws the read, decompression or decoding error.
    QCoro::Task<TrashFile> file(QString id);
    // The Trash, newest first; never fails.
    QCoro::Task<QList<TrashItem>> items();
    // Deletes the named file; a missing file is an error.
    QCoro::Task<void> remove(QString id);
    // Emptying that left files behind: the one FileError (fileSystem) that
    // names them, with the names of the files that did go.
    class EmptiedInPart : public FileError
    {
    public:
        EmptiedInPart(const FileError& error, QStringList removed);
        const QStringList& removed() const { return m_removed; }

    private:
        QStringList m_removed;
    };

    // Deletes every ".solcontact" file it can and returns their names; when
    // some could not be deleted, throws EmptiedInPart instead.
    QCoro::Task<QStringList> removeAll();

    // The file name for a record: the stamp (local time), a blank, the title
    // ("/", ":", "\" and control characters made "-", cut so the whole name
    // fits the file-name limit), " <number>" from 2 on, and the extension.
    static QString fileName(const QDateTime& deletedAt, const QString& name, int number = 1);

    // The record as stored, and back; the reverse throws LzfseError (also for
    // more than maxDecodedBytes) or DecodingError.
    static QByteArray encode(const TrashFile& file);
    static TrashFile decode(const QByteArray& stored);

private:
    QString addNow(const TrashFile& file) const;
    TrashFile fileNow(const QString& id) const;
    QList<TrashItem> itemsNow() const;
    // The item of one file. Not full: within parallelDecodedBytes, deferred
    // when the file may need more. Full: within the caps of a Trash file.
    struct Listed
    {
        std::optional<TrashItem> item;
        bool deferred = false;
        QString skipped; // why a file that is not listed was left out
    };
    // Logs each file the listing left out, once until the file changes.
    void logSkipped(const QString& name, const QString& reason) const;
    Listed itemAt(const QString& name, bool full) const;
    void removeNow(const QString& id) const;
    QStringList removeAllNow() const;
    QString pathOf(const QString& id) const;

    QString m_root;
    mutable QHash<QString, QPair<qint64, QDateTime>> m_loggedSkips; // name -> size and time logged in; on the queue only
    std::unique_ptr<tasks::SerialQueue> m_queue;                    // last: goes first, waiting for queued work
};

} // namespace sol
