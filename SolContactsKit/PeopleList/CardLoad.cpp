// Runs one shared read of a card.
#include "SolContactsKit/PeopleList/CardLoad.h"

#include "SolContactsKit/AddressBook/AddressBook.h"

#include <exception>
#include <utility>

namespace sol {

QCoro::Task<void> CardLoad::run(std::shared_ptr<CardLoad> load, std::shared_ptr<AddressBook> book, QString id)
{
    try {
        auto read = book->card(id);
        load->result = co_await std::move(read);
    } catch (const std::exception&) {
        load->result.reset();
    }
    // Set before any waiter resumes, so that a caller arriving meanwhile gets the result through
    // await_ready() instead of queueing. The handles are moved out first, so the loop walks a list
    // nobody appends to.
    load->done = true;
    const QList<std::coroutine_handle<>> waiting = std::exchange(load->waiting, {});
    for (std::coroutine_handle<> h : waiting)
        h.resume();
}

} // namespace sol
