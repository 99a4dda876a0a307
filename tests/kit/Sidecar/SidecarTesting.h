#pragma once
// Runs a task to its end from a test and hands back its value or throws its
// error.
#include "SolContactsKit/Tasks.h"

namespace sol::test {

template<typename T>
T await(QCoro::Task<T> task)
{
    return tasks::waitFor(std::move(task));
}

} // namespace sol::test
