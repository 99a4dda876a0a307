/*
 * Checks the store that keeps a folder of photos, poster, circle suggestion and past jobs for each
 * person, against real files in a temporary directory. Most tests plant files through the
 * temporary directory and read them through the store, or write through the store and look at the
 * files. The store's calls are coroutines, so each result goes through await, and an expected
 * error is caught and compared by its code. The link between a person and a folder is the ID at
 * the end of the folder's name, so the paths built here must end in it. The merge tests compare
 * what is on disk before and after, since losing a file is the failure they look for.
 */
#include "Platform/Pictures/Pictures.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "tests/common/DrawnFace.h"
#include "tests/common/Pictures.h"
#include "tests/common/TempDir.h"
#include "tests/kit/Sidecar/SidecarTesting.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace sol;
using test::await;
using test::filesBelow;
using test::TempDir;

namespace {

// Holds capital letters so that a lower-case copy of it is a different name.
const QString ID = QStringLiteral("ABCD1234");

// One flat colour is enough here: different colours give different bytes, which lets a test tell
// which picture ended up where.
QByteArray picture(QColor colour, const char* format = "jpeg", QSize size = {64, 48})
{
    return test::solidPicture(size, colour, format);
}

// Runs f and gives the code of the FileError it throws. Another kind of exception passes through
// and fails the test by itself.
FileError::Code codeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const FileError& e) {
        return e.code();
    }
    ADD_FAILURE() << "expected a FileError";
    // No test here expects this code, so the caller's comparison fails as well as the line above.
    return FileError::Code::writeUnknown;
}

// Local time, like the stamps in photo names that the tests build with toString from the same
// value.
QDateTime at(int h, int m, int s)
{
    return QDateTime(QDate(2025, 3, 1), QTime(h, m, s), Qt::LocalTime);
}

// Each test gets a new object of this class, hence an empty directory and a new store.
class ContactPhotosTest : public ::testing::Test
{
protected:
    // Must stay the first member: root and store are initialised from it, and being destroyed last
    // it outlives the store that works inside it.
    TempDir tmp;
    QString root = tmp.filePath("Documents/People");
    // With Root::documents the store works in "People" below the directory it is given, which is
    // what root spells out.
    ContactPhotos store{tmp.filePath("Documents"), ContactPhotos::Root::documents};

    // The default fits photos added for "Ann Lee". A test that adds them for "Ann" must pass "Ann
    // " + ID, or it looks into a folder that does not exist.
    QString personDir(const QString& name = "Ann Lee " + ID) { return root + "/" + name; }
    // Hidden files count too, so that placeholders such as ".late.jpg.icloud" are seen. A missing
    // folder gives an empty list.
    QStringList photoFiles(const QString& dir)
    {
        return QDir(dir + "/photos").entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Looks without creating: the false keeps the store from making a folder, and an empty string
    // stands for none found.
    QString folderOf(const QString& id) { return await(store.folder(id, {}, false)).value_or(QString()); }

    // A detector that finds no face makes the poster focus predictable: it is the default unless a
    // test sets another detector.
    void SetUp() override { store.setFaceDetector(std::make_shared<faces::FixedFaceDetector>(QList<QRectF>{})); }
};

} // namespace

// A folder is the person's when its name is the ID alone or ends in a space and the ID, with the
// same letter case and nothing after it.
TEST_F(ContactPhotosTest, FoldersBelongToTheirSolID)
{
    EXPECT_EQ(store.root(), root);
    struct Case
    {
        QString entry;
        bool belongs;
    };
    const Case cases[] = {
        {"Ann Lee " + ID, true},
        {ID, true},
        {"Ann" + ID, false},
        {"Ann " + ID + "x", false},
        {"Ann " + ID.toLower(), false},
        {"Ann " + ID + " ", false},
    };
    for (const Case& c : cases) {
        // Starts each case from nothing. A folder left by an earlier case, such as "Ann Lee
        // ABCD1234", would be found in place of the one under test.
        QDir(root).removeRecursively();
        QDir().mkpath(root + "/" + c.entry);
        EXPECT_EQ(folderOf(ID), c.belongs ? root + "/" + c.entry : QString()) << c.entry.toStdString();
    }
}

TEST_F(ContactPhotosTest, NewFolderNamesAreSafeAndKeepTheID)
{
    struct Case
    {
        QString name;
        QString folder;
    };
    // Separators, colons and line breaks each become "-", and blanks at the ends go: "A/B: C\D"
    // gives "A-B- C-D ABCD1234". An empty or blank name leaves the ID with no space before it.
    // With the ID behind it, ".." is a plain name and no longer a step up.
    const Case cases[] = {
        {"A/B: C\\D", "A-B- C-D " + ID},
        {"  Ann Lee\t", "Ann Lee " + ID},
        {"", ID},
        {"   ", ID},
        {"Ann\nLee", "Ann-Lee " + ID},
        {"..", ".. " + ID},
        {"../../etc", "..-..-etc " + ID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContactPhotos::folderName(c.name, ID), c.folder) << c.name.toStdString();

    // A name beyond the file-name limit is cut; the person stays findable.
    const QString longName = QString(200, QChar(0x00E9)); // 400 bytes of "é"
    const QString made = await(store.folder(ID, longName, true)).value();
    const QString fileName = QFileInfo(made).fileName();
    // The limit counts UTF-8 bytes. Counted in characters, 200 plus a space and the 8 of the ID is
    // only 209, which would wrongly pass as short enough.
    EXPECT_LE(fileName.toUtf8().size(), 255);
    // The cut must fall on the name and never on the ID, because the folder is found again by that
    // ending.
    EXPECT_TRUE(fileName.endsWith(" " + ID));
    EXPECT_TRUE(QFileInfo(made).isDir());
    EXPECT_EQ(folderOf(ID), made);
}

TEST_F(ContactPhotosTest, UnsafeIdentifiersAreRefused)
{
    // An ID becomes part of a path and is told from the name by a space, so separators, dots, an
    // empty ID and a blank inside are all turned down.
    for (const QString& bad : {QString("../x"), QString("a/b"), QString(".."), QString(), QString("A B")}) {
        EXPECT_EQ(codeOf([&] { await(store.folder(bad, "Ann", true)); }), FileError::Code::refused);
        // Calls that only read answer with nothing for such an ID, while calls that would write
        // throw refused.
        EXPECT_FALSE(await(store.folder(bad, {}, false)));
        EXPECT_TRUE(await(store.photos(bad)).isEmpty());
        EXPECT_EQ(codeOf([&] { await(store.addPhoto(picture(Qt::red), bad, "Ann", at(9, 0, 0))); }),
                  FileError::Code::refused);
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("x")));
    // This is where "../x" leads from Documents/People; the check above looks one level higher.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("Documents/x")));
}

TEST_F(ContactPhotosTest, PhotosListNewestFirstWithPlaceholders)
{
    EXPECT_TRUE(await(store.photos(ID)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root)); // listing creates nothing

    const QString photos = personDir() + "/photos";
    tmp.write("Documents/People/Ann Lee " + ID + "/photos/2025-03-01 090000 AAAA.jpg", picture(Qt::red));
    // The extension counts in capitals too.
    tmp.write("Documents/People/Ann Lee " + ID + "/photos/2025-03-02 090000 BBBB.JPG", picture(Qt::green));
    // Not a JPEG by name, so it is left out of the list although it can be read as a picture.
    tmp.write("Documents/People/Ann Lee " + ID + "/photos/2025-03-04 090000 DDDD.png", picture(Qt::blue, "png"));
    // The form a file takes while its content is not on this machine: a dot before the name and
    // ".icloud" after it.
    tmp.write("Documents/People/Ann Lee " + ID + "/photos/.2025-03-03 090000 CCCC.jpg.icloud", "stub");
    // A placeholder with no name inside it stands for no photo.
    tmp.write("Documents/People/Ann Lee " + ID + "/photos/.icloud", "");
    // It carries the latest date, so it would be first in the list if the name alone decided.
    tmp.write("Documents/People/Ann Lee " + ID + "/photos/2025-03-05 090000 EEEE.jpg", "damaged, not a picture");

    const QList<PhotoItem> items = await(store.photos(ID));
    // Of the six files written, the PNG, the nameless placeholder and the damaged file drop out.
    ASSERT_EQ(items.size(), 3);
    // A placeholder is listed under the name its file will have, so the item's id stays the same
    // once the content arrives.
    EXPECT_EQ(items[0], (PhotoItem{QUrl::fromLocalFile(photos + "/2025-03-03 090000 CCCC.jpg"), false}));
    EXPECT_EQ(items[1], (PhotoItem{QUrl::fromLocalFile(photos + "/2025-03-02 090000 BBBB.JPG"), true}));
    EXPECT_EQ(items[2], (PhotoItem{QUrl::fromLocalFile(photos + "/2025-03-01 090000 AAAA.jpg"), true}));
    EXPECT_EQ(items[2].id(), "2025-03-01 090000 AAAA.jpg");
}

TEST_F(ContactPhotosTest, AddingStoresJpegOnceAndReencodesOtherPictures)
{
    const QByteArray jpeg = picture(Qt::red);
    const PhotoItem first = await(store.addPhoto(jpeg, ID, "Ann Lee", at(9, 30, 5)));
    EXPECT_TRUE(first.isLocal);
    EXPECT_TRUE(first.id().startsWith(at(9, 30, 5).toString("yyyy-MM-dd HHmmss") + " "));
    EXPECT_TRUE(first.id().endsWith(".jpg"));
    // The four characters after the stamp vary, so only the length is compared: 17 for the stamp,
    // 5 for the space and tag, 4 for ".jpg".
    EXPECT_EQ(first.id().size(), QString("2025-03-01 093005 ABCD.jpg").size());
    QFile stored(first.url.toLocalFile());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), jpeg); // a JPEG is kept as it came
    EXPECT_EQ(QFileInfo(first.url.toLocalFile()).absolutePath(), personDir() + "/photos");

    // The same bytes half an hour later give back the first item, with its first date, and add no
    // file.
    EXPECT_EQ(await(store.addPhoto(jpeg, ID, "Ann Lee", at(10, 0, 0))), first);
    EXPECT_EQ(photoFiles(personDir()).size(), 1);

    const QByteArray png = picture(Qt::blue, "png");
    const PhotoItem fromPng = await(store.addPhoto(png, ID, "Ann Lee", at(11, 0, 0)));
    QFile converted(fromPng.url.toLocalFile());
    ASSERT_TRUE(converted.open(QIODevice::ReadOnly));
    EXPECT_EQ(pictures::formatOf(converted.readAll()), "jpeg");
    // The comparison is made on the JPEG bytes, so the same PNG is stored once.
    EXPECT_EQ(await(store.addPhoto(png, ID, "Ann Lee", at(12, 0, 0))), fromPng);
    // One file for the red JPEG and one for the converted PNG, after four calls.
    EXPECT_EQ(photoFiles(personDir()).size(), 2);
}

TEST_F(ContactPhotosTest, HeicIsStoredAsJpeg)
{
    const QByteArray heic = test::testData("pictures/two-halves.heic");
    // Stops here if the sample cannot be read, so that missing data is not taken for a failed
    // conversion.
    ASSERT_FALSE(heic.isEmpty());
    const PhotoItem item = await(store.addPhoto(heic, ID, "Ann", at(9, 0, 0)));
    QFile stored(item.url.toLocalFile());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    EXPECT_EQ(pictures::formatOf(bytes), "jpeg");
    EXPECT_EQ(pictures::sizeOf(bytes), QSize(64, 32));
}

TEST_F(ContactPhotosTest, CallsOnOneStoreNeverOverlap)
{
    // Two adds of the same picture started together: the second sees the first's file.
    const QByteArray jpeg = picture(Qt::red);
    // The coroutine reaches jpeg and the store through the lambda's captures, so the lambda is a
    // named object that lives until waitFor returns.
    auto both = [&]() -> QCoro::Task<bool> {
        // A QCoro task starts when it is called, so both adds are under way before the first
        // co_await.
        auto first = store.addPhoto(jpeg, ID, "Ann", at(9, 0, 0));
        // The later second gives another file name. Were the two calls to overlap, both would find
        // no twin and two files would remain.
        auto second = store.addPhoto(jpeg, ID, "Ann", at(9, 0, 1));
        const PhotoItem a = co_await first;
        const PhotoItem b = co_await second;
        co_return a == b;
    };
    EXPECT_TRUE(QCoro::waitFor(both()));
    EXPECT_EQ(photoFiles(personDir("Ann " + ID)).size(), 1);
}

TEST_F(ContactPhotosTest, AddingNoPictureFailsAfterMakingTheFolders)
{
    EXPECT_EQ(codeOf([&] { await(store.addPhoto("not a picture", ID, "Ann Lee", at(9, 0, 0))); }),
              FileError::Code::readCorruptFile);
    // The folders are made before the picture is decoded, so they remain after the error, but with
    // no file in them.
    EXPECT_TRUE(QFileInfo(personDir() + "/photos").isDir());
    EXPECT_TRUE(photoFiles(personDir()).isEmpty());
}

TEST_F(ContactPhotosTest, ANewPhotoNeverReplacesAStoredOne)
{
    const QString dir = tmp.filePath("photos");
    QDir().mkpath(dir);
    const QDateTime date = at(9, 0, 0);
    const QString stamp = date.toString("yyyy-MM-dd HHmmss");
    tmp.write("photos/" + stamp + " AAAA.jpg", "stored");
    // The placeholder reserves its name: the file may arrive later and would meet a new photo
    // stored as BBBB.
    tmp.write("photos/." + stamp + " BBBB.jpg.icloud", "");
    // Each try takes one tag. AAAA is stored, BBBB is held by the placeholder, CCCC is free, and
    // the list must not be asked a fourth time because it is empty by then.
    QStringList tags{"AAAA", "BBBB", "CCCC"};
    EXPECT_EQ(ContactPhotos::newPhotoPath(dir, date, [&] { return tags.takeFirst(); }),
              dir + "/" + stamp + " CCCC.jpg");
    // A source of tags that repeats a taken one must end in an empty path, not in an endless
    // search or an overwrite.
    EXPECT_TRUE(ContactPhotos::newPhotoPath(dir, date, [] { return QString("AAAA"); }).isEmpty());
    EXPECT_EQ(tmp.read("photos/" + stamp + " AAAA.jpg"), "stored");
}

TEST_F(ContactPhotosTest, DeletingStaysInsideTheStore)
{
    const PhotoItem item = await(store.addPhoto(picture(Qt::red), ID, "Ann", at(9, 0, 0)));
    await(store.deletePhoto(item.url));
    EXPECT_FALSE(QFileInfo::exists(item.url.toLocalFile()));
    // The path is a proper one inside the store, so the second deletion is told from a refused
    // one: the file is simply gone.
    EXPECT_EQ(codeOf([&] { await(store.deletePhoto(item.url)); }), FileError::Code::noSuchFile);

    const QString outside = tmp.write("elsewhere/keep.jpg", picture(Qt::red));
    const QString folder = folderOf(ID);
    // Four ways to point at something that is not a photo of the store: a file elsewhere, a path
    // whose three steps up lead from photos to Documents, the person's folder itself, and a web
    // address.
    for (const QUrl& url :
         {QUrl::fromLocalFile(outside), QUrl::fromLocalFile(folder + "/photos/../../../elsewhere/keep.jpg"),
          QUrl::fromLocalFile(folder), QUrl("https://example.com/a.jpg")})
        EXPECT_EQ(codeOf([&] { await(store.deletePhoto(url)); }), FileError::Code::refused)
            << url.toString().toStdString();
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(ContactPhotosTest, RemovingAFolderNeverFollowsLinks)
{
    await(store.removeFolder(ID)); // no folder: nothing to do

    TempDir outside;
    outside.write("precious.txt", "keep");
    await(store.addPhoto(picture(Qt::red), ID, "Ann", at(9, 0, 0)));
    const QString folder = folderOf(ID);
    // The link lies inside a folder that is deleted with all it holds. The link itself has to go
    // and what it points to has to stay.
    ASSERT_TRUE(QFile::link(outside.path(), folder + "/link"));
    await(store.removeFolder(ID));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(outside.read("precious.txt"), "keep");

    // A person folder that is a link out of the store is not the person's.
    ASSERT_TRUE(QFile::link(outside.path(), root + "/Eve " + ID));
    // The name ends in the right ID, yet the entry is a link leading out of the store, so the
    // lookup finds nothing and the removal below leaves the target alone.
    EXPECT_FALSE(await(store.folder(ID, {}, false)));
    await(store.removeFolder(ID));
    EXPECT_EQ(codeOf([&] { await(store.addPhoto(picture(Qt::red), ID, "Eve", at(9, 0, 0))); }),
              FileError::Code::refused);
    EXPECT_EQ(outside.read("precious.txt"), "keep");
    // Nothing was written through the link either, not even an empty photos folder.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"precious.txt"});
}

TEST_F(ContactPhotosTest, MergingFoldersLosesNoPhotoPosterOrFormerJob)
{
    const QString keptID = "KEEP0001", goneID = "GONE0001";
    const QString keptDir = "Documents/People/Kim " + keptID;
    const QString goneDir = "Documents/People/Kim G " + goneID;
    tmp.write(keptDir + "/photos/same.jpg", "kept's");
    tmp.write(keptDir + "/photos/twin.jpg", "twin");
    tmp.write(keptDir + "/poster.jpg", "kept poster");
    // The same mine is later given to both people, so the merge has a job to recognise as a
    // duplicate.
    const PastJob mine("Tandrill", "Clerk", "2010");
    const PastJob theirs("Orrin Mills", "Buyer", "2015");
    await(store.setPastJobs({mine}, keptID, "Kim"));
    tmp.write(goneDir + "/photos/same.jpg", "absorbed's");
    tmp.write(goneDir + "/photos/twin.jpg", "twin");
    tmp.write(goneDir + "/photos/other.jpg", "other");
    tmp.write(goneDir + "/photos/.late.jpg.icloud", "");
    tmp.write(goneDir + "/poster.jpg", "absorbed poster");
    tmp.write(goneDir + "/poster.json", "{}");
    tmp.write(goneDir + "/suggestion.json", "{}");
    await(store.setPastJobs({theirs, mine}, goneID, "Kim G"));

    // The kept ID itself and an ID without a folder may stand in the list; both are passed over.
    await(store.mergeFolders({keptID, "NONE0001", goneID}, keptID, "Kim"));
    const QString kept = root + "/Kim " + keptID;
    EXPECT_FALSE(QFileInfo::exists(root + "/Kim G " + goneID));
    // A clashing name keeps both pictures; an identical twin is kept once;
    // the second poster becomes a photo.
    QStringList names = photoFiles(kept);
    // A set drops equal contents, so six names and six contents together show that no picture is
    // stored twice.
    QSet<QByteArray> contents;
    for (const QString& n : std::as_const(names))
        contents.insert(tmp.read(keptDir + "/photos/" + n));
    // The six are same.jpg, "same 2.jpg", twin.jpg, other.jpg, the placeholder and the absorbed
    // poster.
    EXPECT_EQ(names.size(), 6) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains(".late.jpg.icloud"));
    EXPECT_TRUE(names.contains("same 2.jpg"));
    EXPECT_EQ(contents, (QSet<QByteArray>{"", "kept's", "absorbed's", "twin", "other", "absorbed poster"}));
    EXPECT_EQ(tmp.read(keptDir + "/poster.jpg"), "kept poster");
    // The kept person had no suggestion, so the absorbed one moves over.
    EXPECT_EQ(tmp.read(keptDir + "/suggestion.json"), "{}");
    const QList<PastJob> jobs = await(store.pastJobs(keptID));
    ASSERT_EQ(jobs.size(), 2);
    // The kept person's jobs come first, then those of the absorbed list that are new, although
    // that list began with theirs.
    EXPECT_EQ(jobs[0].company, "Tandrill");
    EXPECT_EQ(jobs[1].company, "Orrin Mills");

    // Into a person without a folder: made from the name as soon as an absorbed folder is found.
    QDir().mkpath(root + "/Empty EMPT0001");
    // The absorbed folder is empty, and finding it is still enough to make the new one and remove
    // the old.
    await(store.mergeFolders({"EMPT0001"}, "NEWK0001", "New Kim"));
    EXPECT_TRUE(QFileInfo(root + "/New Kim NEWK0001").isDir());
    EXPECT_FALSE(QFileInfo::exists(root + "/Empty EMPT0001"));
}

TEST_F(ContactPhotosTest, MergingFoldersCarriesOverEveryOtherEntry)
{
    const QString keptDir = "Documents/People/Kim KEEP0001/";
    const QString goneDir = "Documents/People/Kim G GONE0001/";
    tmp.write(keptDir + "notes.txt", "kept's notes");
    tmp.write(keptDir + "plan.pdf", "kept's plan");
    // The reverse of the plan.pdf pair: here the kept side has the placeholder and the absorbed
    // side the file.
    tmp.write(keptDir + "photos/.late.jpg.icloud", "");
    tmp.write(goneDir + "notes.txt", "absorbed's notes");
    // Stands for plan.pdf, a name the kept folder already uses, so the clash shows only when the
    // placeholder is read as the name it stands for.
    tmp.write(goneDir + ".plan.pdf.icloud", "");
    tmp.write(goneDir + "jobs (damaged 2025-03-01 090000).json", "[1");
    tmp.write(goneDir + ".hidden", "hidden");
    tmp.write(goneDir + "scans/page 1.pdf", "scan");
    tmp.write(goneDir + "photos/late.jpg", "fetched there, not yet here");

    await(store.mergeFolders({"GONE0001"}, "KEEP0001", "Kim"));
    EXPECT_FALSE(QFileInfo::exists(root + "/Kim G GONE0001"));
    // A name taken in the kept folder, also by a file not fetched yet, gives
    // a free one; a placeholder keeps its placeholder form.
    const QMap<QString, QByteArray> expected{
        {"notes.txt", "kept's notes"},
        {"notes 2.txt", "absorbed's notes"},
        {"plan.pdf", "kept's plan"},
        {".plan 2.pdf.icloud", ""},
        {"jobs (damaged 2025-03-01 090000).json", "[1"},
        {".hidden", "hidden"},
        {"scans/page 1.pdf", "scan"},
        {"photos/.late.jpg.icloud", ""},
        {"photos/late 2.jpg", "fetched there, not yet here"},
    };
    // Compares the complete set of files with their contents, so an extra file fails as a lost one
    // does.
    EXPECT_EQ(filesBelow(root + "/Kim KEEP0001"), expected);
}

TEST_F(ContactPhotosTest, AFolderMergeThatCannotMoveEverythingDeletesNothing)
{
    const QString keptDir = "Documents/People/Kim KEEP0001/";
    const QString goneDir = "Documents/People/Kim G GONE0001/";
    tmp.write(keptDir + "photos/twin.jpg", "twin");
    await(store.setPastJobs({PastJob("Tandrill", "Clerk", "2010")}, "KEEP0001", "Kim"));
    tmp.write(goneDir + "photos/twin.jpg", "twin");
    tmp.write(goneDir + "photos/own.jpg", "own");
    tmp.write(goneDir + "notes.txt", "notes");
    await(store.setPastJobs({PastJob("Orrin", "Lead", "2020")}, "GONE0001", "Kim G"));
    // A name that is no valid UTF-8 cannot be reached through a path, so it cannot be moved.
    const QByteArray stuck = QFile::encodeName(tmp.filePath(goneDir)) + "stuck \xff.txt";
    // Uses the system call with raw bytes, because QFile takes its name as a QString, which does
    // not carry the byte 0xff through.
    const int fd = ::open(stuck.constData(), O_CREAT | O_WRONLY, 0644);
    // A file system that accepts only valid UTF-8 names ends the test here.
    ASSERT_GE(fd, 0);
    ::close(fd);
    const auto before = filesBelow(root);

    EXPECT_EQ(codeOf([&] { await(store.mergeFolders({"GONE0001"}, "KEEP0001", "Kim")); }), FileError::Code::fileSystem);
    // What moved is in the kept folder, all else still in the absorbed one:
    // the twin and the absorbed person's jobs too.
    const auto contents = [](const QMap<QString, QByteArray>& files) {
        // Paths change when a file moves, so only contents are compared. A sorted list, unlike a
        // set, keeps duplicates: both copies of "twin" must still be there.
        QList<QByteArray> all = files.values();
        std::sort(all.begin(), all.end());
        return all;
    };
    EXPECT_EQ(contents(filesBelow(root)), contents(before));
    EXPECT_EQ(tmp.read(goneDir + "photos/twin.jpg"), "twin");
    // The jobs are not joined until every file could be moved, so each person still has their own
    // list, as the next check shows for the kept one.
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(goneDir + "jobs.json")));
    EXPECT_EQ(await(store.pastJobs("KEEP0001")).size(), 1);

    // Once the stuck file is gone the merge completes.
    ASSERT_EQ(::unlink(stuck.constData()), 0);
    // A second call picks up from the half-moved state, so entries that moved the first time must
    // not count as clashes.
    await(store.mergeFolders({"GONE0001"}, "KEEP0001", "Kim"));
    EXPECT_FALSE(QFileInfo::exists(root + "/Kim G GONE0001"));
    // The twin is now dropped from the absorbed side, and own.jpg keeps its name without a number.
    EXPECT_EQ(photoFiles(root + "/Kim KEEP0001"), (QStringList{"own.jpg", "twin.jpg"}));
    EXPECT_EQ(tmp.read(keptDir + "notes.txt"), "notes");
    EXPECT_EQ(await(store.pastJobs("KEEP0001")).size(), 2);
}

TEST_F(ContactPhotosTest, APosterFocusStaysWithItsPoster)
{
    // Builds the poster.json of a poster. The time is needed: without setAt the record is not
    // accepted and the focus would read as the default.
    const auto record = [](QPointF focus) {
        PosterInfo info;
        info.focusX = focus.x();
        info.focusY = focus.y();
        info.source = "import";
        info.setAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
        return QJsonDocument(info.toJson()).toJson();
    };
    const QByteArray red = picture(Qt::red), blue = picture(Qt::blue);
    // Three different points, so the focus found after the merge tells which record it came from,
    // or that none was used.
    const QPointF keptFocus(0.1, 0.2), goneFocus(0.7, 0.8), none = Poster::defaultFocus();
    // The state of both folders before a merge and what the kept one must show after it.
    struct Case
    {
        const char* what;
        QByteArray keptPoster; // empty: none
        // Whether the kept folder holds only the placeholder of a poster.
        bool keptPlaceholder;
        // The focus in the kept poster.json; without a value no such file is written, even where a
        // poster is.
        std::optional<QPointF> keptRecord;
        QByteArray gonePoster;
        std::optional<QPointF> goneRecord;
        QByteArray posterAfter; // empty: only the placeholder
        QPointF focusAfter;
        // 1 when the absorbed poster had to become a photo because the kept folder has a different
        // one or one not fetched yet, otherwise 0.
        qsizetype photosAfter;
    };
    // The focus follows the picture. In the first case red stays, blue becomes a photo and its
    // focus (0.7, 0.8) is dropped, so red shows the default. With the same picture on both sides
    // that focus fits and is taken over. A kept record without a poster belongs to no picture and
    // gives way, even when the absorbed poster brings no record.
    const Case cases[] = {
        {"another poster, no kept record", red, false, std::nullopt, blue, goneFocus, red, none, 1},
        {"another poster, a kept record", red, false, keptFocus, blue, goneFocus, red, keptFocus, 1},
        {"no kept poster", {}, false, std::nullopt, blue, goneFocus, blue, goneFocus, 0},
        {"the same poster, no kept record", red, false, std::nullopt, red, goneFocus, red, goneFocus, 0},
        {"a kept poster not fetched yet", {}, true, std::nullopt, blue, goneFocus, {}, none, 1},
        {"a stray kept record", {}, false, keptFocus, blue, goneFocus, blue, goneFocus, 0},
        {"a stray kept record, no absorbed one", {}, false, keptFocus, blue, std::nullopt, blue, none, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new pair of IDs for each case keeps the folders apart in the one store. The counter
        // goes up here only, so the line below uses the same number.
        const QString keptID = QStringLiteral("KEEP%1").arg(++n, 4, 10, QLatin1Char('0'));
        const QString goneID = QStringLiteral("GONE%1").arg(n, 4, 10, QLatin1Char('0'));
        const QString keptDir = "Documents/People/Kim " + keptID + "/";
        const QString goneDir = "Documents/People/Kim G " + goneID + "/";
        // The kept folder has to exist even when the case puts nothing in it.
        QDir().mkpath(tmp.filePath(keptDir));
        if (!c.keptPoster.isEmpty())
            tmp.write(keptDir + "poster.jpg", c.keptPoster);
        if (c.keptPlaceholder)
            tmp.write(keptDir + ".poster.jpg.icloud", "");
        if (c.keptRecord)
            tmp.write(keptDir + "poster.json", record(*c.keptRecord));
        tmp.write(goneDir + "poster.jpg", c.gonePoster);
        if (c.goneRecord)
            tmp.write(goneDir + "poster.json", record(*c.goneRecord));

        await(store.mergeFolders({goneID}, keptID, "Kim"));
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath(goneDir))) << c.what;
        const auto poster = await(store.poster(keptID));
        // A poster is expected in every case, also where only its placeholder is there.
        ASSERT_TRUE(poster) << c.what;
        EXPECT_EQ(poster->focus, c.focusAfter) << c.what;
        EXPECT_EQ(poster->isLocal, !c.posterAfter.isEmpty()) << c.what;
        // With no poster expected on disk there is no file to read, only the placeholder.
        if (!c.posterAfter.isEmpty()) {
            EXPECT_EQ(tmp.read(keptDir + "poster.jpg"), c.posterAfter) << c.what;
        }
        EXPECT_EQ(photoFiles(tmp.filePath(keptDir)).size(), c.photosAfter) << c.what;
    }
}

TEST_F(ContactPhotosTest, PosterWithFocusAndRecord)
{
    // No face: the default focus is stored and returned.
    const Poster plain = await(store.setPoster(picture(Qt::gray, "png"), ID, "Ann", "import"));
    EXPECT_EQ(plain.focus, Poster::defaultFocus());
    EXPECT_TRUE(plain.isLocal);
    EXPECT_EQ(plain.url, QUrl::fromLocalFile(personDir("Ann " + ID) + "/poster.jpg"));
    const QByteArray json = tmp.read("Documents/People/Ann " + ID + "/poster.json");
    // One line for each brace and each of the four keys, which stand in alphabetical order.
    const QStringList lines = QString::fromUtf8(json).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << json.toStdString();
    EXPECT_TRUE(lines[1].trimmed().startsWith("\"focusX\": 0.5"));
    EXPECT_TRUE(lines[2].trimmed().startsWith("\"focusY\": 0.35"));
    // The time is that of the call, so only its form can be checked: UTC in whole seconds, the
    // form that reading accepts.
    EXPECT_TRUE(QRegularExpression(R"("setAt": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")").match(lines[3]).hasMatch());
    EXPECT_EQ(lines[4].trimmed(), "\"source\": \"import\"");
    EXPECT_EQ(await(store.poster(ID)), plain);

    // With a face the focus is its centre from the top-left.
    store.setFaceDetector(std::make_shared<faces::FixedFaceDetector>(QList<QRectF>{{0.4, 0.6, 0.2, 0.2}}));
    const Poster faced = await(store.setPoster(picture(Qt::gray), ID, "Ann", "import"));
    EXPECT_NEAR(faced.focus.x(), 0.5, 1e-9);
    // The detector measures from the bottom: the box runs from 0.6 to 0.8, its centre is 0.7, and
    // from the top that is 0.3.
    EXPECT_NEAR(faced.focus.y(), 0.3, 1e-9);
    EXPECT_EQ(await(store.poster(ID)), faced);

    await(store.removePoster(ID));
    EXPECT_FALSE(await(store.poster(ID)));
    // The record goes with the picture, or it would be left to a poster set later.
    EXPECT_FALSE(QFileInfo::exists(personDir("Ann " + ID) + "/poster.json"));
    // Removing the poster of a person without a folder is no error.
    await(store.removePoster("NONE0001"));
}

TEST_F(ContactPhotosTest, PosterFocusFromTheRealDetector)
{
    // A store of its own, without the fixture's fixed detector. The root is passed as it is, with
    // no "People" added.
    ContactPhotos real(root);
    const QByteArray data = test::encoded(test::drawnFace({1200, 900}, {300, 200, 300, 360}), "png");
    const Poster p = await(real.setPoster(data, ID, "Ann", "import"));
    // The face is drawn from x 300 with a width of 300, so its middle is 450 of 1200, or 0.375.
    // The tolerance of 0.04 allows 48 pixels across and 36 down.
    EXPECT_NEAR(p.focus.x(), 450.0 / 1200, 0.04);
    EXPECT_NEAR(p.focus.y(), 398.0 / 900, 0.04);
}

TEST_F(ContactPhotosTest, PosterReadingIsForgiving)
{
    const QString dir = "Documents/People/Ann " + ID + "/";
    EXPECT_FALSE(await(store.poster(ID)));
    tmp.write(dir + "poster.json", "{}");
    EXPECT_FALSE(await(store.poster(ID))); // a record without a picture is no poster

    tmp.write(dir + "poster.jpg", picture(Qt::red));
    struct Case
    {
        QByteArray record;
        QPointF focus;
    };
    // An unknown key does no harm, but a record without a time, or with fractions of a second, is
    // dropped as a whole: the focus is the default and not (0.2, 0.7).
    const Case cases[] = {
        {R"({"focusX":0.2,"focusY":0.7,"setAt":"2025-03-01T09:30:00Z","source":"import","extra":1})", {0.2, 0.7}},
        {R"({"focusX":0.2,"focusY":0.7,"source":"import"})", Poster::defaultFocus()},
        {R"({"focusX":0.2,"focusY":0.7,"setAt":"2025-03-01T09:30:00.250Z","source":"import"})", Poster::defaultFocus()},
        {"not json", Poster::defaultFocus()},
    };
    for (const Case& c : cases) {
        tmp.write(dir + "poster.json", c.record);
        // A bad record costs only the focus. The poster itself must still be returned, or value()
        // throws.
        EXPECT_EQ(await(store.poster(ID)).value().focus, c.focus) << c.record.toStdString();
    }
    QFile::remove(tmp.filePath(dir + "poster.json"));
    EXPECT_EQ(await(store.poster(ID)).value().focus, Poster::defaultFocus());

    QFile::remove(tmp.filePath(dir + "poster.jpg"));
    tmp.write(dir + ".poster.jpg.icloud", "");
    const auto placeholder = await(store.poster(ID));
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(placeholder->isLocal);
    // The address names the real file, not the placeholder.
    EXPECT_EQ(placeholder->url.fileName(), "poster.jpg");
}

TEST_F(ContactPhotosTest, PosterFromOneOfThePhotos)
{
    const PhotoItem item = await(store.addPhoto(picture(Qt::red), ID, "Ann", at(9, 0, 0)));
    const Poster poster = await(store.setPosterFromPhoto(item.url, ID, "Ann"));
    const auto record = QJsonDocument::fromJson(tmp.read("Documents/People/Ann " + ID + "/poster.json")).object();
    // The record remembers which photo the poster was made from, by the photo's id.
    EXPECT_EQ(record["source"].toString(), "photo:" + item.id());
    EXPECT_TRUE(poster.isLocal);

    // The path lies inside the store, but neither the photo nor Bob's folder exists.
    const QUrl missing = QUrl::fromLocalFile(root + "/Bob BOBB0001/photos/gone.jpg");
    EXPECT_EQ(codeOf([&] { await(store.setPosterFromPhoto(missing, "BOBB0001", "Bob")); }),
              FileError::Code::noSuchFile);
    // The photo is read before anything is made, so the failure leaves no empty folder behind.
    EXPECT_FALSE(QFileInfo::exists(root + "/Bob BOBB0001"));
    const QString outside = tmp.write("secret.jpg", picture(Qt::red));
    EXPECT_EQ(codeOf([&] { await(store.setPosterFromPhoto(QUrl::fromLocalFile(outside), ID, "Ann")); }),
              FileError::Code::refused);
}

TEST_F(ContactPhotosTest, SuggestionsRoundTripAndDamagedOnesAreKeptAside)
{
    EXPECT_FALSE(await(store.suggestion(ID)));
    CircleSuggestion s;
    s.circle = ContactCircle::friends;
    s.confidence = 0.75;
    s.reasons = {"often in touch", "same city"};
    s.source = "heuristic";
    // Whole seconds in UTC, so that the value can come back equal from its text form.
    s.madeAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0), Qt::UTC);
    await(store.setSuggestion(s, ID, "Ann"));
    EXPECT_EQ(await(store.suggestion(ID)), s);

    const QString dir = "Documents/People/Ann " + ID + "/";
    tmp.write(dir + "suggestion.json", R"({"circle": 9})");
    // A file that cannot be understood reads as no suggestion and throws nothing.
    EXPECT_FALSE(await(store.suggestion(ID)));
    // Writing meets the damaged file: it is renamed and not overwritten, so its content can still
    // be looked at.
    await(store.setSuggestion(s, ID, "Ann"));
    EXPECT_EQ(await(store.suggestion(ID)), s);
    // The pattern leaves the varying part of the name open.
    const QStringList aside = QDir(personDir("Ann " + ID)).entryList({"suggestion (damaged *).json"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(tmp.read(dir + aside.first()), R"({"circle": 9})");
}

TEST_F(ContactPhotosTest, PastJobsKeepOnlyJobsWithCompanyOrTitle)
{
    // The company is blank, but a title alone is enough to keep a job.
    const PastJob kept("  ", "Engineer ", "2010-2014");
    // Blanks do not count as text, and a date alone does not make a job.
    const PastJob blank(" \t", "", "2001");
    await(store.setPastJobs({blank, kept}, ID, "Ann"));
    EXPECT_EQ(await(store.pastJobs(ID)), QList<PastJob>{kept}); // stored as given, blanks included

    const QString jobs = personDir("Ann " + ID) + "/jobs.json";
    const QString text = QString::fromUtf8(tmp.read("Documents/People/Ann " + ID + "/jobs.json"));
    // The job's id is written in capitals and without braces.
    EXPECT_TRUE(text.contains(kept.id.toString(QUuid::WithoutBraces).toUpper()));

    await(store.setPastJobs({blank}, ID, "Ann"));
    // When no job is left the file is removed, not written as an empty list.
    EXPECT_FALSE(QFileInfo::exists(jobs));
    EXPECT_TRUE(await(store.pastJobs(ID)).isEmpty());
    await(store.setPastJobs({}, "NONE0001", "Nobody"));
    // Clearing the jobs of somebody without a folder makes none.
    EXPECT_FALSE(QFileInfo::exists(root + "/Nobody NONE0001"));

    tmp.write("Documents/People/Ann " + ID + "/jobs.json", "[{\"company\": 1}]");
    // A company that is a number makes the list unreadable, which reads as no jobs.
    EXPECT_TRUE(await(store.pastJobs(ID)).isEmpty());
}

TEST_F(ContactPhotosTest, AFailedRemovalOfJobsIsReported)
{
    await(store.setPastJobs({PastJob("Acme", "", "")}, ID, "Ann"));
    const QString jobs = personDir("Ann " + ID) + "/jobs.json";
    // Something that cannot be removed as a file stands where jobs.json is.
    QFile::remove(jobs);
    // A directory with something in it can be removed neither as a file nor as an empty directory,
    // so the removal is sure to fail.
    QDir().mkpath(jobs + "/inside");
    EXPECT_EQ(codeOf([&] { await(store.setPastJobs({}, ID, "Ann")); }), FileError::Code::fileSystem);
}

TEST_F(ContactPhotosTest, EverybodysPastJobsByID)
{
    const PastJob a("Acme", "CEO", "2010"), b("Initech", "", ""), c("Globex", "CTO", "");
    await(store.setPastJobs({a}, "AAAA0001", "Ann Lee"));
    // With an empty name the folder is the bare ID, and it must still be found.
    await(store.setPastJobs({b, c}, "BBBB0001", ""));
    tmp.write("Documents/People/Cy CCCC0001/jobs.json", "[]");
    tmp.write("Documents/People/Dee DDDD0001/jobs.json", "damaged");
    tmp.write("Documents/People/loose-file.txt", "x");
    const auto all = await(store.allPastJobs());
    // An empty list, a damaged file and a loose file in the root give no entry, and they do not
    // stop the others from being read.
    EXPECT_EQ(all.size(), 2);
    EXPECT_EQ(all.value("AAAA0001"), QList<PastJob>{a});
    EXPECT_EQ(all.value("BBBB0001"), (QList<PastJob>{b, c}));

    // A root that does not exist gives an empty result, not an error.
    ContactPhotos nowhere(tmp.filePath("missing"));
    EXPECT_TRUE(await(nowhere.allPastJobs()).isEmpty());
}

TEST_F(ContactPhotosTest, RecordsBehindLinksOutOfTheStoreAreNotRead)
{
    TempDir outside;
    // A well-formed list, so that reading through the link would show the job "Leak" and not just
    // fail on bad content.
    const QString foreign = outside.write("jobs.json",
                                          QJsonDocument(QJsonArray{PastJob("Leak", "", "").toJson()}).toJson());
    QDir().mkpath(personDir("Ann " + ID));
    ASSERT_TRUE(QFile::link(foreign, personDir("Ann " + ID) + "/jobs.json"));
    EXPECT_TRUE(await(store.pastJobs(ID)).isEmpty());
    EXPECT_TRUE(await(store.allPastJobs()).isEmpty());
    // Writing is refused as well, where reading just gives nothing; the foreign file must keep its
    // content.
    EXPECT_EQ(codeOf([&] { await(store.setPastJobs({PastJob("Acme", "", "")}, ID, "Ann")); }),
              FileError::Code::refused);
    EXPECT_TRUE(QFile(foreign).open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(outside.read("jobs.json")).contains("Leak"));
}

TEST_F(ContactPhotosTest, ThumbnailsAreScaledAndUpright)
{
    const QString path = tmp.write("p.jpg", picture(Qt::red, "jpeg", {400, 200}));
    const auto thumb = ContactPhotos::thumbnail(QUrl::fromLocalFile(path), 100);
    ASSERT_TRUE(thumb);
    // The longer side becomes 100 and the shape is kept: 400 by 200 gives 100 by 50.
    EXPECT_EQ(thumb->size(), QSize(100, 50));
    // Content that is no picture gives no thumbnail and no exception, and the same goes for an
    // address that is not a local file.
    EXPECT_FALSE(ContactPhotos::thumbnail(QUrl::fromLocalFile(tmp.write("bad.jpg", "x")), 100));
    EXPECT_FALSE(ContactPhotos::thumbnail(QUrl("https://example.com/a.jpg"), 100));
}
