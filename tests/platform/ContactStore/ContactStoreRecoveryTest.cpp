// A save of several cards stays whole when it stops half-way. A save stopped at each of its steps
// by a process that dies there, and one whose commit and rollback both fail, leave what the
// store then finds at its next open; it finishes the save (every card of it new) or drops it
// (every card old), and touches nothing else; a finish that fails keeps the record for a later one.
#include "Platform/ContactStore/ContactStore.h"
#include "tests/platform/ContactStore/StoreTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace sol;

namespace {

const char* childRootVariable = "SOL_RECOVERY_CHILD_ROOT";
const char* childStopVariable = "SOL_RECOVERY_CHILD_STOP";
constexpr int stoppedExitCode = 3;

QByteArray cardOf(const QByteArray& name, const QByteArray& title)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + name + "\r\nN:Saved;" + name + ";;;\r\nFN:" + name
           + " Saved\r\nTITLE:" + title + "\r\nEND:VCARD\r\n";
}

// The book every case starts from: four cards the save changes or deletes, one it leaves alone.
const QStringList savedCards = {QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2")};

void writeBook(test::TempDir& tmp)
{
    for (const QString& name : savedCards)
        tmp.write(QStringLiteral("book/acct/%1.vcf").arg(name), cardOf(name.toUtf8(), "old"));
    tmp.write(QStringLiteral("book/acct/p3.vcf"), cardOf("p3", "old"));
    tmp.write(QStringLiteral("book/acct/other.vcf"), cardOf("other", "untouched"));
}

// The one save of every case: three cards get a new title, one card is added and one deleted.
// Its steps: the renames of p0, p1, p2 and the new card, the deletion of p3, then done.
void saveSeveral(ContactStore& store)
{
    SaveRequest r;
    for (Contact c : store.unifiedContacts(ContactPredicate::inContainer(QStringLiteral("acct")), ContactKeys::all())) {
        if (savedCards.contains(c.givenName())) {
            c.setJobTitle(QStringLiteral("new"));
            r.updateContact(c);
        } else if (c.givenName() == QLatin1String("p3")) {
            r.deleteContact(c);
        }
    }
    Contact added;
    added.setGivenName(QStringLiteral("newcomer"));
    added.setJobTitle(QStringLiteral("new"));
    r.addContact(added, QStringLiteral("acct"));
    store.execute(r);
}

// A save that gives the card of that given name the title "later".
SaveRequest retitled(const ContactStore& store, const QString& givenName)
{
    SaveRequest r;
    for (Contact c : store.unifiedContacts(ContactPredicate::inContainer(QStringLiteral("acct")), ContactKeys::all()))
        if (c.givenName() == givenName) {
            c.setJobTitle(QStringLiteral("later"));
            r.updateContact(c);
        }
    return r;
}

// Every card of the account, by given name: its title.
QMap<QString, QString> titles(const QString& root)
{
    const ContactStore store = ContactStore::separateForTesting(root);
    QMap<QString, QString> out;
    for (const Contact& c : store.unifiedContacts(ContactPredicate::inContainer(QStringLiteral("acct")),
                                                  {ContactKey::givenName, ContactKey::jobTitle}))
        out.insert(c.givenName(), c.jobTitle());
    return out;
}

const QMap<QString, QString> allNew = {{QStringLiteral("p0"), QStringLiteral("new")},
                                       {QStringLiteral("p1"), QStringLiteral("new")},
                                       {QStringLiteral("p2"), QStringLiteral("new")},
                                       {QStringLiteral("newcomer"), QStringLiteral("new")},
                                       {QStringLiteral("other"), QStringLiteral("untouched")}};
const QMap<QString, QString> allOld = {{QStringLiteral("p0"), QStringLiteral("old")},
                                       {QStringLiteral("p1"), QStringLiteral("old")},
                                       {QStringLiteral("p2"), QStringLiteral("old")},
                                       {QStringLiteral("p3"), QStringLiteral("old")},
                                       {QStringLiteral("other"), QStringLiteral("untouched")}};

QStringList saveRecords(const QString& root)
{
    return QDir(root + QStringLiteral("/.solcontacts/saves")).entryList({QStringLiteral("*.json")}, QDir::Files);
}

// The staged files of the account: "<card file>.XXXXXX".
QStringList stagedFiles(const QString& root)
{
    return QDir(root + QStringLiteral("/acct")).entryList({QStringLiteral("*.vcf.??????")}, QDir::Files);
}

// The book as the store finds it at its next open is the old one or the new one whole, and
// nothing of the save is left over.
void expectWhole(test::TempDir& tmp, const QString& root, bool finished)
{
    EXPECT_EQ(titles(root), finished ? allNew : allOld);
    EXPECT_EQ(tmp.read(QStringLiteral("book/acct/other.vcf")), cardOf("other", "untouched"));
    if (!finished) {
        for (const QString& name : savedCards)
            EXPECT_EQ(tmp.read(QStringLiteral("book/acct/%1.vcf").arg(name)), cardOf(name.toUtf8(), "old"))
                << name.toStdString();
    }
    EXPECT_EQ(saveRecords(root), QStringList());
    EXPECT_EQ(stagedFiles(root), QStringList());
}

// Makes a card file impossible to rename onto (as a folder made read-only would, for root too):
// it becomes a folder with something in it. unblock() gives the name back.
void block(const QString& cardFile)
{
    ASSERT_TRUE(QFile::remove(cardFile));
    ASSERT_TRUE(QDir().mkpath(cardFile + QStringLiteral("/in-the-way")));
}

void unblock(const QString& cardFile)
{
    ASSERT_TRUE(QDir(cardFile).removeRecursively());
}

class ContactStoreRecovery : public test::BookFixture
{
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        writeBook(tmp);
    }
    void TearDown() override { ContactStore::setSaveStepHookForTesting({}); }
};

// Makes the save in a child process that dies right before step `stop`, and checks what the
// crash left: the record of the save, and the staged files not yet in place.
void crashSaving(const QString& root, int stop)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childRootVariable), root);
    env.insert(QString::fromLatin1(childStopVariable), QString::number(stop));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ContactStoreRecoveryChild.SavesAndDiesBeforeAStep")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    ASSERT_EQ(child.exitCode(), stoppedExitCode) << child.readAll().constData();
    ASSERT_EQ(saveRecords(root).size(), 1);
    ASSERT_EQ(stagedFiles(root).size(), qMax(0, 4 - stop));
}

} // namespace

// Runs only as the child of the test below: makes the save and dies right before step number
// $SOL_RECOVERY_CHILD_STOP (0 is the first rename), as a crash there would.
TEST(ContactStoreRecoveryChild, SavesAndDiesBeforeAStep)
{
    const QString root = qEnvironmentVariable(childRootVariable);
    if (root.isEmpty())
        GTEST_SKIP()
            << "runs only as the child of ContactStoreRecovery.ACrashAtEachStepLeavesTheSaveWholeAtTheNextOpen";
    const int stop = qEnvironmentVariableIntValue(childStopVariable);
    int steps = 0;
    ContactStore::setSaveStepHookForTesting([&](ContactStore::SaveStep, const QString&) {
        if (steps++ == stop)
            std::_Exit(stoppedExitCode);
        return true;
    });
    ContactStore store(root);
    saveSeveral(store);
}

TEST_F(ContactStoreRecovery, ACrashAtEachStepLeavesTheSaveWholeAtTheNextOpen)
{
    if (!qEnvironmentVariableIsEmpty(childRootVariable))
        GTEST_SKIP();
    enum class Harm {
        none,
        missing, // a staged file removed after the crash
        damaged, // a staged file cut short after the crash
    };
    struct Case
    {
        const char* name;
        int stop;
        Harm harm;
        bool finished;
    };
    const Case cases[] = {
        {"the record and every staged file, before the first rename", 0, Harm::none, true},
        {"after some renames", 2, Harm::none, true},
        {"after every rename, before the deletion", 4, Harm::none, true},
        {"after every rename and deletion, before the record is removed", 5, Harm::none, true},
        {"before the first rename, a staged file missing", 0, Harm::missing, false},
        {"before the first rename, a staged file damaged", 0, Harm::damaged, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::TempDir caseDir;
        writeBook(caseDir);
        const QString caseRoot = caseDir.filePath(QStringLiteral("book"));

        ASSERT_NO_FATAL_FAILURE(crashSaving(caseRoot, tc.stop));

        if (tc.harm != Harm::none) {
            const QStringList p1 = stagedFiles(caseRoot).filter(QRegularExpression(QStringLiteral("^p1\\.vcf\\.")));
            ASSERT_EQ(p1.size(), 1);
            QFile staged(caseRoot + QStringLiteral("/acct/") + p1.first());
            ASSERT_TRUE(tc.harm == Harm::missing ? staged.remove() : staged.resize(staged.size() / 2));
        }
        expectWhole(caseDir, caseRoot, tc.finished);
    }
}

TEST_F(ContactStoreRecovery, ACommitAndRollbackThatFailLeaveTheSaveToTheNextOpen)
{
    struct Case
    {
        const char* name;
        ContactStore::SaveStep failingStep; // the commit fails here...
        QString failingPath;
        QString unrestorable; // ...and the rollback cannot put this back
        bool finished;
    };
    const QString acct = root + QStringLiteral("/acct/");
    const Case cases[] = {
        {"a rename fails, every file is put back", ContactStore::SaveStep::rename, acct + "p2.vcf", {}, false},
        {"a rename fails, a changed file cannot be put back", ContactStore::SaveStep::rename, acct + "p2.vcf",
         acct + "p1.vcf", true},
        {"the deletion fails, a changed file cannot be put back", ContactStore::SaveStep::deletion, acct + "p3.vcf",
         acct + "p0.vcf", true},
        {"the deletion fails, the new file cannot be taken away", ContactStore::SaveStep::deletion, acct + "p3.vcf",
         "newcomer", true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::TempDir caseDir;
        writeBook(caseDir);
        const QString caseRoot = caseDir.filePath(QStringLiteral("book"));
        const QString caseAcct = caseRoot + QStringLiteral("/acct/");
        const auto here = [&](const QString& path) { return QString(path).replace(acct, caseAcct); };
        ContactStore::setSaveStepHookForTesting([&](ContactStore::SaveStep step, const QString& path) {
            if (step == tc.failingStep && path == here(tc.failingPath))
                return false;
            const bool newFile = tc.unrestorable == QLatin1String("newcomer")
                                 && !path.contains(QStringLiteral("/acct/p")) && path.startsWith(caseAcct);
            return !(step == ContactStore::SaveStep::restore && (path == here(tc.unrestorable) || newFile));
        });
        QString message;
        {
            ContactStore store = ContactStore::separateForTesting(caseRoot);
            try {
                saveSeveral(store);
            } catch (const ContactStoreError& e) {
                EXPECT_EQ(e.code(), ContactStoreError::ioFailure);
                message = e.message();
            }
        }
        ContactStore::setSaveStepHookForTesting({});
        ASSERT_FALSE(message.isEmpty());
        EXPECT_EQ(message.contains(QLatin1String("will be finished when the address book is next opened")), tc.finished)
            << message.toStdString();
        EXPECT_EQ(saveRecords(caseRoot).size(), tc.finished ? 1 : 0);
        expectWhole(caseDir, caseRoot, tc.finished);
    }
}

// Finishing a save can fail too (a rename onto a file that cannot be replaced): the record stays
// until a later open can finish it, and nothing of the save is lost meanwhile.
TEST_F(ContactStoreRecovery, AFinishThatFailsKeepsTheRecordForTheNextOpen)
{
    if (!qEnvironmentVariableIsEmpty(childRootVariable))
        GTEST_SKIP();
    ASSERT_NO_FATAL_FAILURE(crashSaving(root, 0));
    const QString p2 = root + QStringLiteral("/acct/p2.vcf");
    ASSERT_NO_FATAL_FAILURE(block(p2));

    QMap<QString, QString> partly = allNew;
    partly.remove(QStringLiteral("p2"));
    EXPECT_EQ(titles(root), partly);
    EXPECT_EQ(saveRecords(root).size(), 1);
    EXPECT_EQ(stagedFiles(root).filter(QRegularExpression(QStringLiteral("^p2\\.vcf\\."))).size(), 1);

    ASSERT_NO_FATAL_FAILURE(unblock(p2));
    expectWhole(tmp, root, true);
}

// In the running app, a failed save that cannot be finished before the next one keeps that next
// one from being made: finishing the first later would put its content over the newer change.
TEST_F(ContactStoreRecovery, ASaveIsRefusedWhileAnEarlierOneCannotBeFinished)
{
    const QString acct = root + QStringLiteral("/acct/");
    {
        ContactStore store = ContactStore::separateForTesting(root);
        ContactStore::setSaveStepHookForTesting([&](ContactStore::SaveStep step, const QString& path) {
            return !(step == ContactStore::SaveStep::rename && path == acct + "p2.vcf")
                   && !(step == ContactStore::SaveStep::restore && path == acct + "p0.vcf");
        });
        EXPECT_EQ(test::codeOf([&] { saveSeveral(store); }), ContactStoreError::ioFailure);
        ContactStore::setSaveStepHookForTesting({});
        ASSERT_NO_FATAL_FAILURE(block(acct + QStringLiteral("p2.vcf")));

        SaveRequest r = retitled(store, QStringLiteral("other"));
        ASSERT_EQ(r.operations().size(), 1);
        QString message;
        try {
            store.execute(r);
        } catch (const ContactStoreError& e) {
            EXPECT_EQ(e.code(), ContactStoreError::ioFailure);
            message = e.message();
        }
        EXPECT_TRUE(message.contains(QLatin1String("An earlier change could not be finished")))
            << message.toStdString();
        EXPECT_EQ(tmp.read(QStringLiteral("book/acct/other.vcf")), cardOf("other", "untouched"));
        EXPECT_EQ(saveRecords(root).size(), 1);
    }
    ASSERT_NO_FATAL_FAILURE(unblock(acct + QStringLiteral("p2.vcf")));
    expectWhole(tmp, root, true);
}

// The app goes on after such a failure: the next save finishes the failed one first, so a
// card it changes is not put back to the failed save's content when the store next opens.
TEST_F(ContactStoreRecovery, ASaveAfterAnUnfinishedOneKeepsItsChange)
{
    const QString acct = root + QStringLiteral("/acct/");
    ContactStore store(root);
    ContactStore::setSaveStepHookForTesting([&](ContactStore::SaveStep step, const QString& path) {
        return !(step == ContactStore::SaveStep::rename && path == acct + "p2.vcf")
               && !(step == ContactStore::SaveStep::restore && path == acct + "p0.vcf");
    });
    EXPECT_EQ(test::codeOf([&] { saveSeveral(store); }), ContactStoreError::ioFailure);
    ContactStore::setSaveStepHookForTesting({});

    const auto retitleP1 = [&] {
        SaveRequest r = retitled(store, QStringLiteral("p1"));
        ASSERT_EQ(r.operations().size(), 1);
        store.execute(r);
    };
    // p1 was put back and read so; finishing the failed save gives it the new title first, which
    // the edit read as old would overwrite.
    EXPECT_EQ(test::codeOf(retitleP1), ContactStoreError::changedElsewhere);
    EXPECT_EQ(test::codeOf(retitleP1), 0);

    QMap<QString, QString> expected = allNew;
    expected.insert(QStringLiteral("p1"), QStringLiteral("later"));
    EXPECT_EQ(titles(root), expected);
    EXPECT_EQ(saveRecords(root), QStringList());
}
