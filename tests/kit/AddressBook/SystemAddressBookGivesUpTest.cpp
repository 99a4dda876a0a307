// The real address book where its work ends early: a save onto a card that
// another program writes again between every read and write of it gives up
// after its tries, says so in the log and tells the user, with nothing
// written; and a check of writes told to stop once it was under way stops,
// with nothing found, however large the cards it was given.
#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/AddressBook/CardWrite.h"
#include "SolContactsKit/Model/ContactDraft.h"
#include "tests/common/LogCapture.h"
#include "tests/kit/AddressBook/SystemAddressBookReadFixture.h"

#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QUuid>
#include <atomic>
#include <memory>
#include <utility>

namespace sol::test {
namespace {

class GivesUp : public AddressBookFixture
{
protected:
    ~GivesUp() override { SystemAddressBook::setBeforeWriteHookForTesting({}); }

    // Ann's card as a sync tool writes it: a new file renamed over the old.
    void syncWrite(const QStringList& phones) const
    {
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;Ann;;;\r\nFN:Ann Smith\r\n";
        for (const QString& phone : phones)
            bytes += "TEL;TYPE=CELL:" + phone.toUtf8() + "\r\n";
        bytes += "END:VCARD\r\n";
        QSaveFile f(root + QStringLiteral("/local/ann.vcf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        ASSERT_TRUE(f.commit());
    }
    QByteArray onDisk() const
    {
        QFile f(root + QStringLiteral("/local/ann.vcf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The sync tool adds a number to the card between each read of the save and
// its write: the save's change goes onto the card as it is now, again and
// again, and gives up after the eighth try.
TEST_F(GivesUp, ASaveOntoACardRewrittenUnderEveryTryGivesUpSaysWhyAndWritesNothing)
{
    syncWrite({"555-0100"});
    const QString id = idNamed(QStringLiteral("Ann"));
    ASSERT_FALSE(id.isEmpty());
    const ContactDraft base = wait(book.draft(id)).value();
    ContactDraft edited = base;
    ASSERT_EQ(edited.phones.size(), 1);
    edited.phones[0].value = QStringLiteral("555-0111");

    QStringList synced{"555-0100"};
    std::atomic<int> rewrites = 0;
    SystemAddressBook::setBeforeWriteHookForTesting([&](const QString& cardID) {
        if (cardID != id)
            return;
        synced << QStringLiteral("555-02%1").arg(rewrites.fetch_add(1), 2, 10, QLatin1Char('0'));
        syncWrite(synced);
    });
    LogCapture log{"store"};
    try {
        wait(book.saveChange(base, edited));
        ADD_FAILURE() << "the save went through";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  "Another program kept changing this contact while it was saved. Nothing was saved; try again.");
    }
    EXPECT_EQ(rewrites, 8);
    // The card is as the sync tool last wrote it.
    QByteArray expected = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;Ann;;;\r\nFN:Ann Smith\r\n";
    for (const QString& phone : std::as_const(synced))
        expected += "TEL;TYPE=CELL:" + phone.toUtf8() + "\r\n";
    expected += "END:VCARD\r\n";
    EXPECT_EQ(onDisk(), expected);
    EXPECT_EQ(log.starting(QStringLiteral("save failed (edit): ")),
              QStringList{"save failed (edit): the card changed again between the read and the write 8 times; "
                          "gave up with nothing written"});
    EXPECT_EQ(log.starting(QStringLiteral("card changed while it was written")).size(), 7);
}

// Every thread of the pool the check runs on is held busy while the check
// is asked for and then told to stop: it starts only once stopped, as a
// check does that is stopped when a sheet closes before its turn comes. Its
// cards would be too large to read back; a stopped check finds nothing.
TEST_F(GivesUp, ACheckOfWritesToldToStopBeforeItsTurnFindsNothing)
{
    syncWrite({"555-0100"});
    const QString id = idNamed(QStringLiteral("Ann"));
    ContactDraft huge = wait(book.draft(id)).value();
    for (int i = 0; i < 12'000; ++i)
        huge.phones << ContactDraft::Field{QUuid::createUuid().toString(QUuid::WithoutBraces), labels::phoneMobile,
                                           QStringLiteral("+1 555 %1").arg(i, 7, 10, QLatin1Char('0'))};
    const QList<CardWrite> writes{CardWrite{huge}};
    // Unstopped, the check refuses the card.
    try {
        wait(book.checkWrites(writes, {}));
        ADD_FAILURE() << "the card too large to read back was not found";
    } catch (const AddressBookError& e) {
        EXPECT_EQ(e.code(), AddressBookError::Code::tooLarge);
    }

    // The holders share their gates with the test rather than borrow its
    // locals: one preempted between its two steps reaches the second after
    // the test has let go. However the test leaves, the gate opens and every
    // holder has ended before the test's locals go.
    struct Gates
    {
        QSemaphore busy;
        QSemaphore held;
        QSemaphore done;
    };
    QThreadPool& pool = tasks::userInitiated();
    const auto gates = std::make_shared<Gates>();
    const int threads = pool.maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool.start([gates] {
            gates->busy.release();
            gates->held.acquire();
            gates->done.release();
        });
    bool opened = false;
    const auto open = [&] {
        if (!std::exchange(opened, true))
            gates->held.release(threads);
    };
    const auto end = qScopeGuard([&] {
        open();
        gates->done.acquire(threads);
    });
    ASSERT_TRUE(gates->busy.tryAcquire(threads, 60'000));
    std::stop_source stop;
    QCoro::Task<void> checking = book.checkWrites(writes, stop.get_token());
    stop.request_stop();
    open();
    EXPECT_NO_THROW(wait(std::move(checking)));
    EXPECT_EQ(onDisk(), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;Ann;;;\r\nFN:Ann Smith\r\nTEL;TYPE=CELL:555-0100\r\n"
                        "END:VCARD\r\n");
}

} // namespace
} // namespace sol::test
