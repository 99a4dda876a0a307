/*
 * Chains the writes of one person by futures: each call leaves its own future as the person's tail
 * and waits for the one it replaced, so the order of calls fixes the order of writes. The tails
 * sit in one state object per account, held by a child of the WorkUnderWay and by each write still
 * running. No lock guards that state, so calls and resumptions belong on one thread.
 */
#include "SolContacts/Page/PersonWrites.h"

#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <exception>

namespace sol {

struct PersonWrites::State
{
    struct Tail
    {
        quint64 ticket = 0;
        QFuture<void> done;
    };
    // The last write queued for each person.
    QHash<QString, Tail> tails;
    quint64 next = 0;
    QPointer<WorkUnderWay> work;
};

namespace {

QCoro::Task<void> runAfter(std::shared_ptr<PersonWrites::State> state, QString personID, PersonWrites::Work work);

// The queues of one account, kept by the account itself: they live as long
// as it does, and every window that writes on its behalf finds them there.
class SharedQueues : public QObject
{
public:
    SharedQueues(WorkUnderWay& work, std::shared_ptr<PersonWrites::State> state)
        : QObject(&work), state(std::move(state))
    {
        setObjectName(name());
    }
    static QString name() { return QStringLiteral("sol-person-writes"); }

    const std::shared_ptr<PersonWrites::State> state;
};

std::shared_ptr<PersonWrites::State> queuesOf(WorkUnderWay& work)
{
    // The class has no Q_OBJECT, so the child is found by object name and then confirmed by
    // dynamic_cast.
    const QList<QObject*> found = work.findChildren<QObject*>(SharedQueues::name(), Qt::FindDirectChildrenOnly);
    for (QObject* child : found)
        if (const auto* queues = dynamic_cast<SharedQueues*>(child))
            return queues->state;
    auto state = std::make_shared<PersonWrites::State>();
    state->work = &work;
    new SharedQueues(work, state);
    return state;
}

} // namespace

PersonWrites::PersonWrites(WorkUnderWay& work) : m_state(queuesOf(work)) {}

QCoro::Task<void> PersonWrites::ended(QString personID) const
{
    const auto it = m_state->tails.constFind(personID);
    if (it == m_state->tails.constEnd())
        co_return;
    // Copied, because the entry may be erased or replaced during the wait. The tail alone is
    // enough: it ends after everything queued before it.
    QFuture<void> last = it->done;
    if (!last.isFinished())
        co_await last;
}

bool PersonWrites::busy(const QString& personID) const
{
    return m_state->tails.contains(personID);
}

bool PersonWrites::busy() const
{
    return !m_state->tails.isEmpty();
}

QCoro::Task<void> PersonWrites::run(QString personID, Work work) const
{
    return runAfter(m_state, std::move(personID), std::move(work));
}

namespace {

QCoro::Task<void> whileListLives(QPointer<PeopleList> list, PersonWrites::ListWork work)
{
    // Checked when the turn comes, not when the write is queued.
    if (list)
        co_await work(*list);
}

} // namespace

QCoro::Task<void> PersonWrites::run(QString personID, PeopleList& list, ListWork work) const
{
    return run(std::move(personID),
               [alive = QPointer<PeopleList>(&list), work = std::move(work)] { return whileListLives(alive, work); });
}

namespace {

QCoro::Task<void> runAfter(std::shared_ptr<PersonWrites::State> state, QString personID, PersonWrites::Work work)
{
    // Taken before the first wait and kept in the coroutine frame until the write ends.
    const WorkUnderWay::Job job = state->work ? state->work->begin(QStringLiteral("the save")) : WorkUnderWay::Job();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    std::optional<QFuture<void>> previous;
    if (auto it = state->tails.constFind(personID); it != state->tails.constEnd())
        previous = it->done;
    // With writes 1 and 2 queued, write 1 ends, finds ticket 2 in the map and leaves the entry
    // alone; write 2 then removes it.
    const quint64 ticket = ++state->next;
    state->tails.insert(personID, {ticket, promise->future()});

    if (previous && !previous->isFinished())
        co_await *previous;
    // Held back so that the promise finishes and the tail goes before the caller sees the error.
    // The promise itself never carries it, so a failed write does not stop the next.
    std::exception_ptr error;
    try {
        auto task = work();
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    promise->finish();
    if (auto it = state->tails.find(personID); it != state->tails.end() && it->ticket == ticket)
        state->tails.erase(it);
    if (error)
        std::rethrow_exception(error);
}

} // namespace

} // namespace sol
