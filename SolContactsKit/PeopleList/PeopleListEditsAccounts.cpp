// Adding a person to an account (a copy of its first card with its anchor,
// photo and note) and removing it from one.
#include "SolContactsKit/PeopleList/PeopleListEdits.h"

#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/AddressBook/ContactsAppScript.h"

#include <QPointer>

namespace sol {

namespace {

// Runs one named step of a multi-step write; its failure becomes a StepError.
template<typename T>
QCoro::Task<T> step(QString name, QCoro::Task<T> task)
{
    // The await stays inside the try: returning the task unawaited would let its exception surface
    // in the caller, past this catch and without the step's name.
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            co_return co_await std::move(task);
    } catch (...) {
        // The original exception travels inside the StepError, so the cause is kept along with the
        // name of the step.
        throw StepError(name, std::current_exception());
    }
}

} // namespace

QCoro::Task<QString> PeopleListEdits::addAccount(QString account, QString id, std::optional<ContactDraft> draft)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the new account card"));
    // The list can be destroyed while this coroutine is suspended; the QPointer then reads null,
    // and m_list must not be touched.
    QPointer<PeopleList> self(&m_list);
    auto adding = addAccountCard(account, id, std::move(draft));
    const QString newID = co_await std::move(adding);
    // The card is already saved by now, so its id is returned even when there is no list left to
    // reread.
    if (!self)
        co_return newID;
    // The new id is added by hand because the person's own card ids come from a list that has not
    // read the new card yet.
    auto reread = m_list.refetch(m_list.cardIDs(id) << newID);
    co_await std::move(reread);
    m_services.log().log(QStringLiteral("addAccount: done"));
    co_return newID;
}

QCoro::Task<QString> PeopleListEdits::addAccountCard(QString account, QString id, std::optional<ContactDraft> draft)
{
    // The person's values are copied out before the first suspension, so the later steps work from
    // one consistent state even if the list changes meanwhile.
    const std::optional<Person> p = m_list.person(id);
    if (!p)
        throw MergeError(MergeError::Code::notFound);
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const bool hidden = p->hidden();
    const std::optional<ContactCircle> circle = p->circle();
    const QStringList members = p->memberIDs();
    // A person without member ids is a single card and goes by its own id.
    const QString first = members.isEmpty() ? p->id() : members.first();

    // Comes before the copy is built: both cards must carry the same SolID to belong to one
    // person, and the first card may not have one yet.
    auto ensuring = book->ensureSolID(first);
    const QString solID = co_await std::move(ensuring);

    std::optional<ContactDraft> source = std::move(draft);
    if (!source) {
        // One another program deleted meanwhile reads as none.
        auto read = this->draft(first, DraftRead::alone);
        source = co_await std::move(read);
    }
    if (!source)
        throw MergeError(MergeError::Code::notFound);

    // Without an id the draft is saved as a new card instead of over the first one. The anchor is
    // built anew from the person's values and replaces the source's; it leaves the primary mark
    // unset.
    ContactDraft copy = source->withFreshIDs(QString());
    copy.id.reset();
    copy.accountID = account;
    copy.anchorURL = SolID::Anchor(solID, hidden, circle).urlString();

    auto saving = step(QStringLiteral("save copy"), book->save(std::move(copy)));
    const QString newCard = co_await std::move(saving);
    m_services.log().log(QStringLiteral("addAccount: card saved"));
    auto mapping = book->unifiedID(newCard);
    // Where the book knows no unified id for the new card, the saved card's own id stands in.
    const QString newID = (co_await std::move(mapping)).value_or(newCard);
    m_services.log().log(QStringLiteral("addAccount: mapped"));

    // A person with no or one member becomes a group of two through this copy, so its first card
    // is marked as the leading one. With two or more members the group existed before, and its
    // marks are left alone.
    if (members.size() < 2) {
        SolID::Anchor primary(solID, hidden, circle);
        primary.primary = true;
        auto marking = step(QStringLiteral("mark primary"), book->writeAnchor(primary, first));
        co_await std::move(marking);
        m_services.log().log(QStringLiteral("addAccount: primary marked"));
    }

    auto copying = step(QStringLiteral("copy photo"), book->copyPhoto(first, newID));
    co_await std::move(copying);

    // The note step asks the list for the person's cards, so it is skipped once the list is gone.
    if (!self)
        co_return newID;
    auto listing = book->cards(m_list.cardIDs(id));
    const QList<CardRef> refs = co_await std::move(listing);
    QStringList noteIDs;
    for (const CardRef& r : refs)
        noteIDs << r.cardID;
    // Stays empty both when the book returns no notes and when reading them throws; either way the
    // card is added without a note.
    std::optional<QStringList> notes;
    try {
        auto reading = book->notes(noteIDs);
        notes = co_await std::move(reading);
    } catch (const std::exception&) {
        notes.reset(); // the note is simply not copied
    }
    if (notes) {
        const QString text = ContactsAppScript::mergedNote(*notes);
        if (!text.isEmpty()) {
            auto writing = step(QStringLiteral("copy note"), book->setNote(text, {newCard}));
            co_await std::move(writing);
        }
    }
    m_services.log().log(QStringLiteral("addAccount: image copied"));
    co_return newID;
}

QCoro::Task<void> PeopleListEdits::removeAccount(QString account, QString id)
{
    const WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the account removal"));
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const QStringList cards = m_list.cardIDs(id);
    auto listing = book->cards(cards);
    const QList<CardRef> refs = co_await std::move(listing);

    // Distinct accounts count, not cards. Cards in A, A and B make two accounts, so removing A
    // deletes two cards and leaves B; cards in A and A make one, and removing A is refused.
    QSet<QString> accounts;
    for (const CardRef& r : refs)
        accounts.insert(r.accountID);
    // Tested before the last-account rule, so naming an account the person is not in does nothing
    // instead of throwing.
    if (!accounts.contains(account))
        co_return;
    if (accounts.size() < 2)
        throw MergeError(MergeError::Code::lastAccount);

    QStringList deleted;
    for (const CardRef& r : refs) {
        if (r.accountID != account)
            continue;
        auto removal = book->deleteCard(r.cardID);
        co_await std::move(removal);
        deleted.append(r.cardID);
    }
    if (!self)
        co_return;
    // Rereads the ids taken before the removal, the deleted ones included, so that the list learns
    // what is gone.
    auto reread = m_list.refetch(cards);
    co_await std::move(reread);
    if (!self)
        co_return;

    // The first old card that still leads to a person decides who remains; the id passed in is
    // tried last.
    std::optional<Person> p;
    for (const QString& card : cards)
        if ((p = m_list.person(card)))
            break;
    if (!p)
        p = m_list.person(id);
    if (!p)
        co_return;
    // The person's id was the card of the removed account when that card
    // led: it now goes by a remaining card.
    m_services.aliasGoneCards(deleted << id, p->id());
    // A single remaining card needs no primary mark.
    if (p->memberIDs().size() < 2)
        co_return;
    // markPrimary writes the anchor of every member, so it is called only when the first card is
    // not marked already.
    const QString first = p->memberIDs().first();
    const QList<Person> records = rawRecords({first});
    if (!records.isEmpty() && records.first().isPrimaryCard())
        co_return;
    auto marking = markPrimary(first);
    co_await std::move(marking);
}

} // namespace sol
