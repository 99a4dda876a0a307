#pragma once
// An address book that forwards every call to a real one and can be told to
// fail: the n-th write from now (or the n-th call of one operation) throws a
// chosen error instead of reaching the store. It also records every write in
// order, and can run a hook before a call reaches the store, so a test can
// change the store "meanwhile", as another program or another operation
// would. Nothing else differs from the real address book: what the list
// reads and writes is the store's real content.
//
// Writes: save, deleteContact, ensureSolID, setHidden, setCircle,
// setContactPhoto, deleteCard (deleteCardAsKept too), restore, writeAnchor,
// copyPhoto, setNote, restoreHeldNotes. The other calls are reads (checkWrites among them: it
// writes nothing).
#include "Platform/ContactStore/ContactStoreError.h"
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/AddressBook/CardWrite.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/ContactDraft.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace sol::test {

class FaultyAddressBook : public AddressBook
{
public:
    explicit FaultyAddressBook(std::shared_ptr<AddressBook> inner) : m_inner(std::move(inner)) {}

    AddressBook& inner() const { return *m_inner; }

    // The error a fault throws unless told otherwise: a store write failure.
    static std::exception_ptr storeFailure()
    {
        return std::make_exception_ptr(
            ContactStoreError(ContactStoreError::ioFailure, QStringLiteral("The disk is full.")));
    }

    // The n-th write from now (1 is the next one) throws `error` and does not
    // reach the store. With `op` given, only calls of that operation count
    // (reads too: failAt(1, "notes") fails the next notes read).
    void failAt(int n, QString op = {}, std::exception_ptr error = storeFailure())
    {
        m_failOp = std::move(op);
        m_countdown = n;
        m_error = std::move(error);
    }
    void clearFault() { m_countdown = 0; }
    bool faultPending() const { return m_countdown > 0; }

    // Every write that reached this address book, as "op target" (the card
    // id, or "new" for a save of a new card), in call order; a failed one too,
    // with " (failed)" after it.
    QStringList writes;
    // Whether each check of writes (checkWrites) had been told to stop by the
    // time it reached the store.
    QList<bool> checksStopped;

    // The n-th call from now (1 is the next one) waits, before it reaches
    // the store or its fault is checked, until release(): a write held under
    // way for as long as a test needs. With `op` given, only calls of that
    // operation count; without, only writes.
    void holdAt(int n, QString op = {})
    {
        m_holdOp = std::move(op);
        m_holdCountdown = n;
    }
    // Whether a held call waits now.
    bool holding() const { return m_held != nullptr; }
    // Lets the held call go on, and holds nothing more.
    void release()
    {
        m_holdCountdown = 0;
        if (const std::shared_ptr<QPromise<void>> held = std::exchange(m_held, nullptr))
            held->finish();
    }

    // Runs before a call is forwarded (and before a fault is checked), with
    // the operation's name and its target. May change the store.
    std::function<void(const QString& op, const QString& target)> beforeCall;

    AddressBookAccess access() const override { return m_inner->access(); }
    QCoro::Task<AddressBookAccess> requestAccess() override { return m_inner->requestAccess(); }
    QCoro::Task<AddressBookSnapshot> readAll(bool details) override { return m_inner->readAll(details); }
    QCoro::Task<std::optional<ContactCard>> card(QString id) override { return m_inner->card(std::move(id)); }

    QCoro::Task<std::optional<ContactDraft>> draft(QString id) override
    {
        co_await pass(QStringLiteral("draft"), id, false);
        auto t = m_inner->draft(std::move(id));
        co_return co_await std::move(t);
    }
    QCoro::Task<QString> save(ContactDraft draft) override
    {
        co_await pass(QStringLiteral("save"), draft.id.value_or(QStringLiteral("new")), true);
        auto t = m_inner->save(std::move(draft));
        co_return co_await std::move(t);
    }
    // A save of a change counts as a save.
    QCoro::Task<ChangeOutcome> saveChange(ContactDraft base, ContactDraft edited,
                                          EntryPairing::SharedReading phones = {}) override
    {
        co_await pass(QStringLiteral("save"), edited.id.value_or(base.id.value_or(QStringLiteral("new"))), true);
        auto t = m_inner->saveChange(std::move(base), std::move(edited), std::move(phones));
        co_return co_await std::move(t);
    }
    QCoro::Task<void> deleteContact(QString id) override
    {
        co_await pass(QStringLiteral("deleteContact"), id, true);
        auto t = m_inner->deleteContact(std::move(id));
        co_await std::move(t);
    }
    QCoro::Task<QString> ensureSolID(QString cardID) override
    {
        co_await pass(QStringLiteral("ensureSolID"), cardID, true);
        auto t = m_inner->ensureSolID(std::move(cardID));
        co_return co_await std::move(t);
    }
    QCoro::Task<void> setHidden(bool hidden, QString cardID) override
    {
        co_await pass(QStringLiteral("setHidden"), cardID, true);
        auto t = m_inner->setHidden(hidden, std::move(cardID));
        co_await std::move(t);
    }
    QCoro::Task<void> setCircle(std::optional<ContactCircle> circle, QString cardID) override
    {
        co_await pass(QStringLiteral("setCircle"), cardID, true);
        auto t = m_inner->setCircle(circle, std::move(cardID));
        co_await std::move(t);
    }
    QCoro::Task<void> setContactPhoto(QByteArray picture, QString personID) override
    {
        co_await pass(QStringLiteral("setContactPhoto"), personID, true);
        auto t = m_inner->setContactPhoto(std::move(picture), std::move(personID));
        co_await std::move(t);
    }
    QCoro::Task<QList<Person>> people(QStringList ids) override { return m_inner->people(std::move(ids)); }
    QCoro::Task<QList<CardRef>> cards(QStringList ids) override
    {
        co_await pass(QStringLiteral("cards"), ids.join(QLatin1Char(',')), false);
        auto t = m_inner->cards(std::move(ids));
        co_return co_await std::move(t);
    }
    QCoro::Task<void> deleteCard(QString cardID) override
    {
        co_await pass(QStringLiteral("deleteCard"), cardID, true);
        auto t = m_inner->deleteCard(std::move(cardID));
        co_await std::move(t);
    }
    // A delete of a card as kept counts as a deleteCard.
    QCoro::Task<std::optional<QByteArray>> deleteCardAsKept(QString cardID, QByteArray kept) override
    {
        co_await pass(QStringLiteral("deleteCard"), cardID, true);
        auto t = m_inner->deleteCardAsKept(std::move(cardID), std::move(kept));
        co_return co_await std::move(t);
    }
    QCoro::Task<QSet<QString>> allIDs() override { return m_inner->allIDs(); }
    QCoro::Task<QList<QByteArray>> vCards(QStringList cardIDs) override
    {
        co_await pass(QStringLiteral("vCards"), cardIDs.join(QLatin1Char(',')), false);
        auto t = m_inner->vCards(std::move(cardIDs));
        co_return co_await std::move(t);
    }
    QCoro::Task<QString> restore(QByteArray vCard, std::optional<QString> into) override
    {
        co_await pass(QStringLiteral("restore"), into.value_or(QString()), true);
        auto t = m_inner->restore(std::move(vCard), std::move(into));
        co_return co_await std::move(t);
    }
    QCoro::Task<std::optional<QString>> unifiedID(QString cardID) override
    {
        return m_inner->unifiedID(std::move(cardID));
    }
    QCoro::Task<void> writeAnchor(SolID::Anchor anchor, QString cardID) override
    {
        co_await pass(QStringLiteral("writeAnchor"), cardID, true);
        auto t = m_inner->writeAnchor(std::move(anchor), std::move(cardID));
        co_await std::move(t);
    }
    QCoro::Task<void> copyPhoto(QString from, QString to) override
    {
        co_await pass(QStringLiteral("copyPhoto"), to, true);
        auto t = m_inner->copyPhoto(std::move(from), std::move(to));
        co_await std::move(t);
    }
    QCoro::Task<QList<QByteArray>> photos(QStringList personIDs) override
    {
        return m_inner->photos(std::move(personIDs));
    }
    QCoro::Task<std::optional<QStringList>> notes(QStringList cardIDs) override
    {
        co_await pass(QStringLiteral("notes"), cardIDs.join(QLatin1Char(',')), false);
        auto t = m_inner->notes(std::move(cardIDs));
        co_return co_await std::move(t);
    }
    QCoro::Task<void> setNote(QString note, QStringList cardIDs) override
    {
        co_await pass(QStringLiteral("setNote"), cardIDs.join(QLatin1Char(',')), true);
        auto t = m_inner->setNote(std::move(note), std::move(cardIDs));
        co_await std::move(t);
    }
    QCoro::Task<int> restoreHeldNotes() override
    {
        co_await pass(QStringLiteral("restoreHeldNotes"), QString(), true);
        auto t = m_inner->restoreHeldNotes();
        co_return co_await std::move(t);
    }
    bool setNoteKeeper(NoteKeeper keeper) override { return m_inner->setNoteKeeper(std::move(keeper)); }
    QCoro::Task<AddressBookChanges> changes(QByteArray since) override { return m_inner->changes(std::move(since)); }
    QCoro::Task<QHash<QString, QStringList>> membership() override { return m_inner->membership(); }
    QCoro::Task<std::optional<QByteArray>> thumbnail(QString id) override { return m_inner->thumbnail(std::move(id)); }
    std::unique_ptr<StoreNotices> storeChanges() override { return m_inner->storeChanges(); }
    QCoro::Task<void> checkWrites(QList<CardWrite> writes, std::stop_token stop) override
    {
        QStringList targets;
        for (const CardWrite& w : writes)
            targets << w.draft.id.value_or(QString());
        co_await pass(QStringLiteral("checkWrites"), targets.join(QLatin1Char(',')), false);
        checksStopped << stop.stop_requested();
        auto t = m_inner->checkWrites(std::move(writes), std::move(stop));
        co_await std::move(t);
    }

private:
    // Waits while the call is held, then enters it.
    QCoro::Task<void> pass(QString op, QString target, bool isWrite)
    {
        const bool counts = m_holdCountdown > 0 && (m_holdOp.isEmpty() ? isWrite : m_holdOp == op);
        if (counts && --m_holdCountdown == 0) {
            m_held = std::make_shared<QPromise<void>>();
            m_held->start();
            QFuture<void> released = m_held->future();
            co_await released;
        }
        enter(op, target, isWrite);
    }

    // Runs inside the forwarding coroutine, so a fault comes out of its co_await.
    void enter(const QString& op, const QString& target, bool isWrite)
    {
        if (beforeCall)
            beforeCall(op, target);
        const bool counts = m_countdown > 0 && (m_failOp.isEmpty() ? isWrite : m_failOp == op);
        const bool fails = counts && --m_countdown == 0;
        if (isWrite)
            writes << op + QLatin1Char(' ') + target + (fails ? QStringLiteral(" (failed)") : QString());
        if (fails)
            std::rethrow_exception(m_error);
    }

    std::shared_ptr<AddressBook> m_inner;
    QString m_failOp;
    int m_countdown = 0;
    std::exception_ptr m_error;
    QString m_holdOp;
    int m_holdCountdown = 0;
    std::shared_ptr<QPromise<void>> m_held;
};

} // namespace sol::test
