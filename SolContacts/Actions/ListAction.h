#pragma once
// User actions on the list (Trash, moves, hiding) run as tasks on the GUI
// thread; the list does its slow work elsewhere. A failure becomes the
// list's action error, which every main window shows in its alert.
#include "Platform/Error.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QCoroTask>
#include <QPointer>
#include <exception>
#include <functional>

namespace sol {

inline QString errorText(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->message();
    return QString::fromUtf8(error.what());
}

// Starts the operation at once; `done` runs last, whether it failed or not.
inline void startListAction(PeopleList& list, std::function<QCoro::Task<void>()> operation,
                            std::function<void()> done = {})
{
    [](QPointer<PeopleList> list, std::function<QCoro::Task<void>()> operation,
       std::function<void()> done) -> QCoro::Task<void> {
        try {
            auto task = operation();
            co_await std::move(task);
        } catch (const std::exception& e) {
            // The list may have gone meanwhile (the app closing).
            if (list)
                list->setActionError(errorText(e));
        }
        if (done)
            done();
    }(QPointer<PeopleList>(&list), std::move(operation), std::move(done));
}

} // namespace sol
