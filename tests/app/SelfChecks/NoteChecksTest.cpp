// The note account and note merge checks on a real address book that refuses to change
// cards with a note, so that the notes go through the scripting peer.
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContacts/SelfChecks/Checks.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/AddressBook/NoteGuard.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/app/SelfChecks/SelfCheckFixture.h"

namespace sol::test {
namespace {

// Runs the note account check and the note merge check against a store that refuses to change
// noted cards, then judges them by the lines they log. The constructor sets up the accounts, the
// refusal and the Trash folder before a test starts, and the destructor undoes the settings that
// outlive one test. Each test waits for a check to finish, reads its messages, and then looks for
// leftover test cards in the store itself. Two of the tests take an account away to see the check
// stop early.
class NoteChecksTest : public SelfCheckFixture
{
protected:
    NoteChecksTest() : saved(qgetenv("SOLCONTACTS_SECOND_TEST_ACCOUNT"))
    {
        qputenv("SOLCONTACTS_SECOND_TEST_ACCOUNT", "Work");
        writeFile("home/displayname", "iCloud");
        // Both account files must be in place before the list loads, since the load is what reads
        // them.
        writeFile(".solcontacts/store.json",
                  R"({"defaultContainer": "home", "containers": {"home": {"type": 3}, "work": {"type": 3}}})");
        refuseNotedCardChanges();
        book = std::make_unique<PeopleList>(std::make_shared<SystemAddressBook>(root));
        tasks::waitFor(book->load());
        book->edits().setTrash(std::make_shared<ContactTrash>(dir.filePath(QStringLiteral("cloud/Trash"))));
    }
    ~NoteChecksTest() override
    {
        // The list goes first, while the settings it was made under still hold; left to the
        // member's own destruction it would outlive this body.
        book.reset();
        ContactStore(root).setRefusesNotedCardChanges(false);
        ContactsApp::setRootPath(QString());
        QFile::remove(NoteGuard::filePath());
        // A null value means the variable was not set, which differs from set but empty, so the
        // two are restored differently.
        if (saved.isNull())
            qunsetenv("SOLCONTACTS_SECOND_TEST_ACCOUNT");
        else
            qputenv("SOLCONTACTS_SECOND_TEST_ACCOUNT", saved);
    }

    QByteArray saved;
    std::unique_ptr<PeopleList> book;
};

TEST_F(NoteChecksTest, TheNoteSurvivesEveryAccountOperationAndNothingIsLeft)
{
    tasks::waitFor(runNoteAccountTest(*book));

    const QStringList lines = messages();
    const QString all = lines.join(QLatin1Char('\n'));
    // The exact count also catches a step that was skipped without logging a failure.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^PASS "))).size(), 8) << all.toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("note account test: done, 0 failures")) << all.toStdString();
    // The noted card is gone too, though the store refuses to delete it itself.
    EXPECT_FALSE(lines.filter(QStringLiteral("delete failed")).size()) << all.toStdString();
    EXPECT_TRUE(checks::testCards(root).isEmpty());
    for (const TrashItem& item : book->trashItems())
        EXPECT_FALSE(item.name.contains(QStringLiteral("ZZ SolContacts"))) << item.name.toStdString();
}

TEST_F(NoteChecksTest, WithoutTheTestAccountsNothingIsMade)
{
    // No account has this name, so the check has to stop at its account step.
    qputenv("SOLCONTACTS_SECOND_TEST_ACCOUNT", "Nowhere");
    tasks::waitFor(runNoteAccountTest(*book));
    EXPECT_EQ(messages(),
              (QStringList{"note account test: start", "FAIL accounts", "note account test: done, 1 failures"}));
    EXPECT_TRUE(checks::testCards(root).isEmpty());
}

TEST_F(NoteChecksTest, TwoNotedCardsMergeWithBothNotesAndTheAddressesInOrder)
{
    const QString trash = dir.filePath(QStringLiteral("cloud/Trash"));
    // The planted entry has the name of one of the check's own cards, so a clean-up that went by
    // name alone would remove it.
    const QString usersEntry = plantUsersTrashEntry(trash, QStringLiteral("ZZ SolContacts Test NoteB"));
    tasks::waitFor(runNoteMergeTest(*book));

    const QStringList lines = messages();
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_EQ(lines.last(), QStringLiteral("note merge test: done, 0 failures")) << all.toStdString();
    // The joined note spans lines of the log: its first line carries the verdict.
    EXPECT_TRUE(lines.contains(QStringLiteral("PASS kept card has both notes (Coach's mom"))) << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral(
        R"(PASS email order kept (["zz-new@example.com", "zz-old@example.com", "zz-home@example.com"]))")))
        << all.toStdString();
    EXPECT_TRUE(checks::testCards(root).isEmpty());
    // The merged-away card's Trash entry went too; the user's older one stayed.
    EXPECT_EQ(trashFiles(trash), QStringList{usersEntry});
}

TEST_F(NoteChecksTest, WithoutAnICloudAccountTheNoteMergeCheckMakesNothing)
{
    // Takes back the constructor's "iCloud" name. The book member has already loaded the old name,
    // hence the second list below.
    writeFile("home/displayname", "Home");
    PeopleList plain(std::make_shared<SystemAddressBook>(root));
    tasks::waitFor(plain.load());
    tasks::waitFor(runNoteMergeTest(plain));
    EXPECT_EQ(messages(), (QStringList{"note merge test: start", "FAIL iCloud", "note merge test: done, 1 failures"}));
}

} // namespace
} // namespace sol::test
