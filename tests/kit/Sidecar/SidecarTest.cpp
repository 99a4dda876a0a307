/*
 * Checks the preparation of the cloud folder and the file helpers around it, on real files in
 * temporary folders. Preparing makes the cloud folder, its Documents folder and a README, and
 * answers with a ready status or with one saying there is no cloud folder. The tests pin down what
 * must stay untouched: a README already there, and whatever lies behind links leading out. The
 * rest covers safe file names, the test for paths inside a folder, atomic writes and size-limited
 * reads. The log folder and the environment are shared by the whole process, so small helper
 * objects set them before the code under test runs.
 */
#include "SolContactsKit/Sidecar/Sidecar.h"
#include "tests/common/TempDir.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <sys/stat.h>
#include <unistd.h>

using namespace sol;
using test::TempDir;

namespace {

// Points the app log at a folder of the test and reads back what was written.
struct LogCapture
{
    TempDir dir;
    LogCapture() { AppLog::setFolder(dir.path()); }
    QString text()
    {
        // Log lines are queued before they are written, so without the flush the file could still
        // lack the latest ones.
        AppLog::flush();
        return QString::fromUtf8(dir.read("app.log"));
    }
};

// Sets an environment variable for the length of a scope and puts the former state back at its
// end. Guards on the same variable may be nested, since they are undone in reverse order.
struct EnvGuard
{
    QByteArray name, old;
    bool had;
    // The members are initialised before the body runs, so they hold the state from before the
    // change. An unset variable and an empty one both read as empty, hence the separate flag.
    EnvGuard(const char* n, const QString& value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        qputenv(n, value.toUtf8());
    }
    ~EnvGuard()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

} // namespace

TEST(Sidecar, FirstRunCreatesDocumentsAndTheReadme)
{
    TempDir tmp;
    LogCapture log;
    const QString cloud = tmp.filePath("Cloud");
    // Only the parent exists at this point; both Cloud and Documents have to be made.
    const Sidecar::Status status = Sidecar::prepareAt(cloud);
    ASSERT_TRUE(status.isReady());
    EXPECT_EQ(status.documents, cloud + "/Documents");
    EXPECT_EQ(status.url(), QUrl::fromLocalFile(cloud + "/Documents"));
    const QString readme = tmp.read("Cloud/Documents/README.txt");
    EXPECT_EQ(readme, Sidecar::readmeText());
    // Seven line feeds with none at the end make eight lines.
    EXPECT_EQ(readme.count('\n'), 7);
    EXPECT_FALSE(readme.endsWith('\n'));
    EXPECT_TRUE(readme.startsWith("Solmira Contacts\n\nThis folder holds"));
    EXPECT_FALSE(readme.contains("iCloud"));
    const QString lines = log.text();
    EXPECT_EQ(lines.count("[sidecar] sidecar: ready in "), 1) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QRegularExpression(R"(sidecar: ready in \d+ ms)")));

    // The cloud folder itself may be a link to wherever the user syncs.
    TempDir synced;
    ASSERT_TRUE(QFile::link(synced.path(), tmp.filePath("Link")));
    EXPECT_TRUE(Sidecar::prepareAt(tmp.filePath("Link")).isReady());
    EXPECT_EQ(synced.read("Documents/README.txt"), Sidecar::readmeText().toUtf8());
}

TEST(Sidecar, AnExistingReadmeIsTheUsersAndAMissingOneComesBack)
{
    TempDir tmp;
    const QString cloud = tmp.filePath("Cloud");
    ASSERT_TRUE(Sidecar::prepareAt(cloud).isReady());
    // The empty content matters: a README the user has emptied still counts as present and is not
    // filled again.
    for (const QByteArray& edited : {QByteArray("my own notes"), QByteArray()}) {
        tmp.write("Cloud/Documents/README.txt", edited);
        EXPECT_TRUE(Sidecar::prepareAt(cloud).isReady());
        EXPECT_EQ(tmp.read("Cloud/Documents/README.txt"), edited);
    }
    QFile::remove(tmp.filePath("Cloud/Documents/README.txt"));
    EXPECT_TRUE(Sidecar::prepareAt(cloud).isReady());
    EXPECT_EQ(tmp.read("Cloud/Documents/README.txt"), Sidecar::readmeText().toUtf8());

    // A README that is a link leading out of the folder is never written through.
    TempDir outside;
    QFile::remove(tmp.filePath("Cloud/Documents/README.txt"));
    // The link's target does not exist, so a check that follows links reports the README as
    // missing, and a plain write would then create victim.txt outside the folder.
    ASSERT_TRUE(QFile::link(outside.filePath("victim.txt"), tmp.filePath("Cloud/Documents/README.txt")));
    EXPECT_TRUE(Sidecar::prepareAt(cloud).isReady());
    EXPECT_FALSE(QFile::exists(outside.filePath("victim.txt")));
}

TEST(Sidecar, NoCloudFolderWhenItCannotBeHad)
{
    TempDir tmp;
    LogCapture log;
    tmp.write("file", "x");
    // One path lacks its parent folders, the other is taken by a regular file.
    for (const QString& cloud : {tmp.filePath("missing/parent/Cloud"), tmp.filePath("file")}) {
        EXPECT_EQ(Sidecar::prepareAt(cloud), Sidecar::Status::noICloud()) << cloud.toStdString();
        EXPECT_FALSE(QFileInfo::exists(cloud + "/Documents"));
    }
    // Only the last folder of the path may be created; missing parents are left alone.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("missing")));
    EXPECT_EQ(log.text().count("[sidecar] sidecar: no iCloud"), 2);

    // A Documents folder that is a link out of the cloud folder is not used.
    TempDir outside;
    QDir().mkpath(tmp.filePath("Linked"));
    // Unlike the cloud folder itself, which may be a link, Documents must not lead elsewhere.
    ASSERT_TRUE(QFile::link(outside.path(), tmp.filePath("Linked/Documents")));
    EXPECT_EQ(Sidecar::prepareAt(tmp.filePath("Linked")), Sidecar::Status::noICloud());
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("README.txt")));
}

TEST(Sidecar, StatusEquality)
{
    EXPECT_EQ(Sidecar::Status::ready("/a/Documents"), Sidecar::Status::ready("/a/Documents"));
    EXPECT_NE(Sidecar::Status::ready("/a/Documents"), Sidecar::Status::ready("/b/Documents"));
    EXPECT_NE(Sidecar::Status::ready("/a/Documents"), Sidecar::Status::noICloud());
    EXPECT_EQ(Sidecar::Status::noICloud(), Sidecar::Status::noICloud());
}

TEST(Sidecar, PrepareUsesTheCloudFolderFromTheEnvironment)
{
    TempDir tmp;
    EnvGuard env("SOLCONTACTS_CLOUD", tmp.filePath("Synced"));
    EXPECT_EQ(Sidecar::cloudFolder(), tmp.filePath("Synced"));
    const Sidecar::Status status = QCoro::waitFor(Sidecar::prepare());
    EXPECT_EQ(status, Sidecar::Status::ready(tmp.filePath("Synced/Documents")));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("Synced/Documents/README.txt")));

    // This sets the variable to an empty value, which has to count as not set for the default
    // under XDG_DATA_HOME to apply.
    EnvGuard unset("SOLCONTACTS_CLOUD", QString());
    EnvGuard data("XDG_DATA_HOME", tmp.filePath("data"));
    EXPECT_EQ(Sidecar::cloudFolder(), tmp.filePath("data/SolContacts/Cloud"));
    // The default folder's parent is the app's own, and is made on first use.
    EXPECT_EQ(QCoro::waitFor(Sidecar::prepare()),
              Sidecar::Status::ready(tmp.filePath("data/SolContacts/Cloud/Documents")));
}

TEST(Sidecar, NamesAreMadeSafeForFiles)
{
    struct Case
    {
        QString in;
        QString out;
    };
    // Each unsafe character becomes one hyphen, control characters and the line separator U+2028
    // included. The name \"..\" passes through unchanged, so it takes isPlainName to refuse it.
    const Case cases[] = {
        {"A/B: C\\D", "A-B- C-D"},
        {"Ann\nSmith\t", "Ann-Smith-"},
        {QString("x") + QChar(0x7F) + QChar(0x2028), "x--"},
        {"..", ".."},
        {"Zoë 😀", "Zoë 😀"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sidecar::replaceUnsafe(c.in), c.out) << c.in.toStdString();

    // Cutting keeps whole characters: "é" as e + combining accent is one of them.
    const QString accented = QString("ab") + QChar('e') + QChar(0x0301);
    // The text takes 2 + 1 + 2 = 5 bytes in UTF-8. With 4 allowed the bare \"e\" would fit, but it
    // would lose its accent, so the whole character goes.
    EXPECT_EQ(Sidecar::fitBytes(accented, 4), "ab");
    EXPECT_EQ(Sidecar::fitBytes(accented, 5), accented);
    // Each emoji takes 4 bytes, so 7 bytes hold just one.
    EXPECT_EQ(Sidecar::fitBytes(QString::fromUtf8("😀😀"), 7), QString::fromUtf8("😀"));
    EXPECT_EQ(Sidecar::fitBytes(QString(300, 'a'), 255).size(), 255);

    // The length limit is 255: a name of 256 letters fails here and one of 255 passes below.
    for (const QString& bad : {QString(), QString("."), QString(".."), QString("a/b"), QString("../x"),
                               QString("a") + QChar(0) + "b", QString("a\nb"), QString(256, 'a')})
        EXPECT_FALSE(Sidecar::isPlainName(bad)) << bad.toStdString();
    for (const QString& good : {QString("..a"), QString("2025-01-01 120000 Ann.solcontact"), QString(255, 'a')})
        EXPECT_TRUE(Sidecar::isPlainName(good)) << good.toStdString();
}

TEST(Sidecar, LinksLeadingOutOfTheFolderAreNotInside)
{
    TempDir tmp, outside;
    const QString root = tmp.filePath("root");
    QDir().mkpath(root + "/sub");
    QDir().mkpath(tmp.filePath("elsewhere"));
    ASSERT_TRUE(QFile::link(outside.path(), root + "/out"));
    ASSERT_TRUE(QFile::link(root + "/sub", root + "/in"));
    ASSERT_TRUE(QFile::link(tmp.filePath("gone"), root + "/dangling"));
    struct Case
    {
        QString path;
        bool inside;
    };
    // Paths that do not exist yet may count as inside, so they can be checked before they are
    // made. The last two begin with the root's own text, so comparing prefixes alone would wrongly
    // accept them.
    const Case cases[] = {
        {root, true},
        {root + "/sub/file", true},
        {root + "/not/yet/made", true},
        {root + "/in/file", true},
        {root + "/out", false},
        {root + "/out/file", false},
        {root + "/dangling", false},
        {root + "/../elsewhere", false},
        {root + "/sub/../../elsewhere", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sidecar::isInside(root, c.path), c.inside) << c.path.toStdString();
}

TEST(Sidecar, WritesAreAtomicAndReadsCapped)
{
    TempDir tmp;
    const QString path = tmp.filePath("f.json");
    Sidecar::writeAtomically(path, "first");
    Sidecar::writeAtomically(path, "second");
    EXPECT_EQ(tmp.read("f.json"), "second");
    // Hidden files are listed too, so a temporary file left behind by either write would show up.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f.json"});
    try {
        Sidecar::writeAtomically(tmp.filePath("no/such/folder/f.json"), "x");
        ADD_FAILURE() << "expected a failure";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), FileError::Code::fileSystem);
        EXPECT_TRUE(e.message().contains("f.json"));
    }
    // The content is 6 bytes long: a cap of exactly 6 still reads it, while 5 gives no value
    // rather than a shortened text.
    EXPECT_EQ(Sidecar::readCapped(path, 6), QByteArray("second"));
    EXPECT_FALSE(Sidecar::readCapped(path, 5));
    EXPECT_FALSE(Sidecar::readCapped(tmp.path(), 100));
    EXPECT_FALSE(Sidecar::readCapped(tmp.filePath("missing"), 100));
    const QString fifo = tmp.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(Sidecar::readCapped(fifo, 100)); // would block forever if opened
}
