// The card cache's bookkeeping: first-in-first-out eviction of full cards,
// thumbnails by size, and the flat order of the visible list.
#include "SolContactsKit/PeopleList/CardCache.h"

#include "SolContactsKit/PeopleList/CardLoad.h"

#include <algorithm>

namespace sol {

namespace {

// Counts cards, not bytes: with 64 distinct ids held, remembering a 65th evicts the id at the
// front of m_cardOrder.
constexpr qsizetype cardCacheLimit = 64;
// In bytes, since rememberThumbnail() gives each entry's size as its cost: 32 MiB in all.
constexpr qint64 thumbnailCostLimit = 33'554'432;

} // namespace

CardCache::CardCache()
{
    m_thumbnails.setMaxCost(thumbnailCostLimit);
}

std::optional<ContactCard> CardCache::cachedCard(const QString& id) const
{
    const auto it = m_cards.constFind(id);
    if (it == m_cards.cend())
        return std::nullopt;
    return **it;
}

void CardCache::rememberCard(const ContactCard& card, const QString& id)
{
    // Asked before the insert, which would make the answer always true. A known id gets the new
    // content but keeps its place in the queue, so m_cardOrder holds no id twice and remembering a
    // card again does not delay its eviction.
    const bool known = m_cards.contains(id);
    m_cards.insert(id, std::make_shared<const ContactCard>(card));
    if (!known)
        m_cardOrder.append(id);
    while (m_cardOrder.size() > cardCacheLimit)
        m_cards.remove(m_cardOrder.takeFirst());
}

std::shared_ptr<CardLoad> CardCache::beginLoad(const QString& id)
{
    auto load = std::make_shared<CardLoad>();
    m_loads.insert(id, load);
    return load;
}

void CardCache::endLoad(const QString& id, const std::shared_ptr<CardLoad>& load)
{
    const auto it = m_loads.constFind(id);
    if (it == m_loads.cend() || *it != load)
        return;
    // Forgotten whether or not the read gave a card, so that a failed read does not make
    // holdsOrLoads() answer true for good.
    m_loads.remove(id);
    if (load->result)
        rememberCard(*load->result, id);
}

CardCache::CachedThumbnail CardCache::cachedThumbnail(const QString& id) const
{
    const QByteArray* bytes = m_thumbnails.object(id);
    if (!bytes)
        return {};
    if (bytes->isEmpty())
        return {CachedThumbnail::State::noThumbnail, {}};
    return {CachedThumbnail::State::cached, *bytes};
}

void CardCache::rememberThumbnail(const QString& id, const std::optional<QByteArray>& bytes)
{
    const QByteArray stored = bytes.value_or(QByteArray());
    // QCache owns the new array and deletes it on eviction. The minimum cost of 64 makes the empty
    // entries count too, so ids without a thumbnail cannot pile up without bound.
    m_thumbnails.insert(id, new QByteArray(stored), std::max<qsizetype>(64, stored.size()));
}

void CardCache::drop(const QSet<QString>& ids)
{
    for (const QString& id : ids) {
        m_thumbnails.remove(id);
        m_cards.remove(id);
        m_loads.remove(id);
    }
    // Keeps the queue in step with m_cards: an id left behind would use up one of the 64 places
    // and be queued twice once its card is remembered again.
    m_cardOrder.removeIf([&](const QString& id) { return ids.contains(id); });
    ++m_version;
}

void CardCache::clear(bool keepThumbnails)
{
    if (!keepThumbnails)
        m_thumbnails.clear();
    m_cards.clear();
    m_cardOrder.clear();
    m_loads.clear();
    ++m_version;
}

void CardCache::setListOrder(const QStringList& ids, int listID)
{
    m_listOrder = ids;
    m_listPos.clear();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (!m_listPos.contains(ids.at(i)))
            m_listPos.insert(ids.at(i), i);
    }
    m_listOrderID = listID;
}

QStringList CardCache::neighborIDs(const QString& of, int before, int after) const
{
    const auto found = m_listPos.constFind(of);
    if (found == m_listPos.cend())
        return {};
    const qsizetype p = *found;
    QStringList result;
    // With before 1 and after 2 around position 5, the positions come out as 6, 4, 7. A side that
    // runs past the list's end or start just adds nothing.
    for (int k = 1; k <= std::max(before, after); ++k) {
        if (k <= after && p + k < m_listOrder.size())
            result.append(m_listOrder.at(p + k));
        if (k <= before && p - k >= 0)
            result.append(m_listOrder.at(p - k));
    }
    return result;
}

} // namespace sol
