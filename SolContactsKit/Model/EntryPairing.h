#pragma once
// EntryPairing: which entry of one version of a card is which entry of
// another. Every write that meets another version of a card (the three-way
// change, a page row's entry found again on the card, the cards of one
// person made alike, a merged or synced draft written as a change of a card)
// pairs entries here and nowhere else. Pure; any thread.
//
// A device that saves a card again may write a value another way
// ("(312) 555-1931" as "+1 312-555-1931"), put its labels in capitals,
// reorder the entries, and the store then gives them new identifiers (an
// entry's identifier follows its value). So two entries of one kind pair
// when they have
//   1. the same identifier, else
//   2. the same value key (below): one of the same place first, so that of
//      two entries of one value the relabelled one is not taken for the
//      other; else
//   3. of what is left unpaired, the only entry of a place on each side.
// Each entry pairs once; a blank entry (no value) pairs with nothing.
//
// The store names an entry by its value and its rank among the entries of
// that value, the same from one read to the next while the card stays as
// it is (a draft read now and saved later meets the same entries; nothing
// stored changes). Where another program reorders entries of one value, or
// changes one of them, those names move onto the others. So between two
// versions read from the store (Steps::all, and the copy against the card
// as it is now) step 1 passes over an entry whose value key another entry
// of its version shares: such entries pair by value key, the same place
// first, then by place. The user's version carries the copy's identifiers
// itself, and between the two (Steps::noPlace) every identifier holds.
//
// An entry's place is its label (trimmed, capitals aside); a linked
// account's is its service; a date's, related name's, social or messaging
// entry's is its kind with its label, so a date never pairs with a name.
//
// Value keys, each computed once per entry:
//   - a phone: its country code, national number and extension, as one
//     PhoneReading reads every number compared together ("06 12 34 56 78"
//     and "+33 6 12 34 56 78" are both +33612345678, and one text reads one
//     way in every version); two numbers of one national number in two
//     countries are two values. What reads as no number is keyed by its
//     digits; a text without digits pairs by place only;
//   - an e-mail or web address: trimmed, lower-cased;
//   - a postal address: its street and postal code, letters and numbers
//     only, lower-cased (none when both are empty: it pairs by place only);
//   - a linked account: its service and handle;
//   - a date, related name, social or messaging entry: the key the draft
//     read from the card (ContactDraft::otherKeys).
// An entry's meaning is its place with its value as its kind compares
// values (an address: all five parts); two entries of one meaning say the
// same thing, whatever the form they are written in ("only rewritten").
//
// Between a copy (the base), the user's version of it and the card as it
// is now (pairThreeWay), the user's version keeps the copy's identifiers:
// it pairs with the base by identifier and value key only, so an entry the
// user removed and a new one of its label stay two entries. The card as it
// is now pairs with the base by the steps above, with two more: before the
// value key in any place, an entry the user relabelled pairs with the
// card's entry of its value under the user's new label (of entries of one
// value, the same relabel on both sides); before the place, an entry the
// user changed pairs with the card's entry holding the user's new value,
// the same change made on both sides. A card entry that
// holds a value the user brought (added, or changed an entry to) and is not
// paired by then takes no part in the place step: it meets the user's entry
// of that value, not another entry of its label.
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/PhoneReading.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace sol::EntryPairing {

// What pairing reads of one entry.
struct Keys
{
    QString id;
    QString place;
    // The value key; empty for an entry that pairs by identifier and place only.
    QString key;
    QString meaning;
    // No value: pairs with nothing.
    bool blank = false;
};

// The keys of one kind's entries in several versions of one card, computed
// together, in the order of `versions`, each list in its entries' order.
// Phones are read by `phones`, which holds every number of the versions;
// without it, by one reading of the numbers of `versions`.
QList<QList<Keys>> keysOf(QList<ContactDraft::Field> ContactDraft::*list,
                          const QList<const QList<ContactDraft::Field>*>& versions,
                          const PhoneReading* phones = nullptr);
// One reading of every number of `drafts`: the versions and cards one
// change compares.
PhoneReading phonesOf(const QList<const ContactDraft*>& drafts);

// One reading of the numbers of every draft a change of a person meets (its
// cards, and their versions: as the user's copy was read, as they are now,
// the user's), made once per save or merge and handed to each step that
// compares them: the loss check, each card's change, each card's write. So
// each distinct text is read once, and one way on every card. Read-only
// once made: the steps share it one after another, on whatever thread.
struct SharedPhones
{
    QSet<QString> texts;
    PhoneReading reading;
};
using SharedReading = std::shared_ptr<const SharedPhones>;
SharedReading readTogether(const QList<const ContactDraft*>& drafts);
// `given` where it holds every number of `drafts` (or is none), else one
// reading of its texts and theirs: a card another program wrote since is
// read in the same comparison as the rest.
SharedReading covering(const SharedReading& given, const QList<const ContactDraft*>& drafts);
QList<QList<Keys>> keysOf(const QList<const QList<ContactDraft::Address>*>& versions);
QList<QList<Keys>> keysOf(const QList<const QList<LinkedAccount>*>& versions);
// A draft's dates, related names, social and messaging entries (those it
// holds the labels of), in the order of their identifiers.
QList<QList<Keys>> otherKeysOf(const QList<const ContactDraft*>& versions);

enum class Steps {
    // Identifier, value key, then place.
    all,
    // Identifier and value key, every identifier trusted: between a copy
    // and the user's version of it, which carries the copy's identifiers.
    noPlace,
};

// For each entry of `from`, the index of its pair in `to`, or -1.
QList<qsizetype> pair(const QList<Keys>& from, const QList<Keys>& to, Steps steps = Steps::all);

// The same for two lists of one kind, keys computed here.
QList<qsizetype> pairEntries(QList<ContactDraft::Field> ContactDraft::*list, const QList<ContactDraft::Field>& from,
                             const QList<ContactDraft::Field>& to, Steps steps = Steps::all);
QList<qsizetype> pairEntries(const QList<ContactDraft::Address>& from, const QList<ContactDraft::Address>& to,
                             Steps steps = Steps::all);
QList<qsizetype> pairEntries(const QList<LinkedAccount>& from, const QList<LinkedAccount>& to,
                             Steps steps = Steps::all);

// The entries of a base, the user's version and the card as it is now,
// paired: for each base entry, its index in the user's version and in the
// card, or -1.
struct ThreeWay
{
    QList<qsizetype> mine;
    QList<qsizetype> theirs;
};
ThreeWay pairThreeWay(const QList<Keys>& base, const QList<Keys>& mine, const QList<Keys>& theirs);

} // namespace sol::EntryPairing
