/*
 * Gives the self-checks their test accounts, waits and store path, and removes the cards and
 * folders they leave behind. The clean-up has a fixed order: a settle pause, a blocking store read
 * handed to a task, one delete per card, a reload of the list, then the folder sweep. The store
 * path and the pause hook sit in process-wide slots, so setting one changes it for later callers
 * too. The coroutines take the list by reference and watch it through a QPointer, because it may
 * be destroyed while they are suspended.
 */
#include "SolContacts/SelfChecks/Fixtures.h"

#include "Platform/ContactStore/ContactStore.h"
#include "SolContacts/SelfChecks/TestLog.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "SolContactsKit/Sidecar/Sidecar.h"
#include "SolContactsKit/Tasks.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace sol::checks {

using namespace std::chrono_literals;

namespace {

const QString cleanupCategory = QStringLiteral("cleanup");

QMutex& rootMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& rootSlot()
{
    static QString root;
    return root;
}

Pause& pauseSlot()
{
    static Pause pause;
    return pause;
}

std::optional<Account> firstNamed(const PeopleList& list, const QString& name)
{
    // The comparison is exact and case-sensitive; of two accounts with the same name, the one
    // earlier in the list wins.
    for (const Account& account : list.accounts())
        if (account.name == name)
            return account;
    return std::nullopt;
}

void logCleanup(const QString& message, TestLog::Level level = TestLog::Level::standard)
{
    TestLog::log(message, cleanupCategory, level);
}

// Removes one entry of the folder. A link is removed itself: the clean-up
// never reaches through it into a folder outside the photo store.
bool removeEntry(const QString& path)
{
    // isDir() follows links, so a link to a directory also reports true; testing isSymLink() as
    // well keeps such a link away from removeRecursively().
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

} // namespace

QString testEmail(const QString& localPart)
{
    return localPart + QLatin1Char('@') + testEmailDomain;
}

// This decides what the clean-up deletes. The given name must be equal and the family name need
// only begin with the prefix, both case-sensitive: "Test" and "Test 2" pass, "test" does not.
bool isTestCard(const QString& givenName, const QString& familyName)
{
    return givenName == testGivenName && familyName.startsWith(testFamilyPrefix);
}

QString secondTestAccountName(const QStringList& arguments)
{
    // The flag counts only when an argument follows it. As the last argument it is passed over and
    // the environment variable decides; a variable that is unset or empty gives "Gmail".
    const qsizetype at = arguments.indexOf(QStringLiteral("-SolSecondAccount"));
    if (at >= 0 && at + 1 < arguments.size())
        return arguments.at(at + 1);
    const QString env = qEnvironmentVariable("SOLCONTACTS_SECOND_TEST_ACCOUNT");
    return env.isEmpty() ? QStringLiteral("Gmail") : env;
}

QString secondTestAccountName()
{
    return secondTestAccountName(QCoreApplication::arguments());
}

std::optional<Account> iCloudAccount(const PeopleList& list)
{
    return firstNamed(list, iCloudName);
}

std::optional<Account> secondTestAccount(const PeopleList& list)
{
    return firstNamed(list, secondTestAccountName());
}

QList<Account> testAccounts(const PeopleList& list)
{
    const QString second = secondTestAccountName();
    QList<Account> accounts;
    // One test with "or" adds an account once even when the second name is also "iCloud"; accounts
    // that share a name are all kept.
    for (const Account& account : list.accounts())
        if (account.name == iCloudName || account.name == second)
            accounts.append(account);
    return accounts;
}

QString storeRoot()
{
    // The returned string is built before the lock is released, so a setStoreRoot() on another
    // thread cannot change the slot halfway through. Setting an empty root brings the default path
    // back.
    QMutexLocker lock(&rootMutex());
    return rootSlot().isEmpty() ? ContactStore::defaultRootPath() : rootSlot();
}

void setStoreRoot(const QString& root)
{
    QMutexLocker lock(&rootMutex());
    rootSlot() = root;
}

QCoro::Task<void> pause(std::chrono::milliseconds duration)
{
    // The hook is copied into the coroutine frame, so the callable stays alive while its task is
    // suspended, even if setPauseForTesting() replaces it meanwhile.
    const Pause hook = pauseSlot();
    if (hook) {
        auto shortened = hook(duration);
        co_await std::move(shortened);
        co_return;
    }
    auto timer = QCoro::sleepFor(duration);
    co_await std::move(timer);
}

void setPauseForTesting(Pause pause)
{
    pauseSlot() = std::move(pause);
}

QCoro::Task<void> waitForList(PeopleList& list, std::function<bool(const PeopleList&)> ready,
                              std::chrono::milliseconds settle)
{
    QPointer<PeopleList> alive(&list);
    // With unshortened pauses a list that never gets ready costs 120 × 0.5 s = 60 s before the
    // settle pause. `alive` is tested before each look because the list may be destroyed during a
    // pause; the loop then ends without touching the reference, and the settle pause still
    // follows.
    for (int look = 0; look < 120 && alive; ++look) {
        if (!list.people().isEmpty() && (!ready || ready(list)))
            continue;
        auto wait = pause(500ms);
        co_await std::move(wait);
    }
    auto settling = pause(settle);
    co_await std::move(settling);
}

QList<Contact> testCards(const QString& root)
{
    QList<Contact> cards;
    try {
        const ContactStore store(root);
        ContactFetchRequest request;
        // isTestCard() reads both names and the clean-up deletes by identifier, so all three keys
        // have to be fetched.
        request.keysToFetch = ContactKeys{ContactKey::identifier, ContactKey::givenName, ContactKey::familyName};
        // The name predicate just narrows the search; isTestCard() makes the final choice for each
        // card found.
        request.predicate = ContactPredicate::matchingName(testGivenName);
        request.unifyResults = false;
        store.enumerateContacts(request, [&cards](const Contact& contact, bool&) {
            if (isTestCard(contact.givenName(), contact.familyName()))
                cards.append(contact);
        });
    } catch (const std::exception&) {
        // What was found before the failure is still worth deleting.
    }
    return cards;
}

QCoro::Task<void> cleanUpTests(PeopleList& list, std::shared_ptr<ContactPhotos> photos)
{
    QPointer<PeopleList> alive(&list);
    auto settle = pause(2s);
    co_await std::move(settle);

    // Root and, further down, the photo folder are copied into their lambdas, so the tasks need
    // neither the list nor the photo store object.
    const QString root = storeRoot();
    auto fetch = tasks::run(tasks::userInitiated(), [root] { return testCards(root); });
    const QList<Contact> cards = co_await std::move(fetch);
    logCleanup(QStringLiteral("cleanup: %1 test cards in the store").arg(cards.size()));

    SystemAddressBook book(root);
    for (const Contact& card : cards) {
        // The address book's own delete: a card the store refuses because of
        // its note goes through the scripting peer, as the app's deletions do,
        // so no noted test card stays behind.
        std::optional<QString> failure;
        // The catch sits inside the loop, so a card that cannot be deleted is logged as an error
        // and the next one is still tried.
        try {
            auto removal = book.deleteCard(card.identifier());
            co_await std::move(removal);
        } catch (const std::exception& error) {
            failure = describe(error);
        }
        if (failure)
            logCleanup(QStringLiteral("cleanup: delete failed: ") + *failure, TestLog::Level::error);
        else
            logCleanup(QStringLiteral("cleanup: deleted a test card"));
    }

    // The deletions went to the store directly, not through the list, so the list has to load
    // again before callers count the remaining test people in it.
    if (alive) {
        auto reload = list.load();
        co_await std::move(reload);
    }

    if (photos) {
        const QString folder = photos->root();
        auto sweep = tasks::run(tasks::userInitiated(), [folder] {
            // The task collects name and result pairs, and the logging waits until it has
            // finished. A folder that cannot be listed gives an empty outcome, so no folder line
            // is logged.
            QList<std::pair<QString, bool>> outcome;
            const std::optional<QStringList> names = Sidecar::entryNames(folder);
            if (!names)
                return outcome;
            // Both conditions guard a recursive delete: the prefix picks test people's folders,
            // and the plain-name test comes before the name is joined to the root path.
            for (const QString& name : *names)
                if (name.startsWith(testFolderPrefix) && Sidecar::isPlainName(name))
                    outcome.append({name, removeEntry(QDir(folder).filePath(name))});
            return outcome;
        });
        const QList<std::pair<QString, bool>> removed = co_await std::move(sweep);
        for (const auto& [name, ok] : removed) {
            if (ok)
                logCleanup(QStringLiteral("cleanup: removed folder ") + name);
            else
                logCleanup(QStringLiteral("cleanup: could not remove folder ") + name, TestLog::Level::error);
        }
    }
    logCleanup(QStringLiteral("cleanup: done"));
}

} // namespace sol::checks
