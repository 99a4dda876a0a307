/*
 * Serves address book calls from tables the test fills in, and lets the test decide when and how
 * each one finishes. The scripted operations go through pass(), which logs the name, parks the
 * coroutine while that name is held, and then throws a queued failure. release(), resume() and
 * resumeNewest() continue parked calls directly, so the code waiting on them runs before they
 * return. Whether an operation reads its table before or after pass() decides if edits made during
 * a hold reach its answer. Writes throw the read-only error and are not logged.
 */
#include "tests/kit/PeopleList/ScriptedAddressBook.h"

#include "SolContactsKit/Model/ContactDraft.h"
#include "tests/common/People.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace sol::test {

void ScriptedAddressBook::hold(const QString& op)
{
    // Holds are a set, not a count: after two holds of the same name, one release() ends both.
    m_held.insert(op);
}

void ScriptedAddressBook::release(const QString& op)
{
    // The hold goes first, so a call of op started by a resumed coroutine passes straight through
    // instead of parking again.
    m_held.remove(op);
    // The handles are taken out before any is resumed, because a resumed coroutine may park new
    // calls and change m_waiting during the loop. They resume in the order they began.
    const QList<std::coroutine_handle<>> waiting = m_waiting.take(op);
    for (std::coroutine_handle<> h : waiting)
        h.resume();
}

void ScriptedAddressBook::resume(const QString& op)
{
    // op stays held, so a repeat call made by a resumed coroutine parks in a new list and is not
    // resumed by this loop.
    const QList<std::coroutine_handle<>> waiting = m_waiting.take(op);
    for (std::coroutine_handle<> h : waiting)
        h.resume();
}

void ScriptedAddressBook::resumeNewest(const QString& op)
{
    auto it = m_waiting.find(op);
    if (it == m_waiting.end() || it->isEmpty())
        return;
    // Removed before resuming, since the coroutine may change m_waiting and leave the iterator
    // invalid. Older calls stay parked.
    const std::coroutine_handle<> h = it->takeLast();
    h.resume();
}

void ScriptedAddressBook::failNext(const QString& op, const QString& message)
{
    // Failures queue up: two calls of failNext() make the next two calls of op fail, in that
    // order.
    m_failures[op].append(message);
}

Person ScriptedAddressBook::namesOnly(const Person& p)
{
    // Built from a new person rather than by clearing a copy, so details not listed here, such as
    // phones, are left out.
    return person(p.id(), p.givenName(), p.familyName())
        .middle(p.middleName())
        .nickname(p.nickname())
        .org(p.organization())
        .accounts(p.accountIDs());
}

// op is taken by value because the coroutine can outlive the caller's string while it is parked.
QCoro::Task<void> ScriptedAddressBook::pass(QString op)
{
    // Logged before the hold, so a test can see that a call has begun while it still waits.
    calls.append(op);
    if (m_held.contains(op))
        co_await Gate{this, op};
    // Looked up after the wait, so a failure queued while the call is parked still hits it: hold,
    // call, failNext, release ends in the error.
    auto it = m_failures.find(op);
    if (it != m_failures.end() && !it->isEmpty()) {
        const QString message = it->takeFirst();
        throw Error(message);
    }
}

AddressBookAccess ScriptedAddressBook::access() const
{
    return accessValue;
}

QCoro::Task<AddressBookAccess> ScriptedAddressBook::requestAccess()
{
    co_await pass(QStringLiteral("requestAccess"));
    // Changed only after pass(), so while the request is held, or if it fails, access() keeps its
    // old answer.
    accessValue = accessAfterRequest;
    co_return accessValue;
}

QCoro::Task<AddressBookSnapshot> ScriptedAddressBook::readAll(bool details)
{
    // The snapshot is filled before pass(), so records edited during a hold do not reach this
    // read. A names read carries no history token and no fullReadAt.
    AddressBookSnapshot s;
    s.accounts = accountList;
    if (!details) {
        for (const Person& p : std::as_const(records))
            s.people.append(namesOnly(p));
    } else {
        s.people = records;
        s.historyToken = token;
        s.fullReadAt = readAt;
    }
    co_await pass(details ? QStringLiteral("readAll(details)") : QStringLiteral("readAll(names)"));
    co_return s;
}

QCoro::Task<AddressBookSnapshot> ScriptedAddressBook::readDetails(std::function<void(QList<Person>)> eachPart)
{
    if (partSize > 0) {
        // A copy, so the batches show the records from before the hold. Five records with a
        // partSize of 2 arrive as 2, 2 and 1.
        const QList<Person> taken = records;
        co_await pass(QStringLiteral("readDetails(parts)"));
        for (qsizetype at = 0; at < taken.size(); at += partSize)
            eachPart(taken.mid(at, partSize));
    }
    // Takes the records afresh and passes a second gate, "readAll(details)", so the final answer
    // can include edits that the batches lacked.
    co_return co_await readAll(true);
}

QCoro::Task<std::optional<ContactCard>> ScriptedAddressBook::card(QString id)
{
    co_await pass(QStringLiteral("card"));
    // Looked up after pass(), unlike in readAll(): an answer added while the call is held is
    // found.
    const auto it = cardAnswers.constFind(id);
    if (it == cardAnswers.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<QList<Person>> ScriptedAddressBook::people(QStringList ids)
{
    co_await pass(QStringLiteral("people"));
    QList<Person> found;
    // The answer follows the order of records, not of ids, and unknown ids are skipped without an
    // error.
    for (const Person& p : std::as_const(records)) {
        if (ids.contains(p.id()))
            found.append(p);
    }
    co_return found;
}

QCoro::Task<QSet<QString>> ScriptedAddressBook::allIDs()
{
    co_await pass(QStringLiteral("allIDs"));
    // An empty set is an answer too, and means that no ids remain; only an unset idsAnswer falls
    // back to records.
    if (idsAnswer)
        co_return *idsAnswer;
    QSet<QString> ids;
    for (const Person& p : std::as_const(records))
        ids.insert(p.id());
    co_return ids;
}

QCoro::Task<std::optional<QString>> ScriptedAddressBook::unifiedID(QString cardID)
{
    co_await pass(QStringLiteral("unifiedID"));
    // The table wins over records. A card in neither gives no id, as if it were gone.
    if (unified.contains(cardID))
        co_return unified.value(cardID);
    for (const Person& p : std::as_const(records)) {
        if (p.id() == cardID)
            co_return cardID;
    }
    co_return std::nullopt;
}

QCoro::Task<int> ScriptedAddressBook::restoreHeldNotes()
{
    co_await pass(QStringLiteral("restoreHeldNotes"));
    co_return 0;
}

QCoro::Task<AddressBookChanges> ScriptedAddressBook::changes(QByteArray since)
{
    Q_UNUSED(since);
    co_await pass(QStringLiteral("changes"));
    // Taken after pass(), so a call that fails leaves its answer for the next one. With none left,
    // the reply has no changes and the current token.
    if (!changeAnswers.isEmpty())
        co_return changeAnswers.takeFirst();
    AddressBookChanges none;
    none.token = token;
    co_return none;
}

QCoro::Task<QHash<QString, QStringList>> ScriptedAddressBook::membership()
{
    co_await pass(QStringLiteral("membership"));
    QHash<QString, QStringList> map;
    // Reads the records as they are after any hold, so membership can be newer than a snapshot
    // read earlier.
    for (const Person& p : std::as_const(records))
        map.insert(p.id(), p.accountIDs());
    co_return map;
}

QCoro::Task<std::optional<QByteArray>> ScriptedAddressBook::thumbnail(QString id)
{
    co_await pass(QStringLiteral("thumbnail"));
    const auto it = thumbnailAnswers.constFind(id);
    if (it == thumbnailAnswers.cend())
        co_return std::nullopt;
    co_return *it;
}

std::unique_ptr<StoreNotices> ScriptedAddressBook::storeChanges()
{
    auto notices = std::make_unique<StoreNotices>();
    // The caller owns the stream. The QPointer turns null once the stream is destroyed, and a
    // later call replaces it.
    m_notices = notices.get();
    return notices;
}

// ---- Writes: this book is read-only --------------------------------------------

namespace {
[[noreturn]] void readOnly()
{
    throw AddressBookError(AddressBookError::Code::readOnly);
}
} // namespace

QCoro::Task<std::optional<ContactDraft>> ScriptedAddressBook::draft(QString)
{
    // The co_return after this is not reached, but it makes the function a coroutine, so the error
    // is kept in the task and thrown to whoever awaits it, not at the call itself.
    readOnly();
    co_return std::nullopt;
}
QCoro::Task<QString> ScriptedAddressBook::save(ContactDraft)
{
    readOnly();
    co_return QString();
}
QCoro::Task<ChangeOutcome> ScriptedAddressBook::saveChange(ContactDraft, ContactDraft, EntryPairing::SharedReading)
{
    readOnly();
    co_return ChangeOutcome{};
}
QCoro::Task<void> ScriptedAddressBook::deleteContact(QString)
{
    readOnly();
    co_return;
}
QCoro::Task<QString> ScriptedAddressBook::ensureSolID(QString)
{
    readOnly();
    co_return QString();
}
QCoro::Task<void> ScriptedAddressBook::setHidden(bool, QString)
{
    readOnly();
    co_return;
}
QCoro::Task<void> ScriptedAddressBook::setCircle(std::optional<ContactCircle>, QString)
{
    readOnly();
    co_return;
}
QCoro::Task<void> ScriptedAddressBook::setContactPhoto(QByteArray, QString)
{
    readOnly();
    co_return;
}
QCoro::Task<QList<CardRef>> ScriptedAddressBook::cards(QStringList)
{
    // A read, but it throws like the writes.
    readOnly();
    co_return {};
}
QCoro::Task<void> ScriptedAddressBook::deleteCard(QString)
{
    readOnly();
    co_return;
}
QCoro::Task<std::optional<QByteArray>> ScriptedAddressBook::deleteCardAsKept(QString, QByteArray)
{
    readOnly();
    co_return std::nullopt;
}
QCoro::Task<QList<QByteArray>> ScriptedAddressBook::vCards(QStringList)
{
    readOnly();
    co_return {};
}
QCoro::Task<QString> ScriptedAddressBook::restore(QByteArray, std::optional<QString>)
{
    readOnly();
    co_return QString();
}
QCoro::Task<void> ScriptedAddressBook::writeAnchor(SolID::Anchor, QString)
{
    readOnly();
    co_return;
}
QCoro::Task<void> ScriptedAddressBook::copyPhoto(QString, QString)
{
    readOnly();
    co_return;
}
// Answers with an empty list instead of throwing, and does not go through pass(), so it cannot be
// held or made to fail.
QCoro::Task<QList<QByteArray>> ScriptedAddressBook::photos(QStringList)
{
    co_return {};
}
QCoro::Task<std::optional<QStringList>> ScriptedAddressBook::notes(QStringList)
{
    // No value at all, which a caller can tell apart from an empty list of notes.
    co_return std::nullopt;
}
QCoro::Task<void> ScriptedAddressBook::setNote(QString, QStringList)
{
    readOnly();
    co_return;
}

} // namespace sol::test
