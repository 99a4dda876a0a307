// The full read, the membership, account names, permission, the change
// history and the store notices, on a real store in a temporary folder.
#include "SolContactsKit/SolLog.h"
#include "tests/common/Wait.h"
#include "tests/kit/AddressBook/SystemAddressBookReadFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QScopeGuard>
#include <thread>

using namespace sol;
using namespace sol::test;

namespace {

// Finds the first person with this given name, or null when there is none, so callers assert on
// the result before using it. The pointer leads into the list passed in: the list has to outlive
// it and stay unchanged, and a temporary list will not do.
const Person* named(const QList<Person>& people, const QString& given)
{
    for (const Person& p : people)
        if (p.givenName() == given)
            return &p;
    return nullptr;
}

// Used by several tests. The detailed read counts its filled fields and compares its lists, so a
// line added or changed here changes the numbers expected there. The three addresses differ on
// purpose: one is complete, one has a postal code only, one has a city and country only.
const QStringList annCard = {
    QStringLiteral("N:Smith;Ann;Q;Dr.;Jr."),
    QStringLiteral("FN:Ann Smith"),
    QStringLiteral("NICKNAME:Annie"),
    QStringLiteral("ORG:Acme;R&D"),
    QStringLiteral("TITLE:Boss"),
    QStringLiteral("TEL;TYPE=CELL:+1 212 555 0100"),
    QStringLiteral("EMAIL;TYPE=INTERNET:ann@example.com"),
    QStringLiteral("ADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA"),
    QStringLiteral("ADR;TYPE=WORK:;;;;;99999;"),
    QStringLiteral("ADR;TYPE=OTHER:;;;Paris;;;France"),
    QStringLiteral("item1.URL:SOLCONTACTS://c/ABCD2345?h=1&r=2&p=1"),
    QStringLiteral("item2.URL:https://example.com/ann"),
    QStringLiteral("BDAY:1980-05-17"),
};

// Counts the notices of a stream, delivered by the test's event loop.
struct NoticeCounter
{
    explicit NoticeCounter(StoreNotices* notices)
    {
        // The stream is both sender and context object, so the connection ends when the stream is
        // destroyed. The lambda keeps a pointer to this counter, so the counter has to stay where
        // it is while notices can still arrive.
        QObject::connect(notices, &StoreNotices::changed, notices, [this] { ++count; });
    }
    // Runs the event loop until `n` notices came or the time is up.
    bool waitFor(int n, int ms = test::patienceMs)
    {
        // Returns as soon as the count is reached, and more notices may still be waiting then. A
        // test that needs an exact number has to run the loop once more and compare the count
        // itself.
        return test::waitUntil([&] { return count >= n; }, ms);
    }
    int count = 0;
};

} // namespace

TEST(AccountName, FallsBackByTypeWhenTheNameIsBlankOrGeneric)
{
    struct Case
    {
        QString name;
        ContainerType type;
        bool isDefault;
        QString expected;
    };
    // Spaces, tabs and wide blanks are cut from both ends, but a line end is kept. A blank name
    // falls back by type: the container's identifier for cardDAV, a fixed name for local and
    // unassigned. Contacts on an exchange container falls back too. Card falls back for the
    // default cardDAV container but stands for the unassigned one, and the lower-case card is a
    // name like any other.
    const QList<Case> cases = {
        {QStringLiteral(" \tWork Account\t "), ContainerType::cardDAV, false, QStringLiteral("Work Account")},
        {QStringLiteral("Line\n"), ContainerType::cardDAV, false, QStringLiteral("Line\n")},
        {QStringLiteral("\u00a0Team\u2003"), ContainerType::exchange, false, QStringLiteral("Team")},
        {QStringLiteral("Card"), ContainerType::cardDAV, true, QStringLiteral("box")},
        {QString(), ContainerType::cardDAV, false, QStringLiteral("box")},
        {QStringLiteral("Contacts"), ContainerType::exchange, false, QStringLiteral("Exchange")},
        {QString(), ContainerType::local, true, QStringLiteral("On This Computer")},
        {QStringLiteral("   "), ContainerType::local, false, QStringLiteral("On This Computer")},
        {QStringLiteral("Card"), ContainerType::unassigned, false, QStringLiteral("Card")},
        {QStringLiteral(" "), ContainerType::unassigned, false, QStringLiteral("Contacts")},
        {QStringLiteral("card"), ContainerType::local, false, QStringLiteral("card")},
    };
    for (const Case& c : cases) {
        const Container container{QStringLiteral("box"), c.name, c.type};
        // The second argument is the identifier of the default container. It equals the
        // container's own, box, only in the rows marked isDefault.
        EXPECT_EQ(
            SystemAddressBook::accountName(container, c.isDefault ? QStringLiteral("box") : QStringLiteral("other")),
            c.expected)
            << c.name.toStdString();
    }
}

TEST(AddressBookAccessStatus, FollowsTheStoreStatus)
{
    TempDir dir;
    SystemAddressBook book(dir.filePath(QStringLiteral("contacts")));
    // Five states of the store become four of the address book: restricted and denied are the same
    // to its callers.
    const QList<std::pair<AuthorizationStatus, AddressBookAccess>> cases = {
        {AuthorizationStatus::notDetermined, AddressBookAccess::notDetermined},
        {AuthorizationStatus::restricted, AddressBookAccess::denied},
        {AuthorizationStatus::denied, AddressBookAccess::denied},
        {AuthorizationStatus::authorized, AddressBookAccess::granted},
        {AuthorizationStatus::limited, AddressBookAccess::limited},
    };
    for (const auto& [status, access] : cases) {
        // The override is static and holds for every store in the process, so it has to be taken
        // back below before other tests read.
        ContactStore::setAuthorizationStatusForTesting(status);
        EXPECT_EQ(book.access(), access);
        // Asking for access gives the same answer as access() in every state, also when it was
        // refused, and throws nothing for that.
        EXPECT_EQ(wait(book.requestAccess()), access);
    }
    ContactStore::setAuthorizationStatusForTesting(std::nullopt);
    EXPECT_EQ(book.access(), AddressBookAccess::granted);

    // A request that reports an error throws it; a refusal is no error.
    ContactStore::setRequestAccessErrorForTesting(
        ContactStoreError(ContactStoreError::authorizationDenied, QStringLiteral("no")));
    EXPECT_THROW(wait(book.requestAccess()), ContactStoreError);
    // Taken back for the same reason as the status: the error would otherwise meet the next
    // request made in this process.
    ContactStore::setRequestAccessErrorForTesting(std::nullopt);
}

using FullRead = AddressBookFixture;

TEST_F(FullRead, DetailedReadFillsEveryBaseField)
{
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"), annCard);
    // An empty TEL is a property that exists but has no value, which is not the same as a card
    // without a phone.
    writeCard(QStringLiteral("team"), QStringLiteral("bob.vcf"),
              {QStringLiteral("N:Jones;Bob;;;"), QStringLiteral("TEL:")});
    // The file in the account's folder names the account. The blanks, the tab and the line end
    // around the name must not show in it.
    writeFile(QStringLiteral("team/displayname"), " \tTeam Account \n");

    const AddressBookSnapshot snap = wait(book.readAll(true));
    ASSERT_EQ(snap.accounts.size(), 2);
    // The store's default account is marked: new cards that name none go there.
    EXPECT_EQ(snap.accounts[0], (Account{QStringLiteral("local"), QStringLiteral("On This Computer"), true}));
    EXPECT_EQ(snap.accounts[1], (Account{QStringLiteral("team"), QStringLiteral("Team Account")}));
    ASSERT_TRUE(snap.historyToken.has_value());
    EXPECT_FALSE(snap.historyToken->isEmpty());
    ASSERT_TRUE(snap.fullReadAt.has_value());
    // The time is taken during the read, a moment before this comparison, so a few seconds are
    // allowed instead of equality.
    EXPECT_LE(qAbs(snap.fullReadAt->secsTo(QDateTime::currentDateTimeUtc())), 5);

    ASSERT_EQ(snap.people.size(), 2);
    const Person* ann = named(snap.people, QStringLiteral("Ann"));
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->id(), idNamed(QStringLiteral("Ann")));
    EXPECT_EQ(ann->middleName(), QStringLiteral("Q"));
    EXPECT_EQ(ann->familyName(), QStringLiteral("Smith"));
    EXPECT_EQ(ann->nickname(), QStringLiteral("Annie"));
    EXPECT_EQ(ann->organization(), QStringLiteral("Acme"));
    EXPECT_EQ(ann->department(), QStringLiteral("R&D"));
    EXPECT_EQ(ann->jobTitle(), QStringLiteral("Boss"));
    EXPECT_EQ(ann->phoneNumbers(), QStringList{QStringLiteral("+1 212 555 0100")});
    EXPECT_EQ(ann->emailAddresses(), QStringList{QStringLiteral("ann@example.com")});
    EXPECT_EQ(ann->accountIDs(), QStringList{QStringLiteral("local")});
    // The work address gives a code although it gives no place, and the Paris address gives a
    // place although it has no code. The two lists are therefore not parallel, and an index into
    // one says nothing about the other.
    EXPECT_EQ(ann->postalCodes(), (QStringList{QStringLiteral("62701"), QStringLiteral("99999")}));
    // An address with no street, city or state adds no place.
    EXPECT_EQ(ann->places(), (QStringList{QStringLiteral("1 Main St Springfield IL"), QStringLiteral("Paris")}));
    EXPECT_FALSE(ann->hasImage());
    EXPECT_TRUE(ann->detailed());
    // The anchor with its scheme in capitals is read, and does not count as a filled URL:
    // 9 names, 1 phone, 1 e-mail, 3 addresses, 1 URL, 1 birthday.
    EXPECT_EQ(ann->filledCount(), 16);
    EXPECT_EQ(ann->solID(), QStringLiteral("ABCD2345"));
    EXPECT_TRUE(ann->hidden());
    EXPECT_EQ(ann->circle(), ContactCircle::goodFriends);
    EXPECT_TRUE(ann->isPrimaryCard());
    EXPECT_TRUE(ann->memberIDs().isEmpty());

    const Person* bob = named(snap.people, QStringLiteral("Bob"));
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->accountIDs(), QStringList{QStringLiteral("team")});
    // A phone entry without a value still stands in the list and counts.
    EXPECT_EQ(bob->phoneNumbers(), QStringList{QString()});
    // Given name, family name and the phone entry without a value make three.
    EXPECT_EQ(bob->filledCount(), 3);
    EXPECT_FALSE(bob->solID().has_value());
    EXPECT_FALSE(bob->hidden());
}

// A contact the store cannot show, or shows only in part, is explained in app.log with its file
// and why, once until the file changes.
TEST_F(FullRead, WhatTheStoreSkipsIsExplainedInTheAppLogOnce)
{
    TempDir logs;
    // Set before the first read, so that what the store reports about the two bad files goes into
    // this test's own folder.
    AppLog::setFolder(logs.path());
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"), annCard);
    // No card at all, so it gives no person. The torn file below lacks only its END and still
    // gives one, which makes two people together with Ann.
    writeFile(QStringLiteral("local/notes.vcf"), "shopping list: milk, eggs\n");
    writeFile(QStringLiteral("local/torn.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Torn;Tess;;;\r\n");

    // The second pass reads the same unchanged files: it has to give the same people without
    // explaining the two files again.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(wait(book.readAll(true)).people.size(), 2);
    // Lines may still be waiting to be written, and the file is read directly below.
    AppLog::flush();
    const QList<QByteArray> lines = logs.read(QStringLiteral("app.log")).split('\n');
    const auto about = [&](const QByteArray& name) {
        QList<QByteArray> out;
        for (const QByteArray& l : lines)
            if (l.contains(name))
                out << l;
        return out;
    };
    // An assertion and not an expectation, because first() on an empty list is not allowed. A
    // count of one also shows that the second pass added nothing.
    ASSERT_EQ(about("notes.vcf").size(), 1) << lines.join('\n').constData();
    EXPECT_TRUE(about("notes.vcf").first().contains("not a vCard"));
    ASSERT_EQ(about("torn.vcf").size(), 1);
    EXPECT_TRUE(about("torn.vcf").first().contains("missing END"));
    EXPECT_TRUE(about("ann.vcf").isEmpty());
}

TEST_F(FullRead, QuickPassReadsNamesOnly)
{
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"), annCard);
    const AddressBookSnapshot snap = wait(book.readAll(false));
    // Without a token there is nothing to ask changes() with, so a quick pass cannot be the base
    // for following the history; only the detailed read can.
    EXPECT_FALSE(snap.historyToken.has_value());
    EXPECT_FALSE(snap.fullReadAt.has_value());
    EXPECT_EQ(snap.accounts.size(), 1);
    ASSERT_EQ(snap.people.size(), 1);
    const Person& ann = snap.people.first();
    EXPECT_EQ(ann.givenName(), QStringLiteral("Ann"));
    EXPECT_EQ(ann.organization(), QStringLiteral("Acme"));
    EXPECT_EQ(ann.jobTitle(), QStringLiteral("Boss"));
    EXPECT_TRUE(ann.phoneNumbers().isEmpty());
    EXPECT_TRUE(ann.emailAddresses().isEmpty());
    // The account comes with the names: the card's folder is known as it is read.
    EXPECT_EQ(ann.accountIDs(), QStringList{QStringLiteral("local")});
    EXPECT_TRUE(ann.places().isEmpty());
    EXPECT_TRUE(ann.postalCodes().isEmpty());
    // Zero here means not counted, not an empty card. detailed() tells the two apart, so it has to
    // be looked at before the count is used.
    EXPECT_EQ(ann.filledCount(), 0);
    EXPECT_FALSE(ann.solID().has_value());
    EXPECT_FALSE(ann.circle().has_value());
    EXPECT_FALSE(ann.hidden());
    EXPECT_FALSE(ann.detailed());
}

TEST_F(FullRead, MembershipMapsEveryCardToItsAccount)
{
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"), annCard);
    writeCard(QStringLiteral("team"), QStringLiteral("bob.vcf"), {QStringLiteral("N:Jones;Bob;;;")});
    writeCard(QStringLiteral("team"), QStringLiteral("cy.vcf"), {QStringLiteral("N:Young;Cy;;;")});
    const QHash<QString, QStringList> map = wait(book.membership());
    EXPECT_EQ(map.size(), 3);
    // value() gives an empty list for an identifier that is not in the map, so a missing card
    // fails here as surely as a wrong account.
    EXPECT_EQ(map.value(idNamed(QStringLiteral("Ann"))), QStringList{QStringLiteral("local")});
    EXPECT_EQ(map.value(idNamed(QStringLiteral("Bob"))), QStringList{QStringLiteral("team")});
    EXPECT_EQ(map.value(idNamed(QStringLiteral("Cy"))), QStringList{QStringLiteral("team")});

    // The detailed read uses the same map.
    for (const Person& p : wait(book.readAll(true)).people)
        EXPECT_EQ(p.accountIDs(), map.value(p.id()));
}

TEST_F(FullRead, TheDetailedReadHandsOverEveryPersonInItsBatchesAsItReads)
{
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"), annCard);
    writeCard(QStringLiteral("team"), QStringLiteral("bob.vcf"), {QStringLiteral("N:Jones;Bob;;;")});
    writeCard(QStringLiteral("team"), QStringLiteral("cy.vcf"), {QStringLiteral("N:Young;Cy;;;")});
    QList<Person> handed;
    int parts = 0;
    // The parts are collected in the order they come and compared only after wait() has returned,
    // when no further batch can arrive.
    const AddressBookSnapshot all = wait(book.readDetails([&](QList<Person> part) {
        ++parts;
        handed += part;
    }));
    // One batch per account here; together they are the result, detailed.
    EXPECT_EQ(parts, 2);
    // List equality includes the order: the batches placed one after another are the snapshot's
    // own list.
    EXPECT_EQ(handed, all.people);
    EXPECT_EQ(all.people.size(), 3);
    EXPECT_TRUE(std::all_of(handed.cbegin(), handed.cend(), [](const Person& p) { return p.detailed(); }));
    EXPECT_TRUE(all.historyToken.has_value());
}

TEST_F(FullRead, ALargeBookKeepsTheStoresOrder)
{
    // Enough cards for the people to be built on several threads.
    for (int i = 0; i < 600; ++i)
        writeCard(i % 2 ? QStringLiteral("local") : QStringLiteral("team"), QStringLiteral("c%1.vcf").arg(i),
                  {QStringLiteral("N:Family%1;Given%1;;;").arg(i), QStringLiteral("TEL:555 %1").arg(i)});
    // The expected order is taken from the store and not from the file names. The cards alternate
    // between the accounts by number, so counting from 0 to 599 would not match a read that goes
    // account by account.
    QStringList order;
    QHash<QString, QString> givenByID;
    ContactStore(root).enumerateContacts(
        ContactFetchRequest{ContactKeys{ContactKey::identifier, ContactKey::givenName}, std::nullopt, true},
        [&](const Contact& c, bool&) {
            order << c.identifier();
            givenByID.insert(c.identifier(), c.givenName());
        });
    ASSERT_EQ(order.size(), 600);
    for (bool details : {false, true}) {
        const AddressBookSnapshot snap = wait(book.readAll(details));
        QStringList ids;
        for (const Person& p : snap.people) {
            ids << p.id();
            EXPECT_EQ(p.givenName(), givenByID.value(p.id()));
            if (details) {
                // Dropping the five letters of Given leaves the number of the card: Given42 must
                // have the phone 555 42. This would show fields of different cards mixed up while
                // people are built side by side.
                EXPECT_EQ(p.phoneNumbers(), QStringList{QStringLiteral("555 ") + p.givenName().mid(5)});
            }
        }
        EXPECT_EQ(ids, order);
    }
}

// Two accounts of 300 cards: the store reads more than one batch of files in each, so what
// is done to the second account while the first part is handed over lands mid-read.
class NamesInParts : public AddressBookFixture
{
protected:
    NamesInParts()
    {
        // The names say where a card belongs: the family name is the account and the given name is
        // its capital initial with the number. File c7.vcf is local L7 in one account and team T7
        // in the other, so a test can tell which card was lost or doubled.
        for (int i = 0; i < 300; ++i)
            for (const QString& account : {QStringLiteral("local"), QStringLiteral("team")})
                writeCard(account, QStringLiteral("c%1.vcf").arg(i),
                          {QStringLiteral("N:%1;%2%3;;;").arg(account, account.at(0).toUpper()).arg(i)});
        // Far below the 600 cards, so a first part is handed over long before the read is done.
        book.setFirstPartSize(100);
    }
};

TEST_F(NamesInParts, EveryCardComesOnceWithACardChangedAndOneRemovedMeanwhile)
{
    QList<AddressBookSnapshot> parts;
    const AddressBookSnapshot all = wait(book.readNames([&](AddressBookSnapshot part) {
        // On the reading thread, before the second account is read.
        parts.append(part);
        // Replaces T7 and, below, removes T8 after the read has begun but before it reaches their
        // account. The result must show the account as it is when its turn comes: Changed once,
        // and neither T7 nor T8.
        writeCard(QStringLiteral("team"), QStringLiteral("c7.vcf"), {QStringLiteral("N:team;Changed;;;")});
        removeFile(QStringLiteral("team/c8.vcf"));
    }));

    ASSERT_EQ(parts.size(), 1);
    // A range and not exactly 100: the size set is the least a first part holds, and the store
    // reads files in batches, so some more may be in it. Fewer than 600 shows that it was handed
    // over before the end.
    EXPECT_GE(parts.first().people.size(), 100);
    EXPECT_LT(parts.first().people.size(), 600);
    // Both accounts are known in the first part already, although cards of the second are still to
    // be read.
    EXPECT_EQ(parts.first().accounts.size(), 2);

    QHash<QString, QString> givenByID;
    // Allows several identifiers for one name, so a card that came twice under different
    // identifiers is seen in the counts below. The check on givenByID catches the same identifier
    // coming twice.
    QMultiHash<QString, QString> idsByGiven;
    for (const Person& p : all.people) {
        EXPECT_FALSE(givenByID.contains(p.id())) << "twice: " << p.id().toStdString();
        givenByID.insert(p.id(), p.givenName());
        idsByGiven.insert(p.givenName(), p.id());
        // The family name is the account's folder, so this compares each person's account with the
        // one its card was written to. The changed card keeps the family name team and passes too.
        EXPECT_EQ(p.accountIDs(), QStringList{p.familyName()}) << p.givenName().toStdString();
        EXPECT_FALSE(p.detailed());
    }
    // 600 cards less the one removed; the changed one still counts.
    EXPECT_EQ(all.people.size(), 599);
    EXPECT_EQ(idsByGiven.count(QStringLiteral("Changed")), 1);
    EXPECT_FALSE(idsByGiven.contains(QStringLiteral("T7")));
    EXPECT_FALSE(idsByGiven.contains(QStringLiteral("T8")));
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(idsByGiven.count(QStringLiteral("L%1").arg(i)), 1) << i;
        if (i != 7 && i != 8) {
            EXPECT_EQ(idsByGiven.count(QStringLiteral("T%1").arg(i)), 1) << i;
        }
    }
    // The first part is the start of the whole read, as it was then.
    for (qsizetype i = 0; i < parts.first().people.size(); ++i)
        EXPECT_EQ(parts.first().people.at(i).id(), all.people.at(i).id());
}

TEST_F(NamesInParts, AFailureAfterTheFirstPartIsThrownAndNoPartComesOfASmallBook)
{
    // The callback below refuses access for the whole process. The guard gives it back however the
    // test is left, also when an exception gets out.
    const auto restore = qScopeGuard([] { ContactStore::setAuthorizationStatusForTesting(std::nullopt); });
    int parts = 0;
    // Access is still there when the read starts and is taken away once the first part is out. The
    // rest of the read then fails, and the caller gets the error although it already holds a part.
    EXPECT_THROW(wait(book.readNames([&](AddressBookSnapshot) {
                     ++parts;
                     ContactStore::setAuthorizationStatusForTesting(AuthorizationStatus::denied);
                 })),
                 ContactStoreError);
    EXPECT_EQ(parts, 1);
    // The second half reads again and needs access now, before the guard runs at the end. Clearing
    // the override twice does no harm.
    ContactStore::setAuthorizationStatusForTesting(std::nullopt);
    // A book smaller than a first part is read in one go.
    book.setFirstPartSize(601);
    EXPECT_EQ(wait(book.readNames([&](AddressBookSnapshot) { ++parts; })).people.size(), 600);
    // Still the one part from the failed read above: with 600 cards and a first part of 601 the
    // callback is not called, and the people come in the result alone.
    EXPECT_EQ(parts, 1);
}

// A launch opens a book nobody opened yet while it builds its window; the names pass that starts
// meanwhile waits for that open and sees every card once.
TEST(PreparedBook, ANamesPassStartedWhileTheBookOpensSeesEveryCardOnce)
{
    // Does without the fixture, whose constructor opens a store on its folder. Here nothing may
    // have opened the book before prepare() does.
    TempDir dir;
    const QString root = dir.filePath(QStringLiteral("contacts"));
    for (const QString& account : {QStringLiteral("local"), QStringLiteral("team")})
        for (int i = 0; i < 300; ++i)
            dir.write(QStringLiteral("contacts/%1/c%2.vcf").arg(account).arg(i),
                      QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1;P%2;;;\r\nEND:VCARD\r\n")
                          .arg(account)
                          .arg(i)
                          .toUtf8());
    SystemAddressBook book(root);
    // Returns nothing to wait for, so the names pass on the next line may start while the book is
    // still opening.
    book.prepare();
    // An empty callback is allowed; the whole book then comes in the result only.
    const AddressBookSnapshot names = wait(book.readNames({}));
    // Two sets, because identifiers alone are not enough: a card listed twice under two
    // identifiers would still give 600 different ones. Account and name together tell the cards
    // apart.
    QSet<QString> ids;
    QSet<QString> cards;
    for (const Person& p : names.people) {
        ids.insert(p.id());
        cards.insert(p.familyName() + QLatin1Char('/') + p.givenName());
    }
    EXPECT_EQ(names.people.size(), 600);
    EXPECT_EQ(ids.size(), 600);
    EXPECT_EQ(cards.size(), 600);
    EXPECT_EQ(names.accounts.size(), 2);
}

TEST_F(FullRead, ReadWithoutPermissionThrowsTheStoreError)
{
    // Each call below meets a refusing store. The loud reads pass its error on, the quiet ones
    // turn it into an empty answer, so a caller of a quiet read cannot tell a refusal from a
    // missing contact.
    ContactStore::setAuthorizationStatusForTesting(AuthorizationStatus::denied);
    EXPECT_THROW(wait(book.readAll(true)), ContactStoreError);
    EXPECT_THROW(wait(book.membership()), ContactStoreError);
    // The token is not a real one either, but the refusal comes first: the call throws and does
    // not answer that the caller should start over.
    EXPECT_THROW(wait(book.changes(QByteArray("token"))), ContactStoreError);
    EXPECT_THROW(wait(book.allIDs()), ContactStoreError);
    EXPECT_THROW(wait(book.people({QStringLiteral("x")})), ContactStoreError);
    // An empty request needs no store at all; the quiet reads give nothing.
    EXPECT_TRUE(wait(book.people({})).isEmpty());
    EXPECT_FALSE(wait(book.card(QStringLiteral("x"))).has_value());
    EXPECT_FALSE(wait(book.thumbnail(QStringLiteral("x"))).has_value());
    EXPECT_TRUE(wait(book.photos({QStringLiteral("x")})).isEmpty());
    // A person that cannot be looked up is passed over, not an error.
    EXPECT_TRUE(wait(book.cards({QStringLiteral("x")})).isEmpty());
    ContactStore::setAuthorizationStatusForTesting(std::nullopt);
}

using ChangesSince = AddressBookFixture;

TEST_F(ChangesSince, OutsideEditsArriveAsChangedAndDeleted)
{
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"), annCard);
    writeCard(QStringLiteral("local"), QStringLiteral("bob.vcf"), {QStringLiteral("N:Jones;Bob;;;")});
    const AddressBookSnapshot snap = wait(book.readAll(true));
    // Has to be looked up before the file is removed, since no store read can give the identifier
    // afterwards.
    const QString bobID = idNamed(QStringLiteral("Bob"));

    // Another program edits Ann in place, adds Cy and removes Bob.
    writeCard(QStringLiteral("local"), QStringLiteral("ann.vcf"),
              annCard + QStringList{QStringLiteral("TEL:555 0199 00")});
    writeCard(QStringLiteral("team"), QStringLiteral("cy.vcf"), {QStringLiteral("N:Young;Cy;;;")});
    removeFile(QStringLiteral("local/bob.vcf"));

    const AddressBookChanges changes = wait(book.changes(*snap.historyToken));
    EXPECT_FALSE(changes.startOver);
    // Ann for the edit and Cy as a new card. Both kinds come in one list, so a caller has to look
    // up whether it already knows the person.
    ASSERT_EQ(changes.changed.size(), 2);
    const Person* ann = named(changes.changed, QStringLiteral("Ann"));
    ASSERT_NE(ann, nullptr);
    EXPECT_TRUE(ann->detailed());
    // The number from the first version and the added one: a changed person is read again in full
    // and is not just the difference.
    EXPECT_EQ(ann->phoneNumbers().size(), 2);
    const Person* cy = named(changes.changed, QStringLiteral("Cy"));
    ASSERT_NE(cy, nullptr);
    EXPECT_EQ(cy->accountIDs(), QStringList{QStringLiteral("team")});
    EXPECT_EQ(changes.deleted, QSet<QString>{bobID});
    // Only the changed contacts' accounts are read, and they carry them.
    EXPECT_EQ(ann->accountIDs(), QStringList{QStringLiteral("local")});
    // Empty does not mean that nobody has an account. The accounts are on the changed people
    // themselves, so a caller must not replace its own map with this one.
    EXPECT_TRUE(changes.membership.isEmpty());
    ASSERT_TRUE(changes.token.has_value());
    EXPECT_NE(*changes.token, *snap.historyToken);

    // Nothing since the new token.
    const AddressBookChanges none = wait(book.changes(*changes.token));
    EXPECT_FALSE(none.startOver);
    EXPECT_TRUE(none.changed.isEmpty());
    EXPECT_TRUE(none.deleted.isEmpty());
    EXPECT_TRUE(none.membership.isEmpty());
    // With nothing new the same token comes back, so asking again and again neither moves it nor
    // loses it.
    EXPECT_EQ(none.token, changes.token);
}

TEST_F(ChangesSince, OnlyDeletionsReadNoPeopleAndNoMembership)
{
    writeCard(QStringLiteral("local"), QStringLiteral("bob.vcf"), {QStringLiteral("N:Jones;Bob;;;")});
    const AddressBookSnapshot snap = wait(book.readAll(true));
    const QString bobID = idNamed(QStringLiteral("Bob"));
    removeFile(QStringLiteral("local/bob.vcf"));
    const AddressBookChanges changes = wait(book.changes(*snap.historyToken));
    EXPECT_TRUE(changes.changed.isEmpty());
    EXPECT_TRUE(changes.membership.isEmpty());
    EXPECT_EQ(changes.deleted, QSet<QString>{bobID});
}

TEST_F(ChangesSince, AnUnknownTokenStartsOver)
{
    writeCard(QStringLiteral("local"), QStringLiteral("bob.vcf"), {QStringLiteral("N:Jones;Bob;;;")});
    // The dereferenced token is copied out of the temporary snapshot, which is gone at the end of
    // this statement.
    const QByteArray token = *wait(book.readAll(true)).historyToken;
    // There is a real change after the token, so an empty answer without startOver would be a loss
    // and not merely a quiet result.
    writeCard(QStringLiteral("local"), QStringLiteral("cy.vcf"), {QStringLiteral("N:Young;Cy;;;")});
    // Tokens from another store (another launch), a cut-off token, and garbage.
    TempDir other;
    // A well-formed token, but of another folder's history. It has to be refused for where it
    // comes from, not for its shape.
    const QByteArray foreign = ContactStore(other.filePath(QStringLiteral("contacts"))).currentHistoryToken();
    for (const QByteArray& bad : {foreign, token.left(token.size() - 3), QByteArray("nonsense"), QByteArray()}) {
        const AddressBookChanges changes = wait(book.changes(bad));
        EXPECT_TRUE(changes.startOver);
        EXPECT_TRUE(changes.changed.isEmpty());
        EXPECT_TRUE(changes.deleted.isEmpty());
        EXPECT_TRUE(changes.membership.isEmpty());
        // The answer brings no token to go on with. The caller has to make a detailed read, which
        // gives both the people and a new token.
        EXPECT_FALSE(changes.token.has_value());
    }
}

TEST_F(ChangesSince, StoreNoticesArriveForOutsideEditsUntilTheStreamIsDropped)
{
    wait(book.readAll(true));
    std::unique_ptr<StoreNotices> notices = book.storeChanges();
    NoticeCounter counter(notices.get());
    writeCard(QStringLiteral("local"), QStringLiteral("bob.vcf"), {QStringLiteral("N:Jones;Bob;;;")});
    // At least one notice. The test does not say how many a single outside edit raises, and no
    // caller should count on one for each file.
    EXPECT_TRUE(counter.waitFor(1));

    // A second stream sees the next change too; dropping the first one stops
    // its delivery without touching the other.
    std::unique_ptr<StoreNotices> second = book.storeChanges();
    NoticeCounter secondCounter(second.get());
    // A QPointer turns null when its object is destroyed, so the check after reset() shows that
    // the stream is gone at once and not only when the event loop next runs.
    QPointer<StoreNotices> first = notices.get();
    notices.reset();
    EXPECT_TRUE(first.isNull());
    writeCard(QStringLiteral("local"), QStringLiteral("cy.vcf"), {QStringLiteral("N:Young;Cy;;;")});
    EXPECT_TRUE(secondCounter.waitFor(1));
}

TEST_F(ChangesSince, EveryNoticeIsKeptUntilTheConsumerTakesIt)
{
    std::unique_ptr<StoreNotices> notices = book.storeChanges();
    NoticeCounter counter(notices.get());
    // Ten notices raised on another thread before the consumer's loop runs.
    ContactStoreNotifier* notifier = ContactStore(root).notifier();
    // The notifier was asked from a temporary store that is already gone. The test relies on it
    // living on and on being the one the book's stream listens to.
    std::thread poster([notifier] {
        for (int i = 0; i < 10; ++i)
            emit notifier->didChange();
    });
    // Waiting for the thread runs no event loop, so the ten notices are all raised by now and none
    // has been delivered.
    poster.join();
    EXPECT_EQ(counter.count, 0);
    // The result is left unchecked, because the exact comparison below also fails when too few
    // came.
    counter.waitFor(10);
    // Delivers whatever is still queued, so an eleventh notice would be counted. Exactly ten shows
    // that none was lost, merged or doubled.
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.count, 10);
}
