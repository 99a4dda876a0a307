// The card cache's reads for the contact page and the rows: a full card (one
// read in flight per id), the read-ahead of the selection's neighbours, and
// thumbnails. The cache itself (CardCache) keeps what they read.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/PeopleList/CardLoad.h"

#include <QPointer>

namespace sol {

// Answers card and thumbnail requests from m_cards first and goes to the address book only on a
// miss, storing what a thumbnail read gives. The reads are coroutines during which the list may be
// destroyed, so each holds a QPointer and checks it before touching members again. Prefetching
// goes through card(), so a later request for the same id joins the read already running.
std::optional<ContactCard> PeopleList::cachedCard(const QString& id) const
{
    return m_cards.cachedCard(id);
}

QCoro::Task<std::optional<ContactCard>> PeopleList::card(QString id)
{
    if (std::optional<ContactCard> cached = m_cards.cachedCard(id))
        co_return cached;
    if (std::shared_ptr<CardLoad> running = m_cards.loadOf(id)) {
        // Awaiters and tasks are named: g++ 12 destroys temporaries inside
        // a co_await expression twice.
        CardLoad::Awaiter joined{running};
        co_return co_await joined;
    }

    QPointer<PeopleList> self(this);
    const Clock::time_point started = Clock::now();
    // Registered before the read is started, so that a call for the same id during the wait finds
    // it through loadOf and joins it.
    std::shared_ptr<CardLoad> load = m_cards.beginLoad(id);
    CardLoad::run(load, m_addressBook, id);
    CardLoad::Awaiter wait{load};
    const std::optional<ContactCard> result = co_await wait;
    // The list is gone, and m_cards and m_log with it; the caller still gets its card.
    if (!self)
        co_return result;
    m_cards.endLoad(id, load);
    m_log.log(QStringLiteral("card: %1 ms").arg(millisSince(started)));
    co_return result;
}

void PeopleList::rememberCard(const ContactCard& card, const QString& id)
{
    m_cards.rememberCard(card, id);
}

void PeopleList::prefetchCards(const QStringList& ids)
{
    for (const QString& id : ids) {
        if (m_cards.holdsOrLoads(id))
            continue;
        // The list and id are parameters, not captures: parameters are copied into the coroutine's
        // frame, while captures would die with the lambda at the end of this iteration.
        auto read = [](QPointer<PeopleList> list, QString id) -> QCoro::Task<void> {
            if (list) {
                auto load = list->card(id);
                co_await std::move(load);
            }
        };
        read(QPointer<PeopleList>(this), id);
    }
}

QStringList PeopleList::neighborIDs(const QString& of, int before, int after)
{
    // The flattened order is rebuilt only when the cache holds none for m_listID, so a changed
    // m_sections needs a new m_listID to be seen here.
    if (!m_cards.holdsListOrder(m_listID)) {
        QStringList ids;
        for (const Section& s : std::as_const(m_sections)) {
            for (const Person& p : s.people)
                ids.append(p.id());
        }
        m_cards.setListOrder(ids, m_listID);
    }
    return m_cards.neighborIDs(of, before, after);
}

PeopleList::CachedThumbnail PeopleList::cachedThumbnail(const QString& id) const
{
    return m_cards.cachedThumbnail(id);
}

QCoro::Task<std::optional<QByteArray>> PeopleList::thumbnail(QString id)
{
    if (const CachedThumbnail cached = m_cards.cachedThumbnail(id); cached.state != CachedThumbnail::State::notCached) {
        // A contact known to have no picture is answered here without another read.
        if (cached.state == CachedThumbnail::State::noThumbnail)
            co_return std::nullopt;
        co_return cached.bytes;
    }
    QPointer<PeopleList> self(this);
    // This shared pointer keeps the address book alive through the read even if the list is
    // destroyed meanwhile.
    std::shared_ptr<AddressBook> book = m_addressBook;
    std::optional<QByteArray> result;
    try {
        result = co_await book->thumbnail(id);
    } catch (const std::exception&) {
        result.reset();
    }
    if (!self)
        co_return result;
    m_cards.rememberThumbnail(id, result);
    co_return result;
}

} // namespace sol
