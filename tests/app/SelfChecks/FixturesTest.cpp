// The checks' shared fixtures on a real address book: the clean-up, the
// test accounts and the prelude.
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "tests/app/SelfChecks/SelfCheckFixture.h"

#include <QDir>
#include <QFile>

namespace sol::test {
namespace {

using namespace std::chrono_literals;

// Drives the helpers the checks share against cards, folders and links made on disk. Files are
// written first and the list is loaded afterwards, since the helpers work from what the list has
// read; the results are then looked up on disk, in the log messages and in the pauses the fixture
// recorded. The account test also changes an environment variable that belongs to the whole
// process, so it saves the old value and puts it back.
class CleanUpTest : public SelfCheckFixture
{
protected:
    void reload() { tasks::waitFor(list().load()); }

    // Asks the disk and not the list, so a card that was merely forgotten does not pass as
    // deleted.
    bool cardExists(const QString& relative) const { return QFile::exists(root + QLatin1Char('/') + relative); }
};

TEST_F(CleanUpTest, DeletesEveryTestCardAndOnlyThem)
{
    writeCard("home", "t1.vcf", "ZZ SolContacts", "Test");
    writeCard("work", "t2.vcf", "ZZ SolContacts", "Test"); // the same person's card in the other account
    // The family name only has to begin with Test, so Tester goes too, while Quest and the swapped
    // name below stay.
    writeCard("home", "t3.vcf", "ZZ SolContacts", "Tester");
    writeCard("home", "n1.vcf", "Test", "ZZ");
    writeCard("home", "n2.vcf", "ZZ SolContacts", "Quest");
    reload();

    tasks::waitFor(checks::cleanUpTests(list(), nullptr));

    // Cards are counted, not people: the same name in two accounts makes two of the three.
    EXPECT_EQ(messages(),
              (QStringList{"cleanup: 3 test cards in the store", "cleanup: deleted a test card",
                           "cleanup: deleted a test card", "cleanup: deleted a test card", "cleanup: done"}));
    EXPECT_FALSE(cardExists("home/t1.vcf"));
    EXPECT_FALSE(cardExists("work/t2.vcf"));
    EXPECT_FALSE(cardExists("home/t3.vcf"));
    EXPECT_TRUE(cardExists("home/n1.vcf"));
    EXPECT_TRUE(cardExists("home/n2.vcf"));
    // The list was reloaded and forgot them.
    EXPECT_TRUE(idOf("ZZ SolContacts Test").isEmpty());
    EXPECT_FALSE(idOf("ZZ SolContacts Quest").isEmpty());
    EXPECT_EQ(pauses, (QList<std::chrono::milliseconds>{2s}));
}

TEST_F(CleanUpTest, RemovesTheTestPeoplesFoldersButReachesThroughNoLink)
{
    const QString people = dir.filePath(QStringLiteral("cloud/People"));
    dir.write(QStringLiteral("cloud/People/ZZ SolContacts Test Photo ABCD2345/photo.jpg"), "x");
    // Folders are matched more strictly than cards: Test must be a whole word, so "Test Photo"
    // goes and "Test2" stays.
    dir.write(QStringLiteral("cloud/People/ZZ SolContacts Test2 ABCD2345/photo.jpg"), "x");
    dir.write(QStringLiteral("cloud/People/Ann Abbot ABCD2345/photo.jpg"), "x");
    dir.write(QStringLiteral("outside/keep.txt"), "keep");
    // An assertion, because the rest of the test means nothing without the link.
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("outside")), people + QStringLiteral("/ZZ SolContacts Test Link")));
    auto photos = std::make_shared<ContactPhotos>(people);

    tasks::waitFor(checks::cleanUpTests(list(), photos));

    const QStringList lines = messages();
    // The folders are cleared even though no test card was found.
    EXPECT_EQ(lines.first(), QStringLiteral("cleanup: 0 test cards in the store"));
    EXPECT_TRUE(lines.contains(QStringLiteral("cleanup: removed folder ZZ SolContacts Test Photo ABCD2345")));
    EXPECT_TRUE(lines.contains(QStringLiteral("cleanup: removed folder ZZ SolContacts Test Link")));
    EXPECT_EQ(lines.last(), QStringLiteral("cleanup: done"));
    const QStringList left = QDir(people).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    EXPECT_EQ(left, (QStringList{"Ann Abbot ABCD2345", "ZZ SolContacts Test2 ABCD2345"}));
    // The link itself was removed, but the file in the folder it pointed to must survive.
    EXPECT_EQ(dir.read(QStringLiteral("outside/keep.txt")), QByteArray("keep"));
}

TEST_F(CleanUpTest, ASecondAccountNameComesFromTheArgumentThenTheEnvironment)
{
    const QByteArray saved = qgetenv("SOLCONTACTS_SECOND_TEST_ACCOUNT");
    qunsetenv("SOLCONTACTS_SECOND_TEST_ACCOUNT");
    // With neither argument nor variable the built-in name is used.
    EXPECT_EQ(checks::secondTestAccountName({"app"}), QStringLiteral("Gmail"));
    qputenv("SOLCONTACTS_SECOND_TEST_ACCOUNT", "Work");
    EXPECT_EQ(checks::secondTestAccountName({"app"}), QStringLiteral("Work"));
    EXPECT_EQ(checks::secondTestAccountName({"app", "-SolSecondAccount", "Other"}), QStringLiteral("Other"));
    // An argument without a value after it falls back to the variable.
    EXPECT_EQ(checks::secondTestAccountName({"app", "-SolSecondAccount"}), QStringLiteral("Work"));

    // Accounts are picked by exact name, in the list's order.
    writeFile("home/displayname", "iCloud");
    // Made after the name file was written, so its load reads the new account name.
    PeopleList renamed(std::make_shared<SystemAddressBook>(root));
    tasks::waitFor(renamed.load());
    ASSERT_TRUE(checks::iCloudAccount(renamed));
    EXPECT_EQ(checks::iCloudAccount(renamed)->id, QStringLiteral("home"));
    ASSERT_TRUE(checks::secondTestAccount(renamed));
    EXPECT_EQ(checks::secondTestAccount(renamed)->id, QStringLiteral("work"));
    EXPECT_EQ(checks::testAccounts(renamed).size(), 2);
    qputenv("SOLCONTACTS_SECOND_TEST_ACCOUNT", "work"); // the folder, not the name
    EXPECT_FALSE(checks::secondTestAccount(renamed));
    // The second account no longer matches, which leaves the iCloud one alone.
    EXPECT_EQ(checks::testAccounts(renamed).size(), 1);

    // A null value means the variable was not set at all, which differs from being set to an empty
    // text.
    if (saved.isNull())
        qunsetenv("SOLCONTACTS_SECOND_TEST_ACCOUNT");
    else
        qputenv("SOLCONTACTS_SECOND_TEST_ACCOUNT", saved);
}

TEST_F(CleanUpTest, ThePreludeWaitsOnlyWhileTheListIsNotReady)
{
    // The list is ready and no further condition is given, so the closing pause is the only one.
    tasks::waitFor(checks::waitForList(list(), nullptr, 2s));
    EXPECT_EQ(pauses, (QList<std::chrono::milliseconds>{2s}));

    pauses.clear();
    tasks::waitFor(checks::waitForList(
        list(), [](const PeopleList&) { return false; }, 3s));
    // A condition that never holds is polled 120 times at 500 ms, one minute in all; then the wait
    // gives up without an error and the closing 3 s pause makes 121.
    ASSERT_EQ(pauses.size(), 121);
    EXPECT_EQ(pauses.count(500ms), 120);
    EXPECT_EQ(pauses.last(), 3s);
}

} // namespace
} // namespace sol::test
