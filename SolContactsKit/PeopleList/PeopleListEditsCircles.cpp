// Circles, hiding and the primary card: the values a person's anchor
// carries. Circles and the hidden flag change the list at once and are put
// back, card by card, when a write fails.
#include "SolContactsKit/PeopleList/PeopleListEdits.h"

#include "SolContactsKit/PeopleList/PeopleList.h"

#include "Platform/ContactStore/ContactStore.h"
#include "SolContactsKit/Tasks.h"

#include <QPointer>

namespace sol {

// Circles are cumulative: each one also counts the people in the closer ones, which have lower raw
// values. With 5, 10 and 20 people in three circles from the closest outward, the middle one
// counts 15.
qint64 PeopleListEdits::count(ContactCircle inCircle) const
{
    qint64 total = 0;
    for (ContactCircle c : allContactCircles())
        if (rawValue(c) <= rawValue(inCircle))
            total += m_list.circleCounts().value(c);
    return total;
}

// Matches this exact circle only, unlike count, which adds the closer ones.
QList<Person> PeopleListEdits::people(ContactCircle in) const
{
    QList<Person> out;
    for (const Person& p : m_list.people())
        if (p.circle() == in)
            out.append(p);
    return out;
}

// Checks each circle whose cumulative count would rise if the person moved to `in`; one full
// circle is enough to refuse.
bool PeopleListEdits::hasRoom(std::optional<ContactCircle> in, const QString& excluding) const
{
    // Leaving all circles takes up no place.
    if (!in)
        return true;
    // Stays empty for an unknown person or one in no circle, who then counts as a newcomer in
    // every circle checked.
    std::optional<ContactCircle> current;
    if (const auto it = m_list.byID().constFind(excluding); it != m_list.byID().cend())
        current = it->circle();
    // With raw values 1 to 4, a move from 3 to 1 checks 1 and 2, since 3 and 4 already include the
    // person. A move outward from 1 to 3 checks none and always has room.
    for (ContactCircle c : allContactCircles()) {
        if (rawValue(c) < rawValue(*in))
            continue; // a closer circle does not grow
        if (current && rawValue(c) >= rawValue(*current))
            continue; // already counts the person
        const std::optional<int> cap = limit(c);
        if (!cap)
            continue;
        // The count does not include the person yet, so a circle at its cap is full: with a cap of
        // 15, a count of 14 passes and 15 refuses.
        if (count(c) >= *cap)
            return false;
    }
    return true;
}

namespace {

// The records of raw for the cards, each changed by `change`; raw keeps its order.
QStringList changeRecords(QList<Person>& raw, const QSet<QString>& cards,
                          const std::function<Person(const Person&)>& change)
{
    // Holds only the ids found in raw, in raw's order; a card without a record is left out.
    QStringList changed;
    for (Person& record : raw) {
        if (!cards.contains(record.id()))
            continue;
        record = change(record);
        changed.append(record.id());
    }
    return changed;
}

QSet<QString> idSet(const QStringList& ids)
{
    return QSet<QString>(ids.cbegin(), ids.cend());
}

} // namespace

void PeopleListEdits::patchCircle(std::optional<ContactCircle> circle, const QString& of)
{
    // The outer optional says that the circle is to be set, the inner one is the value, so an
    // empty `circle` clears it rather than leaving it as it was.
    const QStringList changed = changeRecords(m_services.records(), idSet(m_list.cardIDs(of)), [&](const Person& r) {
        return r.with({.circle = std::optional<std::optional<ContactCircle>>(circle)});
    });
    // The records are changed and noted first, then applyRaw brings the list in line with them.
    m_services.noteRecordsChanged(changed);
    m_list.applyRaw();
}

void PeopleListEdits::patchHidden(bool hidden, const QString& of)
{
    const QStringList changed = changeRecords(m_services.records(), idSet(m_list.cardIDs(of)),
                                              [&](const Person& r) { return r.with({.hidden = hidden}); });
    m_services.noteRecordsChanged(changed);
    m_list.applyRaw();
}

// Each card gets its own earlier value back: the grouped person's value
// (the closest circle, hidden only when all are) would move cards that were
// never in that circle, or unhide a card that was hidden.
void PeopleListEdits::revertCircle(const QList<Person>& to, const QString& of)
{
    QHash<QString, std::optional<ContactCircle>> before;
    for (const Person& r : to)
        before.insert(r.id(), r.circle());
    // Only cards that belong to the person now and also have a remembered value are put back. For
    // a card that joined meanwhile, the lookup would give an empty circle and wipe its own.
    QSet<QString> cards = idSet(m_list.cardIDs(of));
    cards.intersect(idSet(before.keys()));
    const QStringList changed = changeRecords(m_services.records(), cards, [&](const Person& r) {
        return r.with({.circle = std::optional<std::optional<ContactCircle>>(before.value(r.id()))});
    });
    m_services.noteRecordsChanged(changed);
    m_list.applyRaw();
}

void PeopleListEdits::revertHidden(const QList<Person>& to, const QString& of)
{
    QHash<QString, bool> before;
    for (const Person& r : to)
        before.insert(r.id(), r.hidden());
    // The same limit as in revertCircle: a card without a remembered value would read as false
    // here and be unhidden.
    QSet<QString> cards = idSet(m_list.cardIDs(of));
    cards.intersect(idSet(before.keys()));
    const QStringList changed = changeRecords(
        m_services.records(), cards, [&](const Person& r) { return r.with({.hidden = before.value(r.id())}); });
    m_services.noteRecordsChanged(changed);
    m_list.applyRaw();
}

// The shared course of setCircle and setHidden: remember the records, patch the list, write card
// by card, then either save the snapshot or revert and rethrow.
QCoro::Task<void> PeopleListEdits::changeEveryCard(QString id, std::function<void()> patch,
                                                   std::function<void(const QList<Person>&)> revert,
                                                   std::function<QCoro::Task<void>(AddressBook&, QString)> write)
{
    if (!m_list.person(id))
        co_return;
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const QStringList cards = m_list.cardIDs(id);
    // Must be taken before the patch, or the revert would put back the new values.
    const QList<Person> kept = m_list.cardRecords(id);

    // Runs before the first suspension, so the list shows the change without waiting for the
    // address book.
    patch();
    try {
        // Cards are written one after another, and the first failure ends the loop.
        for (const QString& card : cards) {
            auto writing = write(*book, card);
            co_await std::move(writing);
        }
    } catch (...) {
        // The revert works on the list, so it runs only while the list exists; the error reaches
        // the caller in both cases.
        if (self)
            revert(kept);
        throw;
    }
    // Reached only when all writes succeeded, so a change that failed is not saved here.
    if (self)
        m_list.saveSnapshot();
}

QCoro::Task<void> PeopleListEdits::setCircle(std::optional<ContactCircle> circle, QString id)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the circle change"));
    // Refused before anything is patched or written, so there is nothing to revert. The person is
    // excluded from the check so that setting the circle they are already in is not refused when
    // it is full.
    if (circle && !hasRoom(circle, id))
        throw CircleError(*circle);
    auto changing = changeEveryCard(
        id, [this, circle, id] { patchCircle(circle, id); },
        [this, id](const QList<Person>& kept) { revertCircle(kept, id); },
        [circle](AddressBook& book, QString card) { return book.setCircle(circle, std::move(card)); });
    co_await std::move(changing);
}

QCoro::Task<void> PeopleListEdits::setHidden(bool hidden, QString id)
{
    const WorkUnderWay::Job job = m_list.work().begin(hidden ? QStringLiteral("the move to the Archive") : QStringLiteral("the move out of the Archive"));
    // No room check is needed, as the circle stays the same.
    auto changing = changeEveryCard(
        id, [this, hidden, id] { patchHidden(hidden, id); },
        [this, id](const QList<Person>& kept) { revertHidden(kept, id); },
        [hidden](AddressBook& book, QString card) { return book.setHidden(hidden, std::move(card)); });
    co_await std::move(changing);
}

namespace {

// The query items of each card's anchor that the list does not manage
// (another version's or another tool's), read from the cards as stored.
QCoro::Task<QHash<QString, QList<SolID::QueryItem>>> otherAnchorItems(std::shared_ptr<AddressBook> book,
                                                                      QStringList cardIDs)
{
    auto read = book->vCards(cardIDs);
    const QList<QByteArray> cards = co_await std::move(read);
    // The lambda holds its own copies of both lists, so the parsing does not depend on this
    // coroutine's variables.
    auto parse = tasks::run(tasks::userInitiated(), [cardIDs, cards] {
        QHash<QString, QList<SolID::QueryItem>> items;
        // Ids and cards are paired by position, and the shorter list sets the end. Each card has
        // its own try, so one that fails to parse does not cost the others their items.
        for (qsizetype i = 0; i < cardIDs.size() && i < cards.size(); ++i) {
            try {
                const QList<Contact> contacts = contactvcard::contactsWithData(cards[i]);
                if (contacts.isEmpty())
                    continue;
                QStringList urls;
                for (const UrlEntry& e : contacts.first().urlAddresses())
                    urls << e.value;
                // A card without an anchor gets no entry, and the later lookup by its id gives an
                // empty list.
                if (const auto anchor = SolID::Anchor::fromUrls(urls))
                    items.insert(cardIDs[i], anchor->other);
            } catch (const std::exception&) {
                // A card that does not parse keeps nothing extra.
            }
        }
        return items;
    });
    co_return co_await std::move(parse);
}

} // namespace

// Makes cardID the one primary card of its person by rewriting the anchor of every member, so that
// an earlier primary card loses its mark in the same pass.
QCoro::Task<void> PeopleListEdits::markPrimary(QString cardID)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the primary card change"));
    const std::optional<Person> p = m_list.person(cardID);
    // Without a SolID there is no anchor to write.
    if (!p || !p->solID())
        co_return;
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const QStringList members = p->memberIDs();

    // Rewriting the anchor must not drop what other items it carries.
    QHash<QString, QList<SolID::QueryItem>> other;
    // Read before the first write, while the stored anchors still hold these items.
    if (!members.isEmpty()) {
        auto read = otherAnchorItems(book, members);
        other = co_await std::move(read);
    }
    for (const QString& member : members) {
        // All members get the same SolID, hidden flag and circle; only the primary mark and the
        // other items differ from card to card.
        SolID::Anchor anchor(*p->solID(), p->hidden(), p->circle());
        anchor.primary = member == cardID;
        anchor.other = other.value(member);
        auto write = book->writeAnchor(anchor, member);
        co_await std::move(write);
    }
    if (!self)
        co_return;
    // Only the store was changed above, so the list sees the new marks through this reread.
    auto reread = m_list.refetch(members);
    co_await std::move(reread);
}

QCoro::Task<QString> PeopleListEdits::ensureSolID(QString cardID)
{
    // Counts as part of a save in the work under way. The list is not reread here; the SolID
    // reaches the caller as the result.
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the save"));
    auto write = m_services.addressBook()->ensureSolID(std::move(cardID));
    co_return co_await std::move(write);
}

} // namespace sol
