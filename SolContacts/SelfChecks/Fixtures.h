#pragma once
// What the self-checks share: the pauses and the prelude that waits for the
// list, the naming of test cards and test e-mail addresses, the two test
// accounts, the address book the checks read directly, and the clean-up
// that removes every test card (and, given the photo store, every test
// person's sidecar folder).
//
// Test cards have the given name "ZZ SolContacts" and a family name that
// begins with "Test"; the clean-up removes exactly those. Test e-mail
// addresses have a local part beginning "zz-" at "example.com".
//
// The second test account is the first account whose name equals the
// configured name: the argument after "-SolSecondAccount", else
// $SOLCONTACTS_SECOND_TEST_ACCOUNT, else "Gmail". The checks' labels call it
// "Gmail" whatever it is named.
#include "Platform/ContactStore/Contact.h"
#include "SolContactsKit/AddressBook/AddressBook.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sol {

class ContactPhotos;
class PeopleList;

namespace checks {

inline const QString testGivenName = QStringLiteral("ZZ SolContacts");
inline const QString testFamilyPrefix = QStringLiteral("Test");
// The start of every test person's sidecar folder name (the blank matters).
inline const QString testFolderPrefix = QStringLiteral("ZZ SolContacts Test ");
inline const QString testEmailDomain = QStringLiteral("example.com");
inline const QString iCloudName = QStringLiteral("iCloud");

// "<localPart>@example.com"; the local part should begin "zz-".
QString testEmail(const QString& localPart);
// True for the given and family name of a test card.
bool isTestCard(const QString& givenName, const QString& familyName);

// The configured name of the second test account.
QString secondTestAccountName();
QString secondTestAccountName(const QStringList& arguments);
// The first account named exactly "iCloud", and the first named as the
// second test account, in the list's order.
std::optional<Account> iCloudAccount(const PeopleList& list);
std::optional<Account> secondTestAccount(const PeopleList& list);
// Every account that is either of the two, in the list's order (for checks
// that work once per test account).
QList<Account> testAccounts(const PeopleList& list);

// The root of the address book the checks read and delete through directly:
// the system one unless set (tests point it at their own).
QString storeRoot();
void setStoreRoot(const QString& root);

// A pause of the running task; one cut short counts as completed. Tests may
// shorten every pause.
QCoro::Task<void> pause(std::chrono::milliseconds duration);
using Pause = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
void setPauseForTesting(Pause pause);

// The prelude: 120 looks at the list, a pause of 0.5 s after each look that
// finds it not ready (people empty or `ready` false), then the settle pause.
// The check goes on whether or not the list ever got ready.
QCoro::Task<void> waitForList(PeopleList& list, std::function<bool(const PeopleList&)> ready,
                              std::chrono::milliseconds settle);

// The test cards of the address book, card by card (not unified), with
// identifier, given and family name; what was found before a failure.
// Blocking: never on the GUI thread.
QList<Contact> testCards(const QString& root);

// Deletes every test card, reloads the list and, with a photo store, removes
// the test people's folders of its root; logs under "cleanup". Never throws.
QCoro::Task<void> cleanUpTests(PeopleList& list, std::shared_ptr<ContactPhotos> photos);

} // namespace checks
} // namespace sol
