#pragma once
// ContactCard: the read-only, fully detailed copy of one contact that the
// contact page shows. The address book's single-card read fills it; the list
// model caches it and compares a fresh read with the cached one. Nothing
// writes it back: edits go through ContactDraft.
//
// A plain value: the identifier is fixed when the card is made, every other
// field is a public member, the nine name and company texts (and the full
// name and work line made of them) from NameAndWork. Equality covers every
// field; qHash the 24 the page shows (equal cards hash alike).
//
// Each line keeps, beside what the page shows, what the card holds for it
// (its raw label, an address's parts, the birthday's date): an edit the page
// makes carries the entries as the page showed them, and those go back into
// a draft as the card held them when it was read.
#include "Platform/ContactStore/Contact.h"
#include "SolContactsKit/Model/LinkService.h"
#include "SolContactsKit/Model/NameAndWork.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sol {

class ContactCard : public NameAndWork
{
    QString m_id;

public:
    // One labelled line of the card.
    struct Item
    {
        // As shown: the display name of a predefined label, a custom label
        // itself, or "".
        QString label{};
        QString value{};
        // The card entry it came from, the same on every read of an
        // unchanged card; "" for lines the page makes itself.
        QString id{};
        // The label as the card stores it (a label constant or custom
        // text; "" for none).
        QString rawLabel{};
        // A postal address's parts as the card holds them; absent for
        // every other line.
        std::optional<PostalAddress> postal{};
        // What a date, related name, social or messaging entry says, as
        // pairing compares it (ContactDraft::otherKey): a relabel of the
        // line meets the entry after another program rewrote its value.
        // "" for every other line.
        QString key{};

        // The label begins with "ex-" in any letter case.
        bool isFormer() const;

        bool operator==(const Item&) const = default;
    };

    // An empty card: every text empty, every list empty, nothing optional set.
    explicit ContactCard(QString id);

    const QString& id() const { return m_id; }

    // Phonetic given and family name, the non-empty ones joined by a blank.
    QString phoneticName{};
    // Current entries first, former ones last.
    QList<Item> phones{};
    QList<Item> emails{};
    // Each one multi-line mailing-address text.
    QList<Item> addresses{};
    // Neither the identity anchor nor a linked account.
    QList<Item> urls{};
    std::optional<QString> birthday{};
    // The birthday's date as the card holds it, beside its text.
    std::optional<DateComponents> birthdayDate{};
    QList<Item> dates{};
    QList<Item> relations{};
    // Social profiles and messaging addresses that are not linked accounts.
    QList<Item> social{};
    QList<Item> messaging{};
    QList<LinkedAccount> links{};
    std::optional<QByteArray> thumbnail{};
    std::optional<QString> solID{};
    std::optional<QByteArray> image{};

    bool operator==(const ContactCard&) const = default;
};

size_t qHash(const ContactCard::Item& item, size_t seed = 0) noexcept;
size_t qHash(const ContactCard& card, size_t seed = 0) noexcept;

} // namespace sol
