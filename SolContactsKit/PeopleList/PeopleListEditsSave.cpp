// Saving a person: every edit of a card's fields, former marks, and making a
// person's cards in several accounts alike after a save.
#include "SolContactsKit/PeopleList/PeopleListEdits.h"

#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/Activity.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QPointer>

namespace sol {

QCoro::Task<std::optional<ContactDraft>> PeopleListEdits::draft(QString id)
{
    auto read = m_services.addressBook()->draft(std::move(id));
    co_return co_await std::move(read);
}

quint64 PeopleListEdits::beginCardWrite(const QString& cardID)
{
    const quint64 stamp = ++m_cardWriteCount;
    m_cardWrites.insert(cardID, stamp);
    return stamp;
}

QCoro::Task<QString> PeopleListEdits::save(ContactDraft draft)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the save"));
    const ActivityScope saving(QStringLiteral("save"));
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    // Counted before the write starts: a mirror already under way must not
    // overwrite this card with content it read earlier.
    if (draft.id)
        beginCardWrite(*draft.id);
    auto write = book->save(std::move(draft));
    const QString cardID = co_await std::move(write);
    auto mapping = book->unifiedID(cardID);
    const QString personID = (co_await std::move(mapping)).value_or(cardID);
    if (!self)
        co_return personID;

    const std::optional<Person> p = m_list.person(personID);
    if (p && p->memberIDs().size() >= 2) {
        // The card just written is the source, so the edit spreads to the
        // other cards instead of being overwritten by the first card's content.
        auto mirror = mirrorCards(personID, cardID);
        co_await std::move(mirror);
    } else {
        auto reread = m_list.refetch({personID});
        co_await std::move(reread);
    }
    co_return personID;
}

QCoro::Task<void> PeopleListEdits::mirrorCards(QString of, std::optional<QString> from)
{
    const WorkUnderWay::Job job = m_list.work().begin(from ? QStringLiteral("the save") : QStringLiteral("the sync from the primary card"));
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const std::optional<Person> p = m_list.person(of);
    if (!p || p->memberIDs().size() < 2)
        co_return;
    const QStringList members = p->memberIDs();
    const QString source = from && members.contains(*from) ? *from : members.first();

    // What each card's write count was when the source was read: a card
    // written again after that carries newer content than the source, and
    // the save that wrote it makes the cards alike itself.
    QHash<QString, quint64> seen;
    for (const QString& id : members)
        seen.insert(id, m_cardWrites.value(id));

    auto read = book->draft(source);
    const std::optional<ContactDraft> content = co_await std::move(read);
    if (!content)
        throw MergeError(MergeError::Code::notFound);

    for (const QString& target : members) {
        if (target == source)
            continue;
        if (!self)
            co_return;
        if (m_cardWrites.value(source) != seen.value(source)) {
            m_services.log().log(QStringLiteral("mirror: source written again, left to the later save"));
            co_return;
        }
        if (m_cardWrites.value(target) != seen.value(target)) {
            m_services.log().log(QStringLiteral("mirror: a card was written meanwhile, left as it is"));
            continue;
        }
        seen.insert(target, beginCardWrite(target));
        auto write = book->save(content->withFreshIDs(target));
        co_await std::move(write);
        auto photo = book->copyPhoto(source, target);
        co_await std::move(photo);
    }
    if (!self)
        co_return;
    auto reread = m_list.refetch(members);
    co_await std::move(reread);
}

QCoro::Task<void> PeopleListEdits::update(QString cardID, std::function<void(ContactDraft&)> change)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the save"));
    auto read = m_services.addressBook()->draft(cardID);
    std::optional<ContactDraft> d = co_await std::move(read);
    if (!d)
        throw AddressBookError(AddressBookError::Code::notFound);
    change(*d);
    auto write = save(std::move(*d));
    co_await std::move(write);
}

QCoro::Task<void> PeopleListEdits::setFormer(bool former, QString fieldID, QString cardID)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the save"));
    auto read = m_services.addressBook()->draft(cardID);
    std::optional<ContactDraft> d = co_await std::move(read);
    if (!d)
        throw AddressBookError(AddressBookError::Code::notFound);

    bool found = false;
    const auto relabel = [&](QString& label) {
        label = former ? ExLabel::former(label) : ExLabel::restored(label);
        found = true;
    };
    for (QList<ContactDraft::Field>* fields : {&d->phones, &d->emails, &d->urls})
        for (ContactDraft::Field& f : *fields)
            if (f.id == fieldID)
                relabel(f.label);
    for (ContactDraft::Address& a : d->addresses)
        if (a.id == fieldID)
            relabel(a.label);
    // Dates, related names and social and messaging entries come back to
    // any predefined label: their own (anniversary, spouse ...) are not among
    // those the editors offer.
    if (const auto other = d->otherLabels.find(fieldID); other != d->otherLabels.end()) {
        *other = former ? ExLabel::former(*other) : ExLabel::restoredAny(*other);
        found = true;
    }
    if (!found)
        throw AddressBookError(AddressBookError::Code::notFound);

    auto write = save(std::move(*d));
    co_await std::move(write);
}

QCoro::Task<void> PeopleListEdits::deleteContact(QString id)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the deletion"));
    QPointer<PeopleList> self(&m_list);
    auto removal = m_services.addressBook()->deleteContact(std::move(id));
    co_await std::move(removal);
    if (!self)
        co_return;
    auto reload = m_list.load();
    co_await std::move(reload);
}

} // namespace sol
