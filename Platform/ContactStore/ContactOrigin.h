#pragma once
// Where a contact came from (internal to the store): the card it was read from, the file stamp
// at the read, and the fields as read, so that a save can tell what the caller changed and whether
// another program changed the file in between.
#include "Platform/ContactStore/Contact.h"
#include "Platform/ContactStore/FileStamp.h"
#include "Platform/VCard/VCard.h"

#include <QString>
#include <memory>

namespace sol {

struct ContactOrigin
{
    QString cardId; // empty for a contact parsed from bytes
    QString folder; // the card's file; both empty for a contact parsed from bytes
    QString fileName;
    FileStamp stamp;                               // the file at the read
    // The card's key in a file of several cards, by which its identifier is found in the file
    // again (the identifier a card keeps as others join its file is not derived from the bytes);
    // empty for a card that is its file.
    QString key;
    std::shared_ptr<const ContactFields> original; // the fields as read; without the picture unless it was fetched
    bool hasImage = false;                         // whether the card has a picture, fetched or not
    // The card itself, for contacts parsed from bytes: apart, since the store's own contacts have
    // none and a large book holds one origin for each of its cards.
    std::shared_ptr<const vcard::Card> card;
};

// The store's way to a contact's origin, which callers never see.
struct ContactOriginAccess
{
    static const std::shared_ptr<const ContactOrigin>& of(const Contact& contact) { return contact.origin(); }
};

} // namespace sol
