// The contact store's change history and store-changed notices, for its own saves and for
// other programs changing the folders.
#include "Platform/ContactStore/ContactStore.h"
#include "tests/common/TempDir.h"
#include "tests/common/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>

using namespace sol;
using Kind = ChangeHistoryEvent::Kind;

namespace {

QByteArray card(const QString& uid, const QString& given, const QString& extra = {})
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nN:Tester;%2;;;\r\nFN:%2 Tester\r\n%3END:VCARD\r\n")
        .arg(uid, given, extra)
        .toUtf8();
}

using test::waitUntil;

struct HistoryFixture : ::testing::Test
{
    test::TempDir tmp;
    QString root = tmp.filePath(QStringLiteral("book"));

    void SetUp() override
    {
        tmp.write(QStringLiteral("book/acct/one.vcf"), card(QStringLiteral("1"), QStringLiteral("One")));
        tmp.write(QStringLiteral("book/acct/two.vcf"), card(QStringLiteral("2"), QStringLiteral("Two")));
    }
    QString path(const QString& rel) const { return root + QLatin1Char('/') + rel; }

    // Rewrites a file in place (same inode), as editors and some sync tools do.
    void rewriteInPlace(const QString& rel, const QByteArray& bytes)
    {
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Events as (kind, contact) pairs, where the order does not matter.
    using Events = QSet<QPair<int, QString>>;
    static Events asSet(const QList<ChangeHistoryEvent>& events)
    {
        Events out;
        for (const ChangeHistoryEvent& e : events)
            out.insert({int(e.kind), e.contactIdentifier});
        return out;
    }

    QString idOf(ContactStore& store, const QString& given)
    {
        for (const Contact& c : store.unifiedContacts(ContactPredicate::matchingName(given), {ContactKey::givenName}))
            return c.identifier();
        return {};
    }

    static QList<ChangeHistoryEvent> since(const ContactStore& store, const QByteArray& token)
    {
        return store.changeHistory({token, true, false}).events;
    }

    // The events since `token`, each card's first change only. Another program's write is open,
    // write and close; on a busy machine the watcher may look between them and report the card
    // once more for the rest of the write, which is right and not what these tests are about.
    static QList<ChangeHistoryEvent> firstChangesSince(const ContactStore& store, const QByteArray& token)
    {
        QList<ChangeHistoryEvent> out;
        QSet<QString> changed;
        for (const ChangeHistoryEvent& e : since(store, token)) {
            if (e.kind == Kind::updateContact && changed.contains(e.contactIdentifier))
                continue;
            changed.insert(e.contactIdentifier);
            out.append(e);
        }
        return out;
    }
};

} // namespace

TEST_F(HistoryFixture, OwnSavesAreReportedInOrderToEveryStoreObjectOfTheRoot)
{
    ContactStore a(root);
    const QByteArray token = a.currentHistoryToken();
    const QString one = idOf(a, QStringLiteral("One"));
    const QString two = idOf(a, QStringLiteral("Two"));

    Contact c = a.unifiedContact(one, ContactKeys::all());
    c.setNickname(QStringLiteral("Uno"));
    Contact fresh;
    fresh.setGivenName(QStringLiteral("Three"));
    SaveRequest r;
    r.updateContact(c);
    r.addContact(fresh);
    r.deleteContact(a.unifiedContact(two, {}));
    a.execute(r);
    const QString three = r.addedContacts().value(0).identifier();

    ContactStore b(root); // another object, as each operation opens its own
    const ChangeHistoryResult result = b.changeHistory({token, true, false});
    const QList<ChangeHistoryEvent> expected = {
        {Kind::updateContact, one}, {Kind::addContact, three}, {Kind::deleteContact, two}};
    EXPECT_EQ(result.events, expected);
    EXPECT_TRUE(since(b, result.currentHistoryToken).isEmpty());
    EXPECT_EQ(result.currentHistoryToken, a.currentHistoryToken());
}

TEST_F(HistoryFixture, ChangesByOtherProgramsAreFound)
{
    ContactStore store(root);
    const QString one = idOf(store, QStringLiteral("One"));
    const QString two = idOf(store, QStringLiteral("Two"));
    QByteArray token = store.currentHistoryToken();

    rewriteInPlace(QStringLiteral("acct/one.vcf"), card(QStringLiteral("1"), QStringLiteral("Eins")));
    EXPECT_EQ(firstChangesSince(store, token), (QList<ChangeHistoryEvent>{{Kind::updateContact, one}}));
    EXPECT_EQ(store.unifiedContact(one, {ContactKey::givenName}).givenName(), "Eins");

    token = store.currentHistoryToken();
    QFile::remove(path(QStringLiteral("acct/two.vcf")));
    tmp.write(QStringLiteral("book/acct/new.vcf"), card(QStringLiteral("3"), QStringLiteral("Drei")));
    const QList<ChangeHistoryEvent> events = firstChangesSince(store, token);
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(events.contains(ChangeHistoryEvent{Kind::deleteContact, two}));
    const QString drei = idOf(store, QStringLiteral("Drei"));
    EXPECT_TRUE(events.contains(ChangeHistoryEvent{Kind::addContact, drei}));

    // Replaced by rename, as atomic writers do; then a whole new account folder.
    token = store.currentHistoryToken();
    tmp.write(QStringLiteral("book/acct/.one.tmp"), card(QStringLiteral("1"), QStringLiteral("Une")));
    ASSERT_EQ(std::rename(QFile::encodeName(path(QStringLiteral("acct/.one.tmp"))).constData(),
                          QFile::encodeName(path(QStringLiteral("acct/one.vcf"))).constData()),
              0);
    tmp.write(QStringLiteral("book/second/x.vcf"), card(QStringLiteral("4"), QStringLiteral("Vier")));
    const QList<ChangeHistoryEvent> later = firstChangesSince(store, token);
    EXPECT_TRUE(later.contains(ChangeHistoryEvent{Kind::updateContact, one}));
    EXPECT_TRUE(later.contains(ChangeHistoryEvent{Kind::addContact, idOf(store, QStringLiteral("Vier"))}));
    EXPECT_EQ(store.containers().size(), 2);
}

TEST_F(HistoryFixture, TokensTheStoreCannotFollowAskToStartOver)
{
    ContactStore store(root);
    test::TempDir otherTmp;
    ContactStore other(otherTmp.filePath(QStringLiteral("elsewhere")));
    const QList<ChangeHistoryEvent> dropped = {{Kind::dropEverything, {}}};
    EXPECT_EQ(since(store, other.currentHistoryToken()), dropped);
    EXPECT_EQ(since(store, QByteArray("garbage")), dropped);
    EXPECT_EQ(since(store, QByteArray()), dropped);
    // A token from the future of this root cannot be followed either.
    QByteArray future = store.currentHistoryToken();
    future[future.size() - 1] = char(future[future.size() - 1] + 5);
    EXPECT_EQ(since(store, future), dropped);
}

TEST_F(HistoryFixture, NoticesFollowOwnSavesAndOutsideChanges)
{
    ContactStore store(root);
    std::atomic<int> notices{0};
    QObject context;
    QObject::connect(store.notifier(), &ContactStoreNotifier::didChange, &context, [&] { ++notices; });
    // Waits for a notice after `change` and says how many came. The file
    // events of the change are queued by the time it returns; a read takes
    // every one still waiting and raises the notice it is due, so once the
    // read is over and the queued notices are delivered, no later notice can
    // come from this change.
    const auto noticesAfter = [&](const std::function<void()>& change) {
        const int before = notices.load();
        change();
        if (!waitUntil([&] { return notices.load() > before; }))
            return 0;
        (void)store.currentHistoryToken();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return notices.load() - before;
    };

    // The store's own save, announced once: the watcher does not report its file again.
    EXPECT_EQ(noticesAfter([&] {
                  Contact fresh;
                  fresh.setGivenName(QStringLiteral("Noticed"));
                  SaveRequest r;
                  r.addContact(fresh);
                  store.execute(r);
              }),
              1);
    // Other programs' changes: at least one notice each (a slow writer may raise two).
    EXPECT_GE(noticesAfter([&] {
                  rewriteInPlace(QStringLiteral("acct/two.vcf"), card(QStringLiteral("2"), QStringLiteral("Zwei")));
              }),
              1);
    // A change that a read finds before the watcher wakes up is announced all the same.
    EXPECT_GE(noticesAfter([&] {
                  rewriteInPlace(QStringLiteral("acct/two.vcf"), card(QStringLiteral("2"), QStringLiteral("Deux")));
                  (void)store.currentHistoryToken();
              }),
              1);
    EXPECT_GE(noticesAfter([&] { tmp.write(QStringLiteral("book/acct/displayname"), "Renamed\n"); }), 1);
    EXPECT_GE(noticesAfter([&] { QFile::remove(path(QStringLiteral("acct/one.vcf"))); }), 1);
    // A new, still empty account folder.
    EXPECT_GE(noticesAfter([&] { QDir().mkpath(path(QStringLiteral("another"))); }), 1);
    EXPECT_EQ(store.containers().size(), 2);
}

// Another process on the same folder (a later launch, or one running beside this one) follows a
// token by the stamps the first one kept in the metadata folder.
TEST_F(HistoryFixture, AnotherProcessFollowsATokenByTheFilesTheFirstOneHadSeen)
{
    ContactStore first(root);
    const QString one = idOf(first, QStringLiteral("One"));
    const QString two = idOf(first, QStringLiteral("Two"));
    const QByteArray atStart = first.currentHistoryToken();

    // The first process saves a card itself; the token after it must not report that save again.
    Contact c = first.unifiedContact(one, ContactKeys::all());
    c.setNickname(QStringLiteral("Uno"));
    SaveRequest r;
    r.updateContact(c);
    first.execute(r);
    const QByteArray afterSave = first.currentHistoryToken();

    // Then other programs: one card rewritten in place, one removed, one new.
    rewriteInPlace(QStringLiteral("acct/two.vcf"), card(QStringLiteral("2"), QStringLiteral("Zwei")));
    tmp.write(QStringLiteral("book/acct/three.vcf"), card(QStringLiteral("3"), QStringLiteral("Three")));
    const QString three = idOf(first, QStringLiteral("Three"));

    ContactStore second = ContactStore::separateForTesting(root);
    EXPECT_EQ(
        asSet(since(second, atStart)),
        (Events{{int(Kind::updateContact), one}, {int(Kind::updateContact), two}, {int(Kind::addContact), three}}));
    const ChangeHistoryResult fromSave = second.changeHistory({afterSave, true, false});
    EXPECT_EQ(asSet(fromSave.events), (Events{{int(Kind::updateContact), two}, {int(Kind::addContact), three}}));

    // Both run at once: each follows the other's token, and sees the other's saves.
    EXPECT_TRUE(since(first, fromSave.currentHistoryToken).isEmpty());
    const QByteArray firstNow = first.currentHistoryToken();
    Contact d = second.unifiedContact(two, ContactKeys::all());
    d.setNickname(QStringLiteral("Dos"));
    SaveRequest r2;
    r2.updateContact(d);
    r2.deleteContact(second.unifiedContact(three, {}));
    second.execute(r2);
    EXPECT_EQ(asSet(since(first, firstNow)),
              (Events{{int(Kind::updateContact), two}, {int(Kind::deleteContact), three}}));
    EXPECT_EQ(asSet(since(ContactStore::separateForTesting(root), fromSave.currentHistoryToken)),
              (Events{{int(Kind::updateContact), two}, {int(Kind::deleteContact), three}}));

    // A third launch still follows the very first token.
    EXPECT_EQ(asSet(since(ContactStore::separateForTesting(root), atStart)),
              (Events{{int(Kind::updateContact), one}, {int(Kind::updateContact), two}}));
}

TEST_F(HistoryFixture, HistoryAnotherProcessCannotReadAsksToStartOverAndACutLogMissesNothing)
{
    const QList<ChangeHistoryEvent> dropped = {{Kind::dropEverything, {}}};
    ContactStore first(root);
    const QString one = idOf(first, QStringLiteral("One"));
    const QString two = idOf(first, QStringLiteral("Two"));
    Contact c = first.unifiedContact(one, ContactKeys::all());
    c.setNickname(QStringLiteral("Uno"));
    SaveRequest r;
    r.updateContact(c);
    first.execute(r);
    const QByteArray token = first.currentHistoryToken(); // the first token: the base is taken here
    const QString history = path(QStringLiteral(".solcontacts/history"));
    const QStringList bases = QDir(history).entryList({QStringLiteral("*.base")}, QDir::Files);
    ASSERT_EQ(bases.size(), 1);
    const QString base = history + QLatin1Char('/') + bases.first();
    const QByteArray kept = tmp.read(QStringLiteral("book/.solcontacts/history/") + bases.first());

    // A point before the base was taken.
    QByteArray earlier = token;
    earlier[earlier.size() - 1] = char(earlier[earlier.size() - 1] - 1);
    EXPECT_EQ(since(ContactStore::separateForTesting(root), earlier), dropped);

    struct Damage
    {
        const char* what;
        std::function<void()> apply;
    };
    const QList<Damage> damages = {
        {"base removed", [&] { QFile::remove(base); }},
        {"base cut short", [&] { QFile::resize(base, kept.size() / 2); }},
        {"base of another instance",
         [&] {
             tmp.write(QStringLiteral("book/.solcontacts/history/") + bases.first(),
                       kept.left(4) + QByteArray(16, 'x') + kept.mid(20));
         }},
        {"history folder removed", [&] { QDir(history).removeRecursively(); }},
    };
    for (const Damage& d : damages) {
        d.apply();
        EXPECT_EQ(since(ContactStore::separateForTesting(root), token), dropped) << d.what;
        QDir().mkpath(history);
        tmp.write(QStringLiteral("book/.solcontacts/history/") + bases.first(), kept);
    }

    // The first process's later events are logged; a log cut in its last record only makes the
    // answer larger.
    Contact again = first.unifiedContact(one, ContactKeys::all());
    again.setNickname(QStringLiteral("Eins"));
    SaveRequest r2;
    r2.updateContact(again);
    first.execute(r2);
    (void)first.currentHistoryToken();
    const QString log = QString(base).replace(QLatin1String(".base"), QLatin1String(".log"));
    ASSERT_TRUE(QFileInfo::exists(log));
    QFile::resize(log, QFileInfo(log).size() - 3);
    rewriteInPlace(QStringLiteral("acct/two.vcf"), card(QStringLiteral("2"), QStringLiteral("Zwei")));
    const QList<ChangeHistoryEvent> events = since(ContactStore::separateForTesting(root), token);
    EXPECT_TRUE(events.contains(ChangeHistoryEvent{Kind::updateContact, one}));
    EXPECT_TRUE(events.contains(ChangeHistoryEvent{Kind::updateContact, two}));
}

// Stamps are kept per file, answers per card: a file of several cards that other programs rewrote
// or removed is told card by card to a process that follows an older token, including cards that
// came into the file and went again after the token.
TEST_F(HistoryFixture, AnotherProcessIsToldTheCardsOfAFileOfSeveral)
{
    const QByteArray nick = "NICKNAME:Ann\r\n";
    tmp.write(QStringLiteral("book/acct/export.vcf"), card(QStringLiteral("a"), QStringLiteral("Anna"))
                                                          + card(QStringLiteral("b"), QStringLiteral("Bert"))
                                                          + card(QStringLiteral("c"), QStringLiteral("Cleo")));
    tmp.write(QStringLiteral("book/acct/pair.vcf"),
              card(QStringLiteral("e"), QStringLiteral("Emil")) + card(QStringLiteral("f"), QStringLiteral("Fritz")));
    ContactStore first(root);
    const QString anna = idOf(first, QStringLiteral("Anna"));
    const QString bert = idOf(first, QStringLiteral("Bert"));
    const QString cleo = idOf(first, QStringLiteral("Cleo"));
    const QString emil = idOf(first, QStringLiteral("Emil"));
    const QString fritz = idOf(first, QStringLiteral("Fritz"));
    ASSERT_NE(anna, bert);
    const QByteArray atStart = first.currentHistoryToken();

    // One card edited, one gone, one new; the other file removed. The first process reads the file
    // after its change, then hands out a token, then the new card goes again.
    rewriteInPlace(QStringLiteral("acct/export.vcf"),
                   card(QStringLiteral("a"), QStringLiteral("Anna"), QString::fromLatin1(nick))
                       + card(QStringLiteral("c"), QStringLiteral("Cleo"))
                       + card(QStringLiteral("d"), QStringLiteral("Dora")));
    QFile::remove(path(QStringLiteral("acct/pair.vcf")));
    const QString dora = idOf(first, QStringLiteral("Dora"));
    ASSERT_FALSE(dora.isEmpty());
    const QByteArray withDora = first.currentHistoryToken();
    rewriteInPlace(QStringLiteral("acct/export.vcf"),
                   card(QStringLiteral("a"), QStringLiteral("Anna"), QStringLiteral("NICKNAME:Annie\r\n"))
                       + card(QStringLiteral("c"), QStringLiteral("Cleo")));

    EXPECT_EQ(asSet(since(ContactStore::separateForTesting(root), atStart)),
              (Events{{int(Kind::updateContact), anna},
                      {int(Kind::deleteContact), bert},
                      {int(Kind::updateContact), cleo},
                      {int(Kind::deleteContact), emil},
                      {int(Kind::deleteContact), fritz}}));
    EXPECT_EQ(
        asSet(since(ContactStore::separateForTesting(root), withDora)),
        (Events{{int(Kind::updateContact), anna}, {int(Kind::updateContact), cleo}, {int(Kind::deleteContact), dora}}));
}

TEST_F(HistoryFixture, ALaterLaunchThatFollowedATokenListsEveryCardAndReadsWhatItKnowsOnlyByIdentifier)
{
    tmp.write(QStringLiteral("book/acct/bad.vcf"), "no card in here\r\n");
    tmp.write(QStringLiteral("book/acct/export.vcf"),
              card(QStringLiteral("a"), QStringLiteral("Anna")) + card(QStringLiteral("b"), QStringLiteral("Bert")));
    tmp.write(QStringLiteral("book/acct/pic.vcf"), card(QStringLiteral("p"), QStringLiteral("Pia"),
                                                        QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=\r\n")));
    const auto ids = [](const ContactStore& store, const ContactKeys& keys = {ContactKey::identifier}) {
        QStringList out;
        store.enumerateContacts({keys, std::nullopt, true}, [&out](const Contact& c, bool&) { out << c.identifier(); });
        out.sort();
        return out;
    };
    QByteArray token;
    {
        ContactStore first(root);
        ASSERT_EQ(ids(first, {ContactKey::givenName}).size(), 5);
        token = first.currentHistoryToken();
    }
    // After the token: a file of one card becomes a file of two, and a new one comes.
    rewriteInPlace(QStringLiteral("acct/two.vcf"), card(QStringLiteral("2"), QStringLiteral("Two"))
                                                       + card(QStringLiteral("2b"), QStringLiteral("Twin")));
    tmp.write(QStringLiteral("book/acct/three.vcf"), card(QStringLiteral("3"), QStringLiteral("Three")));
    // What a launch that reads every file lists.
    const QStringList truth = ids(ContactStore::separateForTesting(root), {ContactKey::givenName});
    ASSERT_EQ(truth.size(), 7);

    // Every card once and the unreadable file none, whether the launch knew a file from the token
    // or read it.
    ContactStore later = ContactStore::separateForTesting(root);
    const QList<ChangeHistoryEvent> events = since(later, token);
    ASSERT_FALSE(events.isEmpty());
    ASSERT_NE(events.first().kind, Kind::dropEverything);
    EXPECT_EQ(ids(later), truth);
    EXPECT_EQ(ids(later, {ContactKey::givenName}), truth);

    // What the token told of a card is only its identifier: its fields, its picture and the
    // predicates come from its file.
    ContactStore again = ContactStore::separateForTesting(root);
    ASSERT_FALSE(since(again, token).isEmpty());
    EXPECT_FALSE(idOf(again, QStringLiteral("Pia")).isEmpty());
    int pictured = 0;
    again.enumerateContacts({{ContactKey::imageDataAvailable}, std::nullopt, true},
                            [&pictured](const Contact& c, bool&) { pictured += c.imageDataAvailable() ? 1 : 0; });
    EXPECT_EQ(pictured, 1);
    const QString one = idOf(again, QStringLiteral("One"));
    EXPECT_EQ(again.unifiedContact(one, {ContactKey::givenName}).givenName(), QStringLiteral("One"));
    EXPECT_EQ(ids(again), truth);
}
