#pragma once
// Detached work for the kit's coroutines. Blocking work never runs on the GUI
// thread: it goes to one of two pools, user-initiated (reads and writes the
// user waits for) and utility (background checks and row pictures, at a lower
// thread priority), and the caller co_awaits its result. Exceptions thrown by
// the work come out of the co_await unchanged. A caller that stops waiting
// does not stop work that has already started. When the application object
// goes away both pools are drained, and with them the serial queues still
// alive (see drainPools in Platform/Parallel.h).
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include "SolContactsKit/SolLog.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace sol::tasks {

QThreadPool& userInitiated();
QThreadPool& utility();
// Waits until the two pools, the parallel pool and every serial queue alive
// have nothing left to run, as the application object's end does; raises
// the stop flag first.
void drainAll();

template<typename F>
QCoro::Task<std::invoke_result_t<F&>> run(QThreadPool& pool, F work);

// A pool of one thread: the executor of an actor, whose calls run one at a
// time in the order they arrive.
class SerialQueue
{
public:
    explicit SerialQueue(const QString& name);
    ~SerialQueue(); // waits for the work already queued
    QThreadPool& pool() { return *m_pool; }

    // Runs the member on this queue and returns the task that awaits it: an
    // actor's asynchronous call in one line. The arguments are copied into
    // the work, so nothing of the caller need outlive the call; the object
    // must outlive the queue's work, which holds when the queue is its member.
    template<typename Object, typename Member, typename... Args>
    auto call(Object* object, Member member, Args... args)
    {
        return run(*m_pool, [object, member, ... args = std::move(args)]() mutable {
            return std::invoke(member, object, std::as_const(args)...);
        });
    }

private:
    // Shared with the exit's drain, which may still wait on it while the
    // queue's owner goes away.
    std::shared_ptr<QThreadPool> m_pool;
};

namespace detail {

template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<T> awaitOutcome(QFuture<Outcome<T>> future)
{
    Outcome<T> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

QCoro::Task<void> awaitVoid(QFuture<std::exception_ptr> future);

void logDetachedFailure(const SolLog& log, const QString& what, std::exception_ptr error);

template<typename T>
QCoro::Task<void> awaitDetached(QCoro::Task<T> task, SolLog log, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logDetachedFailure(log, what, std::current_exception());
    }
}

} // namespace detail

// Lets a task run on with nobody awaiting it. A task dropped as it is keeps
// running too, but an exception it ends with vanishes; here it is logged as an
// error, "<what> failed: <message>", on the given log.
template<typename T>
void detach(QCoro::Task<T> task, const SolLog& log, const QString& what)
{
    // The returned task is dropped at once; its frame goes when it ends.
    detail::awaitDetached(std::move(task), log, what);
}

// Starts the work on the pool at once and returns the task that awaits it.
// Not a coroutine itself, so the work is moved straight into the pool.
// Callers keep closures out of co_await expressions (`auto task =
// tasks::run(...); co_await std::move(task);`): g++ 12 mishandles temporaries
// with destructors inside them.
template<typename F>
QCoro::Task<std::invoke_result_t<F&>> run(QThreadPool& pool, F work)
{
    using T = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<T>) {
        return detail::awaitVoid(QtConcurrent::run(&pool, [work = std::move(work)]() mutable {
            try {
                work();
                return std::exception_ptr();
            } catch (...) {
                return std::current_exception();
            }
        }));
    } else {
        return detail::awaitOutcome<T>(QtConcurrent::run(&pool, [work = std::move(work)]() mutable {
            detail::Outcome<T> out;
            try {
                out.value.emplace(work());
            } catch (...) {
                out.error = std::current_exception();
            }
            return out;
        }));
    }
}

// Runs a task to its end in a local event loop and hands back its value or
// throws its error, for main() and tests. QCoro::waitFor alone never returns
// when the task throws: its loop is only quit after a normal return.
template<typename T>
T waitFor(QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        // A task cannot carry an exception_ptr itself, so it travels in a struct.
        struct Outcome
        {
            std::exception_ptr error;
        };
        auto wrapper = [](QCoro::Task<T> t) -> QCoro::Task<Outcome> {
            Outcome out;
            try {
                co_await std::move(t);
            } catch (...) {
                out.error = std::current_exception();
            }
            co_return out;
        };
        if (const Outcome out = QCoro::waitFor(wrapper(std::move(task))); out.error)
            std::rethrow_exception(out.error);
    } else {
        struct Outcome
        {
            std::optional<T> value;
            std::exception_ptr error;
        };
        auto wrapper = [](QCoro::Task<T> t) -> QCoro::Task<Outcome> {
            Outcome out;
            try {
                out.value.emplace(co_await std::move(t));
            } catch (...) {
                out.error = std::current_exception();
            }
            co_return out;
        };
        Outcome out = QCoro::waitFor(wrapper(std::move(task)));
        if (out.error)
            std::rethrow_exception(out.error);
        return std::move(*out.value);
    }
}

} // namespace sol::tasks
