#pragma once
// The people list's writing operations: saving, circles and hiding, the
// primary card, merging, accounts, photos and notes, moving between
// accounts, and the Trash.
//
// One PeopleListEdits belongs to one PeopleList and acts on it: it reads the
// list's records and lookups through the list's public functions, writes
// through the address book the list lends it (PeopleListServices), and
// re-reads or reloads the list afterwards. Callers reach it through the
// list: list.edits().save(draft). What only these operations use lives
// here: the count of writes per card that keeps Sync from Primary from
// overwriting a newer save, the other cards read with a copy for editing,
// and the optimistic circle and hidden changes with their undoing. The
// state the views observe (a bulk write's progress, the Trash list) stays
// on the list, with its setters.
//
// GUI thread only, like the list. Every operation runs its address-book
// calls one after another and stops at the first failure, which it passes
// on (a failed operation re-reads nothing); after each suspension it checks
// that the list still exists before it touches it again.
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/Model/ContactCircle.h"
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/PeopleList/PeopleListErrors.h"
#include "SolContactsKit/PeopleList/PeopleListServices.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace sol {

class PeopleList;

class PeopleListEdits
{
public:
    PeopleListEdits(PeopleList& list, PeopleListServices& services) : m_list(list), m_services(services) {}
    PeopleListEdits(const PeopleListEdits&) = delete;
    PeopleListEdits& operator=(const PeopleListEdits&) = delete;

    // ---- Saving (PeopleListEditsSave.cpp) ------------------------------------
    // What a draft is read for. Read for editing, a card of a person with
    // several cards is read with the person's other cards, which are kept
    // (the last few such reads) so that a save from that copy knows them as
    // they were when the user's copy was read.
    enum class DraftRead { forEditing, alone };
    // The card as an editable draft, as the address book reads it; absent
    // when no card has that identifier (another program deleted it). Any
    // other failure of the read is passed on; one of the other cards' reads
    // only leaves them unknown.
    QCoro::Task<std::optional<ContactDraft>> draft(QString id, DraftRead read = DraftRead::forEditing);
    // Writes the draft, then carries the user's change onto the person's
    // other cards (or re-reads the one card); returns the id under which the
    // list knows the written card. A person's cards need not hold the same
    // entries: each other card gets the user's change (entries and single
    // values added, changed, relabelled or removed) found on it as it was
    // read with the user's copy (CardMirror::forCard), put onto it as it is
    // now; what the user did not change stays as each card has it, and the
    // saved card takes nothing from the others. A card whose own version of
    // what the user changed differs from the one the user saw, or was changed
    // since, goes to the Trash first as it was (with a status notice), and
    // the user's version is written. Without a Trash such a save is refused
    // before anything is written.
    //
    // An existing card needs its base (the card as the editor read it):
    // only what the user changed from the base to the draft is written, onto
    // the card as it is now (CardChange::rebase, the one way an existing card
    // is written from a copy the user saw): what another program changed
    // meanwhile stays. Without a base only a new card is written; an
    // existing one is refused (std::logic_error). Where it changed the
    // same field or entry too, the card's version goes to the Trash first
    // (with a status notice) and the user's is written; without a Trash that
    // save is refused and nothing is written.
    QCoro::Task<QString> save(ContactDraft draft, std::optional<ContactDraft> base = std::nullopt);
    // Sync from Primary: writes the content of one card of the person
    // (`from`, else its first card) onto every other card and copies its
    // photo, then re-reads them. A card that loses entries or values of its
    // own goes to the Trash first as it was (with a status notice); without a
    // Trash that sync is refused and nothing is written. A card that a later
    // save began to write meanwhile is left to that save.
    QCoro::Task<void> mirrorCards(QString of, std::optional<QString> from = std::nullopt);
    // Reads the card's draft, applies the change, saves it: the change goes
    // onto the card as it is when it is written (see save with a base). The
    // change sets the user's own values only, never values shown earlier.
    QCoro::Task<void> update(QString cardID, std::function<void(ContactDraft&)> change);
    // Changes what the user saw. Read now, the card is made the base by
    // `shown`, which puts in what the user was shown of the kinds the change
    // touches (a kind's whole list of entries as shown, identifiers
    // included); `change` makes the user's version of that base (the user's
    // one change); save(edited, base) writes the difference onto the card as
    // it is at the write. CardChange::rebase pairs every entry: pairing by
    // label applies only where the user was shown one entry of that label,
    // and an entry shown that another program changed or removed meanwhile
    // meets its table (kept in the Trash first where both changed it), so
    // the change never acts on another entry.
    QCoro::Task<void> update(QString cardID, std::function<void(ContactDraft&)> shown,
                             std::function<void(ContactDraft&)> change);
    // Marks the entry with this id as former (or current again) by its label,
    // found by identifier alone (one another program changed meanwhile fails
    // as not found): for the card's dates, related names, social and
    // messaging entries, of which a draft holds the labels only.
    QCoro::Task<void> setFormer(bool former, QString fieldID, QString cardID);
    // Deletes the contact outright (no Trash copy), then reloads.
    QCoro::Task<void> deleteContact(QString id);

    // ---- Circles, hiding, the primary card (PeopleListEditsCircles.cpp) ------
    // The size of a circle: its people and those of every closer circle.
    qint64 count(ContactCircle inCircle) const;
    // The people whose circle is exactly this one, in list order.
    QList<Person> people(ContactCircle in) const;
    // Whether the person may be placed in the circle without any circle
    // growing past its limit (circles nest).
    bool hasRoom(std::optional<ContactCircle> in, const QString& excluding) const;
    // Change every card of the person, showing the change at once; a failed
    // write puts each card's own earlier value back and is passed on.
    QCoro::Task<void> setCircle(std::optional<ContactCircle> circle, QString id);
    QCoro::Task<void> setHidden(bool hidden, QString id);
    // Gives the primary mark to this card alone among its person's cards.
    QCoro::Task<void> markPrimary(QString cardID);
    // The card's SolID, generated and written when it has none.
    QCoro::Task<QString> ensureSolID(QString cardID);

    // ---- Merging (PeopleListEditsMerge.cpp) ----------------------------------
    // The cards a merge would keep and those it would remove.
    std::pair<QList<Person>, QList<Person>> mergePlan(const QStringList& ids, const QString& into) const;
    // Folds the people into one: one card per account, each given the
    // combined content and one anchor; the other cards are removed after
    // one Trash entry has kept them. Without a Trash store, a merge that
    // would remove cards fails before writing anything.
    // A merge whose kept cards would be too large for the address book to
    // read back fails before writing anything (AddressBookError tooLarge).
    // `bases` are the cards as the draft was made from them (a merge sheet's
    // reads, in the sheet's order): the draft is then the sheet's change of
    // the content those cards gave, put onto the content the cards give when
    // the merge writes; each kept card gets it as a change from its own base
    // (PeopleListEdits' change write: what another program wrote to it
    // meanwhile stays, a change of the same entry keeps the card's version in
    // the Trash first). Without them, the draft is written as it is.
    // `noteBase` is the note as the sheet read it: the note given is then a
    // change of it, put onto the people's notes as they are when the merge
    // writes (a note another program changed too keeps the kept cards'
    // unseen notes in the Trash first; without a Trash that merge is
    // refused).
    QCoro::Task<MergeResult> merge(QStringList ids, QString into, std::optional<ContactDraft> draft = std::nullopt,
                                   std::optional<QString> note = std::nullopt,
                                   std::optional<QByteArray> photo = std::nullopt,
                                   QList<ContactDraft> bases = {}, std::optional<QString> noteBase = std::nullopt);
    // Throws AddressBookError tooLarge when merge() with these arguments
    // would fail so: the same check on the same kept cards, writing nothing.
    // Without a note, the cards' notes are read as the merge reads them.
    // A stop requested ends the check early, having found nothing.
    QCoro::Task<void> checkMerge(QStringList ids, QString into, ContactDraft draft, std::optional<QString> note,
                                 std::optional<QByteArray> photo, std::stop_token stop = {});

    // ---- Accounts (PeopleListEditsAccounts.cpp) ------------------------------
    // Adds a card for the person in the account: a copy of its first card (or
    // of the draft) with its anchor, photo and note. Returns the new card's id.
    QCoro::Task<QString> addAccount(QString account, QString id, std::optional<ContactDraft> draft = std::nullopt);
    // Deletes the person's cards in the account; never its last account.
    QCoro::Task<void> removeAccount(QString account, QString id);

    // ---- Photos and notes (PeopleListEditsPhotos.cpp) ------------------------
    // The distinct pictures of the person's cards, first occurrence first;
    // never fails (a failed read gives none).
    QCoro::Task<QList<QByteArray>> cardPhotos(QString of);
    // Writes the contact photo, then reloads the list.
    QCoro::Task<void> setContactPhoto(QByteArray picture, QString id);
    // The notes of all the person's cards, in card order, merged into one
    // text; absent when the scripting channel is off.
    QCoro::Task<std::optional<QString>> note(QString id);
    // Writes the text, unchanged, as the note of every card of the person.
    // With a base (the note as the user saw it): a note nobody else changed
    // meanwhile is written; one another program changed too keeps its
    // cards' versions in the Trash first (with a status notice), and without
    // a Trash the write is refused and nothing is written.
    QCoro::Task<void> setNote(QString text, QString id, std::optional<QString> base = std::nullopt);

    // ---- Moving between accounts (PeopleListEditsMove.cpp) -------------------
    // Copies the people to the account, or moves them there (their cards
    // merged into one card in that account, the others to the Trash). Goes on
    // past one person's failure and throws the first one at the end.
    QCoro::Task<void> move(QStringList ids, QString toAccount, bool copy);
    // Moves one person; returns the ids to re-read.
    QCoro::Task<QStringList> moveOne(Person person, QList<CardRef> cards, QString toAccount,
                                     QHash<QString, QString> names);

    // ---- The Trash (PeopleListEditsTrash.cpp) --------------------------------
    // The Trash store, handed over by the app once the cloud folder is ready.
    // Every assignment reloads the list's trashItems (without waiting for it).
    void setTrash(std::shared_ptr<ContactTrash> trash);
    // Writes each person's cards into one Trash file, then deletes them.
    // Goes on past one person's failure and throws the first one at the end.
    QCoro::Task<void> moveToTrash(QStringList ids);
    // Adds the entry's cards back to their accounts and removes the file;
    // returns the restored person's id as the list knows it afterwards.
    QCoro::Task<std::optional<QString>> restore(TrashItem item);
    QCoro::Task<void> deleteFromTrash(TrashItem item);
    QCoro::Task<void> emptyTrash();
    // Never fails: an unreadable Trash lists nothing.
    QCoro::Task<void> loadTrash();
    // Keeps the card as it is, with `note` as its note, in the Trash, before a held note is
    // written over that note; throws when there is no Trash or the card can't be read.
    QCoro::Task<void> keepCardNote(QString cardID, QString note);
    // The Trash cards of the given cards, each with its vCard at the same
    // position, its account's name (or id) and its note from the notes read
    // for allCards, in that order.
    static QList<TrashFile::Card> trashCards(const QList<CardRef>& cards, const QList<QByteArray>& vCards,
                                             const QList<CardRef>& allCards, const std::optional<QStringList>& notes,
                                             const QHash<QString, QString>& names);

private:
    // Saves through the list count per card, so that a mirror can tell that
    // a card was written again after it read its source.
    quint64 beginCardWrite(const QString& cardID);
    // A saved change as the person's other cards get it: the saved card as
    // the user's copy had it and as the user saved it, and the other cards
    // as they were read with that copy, by card id (a card missing there is
    // taken as it is when the change reaches it).
    struct SavedChange
    {
        ContactDraft before;
        ContactDraft after;
        QHash<QString, ContactDraft> bases;
        // One reading of the numbers of all of these and of the cards as
        // the save read them: the mirror's steps and writes share it.
        EntryPairing::SharedReading phones{};
    };
    // What mirrorCards and a save's mirror share. After a save each other
    // card gets the user's change; else the source's content as it is.
    QCoro::Task<void> makeAlike(QString of, std::optional<QString> from, std::optional<SavedChange> saved);
    // Puts the cards' current versions into one Trash file before a mirror
    // overwrites them, and says so on the status line; `why` ends the notice
    // ("the save", "Sync from Primary"). `notes`, the cards' notes in the
    // order of cardIDs, go with them when given.
    QCoro::Task<void> keepEarlierVersions(QStringList cardIDs, QString personName, QString why,
                                          std::optional<QStringList> notes = std::nullopt);
    // Puts the file into the Trash, then deletes its cards (`cardIDs`: the card of each of the
    // file's cards, in its order), each only while it is the version the file keeps: a card
    // another program changed since its copy was read is read again (with its note), the file is
    // replaced by one that keeps that version, and the delete is made again from it. No card is
    // deleted before the Trash holds it as it is; a failure leaves the cards not yet deleted in
    // place and the Trash file as it was last written.
    QCoro::Task<void> trashThenDelete(TrashFile file, QStringList cardIDs);
    // Writes the change from `base` to `edited` onto the card as it is now
    // (AddressBook::saveChange). Where another program changed the same
    // details, the card's version goes to the Trash first and the change is
    // written onto it; without a Trash that is refused and nothing is
    // written. Returns the written card's id. Numbers are read by `phones`
    // where given (the reading of the save or merge the write is part of).
    QCoro::Task<QString> writeChange(ContactDraft base, ContactDraft edited, QString why,
                                     EntryPairing::SharedReading phones = {});
    // The names of the cards' accounts (or their ids), each once, in card order.
    QStringList cardAccountNames(const QStringList& cardIDs) const;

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

    // A draft read for editing with the person's other cards read with it.
    struct ReadTogether
    {
        ContactDraft copy;
        QHash<QString, ContactDraft> others;
    };
    // The other cards read with the card's copy `copy` (the latest such read
    // whose copy is that one); empty when none was kept.
    QHash<QString, ContactDraft> othersReadWith(const ContactDraft& copy) const;

    PeopleList& m_list;
    PeopleListServices& m_services;
    // The last reads for editing of a card of a person with several cards,
    // oldest first.
    QList<ReadTogether> m_readsTogether;
    // The count of writes per card, stamped by beginCardWrite.
    QHash<QString, quint64> m_cardWrites;
    quint64 m_cardWriteCount = 0;
};

} // namespace sol
