#pragma once
// CardChange: what a user changed in a card, put onto the card as it is now.
//
// An editor starts from a copy of the card (the base) and the user makes a
// new version of it (edited). Meanwhile another program (a sync tool, another
// device, another window) may have rewritten the card. Writing `edited` back
// whole would undo that program's change; writing the difference between base
// and edited onto the card as it is now (current) keeps it. This is the only
// way an existing card is written from a copy the user saw
// (PeopleListEdits::save with a base, AddressBook::saveChange). Pure, on
// drafts; may run on any thread.
//
// Entries are paired across the three versions by EntryPairing (its header
// is the rule): by identifier, by meaning (the kind's value key), by the
// user's new value (the same change made on both sides), then as the only
// entry of a label left on each side, each entry's keys computed once and
// pairs found through hashes, so the cost grows with the card, not with its
// square. Each entry of the base then goes three ways:
//
//   | the user   | the other program                 | result                        |
//   |------------|-----------------------------------|-------------------------------|
//   | kept       | kept, changed or removed          | the other program's version   |
//   | changed    | kept                              | the user's                    |
//   | changed    | only rewritten (same meaning)     | the user's, no conflict       |
//   | relabelled | only rewritten (same meaning)     | the user's label on the card's|
//   |            |                                   | form of the value             |
//   | changed    | changed alike (same meaning)      | one entry, the user's         |
//   | changed    | changed (to another meaning)      | the user's; conflict          |
//   | changed    | removed                           | the user's; conflict          |
//   | removed    | kept or only rewritten            | removed                       |
//   | removed    | changed                           | removed; conflict             |
//
// A value both sides brought (an entry added, or changed to a new value)
// is one entry, the user's version, in the card's place: both added it;
// the user added what the other program changed an entry into; both
// changed one entry to it. Where the other side gave it another meaning
// (another label) that is a conflict: the user's label is written and the
// card's version goes to the Trash. Where the other program wrote what the
// user wrote (the same relabel, or an entry added or changed to the label
// and value the user gave an entry) it is one entry, the user's, and no
// conflict. Labels that differ only in capitals are one label.
//
// An entry's meaning is its label with its value as its kind compares it
// (a phone's number with its country code, as one PhoneReading reads every
// number of the three: a number written nationally or with its code is the
// same number, another code is another number); "only rewritten" is the
// same meaning in another form. A conflict
// tells the caller to keep the card as it is (the Trash) before the user's
// version is written over it. Each single field (each name part, company,
// department, title, nickname, the birthday) is one entry: untouched by the
// user it takes the card's current value. The card's dates, related names,
// social and messaging entries keep their values (a draft writes only their
// labels): the user's relabel goes onto the entry paired with the one the
// user saw, even after the other program rewrote its value; both relabelling
// it otherwise is a conflict; one the card no longer holds is passed over.
// The result's order is the card's as it is now, with the user's new
// entries where the user put them.
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/PhoneReading.h"

#include <QList>
#include <QStringList>

namespace sol::CardChange {

struct Rebased
{
    // The card to write: `current` with the user's change.
    ContactDraft draft;
    // What both changed, as the names of the kinds ("phone", "nickname",
    // "birthday", "label" ...), each once, in draft order; empty when the
    // change and the card's new content do not meet.
    QStringList conflicts;
};

// The change from `base` to `edited` applied to `current`. Where a list of
// entries is as it was in `base`, the result takes the user's list as it
// stands (order included). The result keeps `edited`'s identifier, account
// and anchor URL. rebase(base, base, current) is `current`;
// rebase(base, edited, base) is `edited`.
Rebased rebase(const ContactDraft& base, const ContactDraft& edited, const ContactDraft& current);
// The same with the numbers read by `phones`, a reading of every number of
// the three (and of whatever else the caller compares them with).
Rebased rebase(const ContactDraft& base, const ContactDraft& edited, const ContactDraft& current,
               const PhoneReading& phones);

} // namespace sol::CardChange
