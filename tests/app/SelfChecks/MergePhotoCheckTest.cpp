// The merge photo check on a real address book whose accounts are the two
// test accounts: a clean run, and a book without them.
#include "SolContacts/SelfChecks/Checks.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/app/SelfChecks/SelfCheckFixture.h"

#include <QDir>

namespace sol::test {
namespace {

class MergePhotoCheckTest : public SelfCheckFixture
{
protected:
    MergePhotoCheckTest() : saved(qgetenv("SOLCONTACTS_SECOND_TEST_ACCOUNT"))
    {
        qputenv("SOLCONTACTS_SECOND_TEST_ACCOUNT", "Work");
    }
    ~MergePhotoCheckTest() override
    {
        if (saved.isNull())
            qunsetenv("SOLCONTACTS_SECOND_TEST_ACCOUNT");
        else
            qputenv("SOLCONTACTS_SECOND_TEST_ACCOUNT", saved);
    }

    QByteArray saved;
    QString people = dir.filePath(QStringLiteral("cloud/People"));
};

TEST_F(MergePhotoCheckTest, ACleanRunKeepsTheGreenPhotoAndTheNoteAndLeavesNothing)
{
    const QString trash = dir.filePath(QStringLiteral("cloud/Trash"));
    const QString usersEntry = plantUsersTrashEntry(trash, QStringLiteral("ZZ SolContacts Test Photo1"));
    writeFile("home/displayname", "iCloud");
    // Both accounts writable, as the CI's book has them.
    writeFile(".solcontacts/store.json",
              R"({"defaultContainer": "home", "containers": {"home": {"type": 3}, "work": {"type": 3}}})");
    PeopleList book(std::make_shared<SystemAddressBook>(root));
    tasks::waitFor(book.load());
    // A merge puts the surplus cards in the Trash first.
    book.edits().setTrash(std::make_shared<ContactTrash>(trash));

    tasks::waitFor(runMergePhotoTest(book, std::make_shared<ContactPhotos>(people)));

    const QStringList lines = messages();
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("merge photo test: start")));
    EXPECT_EQ(lines.last(), QStringLiteral("merge photo test: done, 0 failures")) << all.toStdString();
    // One card of the merged person in each account, each with the green photo.
    EXPECT_EQ(
        lines.filter(QRegularExpression(QStringLiteral("^PASS kept card .* has the chosen \\(green\\) photo"))).size(),
        2)
        << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("PASS all three photos kept in their photos (3)"))) << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("PASS the note survived")));
    EXPECT_TRUE(checks::testCards(root).isEmpty());
    EXPECT_TRUE(QDir(people).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // The merge's Trash entries went with the cards; the user's older entry
    // of the same name stayed.
    EXPECT_EQ(trashFiles(trash), QStringList{usersEntry});
}

TEST_F(MergePhotoCheckTest, WithoutTheTestAccountsNothingIsMadeAndTheFailureIsCounted)
{
    tasks::waitFor(runMergePhotoTest(list(), nullptr));
    EXPECT_EQ(messages(),
              (QStringList{"merge photo test: start", "FAIL accounts", "merge photo test: done, 1 failures"}));
    EXPECT_TRUE(checks::testCards(root).isEmpty());
}

} // namespace
} // namespace sol::test
