// Re-reading the cards a write touched, dropping cached cards and
// thumbnails, the flat order of the visible list and the thumbnail cache.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QPointer>

namespace sol {

QCoro::Task<void> PeopleList::refetch(QStringList ids)
{
    QPointer<PeopleList> self(this);
    std::shared_ptr<AddressBook> book = m_addressBook;
    m_log.log(QStringLiteral("refetch: %1 ids").arg(ids.size()));

    QList<Person> fresh;
    try {
        fresh = co_await book->people(ids);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self)
        co_return;
    m_log.log(QStringLiteral("refetch: fetched %1").arg(fresh.size()));

    QSet<QString> fetched;
    for (const Person& p : std::as_const(fresh))
        fetched.insert(p.id());

    for (const QString& id : std::as_const(ids)) {
        if (fetched.contains(id))
            continue;
        const std::optional<QString> unified = co_await book->unifiedID(id);
        if (!self)
            co_return;
        if (!unified || *unified == id)
            continue;
        m_aliases.insert(id, *unified);
        if (fetched.contains(*unified))
            continue;
        QList<Person> more;
        QStringList one;
        one.append(*unified);
        try {
            more = co_await book->people(one);
        } catch (const std::exception&) {
            more.clear();
        }
        if (!self)
            co_return;
        for (const Person& p : std::as_const(more)) {
            if (!fetched.contains(p.id())) {
                fetched.insert(p.id());
                fresh.append(p);
            }
        }
    }

    QSet<QString> replaced(ids.cbegin(), ids.cend());
    replaced.unite(fetched);
    QList<Person> records;
    records.reserve(m_raw.size() + fresh.size());
    for (const Person& p : std::as_const(m_raw)) {
        if (!replaced.contains(p.id()))
            records.append(p);
    }
    records.append(fresh);
    m_raw = records;

    const QStringList replacedIDs(replaced.cbegin(), replaced.cend());
    noteRecordsChanged(replacedIDs);
    invalidateCards(replacedIDs);
    applyRaw(replaced);
    saveSnapshot();
}

void PeopleList::invalidateCards(const QStringList& ids)
{
    QSet<QString> dropped(ids.cbegin(), ids.cend());
    for (const QString& id : ids) {
        const auto it = m_groupOf.constFind(id);
        if (it != m_groupOf.cend())
            dropped.insert(*it);
    }
    for (const QString& id : std::as_const(dropped)) {
        m_thumbnails.remove(id);
        m_cardCache.remove(id);
        m_cardLoads.remove(id);
    }
    m_cardOrder.removeIf([&](const QString& id) { return dropped.contains(id); });
    ++m_cardsVersion;
    emit cardsVersionChanged();
}

void PeopleList::clearCards(bool keepThumbnails)
{
    if (!keepThumbnails)
        m_thumbnails.clear();
    m_cardCache.clear();
    m_cardOrder.clear();
    m_cardLoads.clear();
    ++m_cardsVersion;
    emit cardsVersionChanged();
}

QStringList PeopleList::neighborIDs(const QString& of, int before, int after)
{
    if (m_flatListID != m_listID) {
        m_flatIDs.clear();
        m_flatPos.clear();
        for (const Section& s : std::as_const(m_sections)) {
            for (const Person& p : s.people) {
                if (!m_flatPos.contains(p.id()))
                    m_flatPos.insert(p.id(), m_flatIDs.size());
                m_flatIDs.append(p.id());
            }
        }
        m_flatListID = m_listID;
    }
    const auto found = m_flatPos.constFind(of);
    if (found == m_flatPos.cend())
        return {};
    const qsizetype p = *found;
    QStringList result;
    for (int k = 1; k <= std::max(before, after); ++k) {
        if (k <= after && p + k < m_flatIDs.size())
            result.append(m_flatIDs.at(p + k));
        if (k <= before && p - k >= 0)
            result.append(m_flatIDs.at(p - k));
    }
    return result;
}

PeopleList::CachedThumbnail PeopleList::cachedThumbnail(const QString& id) const
{
    const QByteArray* bytes = m_thumbnails.object(id);
    if (!bytes)
        return {};
    if (bytes->isEmpty())
        return {CachedThumbnail::State::noThumbnail, {}};
    return {CachedThumbnail::State::cached, *bytes};
}

QCoro::Task<std::optional<QByteArray>> PeopleList::thumbnail(QString id)
{
    if (const QByteArray* bytes = m_thumbnails.object(id)) {
        if (bytes->isEmpty())
            co_return std::nullopt;
        co_return *bytes;
    }
    QPointer<PeopleList> self(this);
    std::shared_ptr<AddressBook> book = m_addressBook;
    std::optional<QByteArray> result;
    try {
        result = co_await book->thumbnail(id);
    } catch (const std::exception&) {
        result.reset();
    }
    if (!self)
        co_return result;
    const QByteArray stored = result.value_or(QByteArray());
    m_thumbnails.insert(id, new QByteArray(stored), std::max<qsizetype>(64, stored.size()));
    co_return result;
}

} // namespace sol
