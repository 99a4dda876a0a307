#pragma once
// CardChange: what a user changed in a card, put onto the card as it is now.
//
// An editor starts from a copy of the card (the base) and the user makes a
// new version of it (edited). Meanwhile another program (a sync tool, another
// window) may have rewritten the card. Writing `edited` back whole would undo
// that program's change; writing the difference between base and edited onto
// the card as it is now keeps it. Pure, on drafts; may run on any thread.
//
// Entries are matched by identifier (the store derives it from the entry's
// value, so an entry another program changed comes back as a new one). A
// field or entry the user left as it was takes the card's current version;
// one the user changed, added or removed takes the user's. Where the other
// program changed the same field or entry too (or removed an entry the user
// changed), the user's version wins and the change names it as a conflict,
// so that the card's current version can be kept before it is written over.
#include "SolContactsKit/Model/ContactDraft.h"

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
// and anchor URL.
Rebased rebase(const ContactDraft& base, const ContactDraft& edited, const ContactDraft& current);

} // namespace sol::CardChange
