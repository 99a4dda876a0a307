// The list's side of its writing operations: each public operation hands
// over to the list's PeopleListEdits, and the state the writes show the views
// (a bulk write's progress, the Trash list) is set here, where it is held.
#include "SolContactsKit/PeopleList/PeopleList.h"

namespace sol {

// ---- Saving -------------------------------------------------------------------
QCoro::Task<std::optional<ContactDraft>> PeopleList::draft(QString id) { return m_edits.draft(std::move(id)); }
QCoro::Task<QString> PeopleList::save(ContactDraft draft) { return m_edits.save(std::move(draft)); }
QCoro::Task<void> PeopleList::mirrorCards(QString of, std::optional<QString> from)
{
    return m_edits.mirrorCards(std::move(of), std::move(from));
}
QCoro::Task<void> PeopleList::update(QString cardID, std::function<void(ContactDraft&)> change)
{
    return m_edits.update(std::move(cardID), std::move(change));
}
QCoro::Task<void> PeopleList::setFormer(bool former, QString fieldID, QString cardID)
{
    return m_edits.setFormer(former, std::move(fieldID), std::move(cardID));
}
QCoro::Task<void> PeopleList::deleteContact(QString id) { return m_edits.deleteContact(std::move(id)); }

// ---- Circles, hiding, the primary card -------------------------------------------
qint64 PeopleList::count(ContactCircle inCircle) const { return m_edits.count(inCircle); }
QList<Person> PeopleList::people(ContactCircle in) const { return m_edits.people(in); }
bool PeopleList::hasRoom(std::optional<ContactCircle> in, const QString& excluding) const
{
    return m_edits.hasRoom(in, excluding);
}
QCoro::Task<void> PeopleList::setCircle(std::optional<ContactCircle> circle, QString id)
{
    return m_edits.setCircle(circle, std::move(id));
}
QCoro::Task<void> PeopleList::setHidden(bool hidden, QString id) { return m_edits.setHidden(hidden, std::move(id)); }
QCoro::Task<void> PeopleList::markPrimary(QString cardID) { return m_edits.markPrimary(std::move(cardID)); }
QCoro::Task<QString> PeopleList::ensureSolID(QString cardID) { return m_edits.ensureSolID(std::move(cardID)); }

// ---- Merging and accounts ---------------------------------------------------------
std::pair<QList<Person>, QList<Person>> PeopleList::mergePlan(const QStringList& ids, const QString& into) const
{
    return m_edits.mergePlan(ids, into);
}
QCoro::Task<MergeResult> PeopleList::merge(QStringList ids, QString into, std::optional<ContactDraft> draft,
                                           std::optional<QString> note, std::optional<QByteArray> photo)
{
    return m_edits.merge(std::move(ids), std::move(into), std::move(draft), std::move(note), std::move(photo));
}
QCoro::Task<QString> PeopleList::addAccount(QString account, QString id, std::optional<ContactDraft> draft)
{
    return m_edits.addAccount(std::move(account), std::move(id), std::move(draft));
}
QCoro::Task<void> PeopleList::removeAccount(QString account, QString id)
{
    return m_edits.removeAccount(std::move(account), std::move(id));
}

// ---- Photos, notes, moving between accounts -----------------------------------------
QCoro::Task<QList<QByteArray>> PeopleList::cardPhotos(QString of) { return m_edits.cardPhotos(std::move(of)); }
QCoro::Task<void> PeopleList::setContactPhoto(QByteArray picture, QString id)
{
    return m_edits.setContactPhoto(std::move(picture), std::move(id));
}
QCoro::Task<std::optional<QString>> PeopleList::note(QString id) { return m_edits.note(std::move(id)); }
QCoro::Task<void> PeopleList::setNote(QString text, QString id)
{
    return m_edits.setNote(std::move(text), std::move(id));
}
QCoro::Task<void> PeopleList::move(QStringList ids, QString toAccount, bool copy)
{
    return m_edits.move(std::move(ids), std::move(toAccount), copy);
}
QCoro::Task<QStringList> PeopleList::moveOne(Person person, QList<CardRef> cards, QString toAccount,
                                             QHash<QString, QString> names)
{
    return m_edits.moveOne(std::move(person), std::move(cards), std::move(toAccount), std::move(names));
}

// ---- The Trash ----------------------------------------------------------------------
void PeopleList::setTrash(std::shared_ptr<ContactTrash> trash) { m_edits.setTrash(std::move(trash)); }
QCoro::Task<void> PeopleList::moveToTrash(QStringList ids) { return m_edits.moveToTrash(std::move(ids)); }
QCoro::Task<std::optional<QString>> PeopleList::restore(TrashItem item) { return m_edits.restore(std::move(item)); }
QCoro::Task<void> PeopleList::deleteFromTrash(TrashItem item) { return m_edits.deleteFromTrash(std::move(item)); }
QCoro::Task<void> PeopleList::emptyTrash() { return m_edits.emptyTrash(); }
QCoro::Task<void> PeopleList::loadTrash() { return m_edits.loadTrash(); }
QList<TrashFile::Card> PeopleList::trashCards(const QList<CardRef>& cards, const QList<QByteArray>& vCards,
                                              const QList<CardRef>& allCards,
                                              const std::optional<QStringList>& notes,
                                              const QHash<QString, QString>& names)
{
    return PeopleListEdits::trashCards(cards, vCards, allCards, notes, names);
}

// ---- The state the writes show ----------------------------------------------------
void PeopleList::setBulkProgress(const std::optional<BulkProgress>& progress)
{
    m_bulkProgress = progress;
    emit bulkProgressChanged();
}

void PeopleList::setTrashItems(const QList<TrashItem>& items)
{
    assign(m_trashItems, items, &PeopleList::trashItemsChanged);
}

void PeopleList::setTrashProgress(const std::optional<TrashProgress>& progress)
{
    m_trashProgress = progress;
    emit trashProgressChanged();
}

} // namespace sol
