// Copying and moving people between accounts. A copy gives each person a
// card in the target account; a move merges all the person's cards into one
// card there and takes the cards of the other accounts out, into a Trash
// file first. The loop goes on past one person's failure.
#include "SolContactsKit/PeopleList/PeopleListEdits.h"

#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/Model/CardMirror.h"
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/UnicodeText.h"

#include <QPointer>

namespace sol {

QList<Person> PeopleListEdits::distinctPeople(const QStringList& ids) const
{
    // Two ids of one person (two of its cards) name that person once.
    QList<Person> people;
    QSet<QString> resolved;
    for (const QString& id : ids) {
        std::optional<Person> p = m_list.person(id);
        if (!p || resolved.contains(p->id()))
            continue;
        resolved.insert(p->id());
        people.append(*p);
    }
    return people;
}

QCoro::Task<void> PeopleListEdits::move(QStringList ids, QString toAccount, bool copy)
{
    // One person is the whole step: asked to stop, the move ends the person
    // it is moving and leaves the rest where they are.
    WorkUnderWay::Job job =
        m_list.work().begin(copy ? QStringLiteral("the copy") : QStringLiteral("the move"), WorkUnderWay::Steps::whole);
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const SolLog log = m_services.log();

    const QHash<QString, QString> names = accountNames();
    const QString targetName = names.contains(toAccount) ? names.value(toAccount) : QStringLiteral("the account");

    const QList<Person> people = distinctPeople(ids);
    if (people.isEmpty())
        co_return;

    m_services.setBulkProgress(PeopleList::BulkProgress{(copy ? QStringLiteral("Copying") : QStringLiteral("Moving"))
                                                            + QStringLiteral(" to ") + targetName,
                                                        0, int(people.size())});

    QStringList collected;
    // Each moved person's cards before the move and the ids it may go by
    // after it (the cards kept in the target first).
    QList<std::pair<QStringList, QStringList>> moved;
    std::exception_ptr firstFailure;
    qint64 done = 0;
    job.setProgress(0, people.size());
    for (const Person& p : std::as_const(people)) {
        if (job.stopAsked()) {
            log.log(QStringLiteral("move to account stopped after %1 of %2 people").arg(done).arg(people.size()));
            break;
        }
        const QStringList personCards = m_list.cardIDs(p.id());
        collected.append(personCards);
        if (!copy)
            moved.append({personCards, personCards});
        try {
            const QList<CardRef> cards = co_await book->cards(personCards);
            QSet<QString> accounts;
            for (const CardRef& c : cards)
                accounts.insert(c.accountID);
            if (copy) {
                if (!accounts.contains(toAccount)) {
                    auto adding = addAccountCard(toAccount, p.id(), std::nullopt);
                    collected.append(co_await std::move(adding));
                }
            } else if (accounts != QSet<QString>{toAccount}) {
                auto moving = moveOne(p, cards, toAccount, names);
                const QStringList kept = co_await std::move(moving);
                collected.append(kept);
                moved.last().second = kept + personCards;
            }
        } catch (const std::exception& e) {
            log.error(QStringLiteral("move to account failed for one person: ") + describe(e));
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
        if (!self)
            co_return;
        job.setProgress(++done, people.size());
        if (std::optional<BulkProgress> progress = m_list.bulkProgress()) {
            ++progress->done;
            m_services.setBulkProgress(progress);
        }
    }

    co_await m_list.refetch(collected);
    if (!self)
        co_return;
    // A person moved out of the account of its leading card goes by a kept
    // card now; its old ids lead there.
    for (const auto& [before, after] : std::as_const(moved)) {
        const auto survivor = std::find_if(after.cbegin(), after.cend(),
                                           [this](const QString& id) { return m_list.person(id).has_value(); });
        if (survivor != after.cend())
            m_services.aliasGoneCards(before, *survivor);
    }
    co_await loadTrash();
    if (!self)
        co_return;
    m_services.setBulkProgress(std::nullopt);
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

QCoro::Task<QStringList> PeopleListEdits::moveOne(Person person, QList<CardRef> cards, QString toAccount,
                                                  QHash<QString, QString> names)
{
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    std::shared_ptr<ContactTrash> store = m_services.trashStore();
    const SolLog log = m_services.log();
    const QStringList ids = m_list.cardIDs(person.id());

    // The cards of the other accounts are deleted at the end; without a Trash
    // store nothing would keep a copy of them (dates, relations, pictures the
    // merged card does not carry), so the person is not moved at all.
    const QList<CardRef> ordered = m_list.sortCardRefs(cards, ids);
    QList<CardRef> toRemove;
    for (const CardRef& c : ordered)
        if (c.accountID != toAccount)
            toRemove.append(c);
    if (!toRemove.isEmpty() && !store)
        throw MergeError(MergeError::Code::noTrashForMove);

    // A card another program deleted meanwhile is passed over; any other
    // failure of a read ends this person's move.
    QList<ContactDraft> drafts;
    for (const QString& id : ids) {
        auto reading = draft(id, DraftRead::alone);
        std::optional<ContactDraft> read = co_await std::move(reading);
        if (read)
            drafts.append(std::move(*read));
    }
    if (drafts.isEmpty())
        throw MergeError(MergeError::Code::notFound);
    const ContactDraft merged = ContactDraft::merged(drafts);
    // The notes are read before anything is written, so a person whose notes cannot be read is
    // not moved at all; what is written comes from a second read, once the card is written.
    auto readingNotes = book->notes(cardIDsOf(ordered));
    co_await std::move(readingNotes);

    QStringList result;
    QList<CardRef> kept;
    const auto keptCard = std::find_if(ordered.cbegin(), ordered.cend(),
                                       [&](const CardRef& c) { return c.accountID == toAccount; });
    if (keptCard != ordered.cend()) {
        const QString unified = keptCard->unifiedID;
        // Written as a change from the kept card as it was read, each entry
        // under the identifier of the card's entry it pairs with: what
        // another program wrote to it since stays, and a change of the same
        // entry keeps the card's version in the Trash first.
        const auto read = std::find_if(drafts.cbegin(), drafts.cend(),
                                       [&](const ContactDraft& d) { return d.id == keptCard->cardID; });
        if (read == drafts.cend())
            throw MergeError(MergeError::Code::notFound);
        auto saving = writeChange(*read, CardMirror::asChangeOf(merged, *read), QStringLiteral("the move"));
        co_await std::move(saving);
        for (const CardRef& c : ordered)
            if (c.unifiedID == unified)
                kept.append(c);
    } else {
        auto adding = addAccountCard(toAccount, person.id(), merged);
        const QString newID = co_await std::move(adding);
        result.append(newID);
        auto reading = book->cards(QStringList{newID});
        kept = co_await std::move(reading);
    }

    QList<CardRef> keptInTarget;
    for (const CardRef& c : std::as_const(kept))
        if (c.accountID == toAccount)
            keptInTarget.append(c);
    // The notes as they are once the card is written, read again: a note another program wrote
    // while the move wrote the card is merged in, not written over. A kept card that holds the
    // merged note already is left as it is.
    auto readingAgain = book->notes(cardIDsOf(ordered));
    const std::optional<QStringList> notes = co_await std::move(readingAgain);
    const std::optional<QString> mergedNote = notes ? std::optional<QString>(ContactsAppScript::mergedNote(*notes))
                                                    : std::nullopt;
    if (mergedNote && !mergedNote->isEmpty()) {
        QStringList targets;
        for (const CardRef& c : std::as_const(keptInTarget)) {
            const auto at = std::find_if(ordered.cbegin(), ordered.cend(),
                                         [&](const CardRef& o) { return o.cardID == c.cardID; });
            if (at == ordered.cend() || notes->value(at - ordered.cbegin()).trimmed() != *mergedNote)
                targets << c.cardID;
        }
        if (!targets.isEmpty()) {
            auto writing = book->setNote(*mergedNote, targets);
            co_await std::move(writing);
        }
    }

    if (!toRemove.isEmpty()) {
        auto readingVCards = book->vCards(cardIDsOf(toRemove));
        const QList<QByteArray> vCards = co_await std::move(readingVCards);
        QStringList fromAccounts;
        for (const CardRef& c : std::as_const(toRemove)) {
            const QString name = names.contains(c.accountID) ? names.value(c.accountID) : c.accountID;
            if (!fromAccounts.contains(name))
                fromAccounts.append(name);
        }
        std::sort(fromAccounts.begin(), fromAccounts.end(),
                  [](const QString& a, const QString& b) { return compareCodePoints(a, b) < 0; });
        TrashFile file;
        file.version = 1;
        file.name = text::isolatedIfSteering(person.displayName()) + QStringLiteral(" (from ") + fromAccounts.join(QStringLiteral(", "))
                    + QStringLiteral(")");
        file.deletedAt = QDateTime::currentDateTimeUtc();
        file.cards = trashCards(toRemove, vCards, ordered, notes, names);
        // Each card goes only as the Trash keeps it.
        auto trashing = trashThenDelete(std::move(file), cardIDsOf(toRemove));
        co_await std::move(trashing);
    }

    for (const CardRef& c : std::as_const(keptInTarget)) {
        auto mapping = book->unifiedID(c.cardID);
        const std::optional<QString> unified = co_await std::move(mapping);
        result.append(unified.value_or(c.cardID));
    }
    log.log(QStringLiteral("moved one person: kept %1, removed %2").arg(kept.size()).arg(toRemove.size()));
    co_return result;
}

} // namespace sol
