// The read side of the system address book: permission, the full read with
// its membership and account names, the conversion of a contact to a Person,
// the change history and the store notices.
#include "Platform/Parallel.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"

#include "SolContactsKit/AddressBook/SCChangeHistory.h"
#include "SolContactsKit/Model/PersonTextPool.h"
#include "SolContactsKit/SolLog.h"
#include "SolContactsKit/Tasks.h"

#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace sol {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, the remainder dropped.
qint64 elapsedMs(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const SolLog& storeLog()
{
    static const SolLog log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("store"));
    return log;
}

// Blanks, tabs and the other space separators; line breaks stay.
bool isTrimmedSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimSpaces(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isTrimmedSpace(s[begin]))
        ++begin;
    while (end > begin && isTrimmedSpace(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

const QString anchorPrefix = QStringLiteral("solcontacts://c/");

} // namespace

SystemAddressBook::SystemAddressBook() : SystemAddressBook(ContactStore::defaultRootPath()) {}

SystemAddressBook::SystemAddressBook(QString rootPath) : m_rootPath(std::move(rootPath))
{
    // A contact the store could not show, or showed only in part, is explained in the app's log,
    // where a user who misses it can look.
    static std::once_flag reporting;
    std::call_once(reporting, [] {
        ContactStore::setSkipReporter([](const QString& path, const QString& reason) {
            storeLog().log(QStringLiteral("skipped %1: %2").arg(path, reason));
        });
    });
}

ContactStore SystemAddressBook::openStore() const
{
    return ContactStore(m_rootPath);
}

ContactStore SystemAddressBook::sharedStore() const
{
    // One store object per root for the life of the process; made once even
    // when several reads start at the same time.
    static QMutex mutex;
    static QHash<QString, ContactStore>* stores = new QHash<QString, ContactStore>;
    QMutexLocker lock(&mutex);
    auto it = stores->find(m_rootPath);
    // A root folder removed and made again is a new address book.
    if (it == stores->end() || !QFileInfo::exists(it->rootPath()))
        it = stores->insert(m_rootPath, ContactStore(m_rootPath));
    return *it;
}

void SystemAddressBook::prepare()
{
    // A read that starts meanwhile waits for this open instead of making its own.
    tasks::userInitiated().start([root = m_rootPath] {
        try {
            (void)SystemAddressBook(root).sharedStore();
        } catch (const std::exception& e) {
            storeLog().error(QStringLiteral("opening the store: %1").arg(QString::fromUtf8(e.what())));
        }
    });
}

// --- key sets ----------------------------------------------------------------------------

ContactKeys SystemAddressBook::quickKeys()
{
    static constexpr ContactKeys keys{
        ContactKey::identifier, ContactKey::givenName,        ContactKey::middleName, ContactKey::familyName,
        ContactKey::nickname,   ContactKey::organizationName, ContactKey::jobTitle,   ContactKey::departmentName,
    };
    return keys;
}

ContactKeys SystemAddressBook::detailedKeys()
{
    static constexpr ContactKeys more{
        ContactKey::phoneNumbers,       ContactKey::emailAddresses, ContactKey::postalAddresses,
        ContactKey::imageDataAvailable, ContactKey::namePrefix,     ContactKey::nameSuffix,
        ContactKey::urlAddresses,       ContactKey::birthday,       ContactKey::dates,
        ContactKey::contactRelations,   ContactKey::socialProfiles, ContactKey::instantMessageAddresses,
    };
    return quickKeys() | more;
}

ContactKeys SystemAddressBook::cardKeys()
{
    static constexpr ContactKeys keys{
        ContactKey::identifier,         ContactKey::namePrefix,        ContactKey::givenName,
        ContactKey::middleName,         ContactKey::familyName,        ContactKey::nameSuffix,
        ContactKey::nickname,           ContactKey::phoneticGivenName, ContactKey::phoneticFamilyName,
        ContactKey::organizationName,   ContactKey::departmentName,    ContactKey::jobTitle,
        ContactKey::phoneNumbers,       ContactKey::emailAddresses,    ContactKey::postalAddresses,
        ContactKey::urlAddresses,       ContactKey::birthday,          ContactKey::dates,
        ContactKey::contactRelations,   ContactKey::socialProfiles,    ContactKey::instantMessageAddresses,
        ContactKey::thumbnailImageData, ContactKey::imageData,
    };
    return keys;
}

// --- permission --------------------------------------------------------------------------

AddressBookAccess SystemAddressBook::access() const
{
    return addressBookAccessFromStatus(int(ContactStore::authorizationStatus(m_rootPath)));
}

QCoro::Task<AddressBookAccess> SystemAddressBook::requestAccess()
{
    // Opening a store may scan the folders: not on the caller's thread.
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(), [root] {
        std::optional<ContactStoreError> failure;
        {
            ContactStore store(root);
            store.requestAccess([&failure](bool, const std::optional<ContactStoreError>& error) { failure = error; });
        }
        if (failure)
            throw *failure;
        // The granted flag is not used: a refusal shows in the status.
        return addressBookAccessFromStatus(int(ContactStore::authorizationStatus(root)));
    });
    co_return co_await std::move(task);
}

// --- accounts and membership -------------------------------------------------------------

QString SystemAddressBook::accountName(const Container& container, const ContactStore& store)
{
    return accountName(container, store.defaultContainerIdentifier());
}

QString SystemAddressBook::accountName(const Container& container, const QString& /*defaultContainerID*/)
{
    const QString name = trimSpaces(container.name);
    if (!name.isEmpty() && name != QLatin1String("Card") && name != QLatin1String("Contacts"))
        return name;
    switch (container.type) {
    case ContainerType::cardDAV:
        // A synced account without a name of its own is known by its folder,
        // as other tools on the same folders show it.
        return container.identifier;
    case ContainerType::exchange: return QStringLiteral("Exchange");
    case ContainerType::local: return QStringLiteral("On This Computer");
    case ContainerType::unassigned: break;
    }
    return name.isEmpty() ? QStringLiteral("Contacts") : name;
}

QHash<QString, QStringList> SystemAddressBook::readMembership(const ContactStore& store,
                                                              const QList<Container>& containers)
{
    const auto start = Clock::now();
    // The pairs first, so the map is sized once for the whole address book;
    // a contact in one account shares that account's one-element list.
    QList<std::pair<QString, qsizetype>> pairs;
    QList<QStringList> single;
    for (const Container& container : containers) {
        const qsizetype index = single.size();
        single.append(QStringList{container.identifier});
        const ContactFetchRequest request{ContactKeys{ContactKey::identifier},
                                          ContactPredicate::inContainer(container.identifier), true};
        store.enumerateContacts(request, [&pairs, index](const Contact& contact, bool&) {
            pairs.append({contact.identifier(), index});
        });
    }
    QHash<QString, QStringList> map;
    map.reserve(pairs.size());
    for (const auto& [id, index] : std::as_const(pairs)) {
        const auto it = map.find(id);
        if (it == map.end())
            map.insert(id, single[index]);
        else if (!it->contains(single[index].first()))
            it->append(single[index].first());
    }
    SolLog(QString::fromLatin1(SolLog::subsystem), QStringLiteral("accounts"))
        .log(QStringLiteral("step membership: %1 accounts in %2 ms").arg(containers.size()).arg(elapsedMs(start)));
    return map;
}

QCoro::Task<QHash<QString, QStringList>> SystemAddressBook::membership()
{
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(), [root] {
        const ContactStore store(root);
        return readMembership(store, store.containers());
    });
    co_return co_await std::move(task);
}

// --- conversion --------------------------------------------------------------------------

QString SystemAddressBook::placeText(const PostalAddress& address)
{
    QStringList parts;
    for (const QString* s : {&address.street, &address.city, &address.state})
        if (!s->isEmpty())
            parts << *s;
    return parts.join(QLatin1Char(' '));
}

qint64 SystemAddressBook::filledCount(const Contact& contact)
{
    const ContactFields& f = contact.fields();
    qint64 n = 0;
    for (const QString* s : {&f.namePrefix, &f.givenName, &f.middleName, &f.familyName, &f.nameSuffix, &f.nickname,
                             &f.organizationName, &f.departmentName, &f.jobTitle})
        if (!s->isEmpty())
            ++n;
    n += contact.phoneNumbers().size() + contact.emailAddresses().size() + contact.postalAddresses().size();
    for (const UrlEntry& url : contact.urlAddresses())
        if (!url.value.toLower().startsWith(anchorPrefix))
            ++n;
    n += contact.dates().size() + contact.contactRelations().size() + contact.socialProfiles().size()
         + contact.instantMessageAddresses().size();
    if (contact.birthday())
        ++n;
    if (contact.imageDataAvailable())
        ++n;
    return n;
}

namespace {

Person::Fields personFields(const Contact& contact, bool detailed, const QStringList& accountIDs)
{
    Person::Fields f;
    f.id = contact.identifier();
    f.givenName = contact.givenName();
    f.middleName = contact.middleName();
    f.familyName = contact.familyName();
    f.nickname = contact.nickname();
    f.organization = contact.organizationName();
    f.jobTitle = contact.jobTitle();
    f.department = contact.departmentName();
    f.accountIDs = accountIDs;
    f.detailed = detailed;
    if (detailed) {
        QStringList urls;
        for (const UrlEntry& url : contact.urlAddresses())
            urls << url.value;
        const std::optional<SolID::Anchor> anchor = SolID::Anchor::fromUrls(urls);

        for (const PhoneNumberEntry& phone : contact.phoneNumbers())
            f.phoneNumbers << phone.value;
        for (const EmailEntry& email : contact.emailAddresses())
            f.emailAddresses << email.value;
        f.hasImage = contact.imageDataAvailable();
        for (const PostalAddressEntry& address : contact.postalAddresses()) {
            if (!address.value.postalCode.isEmpty())
                f.postalCodes << address.value.postalCode;
            const QString place = SystemAddressBook::placeText(address.value);
            if (!place.isEmpty())
                f.places << place;
        }
        f.filledCount = SystemAddressBook::filledCount(contact);
        if (anchor) {
            f.solID = anchor->id;
            f.hidden = anchor->hidden;
            f.circle = anchor->circle;
            f.isPrimaryCard = anchor->primary;
        }
    }
    return f;
}

} // namespace

Person SystemAddressBook::person(const Contact& contact, bool detailed, const QStringList& accountIDs)
{
    return Person(personFields(contact, detailed, accountIDs));
}

namespace {

// Contacts to people, spread over the cores; accountsOf gives a contact's account identifiers.
// With `spent` (the same list, owned by the caller alone) each contact is let go as soon as its
// person is made, by the thread that made it, so the caller's thread does not free them all.
template<typename AccountsOf>
QList<Person> convertWith(const QList<Contact>& contacts, bool detailed, const AccountsOf& accountsOf,
                          QList<Contact>* spent = nullptr)
{
    Contact* const drop = spent ? spent->data() : nullptr;
    const auto one = [detailed, &accountsOf](const Contact& contact, PersonTextPool& pool) {
        // Once the app is quitting nobody takes the result: the rest is skipped.
        if (stopRequested())
            return Person();
        return Person(personFields(contact, detailed, accountsOf(contact)), &pool);
    };
    QList<Person> out(contacts.size());
    Person* const into = out.data();
    // Building a Person folds its names and search text: worth spreading
    // over the cores for a whole address book, not for a few cards. Each run
    // shares texts through its own pool, as the runs build at the same time.
    const qsizetype workers = contacts.size() < 256 ? 1 : std::max(1, parallelPool().maxThreadCount());
    const qsizetype run = std::max<qsizetype>(256, (contacts.size() + 4 * workers - 1) / (4 * workers));
    std::vector<qsizetype> runs;
    for (qsizetype at = 0; at < contacts.size(); at += run)
        runs.push_back(at);
    const auto convertRun = [&](qsizetype from) {
        PersonTextPool pool;
        const qsizetype to = std::min(from + run, contacts.size());
        for (qsizetype i = from; i < to; ++i) {
            into[i] = one(contacts.at(i), pool);
            if (drop)
                drop[i] = Contact();
        }
    };
    if (runs.size() < 2)
        std::for_each(runs.begin(), runs.end(), convertRun);
    else
        QtConcurrent::blockingMap(&parallelPool(), runs.begin(), runs.end(), convertRun);
    return out;
}

} // namespace

QList<Person> SystemAddressBook::convert(const QList<Contact>& contacts, bool detailed,
                                         const QHash<QString, QStringList>& membership)
{
    return convertWith(contacts, detailed,
                       [&membership](const Contact& contact) { return membership.value(contact.identifier()); });
}

// --- full read ---------------------------------------------------------------------------

namespace {

// The full read, or the quick pass of names; firstPart (when set) gets the people read once
// there are firstPartSize of them, while the rest is read; eachPart (when set) gets every batch
// of people as it is made.
AddressBookSnapshot readBook(const QString& root, bool details,
                             const std::function<void(AddressBookSnapshot)>& firstPart, qsizetype firstPartSize,
                             const std::function<void(QList<Person>)>& eachPart = {})
{
    const auto opening = Clock::now();
    const ContactStore store(root);
    storeLog().log(QStringLiteral("step open details=%1: %2 ms")
                       .arg(details ? QStringLiteral("true") : QStringLiteral("false"))
                       .arg(elapsedMs(opening)));
    AddressBookSnapshot snapshot;
    if (details)
        snapshot.historyToken = store.currentHistoryToken();
    const QList<Container> containers = store.containers();
    const QString defaultID = store.defaultContainerIdentifier();
    for (const Container& container : containers)
        snapshot.accounts.append(Account{container.identifier, SystemAddressBook::accountName(container, defaultID),
                                         container.identifier == defaultID});

    const auto start = Clock::now();
    // One enumeration per account: a card lives in the one folder it is read from, so each
    // contact's account is known as it is read, in the quick pass as well, and no separate
    // walk of the accounts is needed to give the people their accounts.
    // The contacts become people a batch at a time as the store reads them, so the fields of
    // the whole book are never held at once.
    QList<Person> people;
    QList<Contact> batch;
    bool partDue = bool(firstPart) && firstPartSize > 0;
    for (const Container& container : containers) {
        // Once the app is quitting nobody takes the people: the other accounts are not read.
        if (stopRequested())
            break;
        const QStringList accounts{container.identifier};
        const auto flush = [&] {
            QList<Person> made = convertWith(
                batch, details, [&accounts](const Contact&) { return accounts; }, &batch);
            batch.clear();
            if (eachPart && !made.isEmpty() && !stopRequested())
                eachPart(made);
            people.append(std::move(made));
            if (partDue && people.size() >= firstPartSize && !stopRequested()) {
                partDue = false;
                firstPart(AddressBookSnapshot{people, snapshot.accounts, std::nullopt, std::nullopt});
            }
        };
        const ContactFetchRequest request{details ? SystemAddressBook::detailedKeys() : SystemAddressBook::quickKeys(),
                                          ContactPredicate::inContainer(container.identifier), true};
        store.enumerateContacts(request, [&](const Contact& contact, bool&) {
            batch.append(contact);
            if (batch.size() >= (partDue ? std::min<qsizetype>(firstPartSize - people.size(), 4096) : 4096))
                flush();
        });
        flush();
    }
    storeLog().log(QStringLiteral("step enumerate details=%1: %2 in %3 ms")
                       .arg(details ? QStringLiteral("true") : QStringLiteral("false"))
                       .arg(people.size())
                       .arg(elapsedMs(start)));
    snapshot.people = std::move(people);
    if (details)
        snapshot.fullReadAt = QDateTime::currentDateTimeUtc();
    if (snapshot.historyToken && snapshot.historyToken->isEmpty())
        snapshot.historyToken.reset();
    return snapshot;
}

} // namespace

QCoro::Task<AddressBookSnapshot> SystemAddressBook::readAll(bool details)
{
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(), [root, details] { return readBook(root, details, {}, 0); });
    co_return co_await std::move(task);
}

QCoro::Task<AddressBookSnapshot> SystemAddressBook::readDetails(std::function<void(QList<Person>)> eachPart)
{
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(),
                           [root, eachPart = std::move(eachPart)] { return readBook(root, true, {}, 0, eachPart); });
    co_return co_await std::move(task);
}

QCoro::Task<AddressBookSnapshot> SystemAddressBook::readNames(std::function<void(AddressBookSnapshot)> firstPart)
{
    const QString root = m_rootPath;
    const qsizetype size = m_firstPartSize;
    auto task = tasks::run(tasks::userInitiated(), [root, firstPart = std::move(firstPart), size] {
        return readBook(root, false, firstPart, size);
    });
    co_return co_await std::move(task);
}

// --- change history ----------------------------------------------------------------------

QCoro::Task<AddressBookChanges> SystemAddressBook::changes(QByteArray since)
{
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(), [root, since] {
        const ContactStore store(root);
        const auto start = Clock::now();
        const std::shared_ptr<SCChangeSet> set = SCChangeHistory::changesInStore(store, since);

        AddressBookChanges result;
        if (set->dropEverything) {
            result.startOver = true;
            return result;
        }
        const QSet<QString> changedIDs = set->changed();
        result.deleted = set->deleted();
        result.token = set->token;
        if (changedIDs.isEmpty()) {
            storeLog().log(QStringLiteral("changes: 0 changed, %1 deleted, in %2 ms")
                               .arg(result.deleted.size())
                               .arg(elapsedMs(start)));
            return result;
        }
        const QStringList ids(changedIDs.cbegin(), changedIDs.cend());
        // Only the changed contacts' accounts are read: the changed records
        // carry them, and a card of this store never changes its account
        // without a change of its own, so the membership stays empty and
        // the list keeps the accounts of every other record.
        // Past a few dozen contacts one walk of every account costs less.
        const QHash<QString, QStringList> members = ids.size() > 64 ? readMembership(store, store.containers())
                                                                    : SCChangeHistory::membershipOf(store, ids);
        const QList<Contact> contacts = store.unifiedContacts(ContactPredicate::withIdentifiers(ids), detailedKeys());
        result.changed = convert(contacts, true, members);
        storeLog().log(QStringLiteral("changes: %1 changed, %2 deleted, read in %3 ms")
                           .arg(changedIDs.size())
                           .arg(result.deleted.size())
                           .arg(elapsedMs(start)));
        return result;
    });
    co_return co_await std::move(task);
}

std::unique_ptr<StoreNotices> SystemAddressBook::storeChanges()
{
    auto notices = std::make_unique<StoreNotices>();
    // The store's notifier lives for the whole process; the connection goes
    // when the consumer drops the stream. Notices from other threads are
    // queued, one element each, until the consumer's thread takes them.
    QObject::connect(ContactStoreNotifier::forRoot(m_rootPath), &ContactStoreNotifier::didChange, notices.get(),
                     &StoreNotices::changed);
    // Other programs' changes are seen once the store is open and watching
    // its folders. Opening it scans the whole book, which the caller (the
    // GUI thread at start-up) must not wait for.
    tasks::utility().start([root = m_rootPath] {
        try {
            (void)SystemAddressBook(root).sharedStore();
        } catch (const std::exception& e) {
            storeLog().error(QStringLiteral("store watcher: %1").arg(QString::fromUtf8(e.what())));
        }
    });
    return notices;
}

} // namespace sol
