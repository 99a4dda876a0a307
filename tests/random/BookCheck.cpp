/*
 * Compares a contacts book before and after a run and reports the cards that vanished unexplained.
 * readBookCards takes the snapshot that cardsGoneWithoutATrace later receives as its "before", so
 * it has to run while the files are still there. The second function collects the UIDs that the
 * Trash files, the kept copies and the log lines account for, then looks up the UIDs of each
 * missing card file among them. Files that can't be read become lines of text in the results, not
 * a stop, so one run can report several problems.
 */
#include "tests/random/BookCheck.h"

#include "Platform/Error.h"
#include "Platform/VCard/VCard.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace sol::test {

namespace {

// An unopened file and an empty one both give no bytes; ok is what tells them apart. Callers that
// don't mind a missing file leave it out.
QByteArray bytesOf(const QString& path, bool* ok = nullptr)
{
    QFile f(path);
    const bool opened = f.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? f.readAll() : QByteArray();
}

// A card without a UID adds nothing, so the list can be shorter than the list of cards. The
// trimming matters because UIDs are later compared as exact strings.
QStringList uidsOf(const QList<vcard::Card>& cards)
{
    QStringList uids;
    for (const vcard::Card& card : cards)
        if (const vcard::Property* uid = card.first(QStringLiteral("UID")))
            uids.append(uid->text().trimmed());
    return uids;
}

// The UIDs of the cards of one Trash file, or why it does not read.
struct TrashRecord
{
    QString name;
    QStringList uids;
    QString error;
};

// Failures end up in error and not in an exception, so one bad file doesn't keep the others from
// being read. The name is set first because the problem line needs it even then.
TrashRecord readTrashFile(const QString& path)
{
    TrashRecord record;
    record.name = QFileInfo(path).fileName();
    bool opened = false;
    const QByteArray stored = bytesOf(path, &opened);
    if (!opened) {
        record.error = QStringLiteral("cannot open");
        return record;
    }
    try {
        const TrashFile file = ContactTrash::decode(stored);
        for (const TrashFile::Card& card : file.cards)
            record.uids.append(uidsOf(vcard::parse(card.vcard).cards));
    } catch (const std::exception& e) {
        // UIDs gathered before the exception stay in the record, and the caller still counts them.
        record.error = describe(e);
    }
    return record;
}

// A folder that doesn't exist lists no files, so it gives no records and no error.
QList<TrashRecord> trashFilesIn(const QString& folder)
{
    QList<TrashRecord> records;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*") + ContactTrash::fileExtension}, QDir::Files))
        records.append(readTrashFile(folder + QLatin1Char('/') + name));
    return records;
}

// The copies are one folder each, holding the file under its own name.
QList<TrashRecord> removedIn(const QString& folder)
{
    QList<TrashRecord> records;
    const QDir copies(folder);
    for (const QString& one : copies.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        records.append(trashFilesIn(copies.filePath(one)));
    return records;
}

// The name is matched with its quotation marks, so that “E.solcontact” isn't found inside a longer
// name such as “My E.solcontact”.
bool deletedForGood(const QString& name, const QStringList& log)
{
    const QString quoted = QStringLiteral("\u201C%1\u201D").arg(name);
    return std::any_of(log.cbegin(), log.cend(), [&quoted](const QString& line) {
        return line.contains(QLatin1String(" deleted for good")) && line.contains(quoted);
    });
}

// A Trash file the app replaced with a newer copy of its cards: they are
// followed in the replacement.
bool replacedByNewer(const QString& name, const QStringList& log)
{
    // The old name must end the line: in “B 2.solcontact” replaces “B.solcontact”, only
    // B.solcontact counts as replaced, not the file that took its place.
    const QString quoted = QStringLiteral(" replaces \u201C%1\u201D").arg(name);
    return std::any_of(log.cbegin(), log.cend(), [&quoted](const QString& line) {
        return line.contains(QLatin1String("the Trash keeps its newer version")) && line.endsWith(quoted);
    });
}

} // namespace

BookCards readBookCards(const QString& root)
{
    BookCards book;
    const QDir base(root);
    QDirIterator it(root, {QStringLiteral("*.vcf")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        bool opened = false;
        const QByteArray bytes = bytesOf(path, &opened);
        if (!opened) {
            book.unreadable.append(path + QStringLiteral(": cannot open"));
            continue;
        }
        const vcard::ParseResult read = vcard::parse(bytes);
        // A file that yields no cards is reported here and still gets an entry below, with an
        // empty UID list. One that can't be opened gets no entry.
        if (read.cards.isEmpty())
            book.unreadable.append(path + QStringLiteral(": ") + read.skipReason);
        for (const vcard::Card& card : read.cards)
            if (card.damaged)
                book.unreadable.append(path + QStringLiteral(": ") + card.warnings.join(QStringLiteral("; ")));
        // The key is relative to root, so the same key finds the file again when root is checked
        // after the run.
        book.uidsByFile.insert(base.relativeFilePath(path), uidsOf(read.cards));
    }
    return book;
}

QStringList appLogLines(const QString& folder)
{
    QStringList lines;
    // A missing log file reads as empty and adds no lines.
    for (const char* name : {"app.log.1", "app.log"})
        lines.append(QString::fromUtf8(bytesOf(folder + QLatin1Char('/') + QLatin1String(name)))
                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    return lines;
}

QStringList cardsGoneWithoutATrace(const QHash<QString, QStringList>& before, const QString& root,
                                   const TrashTrail& trail)
{
    QStringList problems;
    // The UIDs accounted for, pooled from all sources: a card needn't turn up in a file that
    // matches its own.
    QSet<QString> traced;
    for (const TrashRecord& file : trashFilesIn(trail.trash)) {
        if (!file.error.isEmpty())
            problems.append(
                QStringLiteral("the Trash file \u201C%1\u201D does not read: %2").arg(file.name, file.error));
        for (const QString& uid : file.uids)
            traced.insert(uid);
    }
    // The files that left the Trash: deleted for good, or restored.
    QStringList leftUnlogged;
    QStringList restoredUids;
    for (const TrashRecord& copy : removedIn(trail.removed)) {
        if (!copy.error.isEmpty())
            problems.append(QStringLiteral("the copy of the Trash file \u201C%1\u201D does not read: %2")
                                .arg(copy.name, copy.error));
        if (deletedForGood(copy.name, trail.log)) {
            for (const QString& uid : copy.uids)
                traced.insert(uid);
        } else if (replacedByNewer(copy.name, trail.log)) {
            // This copy's UIDs are deliberately not counted. The replacement has to account for
            // them, either from the Trash or through its own copy if it left as well.
            continue;
        } else {
            // Possibly a restore, but that can only be judged once all such files are counted, so
            // names and UIDs are held back until then.
            leftUnlogged.append(QStringLiteral("\u201C%1\u201D").arg(copy.name));
            restoredUids.append(copy.uids);
        }
    }
    const auto restores = std::count_if(trail.log.cbegin(), trail.log.cend(), [](const QString& line) {
        return line.contains(QLatin1String("restore: trash file removed"));
    });
    // With two such files and one logged restore, nothing tells which was restored, so neither
    // file's UIDs are counted and their cards can be reported below too. With as many restores or
    // more, all of them are accepted.
    if (leftUnlogged.size() > restores)
        problems.append(QStringLiteral("%1 Trash files left the Trash, but the log names none of them deleted for good "
                                       "and has only %2 restores: %3")
                            .arg(leftUnlogged.size())
                            .arg(restores)
                            .arg(leftUnlogged.join(QStringLiteral(", "))));
    else
        for (const QString& uid : std::as_const(restoredUids))
            traced.insert(uid);

    const QDir base(root);
    QStringList files = before.keys();
    // QHash gives its keys in no fixed order; sorting keeps the report the same from run to run.
    files.sort();
    for (const QString& file : std::as_const(files)) {
        if (QFileInfo::exists(base.filePath(file)))
            continue;
        const QStringList uids = before.value(file);
        // Without this case an empty list would leave nothing untraced and the loss would go
        // unreported.
        if (uids.isEmpty()) {
            problems.append(file + QStringLiteral(" is gone from the book, and it had no UID to look for"));
            continue;
        }
        // Every UID must be traced: for a file that held b and d with only b in the Trash, the
        // line names d alone.
        QStringList untraced;
        for (const QString& uid : uids)
            if (!traced.contains(uid))
                untraced.append(uid);
        if (!untraced.isEmpty())
            problems.append(file
                            + QStringLiteral(" is gone from the book, but neither the Trash, a deletion for good "
                                             "nor a restore accounts for UID ")
                            + untraced.join(QStringLiteral(", ")));
    }
    return problems;
}

} // namespace sol::test
