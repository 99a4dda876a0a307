// The pictures, the contact photo and the note of a person as a whole: the
// person's cards in every account are read together and written together.
#include "SolContactsKit/PeopleList/PeopleListEdits.h"

#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/AddressBook/ContactsAppScript.h"

#include <QPointer>

namespace sol {

QCoro::Task<QList<QByteArray>> PeopleListEdits::cardPhotos(QString of)
{
    const QStringList ids = m_list.cardIDs(of);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const QList<QByteArray> pictures = co_await book->photos(ids);
    // Two accounts often carry the same picture; show it once, where it first appears.
    QList<QByteArray> distinct;
    QSet<QByteArray> seen;
    for (const QByteArray& picture : pictures) {
        if (seen.contains(picture))
            continue;
        seen.insert(picture);
        distinct.append(picture);
    }
    co_return distinct;
}

QCoro::Task<void> PeopleListEdits::setContactPhoto(QByteArray picture, QString id)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the contact photo"));
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    co_await book->setContactPhoto(std::move(picture), id);
    if (!self)
        co_return;
    m_list.invalidateCards(QStringList{id});
    co_await m_list.load();
}

QCoro::Task<std::optional<QString>> PeopleListEdits::note(QString id)
{
    const QStringList ids = m_list.cardIDs(id);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const QList<CardRef> found = co_await book->cards(ids);
    // Read in card order, so the note of the person's first card comes first.
    const QStringList ordered = cardIDsOf(m_list.sortCardRefs(found, ids));
    const std::optional<QStringList> notes = co_await book->notes(ordered);
    if (!notes)
        co_return std::nullopt;
    co_return ContactsAppScript::mergedNote(*notes);
}

QCoro::Task<void> PeopleListEdits::setNote(QString text, QString id, std::optional<QString> base)
{
    // Text typed back to the note it began from changes nothing: whatever
    // another program wrote meanwhile stays, and nothing goes to the Trash.
    if (base && base->trimmed() == text.trimmed())
        co_return;
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the note"));
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const QStringList ids = m_list.cardIDs(id);
    const QList<CardRef> cards = co_await book->cards(ids);
    // Every card of the person deleted meanwhile: nothing to write to, and a
    // note written nowhere is not saved.
    if (cards.isEmpty() && !ids.isEmpty())
        throw AddressBookError(AddressBookError::Code::notFound);
    if (base && self) {
        // The note as it is now, read as the page read it: another program's
        // note is not written over unseen.
        const QStringList ordered = cardIDsOf(m_list.sortCardRefs(cards, ids));
        const std::optional<QStringList> notes = co_await book->notes(ordered);
        if (!self)
            co_return;
        const QString now = notes ? ContactsAppScript::mergedNote(*notes) : *base;
        if (now != *base && now.trimmed() != text.trimmed()) {
            if (!m_services.trashStore())
                throw Error(QStringLiteral("Another program changed this contact's note too, and without a Trash "
                                           "its version can't be kept. Nothing was saved."));
            m_services.log().log(QStringLiteral("note: the cards' own note kept in the Trash first"));
            const std::optional<Person> p = m_list.person(id);
            auto keeping = keepEarlierVersions(ordered, p ? p->displayName() : QString(), QStringLiteral("the note"),
                                               notes);
            co_await std::move(keeping);
        }
    }
    co_await book->setNote(std::move(text), cardIDsOf(cards));
}

} // namespace sol
