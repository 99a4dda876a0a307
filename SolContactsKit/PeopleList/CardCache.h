#pragma once
// What the people list keeps of single cards for the contact page and the
// rows: the last 64 full cards, first in first out; one read in flight per
// card id, which every caller that asks meanwhile shares; the rows'
// thumbnails, bounded by their size (an empty entry remembers that a card has
// none); and the visible list's order flattened, for the read-ahead of the
// selection's neighbours.
//
// The cache holds data only: the list reads the address book and tells its
// views. Dropping cards or thumbnails moves version() on, which the list
// passes on as its cardsVersion. GUI thread only.
#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace sol {

class CardLoad;
class ContactCard;

class CardCache
{
public:
    // What the thumbnail cache holds for an id.
    struct CachedThumbnail
    {
        enum class State { notCached, noThumbnail, cached };
        State state = State::notCached;
        QByteArray bytes;
    };

    CardCache();

    int version() const { return m_version; }

    // ---- Full cards ---------------------------------------------------------
    std::optional<ContactCard> cachedCard(const QString& id) const;
    // The oldest card first.
    const QStringList& cardOrder() const { return m_cardOrder; }
    void rememberCard(const ContactCard& card, const QString& id);
    // True when the card is cached or its read is under way.
    bool holdsOrLoads(const QString& id) const { return m_cards.contains(id) || m_loads.contains(id); }
    // The read of the card under way (null: none).
    std::shared_ptr<CardLoad> loadOf(const QString& id) const { return m_loads.value(id); }
    // Registers a new read of the card, to be run by the caller.
    std::shared_ptr<CardLoad> beginLoad(const QString& id);
    // Ends the read: its card (if any) is remembered unless the read was dropped (or
    // replaced) while under way, so that a card invalidated meanwhile is not
    // cached with its old content.
    void endLoad(const QString& id, const std::shared_ptr<CardLoad>& load);

    // ---- Thumbnails ---------------------------------------------------------
    CachedThumbnail cachedThumbnail(const QString& id) const;
    // Absent: the card has no thumbnail, which is remembered too.
    void rememberThumbnail(const QString& id, const std::optional<QByteArray>& bytes);

    // ---- Dropping -----------------------------------------------------------
    // Drops the cards, thumbnails and reads of these ids.
    void drop(const QSet<QString>& ids);
    void clear(bool keepThumbnails);

    // ---- The visible list's order --------------------------------------------
    // True when the order was last set for this list id.
    bool holdsListOrder(int listID) const { return m_listOrderID == listID; }
    // The ids as the list shows them; an id shown twice keeps its first place.
    void setListOrder(const QStringList& ids, int listID);
    // Up to `after` ids following and `before` ids preceding the id in the
    // list order, nearest first, alternating after and before.
    QStringList neighborIDs(const QString& of, int before, int after) const;

private:
    QCache<QString, QByteArray> m_thumbnails;
    QHash<QString, std::shared_ptr<const ContactCard>> m_cards;
    QStringList m_cardOrder;
    QHash<QString, std::shared_ptr<CardLoad>> m_loads;
    int m_version = 0;
    QStringList m_listOrder;
    QHash<QString, qsizetype> m_listPos;
    int m_listOrderID = -1;
};

} // namespace sol
