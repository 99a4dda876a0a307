#pragma once
// ContactDraft: the editable value copy of one card. It holds only what the
// app edits (the nine name and company texts, phones, e-mail, web and postal
// addresses, the birthday and the linked accounts), and of the card's other
// dates, related names and unlinked social and messaging entries only their
// labels, which a former mark changes (and what each says, to find it again); everything else on the card (note,
// picture, those entries' values, phonetic names ...) is never read into a
// draft and never touched when a draft is written back.
//
// Every entry carries the identifier of the card entry it was read from, so
// writing the draft back changes that entry in place (it keeps its
// identifier) instead of replacing it. Entries the card does not have yet
// carry a new UUID text.
//
// The card's identity-anchor web addresses are never part of `urls`; they
// stay on the card unless the draft carries a new `anchorURL`.
//
// A draft is a plain value; nothing refreshes it when the card changes.
// apply() writes a draft whole and is only for a card the draft was just read
// from (on the writing thread) or a new card: a draft the user was shown goes
// back as a change from that copy onto the card as it is now
// (CardChange::rebase), never whole.
#include "Platform/ContactStore/Contact.h"
#include "Platform/ContactStore/ContactKeys.h"
#include "SolContactsKit/Model/AddressParser.h"
#include "SolContactsKit/Model/LinkService.h"
#include "SolContactsKit/Model/NameAndWork.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace sol {

// The nine name and company texts come from NameAndWork.
struct ContactDraft : NameAndWork
{
    // One phone number, e-mail address or web address.
    struct Field
    {
        // The card entry's identifier, or a new UUID text for an entry the
        // card does not have yet.
        QString id{};
        // The raw label as the card stores it (a label constant or custom
        // text); "" when the card entry has none.
        QString label{};
        QString value{};
        // Added in the app (merges and copies) rather than read from the
        // card. Writing back does not look at it.
        bool isNew = false;

        bool operator==(const Field&) const = default;
    };

    // One postal address. Only the five parts the app edits are held; the
    // others (sub-locality, ISO country code ...) stay on the card.
    // An address of the card-to-be: Address{.id = uuid, .label = l, .isNew = true}.
    struct Address
    {
        QString id{};
        QString label{};
        QString street{};
        QString city{};
        QString state{};
        QString postalCode{};
        QString country{};
        bool isNew = false;

        bool operator==(const Address&) const = default;

        // True when the five parts are blank (empty after removing leading
        // and trailing spaces and tabs; a line break is content).
        bool isEmpty() const;

        // Takes a split pasted address: street, city, state and postal code
        // as parsed (empty ones included); the country only when the parsed
        // one is not empty. Identifier, label and flag stay.
        void fill(const AddressParser::Parsed& parsed);
    };

    // Absent for a card that does not exist yet.
    std::optional<QString> id{};
    // The account a new card is added to; absent is the default account.
    // Reading a card leaves it absent.
    std::optional<QString> accountID{};
    QList<Field> phones{};
    QList<Field> emails{};
    // Without the identity-anchor entries.
    QList<Field> urls{};
    QList<Address> addresses{};
    std::optional<DateComponents> birthday{};
    QList<LinkedAccount> links{};
    // The ids of the links read from instant-message entries; the other
    // links came from social profiles or were added in the app.
    QSet<QString> messageLinkIDs{};
    // The anchor URL to write as the card's anchor entry; absent leaves the
    // card's anchor entries as they are. Reading a card leaves it absent.
    std::optional<QString> anchorURL{};
    // The labels of the card's other dates, related names, and the
    // social-profile and instant-message entries that give no link, by entry
    // identifier ("" for an entry without a label). Writing back relabels
    // those of the card's entries whose label differs and changes nothing
    // else of them; identifiers the card does not have are passed over.
    QHash<QString, QString> otherLabels{};
    // What each of those entries says, by the same identifiers: its kind
    // and its value as pairing compares it ("date", "relation", "social",
    // "message", a 0x1f, then the value), so that a relabel meets the entry
    // after another program rewrote its value. Read from the card, never
    // written back.
    QHash<QString, QString> otherKeys{};

    // The empty draft.
    ContactDraft() = default;
    ContactDraft(std::optional<QString> id, std::optional<QString> accountID);

    // Reads a card. The contact must have been fetched with keysToFetch();
    // anything else is the caller's error (the store throws). Never fails
    // otherwise: missing labels become "", entries that give no link are left
    // out (and stay on the card when the draft is written back).
    explicit ContactDraft(const Contact& contact);

    // The 19 keys a card must be fetched with before it is read into a draft
    // or a draft is written into it.
    static const QList<ContactKey>& keysToFetch();

    // All twenty-one fields equal; entries in order, `isNew` included.
    bool operator==(const ContactDraft&) const = default;

    // Nothing worth saving: blank names, blank entry values, empty
    // addresses, links whose cleaned handle is empty, and no birthday.
    // Identifiers, labels, flags and the anchor URL play no part.
    bool isEmpty() const;

    // The comparison key of a phone number: the last ten of its Unicode
    // numeric characters (all of them when fewer); "" when it has none.
    static QString phoneKey(const QString& value);
    // The comparison key of an e-mail or web address: trimmed, lower-cased.
    static QString entryKey(const QString& value);
    // The comparison key of a postal address: its street and postal code,
    // their letters and numbers only, lower-cased; "|" for an empty one.
    static QString addressKey(const Address& address);
    // What a date, related name, social or messaging entry says, as
    // `otherKeys` holds it: its kind, a 0x1f, then its value as pairing
    // compares it. The contact page's lines carry the same text, so a
    // relabel made there meets the entry after its value was rewritten.
    static QString otherKey(const DateComponents& date);
    static QString otherKey(const ContactRelation& relation);
    static QString otherKey(const SocialProfile& profile);
    static QString otherKey(const InstantMessageAddress& message);

    // Writes the draft into a mutable contact (a copy of the card fetched
    // with keysToFetch(), or a new Contact): names and company texts
    // trimmed; phones, e-mail and web addresses and postal addresses matched
    // by identifier and changed in place, blank ones dropped, entries the
    // draft does not hold removed; the anchor entries first; address parts
    // the draft does not hold kept; the birthday; then applyLinks(); then
    // the other labels.
    void apply(Contact& contact) const;

    // Rewrites the contact's social-profile and instant-message entries from
    // `links`, leaving entries that give no link untouched. Writes nothing
    // when the links already match what the card holds, or when the contact
    // was fetched without those two keys.
    void applyLinks(Contact& contact) const;

    // Gives the card's entries named in `otherLabels` their labels there,
    // leaving their values, and every entry not named, untouched.
    void applyOtherLabels(Contact& contact) const;

    // Combines the drafts of several cards of one person, the winning draft
    // first: its identifiers, account, anchor and message-link ids are kept;
    // blank texts and a missing birthday are filled from later drafts in
    // order; later phones, e-mails, web addresses, links and postal
    // addresses the result does not hold yet are appended (taken entries and
    // links get new ids and `isNew`; addresses keep theirs). An empty list
    // gives the empty draft.
    static ContactDraft merged(const QList<ContactDraft>& drafts);
    // `gathered` followed by the phones of `later` whose phone key is new.
    static QList<Field> mergedPhones(const QList<Field>& gathered, const QList<Field>& later);
    // Likewise for e-mail and web addresses, keyed by the trimmed,
    // lower-cased value.
    static QList<Field> mergedEntries(const QList<Field>& gathered, const QList<Field>& later);

    // A copy of this draft to be written to the card `cardID`: no account, every
    // entry and link with a new UUID and `isNew`, no message-link ids and no
    // other labels or keys (they name entries of this card only); the texts, birthday and anchor URL stay. Written to a card,
    // the copy's entries replace the card's (none of their ids match).
    ContactDraft withFreshIDs(const QString& cardID) const;

    // The labels the editors offer, in menu order.
    static const QStringList& phoneLabels();
    static const QStringList& emailLabels();
    static const QStringList& urlLabels();
    static const QStringList& addressLabels();

    // The text shown for a label: "no label" for "", else its display name.
    static QString labelName(const QString& label);
};

} // namespace sol
