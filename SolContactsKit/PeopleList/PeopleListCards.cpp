// The card cache of the contact page: the last 64 full cards, one load in
// flight per id, and the read-ahead of the selection's neighbours.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/Model/ContactCard.h"

#include <QPointer>

namespace sol {

namespace {

constexpr qsizetype cardCacheLimit = 64;

} // namespace

// One read of one card; every caller that finds it awaits the same result.
class PeopleList::CardLoad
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

    static QCoro::Task<void> run(std::shared_ptr<CardLoad> load, std::shared_ptr<AddressBook> book, QString id)
    {
        try {
            auto read = book->card(id);
            load->result = co_await std::move(read);
        } catch (const std::exception&) {
            load->result.reset();
        }
        load->done = true;
        const QList<std::coroutine_handle<>> waiting = std::exchange(load->waiting, {});
        for (std::coroutine_handle<> h : waiting)
            h.resume();
    }
};

std::optional<ContactCard> PeopleList::cachedCard(const QString& id) const
{
    const auto it = m_cardCache.constFind(id);
    if (it == m_cardCache.cend())
        return std::nullopt;
    return **it;
}

QCoro::Task<std::optional<ContactCard>> PeopleList::card(QString id)
{
    if (const auto it = m_cardCache.constFind(id); it != m_cardCache.cend())
        co_return **it;
    if (const auto it = m_cardLoads.constFind(id); it != m_cardLoads.cend()) {
        // Awaiters and tasks are named: g++ 12 destroys temporaries inside
        // a co_await expression twice.
        CardLoad::Awaiter joined{*it};
        co_return co_await joined;
    }

    QPointer<PeopleList> self(this);
    const Clock::time_point started = Clock::now();
    auto load = std::make_shared<CardLoad>();
    m_cardLoads.insert(id, load);
    CardLoad::run(load, m_addressBook, id);
    CardLoad::Awaiter wait{load};
    const std::optional<ContactCard> result = co_await wait;
    if (!self)
        co_return result;
    if (const auto it = m_cardLoads.constFind(id); it != m_cardLoads.cend() && *it == load) {
        m_cardLoads.remove(id);
        if (result)
            rememberCard(*result, id);
    }
    m_log.log(QStringLiteral("card: %1 ms").arg(millisSince(started)));
    co_return result;
}

void PeopleList::rememberCard(const ContactCard& card, const QString& id)
{
    const bool known = m_cardCache.contains(id);
    m_cardCache.insert(id, std::make_shared<const ContactCard>(card));
    if (!known)
        m_cardOrder.append(id);
    while (m_cardOrder.size() > cardCacheLimit)
        m_cardCache.remove(m_cardOrder.takeFirst());
}

void PeopleList::prefetchCards(const QStringList& ids)
{
    for (const QString& id : ids) {
        if (m_cardCache.contains(id) || m_cardLoads.contains(id))
            continue;
        auto read = [](QPointer<PeopleList> list, QString id) -> QCoro::Task<void> {
            if (list) {
                auto load = list->card(id);
                co_await std::move(load);
            }
        };
        read(QPointer<PeopleList>(this), id);
    }
}

} // namespace sol
