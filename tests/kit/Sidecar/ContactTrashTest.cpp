/*
 * Exercises a folder of deleted contacts, from writing a record through listing, reading and
 * removing it. The helpers at the top build records in memory, while raw files go straight into
 * the folder when a test needs a state that adding would not produce. The fixture gives the tests
 * a temporary root that does not exist until something writes to it. Asynchronous calls are
 * awaited one after another, so a check of the folder sees the finished result of the call before
 * it. Failures are told apart by exception type and error code, and the folder is then looked at
 * again to show what was left alone.
 */
#include "Platform/Coding.h"
#include "Platform/Lzfse/Lzfse.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/common/TempDir.h"
#include "tests/kit/Sidecar/SidecarTesting.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace sol;
using test::await;
using test::TempDir;

namespace {

// The 250 ms matter: file names stop at whole seconds, so a time read back equal to this one must
// have come from the record itself.
const QDateTime when(QDate(2025, 3, 1), QTime(9, 30, 15, 250), Qt::LocalTime);

QString stamp(const QDateTime& t = when)
{
    return t.toString("yyyy-MM-dd HHmmss");
}

TrashFile::Card card(const QString& account, const QString& name, std::optional<QString> note = std::nullopt)
{
    return {account, name, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEND:VCARD\r\n", std::move(note)};
}

// An empty card list is replaced by one default card, so this helper cannot build a record without
// cards.
TrashFile person(const QString& name, const QDateTime& at = when, QList<TrashFile::Card> cards = {})
{
    TrashFile f;
    f.name = name;
    f.deletedAt = at;
    f.cards = cards.isEmpty() ? QList<TrashFile::Card>{card("acc-1", "Home")} : cards;
    return f;
}

// Compresses any JSON object as it stands, without going through TrashFile, so records with
// missing or wrong fields can be put on disk.
QByteArray stored(const QJsonObject& o)
{
    return lzfse::encode(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Gives nullopt both when nothing is thrown and when something other than a FileError is.
// Comparing the result with a code therefore fails in either case.
template<typename F>
std::optional<FileError::Code> fileErrorOf(F f)
{
    try {
        f();
    } catch (const FileError& e) {
        return e.code();
    } catch (...) {
        return std::nullopt;
    }
    return std::nullopt;
}

// Members are initialised in the order declared: the temporary folder first, then the path inside
// it, then the trash that takes that path. Keep this order.
class ContactTrashTest : public ::testing::Test
{
protected:
    TempDir tmp;
    // Sits two levels down, so a test can place a file beside the Trash, in Documents, and still
    // stay inside the temporary folder.
    QString root = tmp.filePath("Documents/Trash");
    ContactTrash trash{root};

    // Hidden and System widen the listing to dot files and dangling links, so leftovers show up
    // too. Folders are not included.
    QStringList files() { return QDir(root).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name); }
};

} // namespace

TEST_F(ContactTrashTest, RecordsRoundTripThroughLzfseAndDefaultCoding)
{
    const TrashFile in = person("Ann Lee", when,
                                {card("acc-1", "Home", QString("Met at the \"fair\"\nsecond line")),
                                 card("acc-2", "Work", QString()), card("acc-3", "Other")});
    const QString id = await(trash.add(in));
    EXPECT_EQ(id, stamp() + " Ann Lee.solcontact");

    const TrashFile out = await(trash.file(id));
    EXPECT_EQ(out.version, 1);
    EXPECT_EQ(out.name, in.name);
    // Equality to the millisecond, after the time has passed through a floating-point count of
    // seconds.
    EXPECT_EQ(out.deletedAt, in.deletedAt);
    ASSERT_EQ(out.cards.size(), 3);
    EXPECT_EQ(out.cards[0].note, in.cards[0].note);
    EXPECT_EQ(out.cards[1].note, std::nullopt); // an empty note is stored as none
    EXPECT_EQ(out.cards[2].note, std::nullopt);
    EXPECT_EQ(out.cards[0].vcard, in.cards[0].vcard);
    EXPECT_EQ(out.cards[1].accountID, "acc-2");
    EXPECT_EQ(out.cards[1].accountName, "Work");

    // On disk: one LZFSE stream of compact JSON, dates in seconds since 2001, bytes in Base64.
    QFile f(root + "/" + id);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // The block markers of the LZFSE format share this prefix, so the check holds whichever block
    // type the encoder picks.
    EXPECT_TRUE(raw.startsWith("bvx"));
    const QByteArray json = lzfse::decode(raw);
    // The first note contains a line break, but JSON escapes it inside strings. A raw newline
    // could only come from indented output.
    EXPECT_FALSE(json.contains('\n'));
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    EXPECT_TRUE(o["version"].isDouble());
    EXPECT_DOUBLE_EQ(o["deletedAt"].toDouble(), coding::referenceSeconds(when));
    const QJsonObject c0 = o["cards"].toArray()[0].toObject();
    EXPECT_EQ(QByteArray::fromBase64(c0["vcard"].toString().toLatin1()), in.cards[0].vcard);
    // The key itself must be absent, which is stricter than a null value.
    EXPECT_FALSE(o["cards"].toArray()[1].toObject().contains("note"));
}

TEST_F(ContactTrashTest, FileNamesAreNumberedAndMadeSafe)
{
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(await(trash.add(person("Ann"))), stamp() + " Ann.solcontact"); // makes the folder
    // Same name and same second, so the names collide. Numbering starts at 2 and the first file
    // keeps its plain name.
    EXPECT_EQ(await(trash.add(person("Ann"))), stamp() + " Ann 2.solcontact");
    EXPECT_EQ(await(trash.add(person("Ann"))), stamp() + " Ann 3.solcontact");

    struct Case
    {
        QString name;
        QString title;
    };
    // Slash, backslash, colon and control characters each become one dash, while spaces and dots
    // stay. An empty name leaves the stamp and its space directly before the extension.
    const Case cases[] = {
        {"A/B: C\\D  e", "A-B- C-D  e"}, {"", ""},           {"../../etc/passwd", "..-..-etc-passwd"},
        {"Ann\nLee\t", "Ann-Lee-"},      {" Zoë ", " Zoë "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContactTrash::fileName(when, c.name), stamp() + " " + c.title + ".solcontact")
            << c.name.toStdString();

    // A title beyond the file-name limit is cut, numbered names included.
    const QString longName = QString(150, QChar(0x00E9));
    // Each é takes two bytes in UTF-8, so 150 of them make 300 bytes although the character count
    // is under 255. Stamp, space and extension use 29 bytes, which leaves room for at most 113 of
    // them, or 112 once " 2" is added.
    const QString first = await(trash.add(person(longName)));
    const QString second = await(trash.add(person(longName)));
    for (const QString& name : {first, second}) {
        EXPECT_LE(name.toUtf8().size(), 255) << name.toStdString();
        EXPECT_TRUE(name.endsWith(".solcontact"));
        EXPECT_EQ(await(trash.file(name)).name, longName); // the record keeps the whole name
    }
    EXPECT_TRUE(second.endsWith(" 2.solcontact"));
    // Three named Ann and two long ones; the table above only computed names and wrote nothing.
    EXPECT_EQ(files().size(), 5);
}

TEST_F(ContactTrashTest, ItemsAreNewestFirstWithDistinctSortedAccounts)
{
    // The letter e with a combining accent looks the same as the single character U+00E9 but
    // compares unequal as a plain string.
    const QString decomposed = QString("e") + QChar(0x0301);
    // Added neither in date order nor in its reverse, so the expected order can only come from
    // sorting.
    await(trash.add(person("Old", when.addDays(-2))));
    await(trash.add(person("New", when,
                           {card("1", "b"), card("2", "B"), card("3", "a"), card("4", "b"),
                            card("5", QString(QChar(0x00E9))), card("6", decomposed)})));
    await(trash.add(person("Middle", when.addDays(-1))));
    tmp.write("Documents/Trash/notes.txt", "not a Trash file");

    const QList<TrashItem> items = await(trash.items());
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].name, "New");
    EXPECT_EQ(items[1].name, "Middle");
    EXPECT_EQ(items[2].name, "Old");
    EXPECT_EQ(items[0].id, stamp() + " New.solcontact");
    EXPECT_EQ(items[0].deletedAt, when);
    // Six cards give four names: the repeated "b" and the two spellings of é are merged, while "B"
    // and "b" stay apart. Capitals sort before small letters, so the order is not alphabetical
    // regardless of case.
    EXPECT_EQ(items[0].accounts, (QStringList{"B", "a", "b", QString(QChar(0x00E9))}));
    EXPECT_EQ(items[2].accounts, QStringList{"Home"});
}

TEST_F(ContactTrashTest, DamagedFilesAreLeftOutAndThrowWhenRead)
{
    QJsonObject good = person("Good").toJson();
    QJsonObject v2 = good;
    // The version has to be present, but a number other than 1 is still read.
    v2["version"] = 2;
    // The readable files get names of their own. The damaged ones that still carry a name are
    // called "Good", so one that slipped into the listing would show up there.
    v2["name"] = "Version two";
    QJsonObject nullNote = good;
    QJsonArray cards{
        QJsonObject{{"accountID", "a"}, {"accountName", "A"}, {"vcard", "QkVHSU4="}, {"note", QJsonValue()}}};
    nullNote["cards"] = cards;
    nullNote["name"] = "Null note";
    tmp.write("Documents/Trash/v2.solcontact", stored(v2));
    tmp.write("Documents/Trash/null-note.solcontact", stored(nullNote));

    QStringList damaged;
    // Writes the file and remembers its name, so whatever goes through here is also expected to
    // throw at the end of the test.
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        tmp.write("Documents/Trash/" + name, bytes);
        damaged << name;
    };
    put("plain-json.solcontact", QJsonDocument(good).toJson());
    put("truncated.solcontact", stored(good).left(40));
    put("empty.solcontact", "");
    // One key is removed per file, so each file shows that this key alone is required.
    for (const char* key : {"version", "name", "deletedAt", "cards"}) {
        QJsonObject o = good;
        o.remove(key);
        put(QString("no-%1.solcontact").arg(key), stored(o));
    }
    for (const char* key : {"accountID", "accountName", "vcard"}) {
        QJsonObject o = good;
        QJsonObject c = o["cards"].toArray()[0].toObject();
        c.remove(key);
        o["cards"] = QJsonArray{c};
        put(QString("card-no-%1.solcontact").arg(key), stored(o));
    }
    QJsonObject badBase64 = good;
    badBase64["cards"] = QJsonArray{QJsonObject{{"accountID", "a"}, {"accountName", "A"}, {"vcard", "***"}}};
    put("bad-base64.solcontact", stored(badBase64));
    // Compresses and parses without trouble, but the top level is an array where an object is
    // needed.
    put("array.solcontact", lzfse::encode("[1,2]"));

    const QList<TrashItem> items = await(trash.items());
    QStringList names;
    for (const TrashItem& i : items)
        names << i.name;
    names.sort();
    EXPECT_EQ(names, (QStringList{"Null note", "Version two"}));
    EXPECT_EQ(await(trash.file("null-note.solcontact")).cards.value(0).note, std::nullopt);
    for (const QString& name : damaged)
        EXPECT_ANY_THROW(await(trash.file(name))) << name.toStdString();
}

TEST_F(ContactTrashTest, SizeIsBoundedByWhatOnePersonCanHold)
{
    // JSON whose one card's Base64 makes the text exactly `bytes` long.
    const auto jsonOf = [](const QString& name, qint64 bytes) {
        QByteArray json = R"({"version":1,"deletedAt":0,"name":")" + name.toUtf8()
                          + R"(","cards":[{"accountID":"a","accountName":"A","vcard":")";
        const QByteArray tail = R"("}]})";
        // The padding fills what the fixed text leaves. For "Small" at 4000 bytes, the head takes
        // 95 and the tail 4, so 3901 letters go in between.
        json += QByteArray(bytes - json.size() - tail.size(), 'A') + tail;
        return json;
    };
    const qint64 cap = ContactTrash::maxDecodedBytes;
    // Tiny on disk, they decode to their full size: the listing decodes the
    // small one beside the others and the larger ones on their own.
    tmp.write("Documents/Trash/small.solcontact", lzfse::encode(jsonOf("Small", 4000)));
    tmp.write("Documents/Trash/large.solcontact",
              lzfse::encode(jsonOf("Large", 4 * ContactTrash::parallelDecodedBytes)));
    // One byte past the limit, to pin the boundary itself.
    tmp.write("Documents/Trash/over.solcontact", lzfse::encode(jsonOf("Over", cap + 1)));
    // Stored bytes of a large record (not compressible) take the deferred path too.
    TrashFile photos = person("Photos");
    QByteArray noise(3 * ContactTrash::parallelDecodedBytes, Qt::Uninitialized);
    // Keeps bits 13 to 20 of the product, so neighbouring bytes differ: i = 1 gives 324027 after
    // the shift, and its low byte is 187. The sequence is the same on every run.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    photos.cards[0].vcard = noise;
    await(trash.add(photos));

    QStringList names;
    for (const TrashItem& i : await(trash.items()))
        names << i.name;
    names.sort();
    EXPECT_EQ(names, (QStringList{"Large", "Photos", "Small"}));
    // The error type shows that decompression itself stops at the limit, before any JSON is
    // parsed.
    EXPECT_THROW(await(trash.file("over.solcontact")), lzfse::LzfseError);

    // A record that would not be read back is not written.
    TrashFile huge = person("Huge");
    // Base64 turns 3 bytes into 4 characters. With a cap of 1200 this would be 901 bytes, encoded
    // as 1204 characters.
    huge.cards[0].vcard = QByteArray(cap * 3 / 4 + 1, 'x'); // its Base64 alone exceeds the cap
    const QStringList before = files();
    EXPECT_EQ(fileErrorOf([&] { await(trash.add(huge)); }), FileError::Code::writeUnknown);
    // Hidden files are part of this comparison, so a leftover temporary file in the folder would
    // fail it as well.
    EXPECT_EQ(files(), before);
}

TEST_F(ContactTrashTest, AMissingFolderIsAnEmptyTrash)
{
    EXPECT_TRUE(await(trash.items()).isEmpty());
    // Emptying a folder that is not there succeeds quietly and must not create it.
    await(trash.removeAll());
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(fileErrorOf([&] { await(trash.file("x.solcontact")); }), FileError::Code::noSuchFile);
}

TEST_F(ContactTrashTest, RemovingOneOrAll)
{
    const QString a = await(trash.add(person("A")));
    const QString b = await(trash.add(person("B")));
    await(trash.remove(a));
    EXPECT_EQ(files(), QStringList{b});
    EXPECT_EQ(fileErrorOf([&] { await(trash.remove(a)); }), FileError::Code::noSuchFile);

    TempDir outside;
    const QString target = outside.write("victim.solcontact", "keep");
    ASSERT_TRUE(QFile::link(target, root + "/link.solcontact"));
    tmp.write("Documents/Trash/readme.txt", "stays");
    QStringList gone = await(trash.removeAll());
    gone.sort();
    // Sorted because the order of removal is not fixed; b begins with a digit and so comes before
    // the link.
    EXPECT_EQ(gone, (QStringList{b, "link.solcontact"})) << "what went, by name";
    EXPECT_EQ(files(), QStringList{"readme.txt"});
    EXPECT_EQ(outside.read("victim.solcontact"), "keep"); // the link went, not what it led to
}

TEST_F(ContactTrashTest, EmptyingRemovesWhatItCanAndNamesWhatItCannot)
{
    // Folders named like Trash files cannot be deleted as files. Several of
    // them among the files, in no particular listing order, so that one
    // comes before some file whatever order the folder gives.
    QStringList stuck;
    for (int i = 0; i < 4; ++i) {
        await(trash.add(person(QString("P%1").arg(i))));
        stuck << QString("stuck %1.solcontact").arg(i);
        // The inner folder keeps the outer one from being empty, so removing it as an empty
        // directory would fail too.
        ASSERT_TRUE(QDir(root).mkpath(stuck.last() + "/inner"));
    }
    tmp.write("Documents/Trash/readme.txt", "stays");

    // Both stay empty if nothing is thrown, and the expectations after the try block then fail.
    QString message;
    QStringList removed;
    try {
        await(trash.removeAll());
    } catch (const ContactTrash::EmptiedInPart& e) {
        EXPECT_EQ(e.code(), FileError::Code::fileSystem);
        message = e.message();
        removed = e.removed();
    }
    EXPECT_EQ(removed.size(), 4) << "the files that went are named beside the error";
    stuck.sort();
    EXPECT_EQ(files(), QStringList{"readme.txt"}); // every Trash file went
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), stuck);
    EXPECT_TRUE(message.startsWith("Couldn't delete 4 Trash files: ")) << message.toStdString();
    // Four folders fail but the message counts one of them as "more", so the list of names is cut
    // short.
    EXPECT_TRUE(message.contains("and 1 more")) << message.toStdString();

    // One that cannot go is named with the system's reason.
    for (int i = 1; i < 4; ++i)
        ASSERT_TRUE(QDir(root + "/" + stuck.at(i)).removeRecursively());
    // A fresh file that can be deleted, beside the one folder still left, shows that a single
    // failure does not stop the rest either.
    await(trash.add(person("Q")));
    try {
        await(trash.removeAll());
        // Without this, a call that throws nothing would skip the checks in the handler and pass.
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.message().startsWith(QString("Couldn't delete \u201C%1\u201D: ").arg(stuck.first())))
            << e.message().toStdString();
    }
    EXPECT_EQ(files(), QStringList{"readme.txt"});
}

TEST_F(ContactTrashTest, IdentifiersCannotReachOutsideTheTrash)
{
    TempDir outside;
    // A real record exists at the place "../secret.solcontact" leads to, so the refusal below
    // cannot be put down to a missing file.
    tmp.write("Documents/secret.solcontact", ContactTrash::encode(person("Secret")));
    const QString target = outside.write("far.solcontact", ContactTrash::encode(person("Far")));
    // Also creates the Trash folder, which must exist before a link can be made in it.
    await(trash.add(person("Ann")));
    ASSERT_TRUE(QFile::link(target, root + "/link.solcontact"));

    // Refusal comes ahead of any lookup: "a/b.solcontact" does not exist, yet the code is refused
    // and not noSuchFile. The link is refused for removal by name too, although emptying the Trash
    // deletes such a link.
    for (const QString& id : {QString("../secret.solcontact"), QString("/etc/passwd"), QString(".."), QString("."),
                              QString(), QString("a/b.solcontact"), QString("link.solcontact")}) {
        EXPECT_EQ(fileErrorOf([&] { await(trash.file(id)); }), FileError::Code::refused) << id.toStdString();
        EXPECT_EQ(fileErrorOf([&] { await(trash.remove(id)); }), FileError::Code::refused) << id.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("Documents/secret.solcontact")));
    EXPECT_TRUE(QFileInfo::exists(target));
    // A link leading out of the Trash is not listed either.
    const QList<TrashItem> items = await(trash.items());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].name, "Ann");
}

// A Trash file the listing leaves out is named in the app's log, with why, once until it changes.
TEST_F(ContactTrashTest, ALeftOutFileIsLoggedOnceUntilItChanges)
{
    TempDir logs;
    // Has to come before the first listing, so that its messages land in the file read below.
    AppLog::setFolder(logs.path());
    tmp.write("Documents/Trash/good.solcontact", stored(person("Good").toJson()));
    tmp.write("Documents/Trash/cut.solcontact", stored(person("Cut").toJson()).left(40));
    QJsonObject noName = person("Nameless").toJson();
    noName.remove("name");
    tmp.write("Documents/Trash/no-name.solcontact", stored(noName));

    // Flushes first, so that lines still waiting to be written are counted. The result is the
    // number of log lines that mention the file name.
    const auto logged = [&](const QString& name) {
        AppLog::flush();
        const QList<QByteArray> lines = logs.read("app.log").split('\n');
        return std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QByteArray& l) { return l.contains(name.toUtf8()); });
    };
    // The second pass meets the same unchanged files and must add no lines.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(await(trash.items()).size(), 1);
    EXPECT_EQ(logged("cut.solcontact"), 1);
    EXPECT_EQ(logged("no-name.solcontact"), 1);
    EXPECT_EQ(logged("good.solcontact"), 0);

    // Still unreadable, but now 30 bytes long where it was 40, so the file differs in size as well
    // as content.
    tmp.write("Documents/Trash/cut.solcontact", stored(person("Cut").toJson()).left(30));
    await(trash.items());
    // One line for each state of the file.
    EXPECT_EQ(logged("cut.solcontact"), 2);
}
