#pragma once
// Runs a task to its end from a test and hands back its value or throws its
// error. QCoro::waitFor alone never returns when the task throws: its event
// loop is only quit after a normal return.
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace sol::test {

template<typename T>
T await(QCoro::Task<T> task)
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

} // namespace sol::test
