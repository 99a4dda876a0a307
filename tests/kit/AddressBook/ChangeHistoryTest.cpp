// The change set's event rules and the history read over a real store.
#include "SolContactsKit/AddressBook/SCChangeHistory.h"
#include "tests/kit/AddressBook/SystemAddressBookReadFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

using namespace sol;
using namespace sol::test;

namespace {

using Kind = ChangeHistoryEvent::Kind;

// The identifier may be left out for dropEverything, which concerns no single card.
ChangeHistoryEvent ev(Kind kind, const char* id = "")
{
    return ChangeHistoryEvent{kind, QString::fromLatin1(id)};
}

} // namespace

// Replays short event lists into a fresh change set and compares both sets and the flag. An
// identifier moves between the sets as events come: after add and then delete, "a" is in deleted()
// alone, and in the opposite order in changed() alone.
TEST(SCChangeSet, TheLastEventForAnIdentifierDecides)
{
    struct Case
    {
        const char* what;
        QList<ChangeHistoryEvent> events;
        QSet<QString> changed;
        QSet<QString> deleted;
        bool drop;
    };
    // A card added and deleted within one list is still reported as deleted, not left out. In the
    // last case the drop event only raises the flag: "a" from before it stays, and "b" after it is
    // still recorded.
    const QList<Case> cases = {
        {"nothing", {}, {}, {}, false},
        {"added then deleted", {ev(Kind::addContact, "a"), ev(Kind::deleteContact, "a")}, {}, {"a"}, false},
        {"deleted then added", {ev(Kind::deleteContact, "a"), ev(Kind::addContact, "a")}, {"a"}, {}, false},
        {"updated three times",
         {ev(Kind::updateContact, "a"), ev(Kind::updateContact, "a"), ev(Kind::updateContact, "a")},
         {"a"},
         {},
         false},
        {"deleted then updated", {ev(Kind::deleteContact, "a"), ev(Kind::updateContact, "a")}, {"a"}, {}, false},
        {"mixed",
         {ev(Kind::addContact, "a"), ev(Kind::updateContact, "b"), ev(Kind::deleteContact, "c")},
         {"a", "b"},
         {"c"},
         false},
        {"drop keeps the sets",
         {ev(Kind::addContact, "a"), ev(Kind::dropEverything), ev(Kind::deleteContact, "b")},
         {"a"},
         {"b"},
         true},
    };
    for (const Case& c : cases) {
        SCChangeSet set;
        // The order of the calls is what is tested, so the events go in exactly as listed.
        for (const ChangeHistoryEvent& e : c.events)
            set.accept(e);
        EXPECT_EQ(set.changed(), c.changed) << c.what;
        EXPECT_EQ(set.deleted(), c.deleted) << c.what;
        EXPECT_EQ(set.dropEverything, c.drop) << c.what;
        // An identifier in both sets would tell a reader to fetch a card and to remove it.
        EXPECT_TRUE((set.changed() & set.deleted()).isEmpty()) << c.what;
    }

    // changed() and deleted() are copies taken at the call.
    SCChangeSet set;
    set.accept(ev(Kind::addContact, "a"));
    const QSet<QString> before = set.changed();
    set.accept(ev(Kind::deleteContact, "a"));
    // The second event has moved "a" to deleted() in the set itself, yet the earlier copy still
    // holds it.
    EXPECT_EQ(before, QSet<QString>{QStringLiteral("a")});
}

using ChangeHistoryRead = AddressBookFixture;

TEST_F(ChangeHistoryRead, FoldsTheStoresEventsSinceAToken)
{
    const ContactStore store(root);
    // Taken before any card is written, so that both cards count as events since this token.
    const QByteArray start = store.currentHistoryToken();
    writeCard(QStringLiteral("local"), QStringLiteral("a.vcf"), {QStringLiteral("N:A;Ann;;;")});
    writeCard(QStringLiteral("local"), QStringLiteral("b.vcf"), {QStringLiteral("N:B;Bob;;;")});
    // Both identifiers are looked up while the files exist; Bob's is needed below, after his card
    // is gone.
    const QString a = idNamed(QStringLiteral("Ann"));
    const QString b = idNamed(QStringLiteral("Bob"));
    removeFile(QStringLiteral("local/b.vcf"));

    // Ann's card was written and stays, so it is changed; Bob's was written and removed, so only
    // his deletion remains.
    const auto set = SCChangeHistory::changesInStore(store, start);
    EXPECT_FALSE(set->dropEverything);
    EXPECT_EQ(set->changed(), QSet<QString>{a});
    EXPECT_EQ(set->deleted(), QSet<QString>{b});
    ASSERT_TRUE(set->token.has_value());
    // The returned token marks where this read ended. Asking again from it, with nothing written
    // in between, must therefore give two empty sets.
    EXPECT_EQ(*set->token, store.currentHistoryToken());

    const auto none = SCChangeHistory::changesInStore(store, *set->token);
    EXPECT_TRUE(none->changed().isEmpty());
    EXPECT_TRUE(none->deleted().isEmpty());

    // A token the store cannot place is answered with the flag, not with an exception: the caller
    // must drop what it has and read afresh.
    EXPECT_TRUE(SCChangeHistory::changesInStore(store, QByteArray("stale"))->dropEverything);

    // The status is set on the class, not on this one store, so it has to be reset below or later
    // tests in the same process would be denied too. The start token is the one that worked above,
    // which leaves the status as the reason for the throw.
    ContactStore::setAuthorizationStatusForTesting(AuthorizationStatus::denied);
    EXPECT_THROW(SCChangeHistory::changesInStore(store, start), ContactStoreError);
    ContactStore::setAuthorizationStatusForTesting(std::nullopt);
}

// The token of a detailed read is kept in the snapshot cache; the next launch asks what changed
// since then and reads only that card again.
TEST_F(ChangeHistoryRead, ALaterLaunchFollowsTheTokenOfTheLastFullRead)
{
    writeCard(QStringLiteral("local"), QStringLiteral("a.vcf"), {QStringLiteral("N:A;Ann;;;")});
    writeCard(QStringLiteral("local"), QStringLiteral("b.vcf"), {QStringLiteral("N:B;Bob;;;")});
    const AddressBookSnapshot snapshot = wait(book.readAll(true));
    ASSERT_TRUE(snapshot.historyToken.has_value());
    // Writing the same file name again makes this a change to Bob's card, not a second card. Ann's
    // card is older than the token and must not be reported.
    writeCard(QStringLiteral("local"), QStringLiteral("b.vcf"), {QStringLiteral("N:B;Bobby;;;")});

    // A separate store on the same folder plays the later launch: it shares the files and the
    // token with the first, not the store object.
    const auto set = SCChangeHistory::changesInStore(ContactStore::separateForTesting(root), *snapshot.historyToken);
    EXPECT_FALSE(set->dropEverything);
    EXPECT_EQ(set->changed(), QSet<QString>{idNamed(QStringLiteral("Bobby"))});
    EXPECT_TRUE(set->deleted().isEmpty());
}

// The notice stream is built without opening the store on the caller's thread; the store opens
// on a worker and from then on other programs' changes are announced.
TEST_F(ChangeHistoryRead, NoticesComeForABookNothingElseHasOpened)
{
    // The test itself makes this folder only inside the loop, after the notice stream has been
    // built.
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    SystemAddressBook other(fresh);
    std::unique_ptr<StoreNotices> notices = other.storeChanges();
    int count = 0;
    QObject::connect(notices.get(), &StoreNotices::changed, notices.get(), [&count] { ++count; });
    const QDeadlineTimer deadline(5000);
    // The worker opens the store at a moment the test cannot know, and a file written before that
    // may go unannounced. So each round writes another file, 0.vcf, 1.vcf and so on, until a
    // notice comes or 5 seconds have passed.
    for (int i = 0; count == 0 && !deadline.hasExpired(); ++i) {
        QDir().mkpath(fresh + QStringLiteral("/acct"));
        QFile f(fresh + QStringLiteral("/acct/%1.vcf").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:A;Ann;;;\r\nEND:VCARD\r\n");
        // Closing flushes the card to disk before the events are run.
        f.close();
        // A notice raised on another thread reaches the counter only when this thread runs its
        // events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The loop also ends when the time is up, so this check tells a notice from a timeout.
    EXPECT_GT(count, 0);
}
