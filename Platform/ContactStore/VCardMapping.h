#pragma once
// Between a vCard and the fields of a contact (internal to the store).
//
// readFields() reads every field; the identifiers of labelled values are derived from the card
// identifier, the kind of entry, its value and how many equal values come before it, so an
// unchanged card gives the same identifiers on every read. writeFields() writes the given keys of
// the fields into a card, changing entries in place (matched by identifier) and keeping every
// property and parameter it does not manage.
#include "Platform/ContactStore/Contact.h"
#include "Platform/VCard/VCard.h"

#include <QString>

namespace sol::vcardmapping {

ContactFields readFields(const vcard::Card& card, const QString& cardId);

void writeFields(vcard::Card& card, const QString& cardId, const ContactFields& fields, ContactKeys keys);

// A new card holding the fields (every non-empty one) and the given UID.
vcard::Card newCard(const ContactFields& fields, const QString& uid);

// A JPEG thumbnail of a picture, longest side at most 320 pixels; empty when it cannot be read.
QByteArray thumbnailOf(const QByteArray& image);

} // namespace sol::vcardmapping
