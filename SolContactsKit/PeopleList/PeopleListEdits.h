#pragma once
// The people list's writing operations: saving, circles and hiding, the
// primary card, merging, accounts, photos and notes, moving between
// accounts, and the Trash.
//
// One PeopleListEdits belongs to one PeopleList and acts on it: it reads the
// list's records and lookups, writes through the list's address book, and
// re-reads or reloads the list afterwards. The list's public operations of
// the same names forward here one to one; their contracts are written where
// the list declares them. What only these operations use lives here: the
// count of writes per card that keeps a mirror from overwriting a newer
// save, and the optimistic circle and hidden changes with their undoing. The
// state the views observe (a bulk write's progress, the Trash list) stays on
// the list, with its setters.
//
// GUI thread only, like the list. Every operation runs its address-book
// calls one after another and stops at the first failure, which it passes
// on; after each suspension it checks that the list still exists before it
// touches it again.
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/Model/ContactCircle.h"
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/PeopleList/PeopleListErrors.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace sol {

class PeopleList;

class PeopleListEdits
{
public:
    explicit PeopleListEdits(PeopleList& list) : m_list(list) {}
    PeopleListEdits(const PeopleListEdits&) = delete;
    PeopleListEdits& operator=(const PeopleListEdits&) = delete;

    // ---- Saving (PeopleListEditsSave.cpp) ------------------------------------
    QCoro::Task<std::optional<ContactDraft>> draft(QString id);
    QCoro::Task<QString> save(ContactDraft draft);
    QCoro::Task<void> mirrorCards(QString of, std::optional<QString> from);
    QCoro::Task<void> update(QString cardID, std::function<void(ContactDraft&)> change);
    QCoro::Task<void> setFormer(bool former, QString fieldID, QString cardID);
    QCoro::Task<void> deleteContact(QString id);

    // ---- Circles, hiding, the primary card (PeopleListEditsCircles.cpp) ------
    qint64 count(ContactCircle inCircle) const;
    QList<Person> people(ContactCircle in) const;
    bool hasRoom(std::optional<ContactCircle> in, const QString& excluding) const;
    QCoro::Task<void> setCircle(std::optional<ContactCircle> circle, QString id);
    QCoro::Task<void> setHidden(bool hidden, QString id);
    QCoro::Task<void> markPrimary(QString cardID);
    QCoro::Task<QString> ensureSolID(QString cardID);

    // ---- Merging (PeopleListEditsMerge.cpp) ----------------------------------
    std::pair<QList<Person>, QList<Person>> mergePlan(const QStringList& ids, const QString& into) const;
    QCoro::Task<MergeResult> merge(QStringList ids, QString into, std::optional<ContactDraft> draft,
                                   std::optional<QString> note, std::optional<QByteArray> photo);

    // ---- Accounts (PeopleListEditsAccounts.cpp) ------------------------------
    QCoro::Task<QString> addAccount(QString account, QString id, std::optional<ContactDraft> draft);
    QCoro::Task<void> removeAccount(QString account, QString id);

    // ---- Photos and notes (PeopleListEditsPhotos.cpp) ------------------------
    QCoro::Task<QList<QByteArray>> cardPhotos(QString of);
    QCoro::Task<void> setContactPhoto(QByteArray picture, QString id);
    QCoro::Task<std::optional<QString>> note(QString id);
    QCoro::Task<void> setNote(QString text, QString id);

    // ---- Moving between accounts (PeopleListEditsMove.cpp) -------------------
    QCoro::Task<void> move(QStringList ids, QString toAccount, bool copy);
    QCoro::Task<QStringList> moveOne(Person person, QList<CardRef> cards, QString toAccount,
                                     QHash<QString, QString> names);

    // ---- The Trash (PeopleListEditsTrash.cpp) --------------------------------
    void setTrash(std::shared_ptr<ContactTrash> trash);
    QCoro::Task<void> moveToTrash(QStringList ids);
    QCoro::Task<std::optional<QString>> restore(TrashItem item);
    QCoro::Task<void> deleteFromTrash(TrashItem item);
    QCoro::Task<void> emptyTrash();
    QCoro::Task<void> loadTrash();
    static QList<TrashFile::Card> trashCards(const QList<CardRef>& cards, const QList<QByteArray>& vCards,
                                             const QList<CardRef>& allCards,
                                             const std::optional<QStringList>& notes,
                                             const QHash<QString, QString>& names);

private:
    // Saves through the list count per card, so that a mirror can tell that
    // a card was written again after it read its source.
    quint64 beginCardWrite(const QString& cardID);

    // The optimistic changes of one person's cards, and their undoing with
    // each card's own earlier record.
    void patchCircle(std::optional<ContactCircle> circle, const QString& of);
    void patchHidden(bool hidden, const QString& of);
    void revertCircle(const QList<Person>& to, const QString& of);
    void revertHidden(const QList<Person>& to, const QString& of);
    // What setCircle and setHidden share: shows the change (patch), writes
    // every card of the person, and on a failed write gives each card its
    // own earlier record back (revert) and passes the failure on.
    QCoro::Task<void> changeEveryCard(QString id, std::function<void()> patch,
                                      std::function<void(const QList<Person>&)> revert,
                                      std::function<QCoro::Task<void>(AddressBook&, QString)> write);

    // The cards a merge works on: the kept person's first card, then the
    // cards of each id in order, each once.
    QStringList mergeCardList(const QStringList& ids, const QString& into) const;
    // The first record of raw for each id that has one, in order.
    QList<Person> rawRecords(const QStringList& ids) const;

    // addAccount without re-reading the list afterwards: a bulk move re-reads
    // every person it touched once at its end instead.
    QCoro::Task<QString> addAccountCard(QString account, QString id, std::optional<ContactDraft> draft);
    // The people the ids name, in the order of their first id, each once.
    QList<Person> distinctPeople(const QStringList& ids) const;
    // Each account's name by its id, for the Trash files the writes make; of
    // two accounts with one id, the first counts.
    QHash<QString, QString> accountNames() const;

    PeopleList& m_list;
    // The count of writes per card, stamped by beginCardWrite.
    QHash<QString, quint64> m_cardWrites;
    quint64 m_cardWriteCount = 0;
};

} // namespace sol
