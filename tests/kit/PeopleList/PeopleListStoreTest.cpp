// The list on a real contact store in a temporary folder: grouping across
// accounts, the snapshot file between two launches, and a sync tool's edits
// (files written straight into the account folders) arriving while the list
// is open.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "Platform/ContactStore/ContactStore.h"
#include "SolContactsKit/AddressBook/SnapshotCache.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "tests/common/TempDir.h"
#include "tests/kit/PeopleList/ScriptedAddressBook.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace sol;
using sol::test::ListLog;
using sol::test::waitUntil;

namespace {

class StoreTest : public ::testing::Test
{
protected:
    StoreTest() : root(dir.filePath("contacts"))
    {
        ContactStore store(root); // a new root gets its local container
        Q_UNUSED(store);
        writeCard("local", "ann.vcf",
                  {"N:Brevell;Ann;;;", "FN:Ann Brevell", "TEL:(818) 555-0101", "item1.URL:solcontacts://c/ABCD2345"});
        writeCard("team", "ann.vcf",
                  {"N:Brevell;Ann;;;", "FN:Ann Brevell", "ORG:Tandrill", "item1.URL:solcontacts://c/ABCD2345?p=1"});
        writeCard("team", "bob.vcf", {"N:Vemi;Bob;;;", "FN:Bob Vemi"});
        writeFile("team/displayname", "Team\n");
        book = std::make_shared<SystemAddressBook>(root);
    }

    // A vCard 3.0 file written the way a sync tool writes it.
    void writeCard(const QString& container, const QString& file, const QStringList& lines) const
    {
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        for (const QString& l : lines)
            bytes += l.toUtf8() + "\r\n";
        bytes += "END:VCARD\r\n";
        writeFile(container + "/" + file, bytes);
    }

    void writeFile(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = root + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    static QStringList names(const PeopleList& list)
    {
        QStringList n;
        for (const Person& p : list.people())
            n.append(p.displayName());
        return n;
    }

    sol::test::TempDir dir;
    QString root;
    std::shared_ptr<SystemAddressBook> book;
    ListLog log;
};

TEST_F(StoreTest, OnePersonAcrossAccountsIsShownOnce)
{
    PeopleList list(book);
    QCoro::waitFor(list.load());
    ASSERT_FALSE(list.errorMessage()) << list.errorMessage()->toStdString();
    EXPECT_EQ(names(list), (QStringList{"Ann Brevell", "Bob Vemi"}));

    const Person ann = list.people().first();
    ASSERT_EQ(ann.memberIDs().size(), 2);
    EXPECT_TRUE(ann.isPrimaryCard());
    EXPECT_EQ(ann.organization(), "Tandrill"); // the primary card comes first
    EXPECT_EQ(list.accountNames(ann).size(), 2);
    EXPECT_TRUE(list.accountNames(ann).contains("Team"));
    EXPECT_EQ(list.count("team"), 2);
    EXPECT_EQ(list.count("local"), 1);
    EXPECT_EQ(list.person(ann.memberIDs().last())->id(), ann.id());

    list.setSearchText("818");
    EXPECT_EQ(list.matchCount(), 0); // the phone is on the second card only
    list.setSearchText("tandrill");
    EXPECT_EQ(list.matchCount(), 1);
}

TEST_F(StoreTest, SecondLaunchStartsFromTheSnapshotFile)
{
    SnapshotCache cache(dir.filePath("cache/solcontacts-snapshot.json"));
    {
        PeopleList first(book, &cache);
        QCoro::waitFor(first.start());
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(cache.url()); }));
    }
    // Saves run one at a time on the cache's queue; wait for the last one.
    QCoro::waitFor(cache.load());

    log.clear();
    PeopleList second(std::make_shared<SystemAddressBook>(root), &cache);
    QCoro::waitFor(second.start());
    EXPECT_EQ(log.starting("cache: 3 people in ").size(), 1);
    EXPECT_TRUE(second.timings().cacheMs);
    EXPECT_EQ(second.timings().refreshKind, QString("changes"));
    EXPECT_EQ(names(second), (QStringList{"Ann Brevell", "Bob Vemi"}));
}

TEST_F(StoreTest, SyncToolEditsArriveWhileTheListIsOpen)
{
    PeopleList list(book);
    QCoro::waitFor(list.start());
    ASSERT_EQ(list.people().size(), 2);

    // A new card in an account the list knows.
    writeCard("local", "cy.vcf", {"N:Amos;Cy;;;", "FN:Cy Amos", "TEL:310 555 0100"});
    ASSERT_TRUE(waitUntil([&] { return list.people().size() == 3 && !list.isLoading(); }))
        << names(list).join(", ").toStdString();
    EXPECT_EQ(list.people().first().displayName(), "Cy Amos");
    EXPECT_EQ(list.timings().refreshKind, QString("changes"));

    // A rewritten card.
    writeCard("team", "bob.vcf", {"N:Vemira;Bob;;;", "FN:Bob Vemira"});
    ASSERT_TRUE(waitUntil([&] { return names(list).contains("Bob Vemira"); }))
        << names(list).join(", ").toStdString();
    EXPECT_FALSE(names(list).contains("Bob Vemi"));

    // A removed card: Ann keeps her other card.
    QFile::remove(root + "/local/ann.vcf");
    ASSERT_TRUE(waitUntil(
        [&] {
            return list.people().first().displayName() == "Cy Amos"
                   && list.person(list.people().at(1).id())->memberIDs().isEmpty();
        },
        10000));
    EXPECT_EQ(list.people().size(), 3);
    EXPECT_EQ(list.count("local"), 1);

    // A whole new account synced in: read in full so that it has its name.
    writeFile("club/displayname", "Club\n");
    writeCard("club", "dee.vcf", {"N:Nox;Dee;;;", "FN:Dee Nox"});
    ASSERT_TRUE(waitUntil([&] { return list.people().size() == 4; }));
    const Person dee = *std::find_if(list.people().cbegin(), list.people().cend(),
                                     [](const Person& p) { return p.givenName() == "Dee"; });
    ASSERT_TRUE(waitUntil([&] { return list.accountNames(*list.person(dee.id())) == QStringList{"Club"}; }));
    EXPECT_EQ(list.count("club"), 1);
}

// The real address book, whose names pass and full read wait at a gate each: the names
// until their first part is shown, the full read before it starts.
class GatedBook : public SystemAddressBook
{
public:
    using SystemAddressBook::SystemAddressBook;
    QPromise<void> namesGate;
    QPromise<void> detailsGate;
    // The store refuses every read once the first part is handed over.
    bool failAfterFirstPart = false;

    QCoro::Task<AddressBookSnapshot> readNames(std::function<void(AddressBookSnapshot)> firstPart) override
    {
        if (failAfterFirstPart)
            firstPart = [firstPart](AddressBookSnapshot part) {
                firstPart(std::move(part));
                ContactStore::setAuthorizationStatusForTesting(AuthorizationStatus::denied);
            };
        AddressBookSnapshot all = co_await SystemAddressBook::readNames(std::move(firstPart));
        co_await namesGate.future();
        co_return all;
    }
    QCoro::Task<AddressBookSnapshot> readAll(bool details) override
    {
        if (details)
            co_await detailsGate.future();
        co_return co_await SystemAddressBook::readAll(details);
    }
    QCoro::Task<AddressBookSnapshot> readDetails(std::function<void(QList<Person>)> eachPart) override
    {
        co_await detailsGate.future();
        co_return co_await SystemAddressBook::readDetails(std::move(eachPart));
    }
};

TEST_F(StoreTest, AFirstLaunchShowsTheFirstPeopleReadThenFillsInToTheListOfOneRead)
{
    for (int i = 0; i < 30; ++i)
        writeCard(i % 3 ? "team" : "local", QString("p%1.vcf").arg(i),
                  {QString("N:Fam%1;Giv%2;;;").arg(29 - i).arg(i)});
    auto gated = std::make_shared<GatedBook>(root);
    gated->setFirstPartSize(5);
    gated->namesGate.start();
    gated->detailsGate.start();
    PeopleList list(gated);
    auto running = list.load();

    ASSERT_TRUE(waitUntil([&] { return !list.people().isEmpty(); }));
    EXPECT_TRUE(list.isLoading());
    EXPECT_EQ(log.starting("names pass: first 5 in ").size(), 1);
    EXPECT_LT(list.people().size(), 33);
    EXPECT_FALSE(list.sections().isEmpty());

    gated->namesGate.finish();
    ASSERT_TRUE(waitUntil([&] { return log.starting("names pass: 33 in ").size() == 1; }));
    // What one read of every name gives, grouped and sorted the same way.
    auto oneRead = std::make_shared<SystemAddressBook>(root);
    PeopleList once(oneRead);
    once.apply(QCoro::waitFor(oneRead->readAll(false)));
    EXPECT_EQ(list.people(), once.people());
    EXPECT_EQ(names(list), names(once));
    for (const QString account : {"local", "team"})
        EXPECT_EQ(list.count(account), once.count(account)) << account.toStdString();
    EXPECT_EQ(list.sections().size(), once.sections().size());

    gated->detailsGate.finish();
    QCoro::waitFor(running);
    EXPECT_FALSE(list.errorMessage());
    // The full read gives Ann's two cards their anchor: one person.
    EXPECT_EQ(list.people().size(), 32);
}

TEST_F(StoreTest, AStoreFailingAfterTheFirstPartReportsItAndTheNextLoadReadsEveryone)
{
    for (int i = 0; i < 20; ++i)
        writeCard("local", QString("p%1.vcf").arg(i), {QString("N:Fam%1;Giv%1;;;").arg(i)});
    const auto restore = qScopeGuard([] { ContactStore::setAuthorizationStatusForTesting(std::nullopt); });
    auto gated = std::make_shared<GatedBook>(root);
    gated->setFirstPartSize(2);
    gated->detailsGate.start();
    gated->detailsGate.finish();
    gated->namesGate.start();
    gated->namesGate.finish();
    gated->failAfterFirstPart = true;
    // The part comes from the first account; the read of the second then fails.
    PeopleList list(gated);
    QCoro::waitFor(list.load());
    ASSERT_TRUE(list.errorMessage());
    EXPECT_FALSE(list.isLoading());
    EXPECT_EQ(log.starting("fetch failed: ").size(), 1);
    EXPECT_EQ(list.people().size(), 2);
    EXPECT_EQ(QDir(root + "/local").entryList({"*.vcf"}).size(), 21);

    gated->failAfterFirstPart = false;
    ContactStore::setAuthorizationStatusForTesting(std::nullopt);
    QCoro::waitFor(list.load());
    EXPECT_FALSE(list.errorMessage());
    // Ann's two cards are one person once the full read gives their anchor.
    EXPECT_EQ(list.people().size(), 22);
}

} // namespace
