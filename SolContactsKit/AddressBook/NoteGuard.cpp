/*
 * Keeps a map from card identifier to note text in one JSON file, changed by read-modify-write
 * cycles under one mutex. hold() and remove() read the file into a Journal, let mayReplace() judge
 * from its state whether it may be overwritten, change the map and write it back whole; held()
 * only reads. The file helpers take no lock themselves, so the public methods must hold it around
 * the entire cycle.
 */
#include "SolContactsKit/AddressBook/NoteGuard.h"
#include "Platform/XdgDirs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

namespace sol {

const QString NoteGuard::fileName = QStringLiteral("notes-in-flight.json");

namespace {

// Built on first use. The mutex isn't recursive, so nothing called while it is held may lock it
// again.
QMutex& journalLock()
{
    static QMutex lock;
    return lock;
}

QString dataHome()
{
    return xdg::dataHome();
}

struct Journal
{
    enum class State {
        missing,
        good,
        damaged,    // read, but not a JSON object of strings: kept aside before it is replaced
        unreadable, // there, but its bytes cannot be read: never replaced
    };
    State state = State::missing;
    QHash<QString, QString> notes;
    // The raw file content, so that mayReplace() can copy a damaged journal byte for byte instead
    // of re-encoding what was parsed.
    QByteArray bytes;
};

Journal readJournal(const QString& path)
{
    Journal j;
    QFile f(path);
    if (!f.exists())
        return j;
    // A file that exists but won't open must not pass for a missing one, or the next write would
    // replace notes nobody has read.
    if (!f.open(QIODevice::ReadOnly)) {
        j.state = Journal::State::unreadable;
        return j;
    }
    j.bytes = f.readAll();
    // readAll() reports a failure only through error(); without this check a partial read would be
    // judged as if it were the whole file.
    if (f.error() != QFileDevice::NoError) {
        j.state = Journal::State::unreadable;
        return j;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(j.bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        j.state = Journal::State::damaged;
        return j;
    }
    // One bad member is enough to change this: {"a":"x","b":3} ends as damaged, with the note for
    // "a" still in the map.
    j.state = Journal::State::good;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The string members are notes still worth writing back; anything else makes the file
        // damaged, so it is kept aside before the next write.
        if (it.value().isString())
            j.notes.insert(it.key(), it.value().toString());
        else
            j.state = Journal::State::damaged;
    }
    return j;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    // The old file stays until commit() renames the finished temporary file over it; a short write
    // stops before that.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Makes sure replacing the journal loses nothing: a damaged journal is copied aside first.
// False when the journal must not be replaced.
bool mayReplace(const Journal& j, const QString& path)
{
    switch (j.state) {
    case Journal::State::missing:
    case Journal::State::good: return true;
    case Journal::State::unreadable: return false;
    case Journal::State::damaged: {
        const QFileInfo info(path);
        const QString stem = info.absolutePath() + QStringLiteral("/notes-in-flight.damaged-")
                             + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        QString aside = stem + QStringLiteral(".json");
        // Copies made within the same millisecond get -2, -3 and so on, so an earlier copy isn't
        // overwritten.
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = stem + QStringLiteral("-%1.json").arg(n);
        // A failed copy also forbids the replacement, since the journal is then the only place
        // holding those bytes.
        return writeBytes(aside, j.bytes);
    }
    }
    return false;
}

bool writeJournal(const QString& path, const QHash<QString, QString>& notes)
{
    QJsonObject object;
    for (auto it = notes.cbegin(); it != notes.cend(); ++it)
        object.insert(it.key(), it.value());
    return writeBytes(path, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

QString NoteGuard::filePath()
{
    const QString folder = dataHome() + QStringLiteral("/SolContacts");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}

void NoteGuard::hold(const QHash<QString, QString>& entries)
{
    const QString path = filePath();
    bool stored = false;
    bool refused = false;
    {
        QMutexLocker lock(&journalLock());
        Journal j = readJournal(path);
        if (!mayReplace(j, path)) {
            refused = true;
        } else {
            // Merges into what was read: held {A: x} plus entries {A: y, B: z} is written as {A:
            // y, B: z}.
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                j.notes.insert(it.key(), it.value());
            stored = writeJournal(path, j.notes);
        }
    }
    // Set for an unreadable journal and for a damaged one that couldn't be copied aside; in both
    // cases nothing was written.
    if (refused)
        throw NoteGuardError(QStringLiteral("The notes-in-flight journal can't be read, so no note was lifted: ")
                             + path);
    if (!stored)
        throw NoteGuardError(QStringLiteral("The notes-in-flight journal couldn't be written: ") + path);
}

QHash<QString, QString> NoteGuard::held()
{
    const QString path = filePath();
    QMutexLocker lock(&journalLock());
    return readJournal(path).notes;
}

void NoteGuard::remove(const QStringList& cardIDs)
{
    const QString path = filePath();
    QMutexLocker lock(&journalLock());
    Journal j = readJournal(path);
    if (!mayReplace(j, path))
        return;
    for (const QString& id : cardIDs)
        j.notes.remove(id);
    // Identifiers that aren't held are skipped, and removing the last note leaves an empty object,
    // which reads back as good.
    writeJournal(path, j.notes);
}

} // namespace sol
