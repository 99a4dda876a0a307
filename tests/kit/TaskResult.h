#pragma once
// Waits for a coroutine in a test and hands back its value or rethrows its
// error: QCoro's waitFor never returns when the task throws after it has
// been suspended.
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace sol::test {

template<typename T>
struct TaskOutcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<TaskOutcome<T>> capture(QCoro::Task<T> task)
{
    TaskOutcome<T> out;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out.value.emplace(co_await std::move(task));
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

template<typename T>
T finish(QCoro::Task<T>&& task)
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    if constexpr (std::is_void_v<T>) {
        auto wrapped = [](QCoro::Task<void> t) -> QCoro::Task<TaskOutcome<bool>> {
            TaskOutcome<bool> out;
            try {
                co_await std::move(t);
                out.value = true;
            } catch (...) {
                out.error = std::current_exception();
            }
            co_return out;
        }(std::move(task));
        TaskOutcome<Stored> o = QCoro::waitFor(std::move(wrapped));
        if (o.error)
            std::rethrow_exception(o.error);
    } else {
        TaskOutcome<Stored> o = QCoro::waitFor(capture<T>(std::move(task)));
        if (o.error)
            std::rethrow_exception(o.error);
        return std::move(*o.value);
    }
}

} // namespace sol::test
