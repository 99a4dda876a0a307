#pragma once
// Splits a whole postal address pasted into the street field of an address
// form into street, city, state, ZIP and country, and fills a missing ZIP
// from the offline ZIP table a moment later. Used by the quick-edit popover
// and the contact editor's address rows on every change of the street text.
#include "SolContactsKit/Model/ContactDraft.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace sol {

// Where the address being edited lives: read and written through these,
// on the GUI thread. `owner` is the form; once it is gone a late ZIP is
// dropped. `read` gives nothing when the address is no longer in the form.
struct AddressBinding
{
    QPointer<QObject> owner;
    std::function<std::optional<ContactDraft::Address>()> read;
    std::function<void(const ContactDraft::Address&)> write;
};

namespace AddressPaste {

// Call after each change of the street text, with the new text. Splits it
// only when it holds a comma or a line break and the form's city, state and
// ZIP are all empty (a split address is never overwritten); a text that is
// not an address stays as typed. Without a parsed ZIP, a lookup starts that
// fills the ZIP later unless one was typed meanwhile.
void streetChanged(const QString& text, const AddressBinding& address);

// The one ZIP of the place from the offline table, looked up off the GUI
// thread; nothing when the place is unknown or has several. Never throws.
QCoro::Task<std::optional<QString>> lookUpZIP(QString city, QString state, QString country);

} // namespace AddressPaste
} // namespace sol
