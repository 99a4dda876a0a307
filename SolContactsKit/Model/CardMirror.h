#pragma once
// CardMirror: how the cards of one person (in several accounts) are made
// alike without dropping what only one of them holds, or what another
// program wrote to one of them. Pure, on drafts; may run on any thread.
//
// A save changes one card: the user's change is the difference from the
// card as the editor read it (`before`) to the saved version (`after`). Each
// other card gets that change as a change of its own (onto): its entries
// pair with the base's by EntryPairing (the same identifier, the same value
// key, then the only entry of a label left on each side), and the change is
// put onto the card as it is (CardChange::rebase). The card as it was when
// the user's copy was read is taken to be the base under the card's own
// identifiers: an entry the card holds in the place of one the user left or
// changed (paired by its label alone, the only one left on each side) is
// that card's own version of it, which another program may have written
// since, so a version the user left stays and the base's is not added
// beside it. An entry the user removed pairs by value only, so it never
// takes another entry of its label from another card. So an entry or single value of another card that the
// user did not change stays as that card has it now; one the user changed
// or removed there is changed or removed on it too; where the card had
// changed that entry or value itself, to another meaning, the change meets
// it (a conflict: the card's earlier version goes to the Trash before it is
// written over). What one card holds that no entry of the base stands for
// is added to every card, and a single value one card lacks is taken from
// the saved card (or, for the saved card, from the first other card that
// holds it).
#include "SolContactsKit/Model/ContactDraft.h"

#include <QList>
#include <QStringList>

namespace sol::CardMirror {

// The user's change from `before` to `after` as a change of the card
// `target`: `base` holds the entries of `before` that pair with the
// target's, under the target's identifiers, and of its single values only
// those the target holds; `edited` is `after` with the same identifiers (an
// entry of `before` the target lacks is new to it). Both carry the target's
// id, other labels and message-link marks, and no account.
struct Change
{
    ContactDraft base;
    ContactDraft edited;
};
Change onto(const ContactDraft& before, const ContactDraft& after, const ContactDraft& target);

// The content the saved card gets: `after` (the saved card, as the user
// saved it or as written), then of each other card, with the user's change
// put onto it, each entry that no entry of `before` or `after` stands for
// and whose value `after` does not hold (under that card's identifier, with
// `isNew`), and each single value `after` lacks that `before` lacked too.
ContactDraft afterSave(const ContactDraft& before, const ContactDraft& after, const QList<ContactDraft>& others);

// The kinds ("phone", "nickname", "birthday" ...) whose version on the card
// `target` writing forCard(content, target, edited) loses: an entry or
// single value whose change from `edited` (the saved card before its save)
// to `content` meets the target's own change of it (CardChange::rebase's
// conflicts). Empty when it loses nothing.
QStringList lost(const ContactDraft& target, const ContactDraft& content, const ContactDraft& edited);

// The card `target` with the change from `edited` to `content` put onto it
// (onto, then CardChange::rebase): what to write to it, as a change from
// `target` as it was read. No account.
ContactDraft forCard(const ContactDraft& content, const ContactDraft& target, const ContactDraft& edited);

// Sync from Primary writes the source's `content` over the card `target`
// (asChangeOf): the kinds the target loses by it, as an entry without a pair
// in the content (paired as in asChangeOf), a pair with another label or
// value key (a number only written another way is no loss; an address,
// another part), or a single value the content does not hold.
QStringList lostToSync(const ContactDraft& target, const ContactDraft& content);

// `content` as a change of the card read as `card`, to be written with
// PeopleListEdits' change write: its card id, no account, each entry under
// the identifier of the card's entry it pairs with (EntryPairing, every
// step), else, when `now` is given, of the entry of `now` (the card read
// again later) it pairs with, else a new one; the card's other labels and
// keys, and of its links the message-link marks of those kept. The change then meets
// each entry of the card as the same entry, whatever identifier the content
// carried (a merged draft's entries come from several cards).
ContactDraft asChangeOf(const ContactDraft& content, const ContactDraft& card, const ContactDraft* now = nullptr);

} // namespace sol::CardMirror
