#pragma once
// One read of one card from the address book, shared: every caller that finds
// the read under way awaits the same result instead of reading again. A failed
// read gives no card. GUI thread only.
#include "SolContactsKit/Model/ContactCard.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <coroutine>
#include <memory>
#include <optional>

namespace sol {

class AddressBook;

class CardLoad
{
public:
    bool done = false;
    std::optional<ContactCard> result;
    QList<std::coroutine_handle<>> waiting;

    struct Awaiter
    {
        std::shared_ptr<CardLoad> load;
        bool await_ready() const noexcept { return load->done; }
        void await_suspend(std::coroutine_handle<> h) { load->waiting.append(h); }
        std::optional<ContactCard> await_resume() const { return load->result; }
    };

    // Reads the card, then resumes every waiter.
    static QCoro::Task<void> run(std::shared_ptr<CardLoad> load, std::shared_ptr<AddressBook> book, QString id);
};

} // namespace sol
