// The random-input test's check that no card left the book without a trace,
// on a small book whose cards went each way a card can go: into the Trash,
// deleted for good from it, restored from it, or nowhere.
#include "tests/random/BookCheck.h"

#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/common/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace sol::test {
namespace {

// The UID also goes into the name, as arg replaces both places marked %1.
QByteArray card(const QString& uid)
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:Person %1\r\nEND:VCARD\r\n").arg(uid).toUtf8();
}

// Built with the app's own encoder, so the check decodes it the way it decodes a real Trash file.
// Several UIDs make one file with several cards.
QByteArray trashFile(const QStringList& uids)
{
    TrashFile file;
    file.name = QStringLiteral("someone");
    file.deletedAt = QDateTime::currentDateTimeUtc();
    for (const QString& uid : uids) {
        TrashFile::Card c;
        c.accountID = QStringLiteral("iCloud");
        c.accountName = QStringLiteral("iCloud");
        c.vcard = card(uid);
        file.cards.append(c);
    }
    return ContactTrash::encode(file);
}

// Holds the two things the check looks for in one line: the words " deleted for good" and the file
// name in curly quotation marks. The text in how plays no part in the match.
QString forGood(const char* how, const QString& name)
{
    return QStringLiteral("2025-01-02T10:11:12.345 [list] %1: 1 Trash item deleted for good: \u201C%2\u201D")
        .arg(QLatin1String(how), name);
}

// The replaced file's name has to stay last, because the check matches it at the end of the line.
QString replacedBy(const QString& replacement, const QString& name)
{
    return QStringLiteral("2025-01-02T10:11:12.345 [list] trash: a card changed after its copy was made; the Trash "
                          "keeps its newer version: \u201C%1\u201D replaces \u201C%2\u201D")
        .arg(replacement, name);
}

// Names no file, so the check can only count such lines against the Trash files that left
// unexplained.
const QString restored = QStringLiteral("2025-01-02T10:11:12.345 [list] restore: trash file removed");

// Each case removes some card files from a fresh book, lays out a Trash, copies and a log to
// match, and compares the reported problems with the expected ones.
TEST(BookCheckTest, ACardGoneFromTheBookMustBeInTheTrashDeletedForGoodOrRestored)
{
    struct Case
    {
        const char* name;
        QStringList gone;                   // UIDs whose card file leaves the book
        // The bytes are written as they are, which lets a case put in a file that doesn't decode.
        QMap<QString, QByteArray> trash;    // the Trash at the end, by file name
        // Only UIDs are given here; the loop below encodes them into a Trash file, so these copies
        // always hold encoded content.
        QMap<QString, QStringList> removed; // the files removed from the Trash, by name
        QStringList log;
        // Fragments to find somewhere in the joined report, not whole lines.
        QStringList problems; // what the problems name; none when all is well
    };
    // Shared by the cases where the copy's name and the name in the log must agree, or where the
    // log names another file.
    const QString carl = QStringLiteral("2025-01-02 101112 Carl.solcontact");
    const Case cases[] = {
        {"nothing left the book", {}, {}, {}, {}, {}},
        {"a card in the Trash", {"b"}, {{"B.solcontact", trashFile({"b"})}}, {}, {}, {}},
        {"a card deleted for good by Empty Trash", {"c"}, {}, {{carl, {"c"}}}, {forGood("Empty Trash", carl)}, {}},
        {"a card deleted for good by Delete Forever", {"c"}, {}, {{carl, {"c"}}}, {forGood("Delete Forever", carl)}, {}},
        {"two cards of one person, one Trash file", {"a", "b"}, {{"AB.solcontact", trashFile({"a", "b"})}}, {}, {}, {}},
        {"a card restored", {"e"}, {}, {{"E.solcontact", {"e"}}}, {restored}, {}},
        // Restored, then trashed again within the second: the new file has the old one's name.
        {"a card restored, its new card trashed under the same name",
         {"e"},
         {{"E.solcontact", trashFile({"restored-e"})}},
         {{"E.solcontact", {"e"}}},
         {restored},
         {}},
        {"a Trash file replaced by a newer copy of its card",
         {"b"},
         {{"B 2.solcontact", trashFile({"b"})}},
         {{"B.solcontact", {"b"}}},
         {replacedBy("B 2.solcontact", "B.solcontact")},
         {}},
        // The replacement's card is not the one the file held: the card itself has no trace.
        {"a Trash file replaced by a copy of another card",
         {"b"},
         {{"B 2.solcontact", trashFile({"made-up"})}},
         {{"B.solcontact", {"b"}}},
         {replacedBy("B 2.solcontact", "B.solcontact")},
         {"b.vcf", "UID b"}},
        {"a card gone with no trace", {"d"}, {}, {}, {}, {"d.vcf", "UID d"}},
        {"one card in the Trash, the other gone with no trace",
         {"b", "d"},
         {{"B.solcontact", trashFile({"b"})}},
         {},
         {},
         {"d.vcf"}},
        {"a deletion for good of another file",
         {"c"},
         {},
         {{carl, {"c"}}},
         {forGood("Empty Trash", QStringLiteral("Other.solcontact"))},
         {carl, "c.vcf"}},
        {"a line that names the file but deletes nothing",
         {"c"},
         {},
         {{carl, {"c"}}},
         {QStringLiteral("2025-01-02T10:11:12.345 [list] ERROR The Trash file \u201C%1\u201D couldn't be removed.")
              .arg(carl)},
         {carl, "c.vcf"}},
        {"a Trash file gone with neither a deletion nor a restore",
         {"e"},
         {},
         {{"E.solcontact", {"e"}}},
         {},
         {"E.solcontact", "e.vcf"}},
        {"a Trash file that does not read",
         {"b"},
         {{"B.solcontact", "not a Trash file"}},
         {},
         {},
         {"B.solcontact", "b.vcf"}},
    };
    for (const Case& c : cases) {
        // All cases run in one test, so a failure has to say which case it came from.
        SCOPED_TRACE(c.name);
        // Made anew in each round, so that no files of one case can account for the cards of
        // another.
        const TempDir dir;
        const QString root = dir.filePath(QStringLiteral("book"));
        for (const char* uid : {"a", "b", "c", "d", "e"})
            writeBelow(root, QStringLiteral("iCloud/%1.vcf").arg(QLatin1String(uid)), card(QLatin1String(uid)));
        // Has to come before the removals, since the check only looks for files listed in this
        // snapshot.
        const BookCards before = readBookCards(root);
        // Makes sure the snapshot is filled, with paths relative to the book; an empty one would
        // let every case without expected problems pass.
        ASSERT_EQ(before.uidsByFile.value(QStringLiteral("iCloud/a.vcf")), QStringList{QStringLiteral("a")});
        ASSERT_TRUE(before.unreadable.isEmpty());
        for (const QString& uid : c.gone)
            ASSERT_TRUE(QFile::remove(root + QStringLiteral("/iCloud/") + uid + QStringLiteral(".vcf")));
        TrashTrail trail;
        // Neither folder is created when the case has no files for it, so the check also meets
        // folders that don't exist.
        trail.trash = dir.filePath(QStringLiteral("Trash"));
        trail.removed = dir.filePath(QStringLiteral("removed"));
        trail.log = c.log;
        for (auto it = c.trash.cbegin(); it != c.trash.cend(); ++it)
            writeBelow(trail.trash, it.key(), it.value());
        // Numbers the folders, giving removed/1/E.solcontact and so on: one folder for each copy,
        // with the file under its own name, as the check expects.
        int copy = 0;
        for (auto it = c.removed.cbegin(); it != c.removed.cend(); ++it)
            writeBelow(trail.removed, QStringLiteral("%1/%2").arg(++copy).arg(it.key()), trashFile(it.value()));

        const QString problems = cardsGoneWithoutATrace(before.uidsByFile, root, trail).join(QLatin1Char('\n'));
        // Works both ways: an unexpected problem fails, and so does silence where one is due. When
        // E.solcontact left with no log line, one file stands against zero restores, so the report
        // has a line for E.solcontact and another for iCloud/e.vcf.
        EXPECT_EQ(problems.isEmpty(), c.problems.isEmpty()) << problems.toStdString();
        for (const QString& named : c.problems)
            EXPECT_TRUE(problems.contains(named)) << named.toStdString() << " in " << problems.toStdString();
    }
}

// The two files are written with a line break at the end, which must not add an empty line to the
// result.
TEST(BookCheckTest, TheLogIsReadOlderGenerationFirst)
{
    const TempDir dir;
    dir.write(QStringLiteral("app.log.1"), "first\nsecond\n");
    dir.write(QStringLiteral("app.log"), "third\n");
    EXPECT_EQ(appLogLines(dir.path()), (QStringList{"first", "second", "third"}));
    // A folder without logs gives an empty list, not a failure.
    EXPECT_EQ(appLogLines(dir.filePath(QStringLiteral("none"))), QStringList());
}

} // namespace
} // namespace sol::test
