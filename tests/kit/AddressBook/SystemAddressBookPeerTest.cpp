// The Contacts scripting peer serves the address book that sends it a script, not whichever
// address book the process set for it.
#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "tests/kit/AddressBook/SystemAddressBookReadFixture.h"

namespace sol::test {
namespace {

class PeerOfTheBook : public AddressBookFixture
{
protected:
    PeerOfTheBook()
    {
        // The peer's own address book is another one: the process default.
        ContactsApp::setRootPath(dir.filePath(QStringLiteral("other")));
        ContactsApp::setRunningForTesting(true);
        ContactsApp::setAutomationPermissionForTesting(0);
        ContactsAppScript::isEnabled = true;
    }
    ~PeerOfTheBook() override { ContactsApp::setRootPath(QString()); }
};

} // namespace

TEST_F(PeerOfTheBook, NotesAreReadAndWrittenInTheBookThatAsks)
{
    writeCard(QStringLiteral("local"), QStringLiteral("n.vcf"),
              {QStringLiteral("N:Notable;Nora;;;"), QStringLiteral("FN:Nora Notable"), QStringLiteral("NOTE:first")});
    const QString id = idNamed(QStringLiteral("Nora"));
    ASSERT_FALSE(id.isEmpty());

    EXPECT_EQ(wait(book.notes({id})), std::optional<QStringList>(QStringList{QStringLiteral("first")}));
    wait(book.setNote(QStringLiteral("second"), {id}));
    EXPECT_EQ(ContactStore(root).unifiedContact(id, {ContactKey::note}).note(), "second");
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("other/local"))).entryList(QDir::Files).isEmpty());
}

} // namespace sol::test
