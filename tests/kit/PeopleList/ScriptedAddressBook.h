#pragma once
// A test address book that answers from plain tables and can be told to
// suspend an operation until released, or to fail its next call. It lets the
// list's loading paths be driven step by step: a refresh held in its read, a
// second caller arriving meanwhile, a read that fails, an edit landing
// while a full read is under way.
//
// Operation names for hold/release/failNext and for the call log: "access",
// "requestAccess", "readAll(names)", "readAll(details)", "readDetails(parts)", "membership",
// "changes", "allIDs", "people", "unifiedID", "card", "thumbnail",
// "restoreHeldNotes"; "prepare" is only logged. Every other operation throws the read-only error.
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/AddressBook/CardWrite.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "tests/common/LogCapture.h"
#include "tests/common/Wait.h"

#include <QHash>
#include <QPointer>
#include <coroutine>
#include <functional>

namespace sol::test {

class ScriptedAddressBook : public AddressBook
{
public:
    // What the operations answer.
    AddressBookAccess accessValue = AddressBookAccess::granted;
    AddressBookAccess accessAfterRequest = AddressBookAccess::granted;
    // Detailed per-card records. A read takes them when it is called, so a
    // held read answers with the records of that moment.
    QList<Person> records;
    QList<Account> accountList;
    QByteArray token = "t0";
    QDateTime readAt = QDateTime::currentDateTimeUtc(); // fullReadAt of a detailed read
    QList<AddressBookChanges> changeAnswers;            // answered in turn; none left: nothing changed
    // readDetails() hands the records of its start in batches of this many
    // (0: in none) once "readDetails(parts)" lets it, then answers as
    // readAll(true) does.
    qsizetype partSize = 0;
    std::optional<QSet<QString>> idsAnswer;  // allIDs(); default: the ids of records
    QHash<QString, QString> unified;         // unifiedID(): card id -> unified id
    QHash<QString, ContactCard> cardAnswers; // card()
    QHash<QString, QByteArray> thumbnailAnswers;

    // Every call, by operation name, in call order.
    QStringList calls;
    int callCount(const QString& op) const { return calls.count(op); }

    // Calls of op wait from now on until release(op).
    void hold(const QString& op);
    // Resumes the calls of op that wait, and holds op no longer.
    void release(const QString& op);
    // Resumes the calls of op that wait now; later calls still wait.
    void resume(const QString& op);
    // Resumes only the call of op that began last.
    void resumeNewest(const QString& op);
    int waiting(const QString& op) const { return m_waiting.value(op).size(); }
    // The next call of op (after any hold) throws an error with this message.
    void failNext(const QString& op, const QString& message);

    // The last stream handed out by storeChanges().
    StoreNotices* notices() const { return m_notices.data(); }

    // A per-card record with the names pass's content only.
    static Person namesOnly(const Person& p);

    AddressBookAccess access() const override;
    QCoro::Task<AddressBookAccess> requestAccess() override;
    QCoro::Task<AddressBookSnapshot> readAll(bool details) override;
    QCoro::Task<AddressBookSnapshot> readDetails(std::function<void(QList<Person>)> eachPart) override;
    QCoro::Task<std::optional<ContactCard>> card(QString id) override;
    QCoro::Task<std::optional<ContactDraft>> draft(QString id) override;
    QCoro::Task<QString> save(ContactDraft draft) override;
    QCoro::Task<ChangeOutcome> saveChange(ContactDraft base, ContactDraft edited,
                                          EntryPairing::SharedReading phones = {}) override;
    QCoro::Task<void> deleteContact(QString id) override;
    QCoro::Task<QString> ensureSolID(QString cardID) override;
    QCoro::Task<void> setHidden(bool hidden, QString cardID) override;
    QCoro::Task<void> setCircle(std::optional<ContactCircle> circle, QString cardID) override;
    QCoro::Task<void> setContactPhoto(QByteArray picture, QString personID) override;
    QCoro::Task<QList<Person>> people(QStringList ids) override;
    QCoro::Task<QList<CardRef>> cards(QStringList ids) override;
    QCoro::Task<void> deleteCard(QString cardID) override;
    QCoro::Task<std::optional<QByteArray>> deleteCardAsKept(QString cardID, QByteArray kept) override;
    QCoro::Task<QSet<QString>> allIDs() override;
    QCoro::Task<QList<QByteArray>> vCards(QStringList cardIDs) override;
    QCoro::Task<QString> restore(QByteArray vCard, std::optional<QString> into) override;
    QCoro::Task<std::optional<QString>> unifiedID(QString cardID) override;
    QCoro::Task<void> writeAnchor(SolID::Anchor anchor, QString cardID) override;
    QCoro::Task<void> copyPhoto(QString from, QString to) override;
    QCoro::Task<QList<QByteArray>> photos(QStringList personIDs) override;
    QCoro::Task<std::optional<QStringList>> notes(QStringList cardIDs) override;
    QCoro::Task<void> setNote(QString note, QStringList cardIDs) override;
    QCoro::Task<int> restoreHeldNotes() override;
    QCoro::Task<AddressBookChanges> changes(QByteArray since) override;
    QCoro::Task<QHash<QString, QStringList>> membership() override;
    QCoro::Task<std::optional<QByteArray>> thumbnail(QString id) override;
    std::unique_ptr<StoreNotices> storeChanges() override;
    void prepare() override { calls.append(QStringLiteral("prepare")); }

private:
    struct Gate
    {
        ScriptedAddressBook* book;
        QString op;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { book->m_waiting[op].append(h); }
        void await_resume() const noexcept {}
    };

    // Logs the call, waits while op is held, then throws a queued failure.
    QCoro::Task<void> pass(QString op);

    QSet<QString> m_held;
    QHash<QString, QList<std::coroutine_handle<>>> m_waiting;
    QHash<QString, QStringList> m_failures;
    QPointer<StoreNotices> m_notices;
};

// Collects the lines the list logs (category "list") while it exists.
class ListLog : public LogCapture
{
public:
    ListLog() : LogCapture("list") {}
};

} // namespace sol::test
