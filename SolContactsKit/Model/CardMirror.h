#pragma once
// CardMirror: how the cards of one person (in several accounts) are made
// alike without dropping what only one of them holds. Pure, on drafts; may
// run on any thread.
//
// Entries are compared by kind and value, the way merging compares them:
// phones by their phone key, e-mail and web addresses by their trimmed,
// lower-cased text, postal addresses by street and postal code, linked
// accounts by their service and handle. Labels and identifiers play no part.
// The single values are the nine name and company texts (compared trimmed)
// and the birthday.
#include "SolContactsKit/Model/ContactDraft.h"

#include <QList>
#include <QStringList>

namespace sol::CardMirror {

// The content every card of the person gets after one card was saved:
// the saved card as it is now (`after`), then, from the other cards in
// order, each entry it does not hold by value and did not hold before the
// save (`before`: an entry held then and gone now was removed by the user),
// and each single value it lacks and lacked before the save. Where a single
// value conflicts the saved card wins. The saved card's identifiers stay;
// entries taken from the other cards get new ones and `isNew`.
ContactDraft afterSave(const ContactDraft& before, const ContactDraft& after, const QList<ContactDraft>& others);

// What writing forCard(content, target, edited) over the card `target`
// would drop, as the names of the kinds lost ("phone", "nickname",
// "birthday" ...), each once, in draft order; empty when the card loses
// nothing. An entry held by value with another label or other address parts
// counts as lost when its version would be written over. `edited` is the
// saved card before its save: an entry or single value the target shares
// with it changed or went with the user's edit, and counts as no loss.
QStringList lost(const ContactDraft& target, const ContactDraft& content, const ContactDraft& edited = {});

// `content` ready to be written to the card `target` was read from: its
// card id, no account, every entry the target holds by value written under
// the target's identifier (so that what a draft does not carry of it, such
// as an address's sub-locality, stays), the others as new entries; no other
// labels (they name the target's entries, which stay as they are). An entry
// the target holds by value that the user did not change (`edited` holds it
// as the content does) stays as the target has it, its own label and
// address parts included.
ContactDraft forCard(const ContactDraft& content, const ContactDraft& target, const ContactDraft& edited = {});

} // namespace sol::CardMirror
