// The contact store's change history and store-changed notices, for its own saves and for
// other programs changing the folders.
#include "Platform/ContactStore/ContactStore.h"
#include "tests/common/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>

using namespace sol;
using Kind = ChangeHistoryEvent::Kind;

namespace {

// The given name fills both places marked %2, so "One" gives N:Tester;One;;; and FN:One Tester.
// Anything passed as extra lands directly before END:VCARD, so it must be whole lines that end in
// CRLF.
QByteArray card(const QString& uid, const QString& given, const QString& extra = {})
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nN:Tester;%2;;;\r\nFN:%2 Tester\r\n%3END:VCARD\r\n")
        .arg(uid, given, extra)
        .toUtf8();
}

// Tests the condition before the deadline on each round, so one that already holds returns at
// once, and one met during the last sleep still counts. Events are run in between because queued
// signals reach receivers in this thread only while it processes events.
bool waitUntil(const std::function<bool()>& done, int ms = 3000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Event processing returns right away when nothing is pending, so without this pause the
        // loop would spin.
        QThread::msleep(5);
    }
    return true;
}

// Each test gets its own fixture object and so its own folder. The order of the fields matters:
// root is built from tmp, which must exist first.
struct HistoryFixture : ::testing::Test
{
    test::TempDir tmp;
    QString root = tmp.filePath(QStringLiteral("book"));

    // Both cards are on disk before a test body opens its store, so they belong to the starting
    // state and not to the changes under test.
    void SetUp() override
    {
        tmp.write(QStringLiteral("book/acct/one.vcf"), card(QStringLiteral("1"), QStringLiteral("One")));
        tmp.write(QStringLiteral("book/acct/two.vcf"), card(QStringLiteral("2"), QStringLiteral("Two")));
    }
    QString path(const QString& rel) const { return root + QLatin1Char('/') + rel; }

    // Rewrites a file in place (same inode), as editors and some sync tools do.
    void rewriteInPlace(const QString& rel, const QByteArray& bytes)
    {
        // The file is flushed and closed when f goes out of scope, so the new bytes are on disk
        // once the helper returns. A failed ASSERT leaves only this helper, not the calling test.
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Gives the first match, or an empty string when no contact has the name.
    QString idOf(ContactStore& store, const QString& given)
    {
        for (const Contact& c : store.unifiedContacts(ContactPredicate::matchingName(given), {ContactKey::givenName}))
            return c.identifier();
        return {};
    }

    // Returns the events alone and drops the new token that comes with them. Asking again with the
    // same token therefore covers the same starting point; a test that wants to move on takes a
    // fresh currentHistoryToken.
    static QList<ChangeHistoryEvent> since(const ContactStore& store, const QByteArray& token)
    {
        return store.changeHistory({token, true, false}).events;
    }
};

} // namespace

TEST_F(HistoryFixture, OwnSavesAreReportedInOrderToEveryStoreObjectOfTheRoot)
{
    ContactStore a(root);
    // Must be taken before the save, since only changes after the token are reported.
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
    // The request carries the added contact's identifier once it has been executed. With value(0),
    // an empty list gives a default contact and a failed comparison instead of a crash.
    const QString three = r.addedContacts().value(0).identifier();

    ContactStore b(root);   // another object, as each operation opens its own
    const ChangeHistoryResult result = b.changeHistory({token, true, false});
    // Compared as a list, so the events must come in the order in which the request was filled:
    // update, add, delete.
    const QList<ChangeHistoryEvent> expected = {{Kind::updateContact, one}, {Kind::addContact, three}, {Kind::deleteContact, two}};
    EXPECT_EQ(result.events, expected);
    // The token in a result stands after the events returned with it, so following on from it
    // yields nothing.
    EXPECT_TRUE(since(b, result.currentHistoryToken).isEmpty());
    EXPECT_EQ(result.currentHistoryToken, a.currentHistoryToken());
}

TEST_F(HistoryFixture, ChangesByOtherProgramsAreFound)
{
    ContactStore store(root);
    const QString one = idOf(store, QStringLiteral("One"));
    const QString two = idOf(store, QStringLiteral("Two"));
    QByteArray token = store.currentHistoryToken();

    // The UID stays 1 while the name changes, so this must show as one update under the old
    // identifier, not as a delete and an add.
    rewriteInPlace(QStringLiteral("acct/one.vcf"), card(QStringLiteral("1"), QStringLiteral("Eins")));
    EXPECT_EQ(since(store, token), (QList<ChangeHistoryEvent>{{Kind::updateContact, one}}));
    EXPECT_EQ(store.unifiedContact(one, {ContactKey::givenName}).givenName(), "Eins");

    token = store.currentHistoryToken();
    QFile::remove(path(QStringLiteral("acct/two.vcf")));
    tmp.write(QStringLiteral("book/acct/new.vcf"), card(QStringLiteral("3"), QStringLiteral("Drei")));
    // Size plus membership pins down the set of events and leaves their order open.
    const QList<ChangeHistoryEvent> events = since(store, token);
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(events.contains(ChangeHistoryEvent{Kind::deleteContact, two}));
    // Looked up only now, because the identifier of a card written by another program has to come
    // from the store.
    const QString drei = idOf(store, QStringLiteral("Drei"));
    EXPECT_TRUE(events.contains(ChangeHistoryEvent{Kind::addContact, drei}));

    // Replaced by rename, as atomic writers do; then a whole new account folder.
    token = store.currentHistoryToken();
    tmp.write(QStringLiteral("book/acct/.one.tmp"), card(QStringLiteral("1"), QStringLiteral("Une")));
    // std::rename replaces an existing target, which QFile::rename refuses to do.
    ASSERT_EQ(std::rename(QFile::encodeName(path(QStringLiteral("acct/.one.tmp"))).constData(),
                          QFile::encodeName(path(QStringLiteral("acct/one.vcf"))).constData()),
              0);
    tmp.write(QStringLiteral("book/second/x.vcf"), card(QStringLiteral("4"), QStringLiteral("Vier")));
    const QList<ChangeHistoryEvent> later = since(store, token);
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
    // Only the last byte changes, so the rest of the token still matches this root.
    future[future.size() - 1] = char(future[future.size() - 1] + 5);
    EXPECT_EQ(since(store, future), dropped);
}

TEST_F(HistoryFixture, NoticesFollowOwnSavesAndOutsideChanges)
{
    ContactStore store(root);
    std::atomic<int> notices{0};
    // Receiver of the connection: the lambda runs in this thread, when events are processed.
    // Declared last, it is destroyed first, which disconnects the lambda before the counter it
    // refers to is gone.
    QObject context;
    QObject::connect(store.notifier(), &ContactStoreNotifier::didChange, &context, [&] { ++notices; });
    // Waits for a notice after `change`, then for a quiet moment, and says how many came.
    const auto noticesAfter = [&](const std::function<void()>& change) {
        const int before = notices.load();
        change();
        // No notice within three seconds gives 0, which fails the checks for exactly one and for
        // at least one alike.
        if (!waitUntil([&] { return notices.load() > before; }))
            return 0;
        // Leaves time for a second notice to arrive. If a save were announced twice, the count
        // would be 2 and the check for exactly 1 would fail.
        QThread::msleep(120);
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
    // This file is no card, yet changing it must raise a notice too.
    EXPECT_GE(noticesAfter([&] { tmp.write(QStringLiteral("book/acct/displayname"), "Renamed\n"); }), 1);
    EXPECT_GE(noticesAfter([&] { QFile::remove(path(QStringLiteral("acct/one.vcf"))); }), 1);
    // A new, still empty account folder.
    EXPECT_GE(noticesAfter([&] { QDir().mkpath(path(QStringLiteral("another"))); }), 1);
    // The folders acct and another: an account folder counts as a container even without cards.
    EXPECT_EQ(store.containers().size(), 2);
}
