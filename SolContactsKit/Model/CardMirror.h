#pragma once
// CardMirror: how the user's change of one card of a person (in several
// accounts) reaches the person's other cards, and how Sync from Primary
// writes one card's content over them. Pure, on drafts; may run on any thread.
//
// A save changes one card: the user's change is the difference from the
// card as the editor read it (`before`) to the saved version (`after`). The
// person's cards need not hold the same entries, so each other card gets
// that change as a change of its own, three ways: from the card as it was
// read when the user's copy was read (its base), the base with the user's
// change (onto, then CardChange::rebase) is put onto the card as it is now
// (CardChange::rebase again). Entries pair by EntryPairing across the
// cards; an entry the user changed or removed only by identifier or value
// (a number: the same number), never by its label alone. So what the user
// did not change stays exactly as each card has it, part by part (another
// program's writes included, before the user's copy was read or after): the
// card's label of a number whose value alone the user changed, its form of a
// number the user only relabelled, its entry of a number the user adds that
// it holds already. An entry or single value the user added, changed or
// removed is added, changed or removed on the card (a change of an entry the
// card lacks is new to it), and a date, related name, social or
// messaging entry the user relabelled (marked former included) is
// relabelled on the card's entry it pairs with; where the card's own
// version of what the user changed is not the one the user saw, or another
// program changed it since, that version is lost (the caller keeps the card
// in the Trash first).
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/PhoneReading.h"

#include <QList>
#include <QStringList>

namespace sol::CardMirror {

// The user's change from `before` to `after` as a change of the card
// `target`: `base` holds the target's entries that pair with entries of
// `before`, `edited` those the user left as the target has them and those
// the user changed as the user did, under the target's identifiers, without
// the entries the user left that the target lacks (the user's other changes
// are new to it) and without a value the user brought that the target holds
// already. Of an entry the user changed, the part the user left (its label,
// or its value) is the target's on both sides; the part the user changed is
// in `base` the target's where it says what the user saw, else what the
// user saw (the target's then is lost to the change). A single value the user
// left is the target's in both; one the user changed is the user's in
// `edited`, and blank in `base` where the target lacks it. Both carry the
// target's id, message-link marks and other labels and keys, no account and
// no anchor; but the target's entry that pairs with a date, related name,
// social or messaging entry the user relabelled has the label the user saw
// in `base` and the user's in `edited`.
struct Change
{
    ContactDraft base;
    ContactDraft edited;
};
Change onto(const ContactDraft& before, const ContactDraft& after, const ContactDraft& target);
// The same with the numbers read by `phones`, which holds every number of the three.
Change onto(const ContactDraft& before, const ContactDraft& after, const ContactDraft& target,
            const PhoneReading& phones);

// What to write to another card of the person after the user's change from
// `before` to `after`: `draft`, a change of the card read as `now` (its id,
// no account, no anchor), with the user's change put onto `base` (the card
// as it was read when the user's copy was read; `now` where that is
// unknown) and that onto `now`; `lost`, the kinds ("phone", "nickname",
// "birthday" ...) whose version on the card it replaces or removes: the
// conflicts of either step. Empty when it loses nothing.
struct CardWrite
{
    ContactDraft draft;
    QStringList lost;
};
CardWrite forCard(const ContactDraft& before, const ContactDraft& after, const ContactDraft& base,
                  const ContactDraft& now);
// The same with the numbers read by `phones`: a reading of every number of
// the four, or of all the person's cards the change goes to at once.
CardWrite forCard(const ContactDraft& before, const ContactDraft& after, const ContactDraft& base,
                  const ContactDraft& now, const PhoneReading& phones);

// Sync from Primary writes the source's `content` over the card `target`
// (asChangeOf): the kinds the target loses by it, as an entry without a pair
// in the content (paired as in asChangeOf), a pair with another label or
// value key (a number only written another way is no loss; an address,
// another part), or a single value the content does not hold. Numbers are
// read by `phones` where given (one reading of all the cards synced), else
// by a reading of the two.
QStringList lostToSync(const ContactDraft& target, const ContactDraft& content, const PhoneReading* phones = nullptr);

// `content` as a change of the card read as `card`, to be written with
// PeopleListEdits' change write: its card id, no account, each entry under
// the identifier of the card's entry it pairs with (EntryPairing, every
// step), else, when `now` is given, of the entry of `now` (the card read
// again later) it pairs with, else a new one; the card's other labels and
// keys, and of its links the message-link marks of those kept. The change then meets
// each entry of the card as the same entry, whatever identifier the content
// carried (a merged draft's entries come from several cards).
// Numbers are read by `phones` where given, else by a reading of the drafts given.
ContactDraft asChangeOf(const ContactDraft& content, const ContactDraft& card, const ContactDraft* now = nullptr,
                        const PhoneReading* phones = nullptr);

} // namespace sol::CardMirror
