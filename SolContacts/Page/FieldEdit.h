#pragma once
// One change to one field of a contact, as the contact page emits it, and
// the applier that performs value, label, former and delete changes on a
// draft. The page never writes to the address book: each action on a field
// becomes one FieldEdit that the person pane routes. An edit of an entry
// carries every entry of its kind as the page showed them when the user
// began (identifiers, labels and contents as the card held them): the write
// puts those into the card as read then, making the base, and the user's one
// change into a copy of it; the three-way change that writes it pairs them
// with the card as it is, so another program's change of the entry is met
// and no other entry is ever acted on.
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/ContactDraft.h"

#include <QString>
#include <optional>
#include <variant>

namespace sol {

enum class FieldKind { phone, email, url, address, birthday };

// "Phone", "Email", "Web Address", "Address", "Birthday".
QString title(FieldKind kind);

struct QuickEditMode
{
    struct Add
    {
        FieldKind kind;
    };
    struct Address
    {
        QString id;
    };
    struct Names
    {
    };
    struct Birthday
    {
    };
    std::variant<Add, Address, Names, Birthday> mode;
};

struct FieldEdit
{
    // What the page showed of the edit's kind when the user began: every
    // entry of the row's panel (the row's own among them, by identifier),
    // and for the birthday its date. Empty when the page does not say; the
    // edit then names the entry by identifier alone, on the card as it is.
    struct Shown
    {
        QList<ContactCard::Item> entries{};
        std::optional<DateComponents> birthday{};

        bool known() const { return !entries.isEmpty() || birthday.has_value(); }
        bool operator==(const Shown&) const = default;
    };
    struct Value
    {
        FieldKind kind;
        QString id;
        QString text;
        Shown shown{};
    };
    struct Label
    {
        FieldKind kind;
        QString id;
        QString label;
        Shown shown{};
    };
    struct Delete
    {
        FieldKind kind;
        QString id;
        Shown shown{};
    };
    struct Former
    {
        bool on;
        QString id;
        // The kind of a phone, e-mail, web or postal address; absent for the
        // entries the page cannot edit (dates, related names, social and
        // messaging), which are named by identifier.
        std::optional<FieldKind> kind{};
        Shown shown{};
    };
    struct Popover
    {
        QuickEditMode mode;
    };
    std::variant<Value, Label, Delete, Former, Popover> edit;
};

// The draft's list of phones, emails or web addresses; null for the kinds
// that are not a plain list of labelled values (address, birthday).
QList<ContactDraft::Field>* fieldsOf(ContactDraft& draft, FieldKind kind);

// For log lines: the case and its payload.
QString describe(const FieldEdit& edit);

// The kind of entry the edit is on; absent for a popover and for a former
// mark of an entry the page cannot edit.
std::optional<FieldKind> kindOf(const FieldEdit& edit);

// Performs value, label, former and delete edits on the draft by
// identifier; an edit naming an entry the draft no longer has changes
// nothing. Never adds an entry.
void apply(ContactDraft& draft, const FieldEdit& edit);

// Puts what the page showed into the draft (the card as read for the
// write): the list of the edit's kind becomes the entries shown, in the
// order shown, each with its identifier, raw label and value or parts; for
// the birthday, the date shown; for dates, related names, social and
// messaging entries, the entries shown of their kinds, each with its label
// and what it said (its meaning key), by identifier. The draft is then the
// base of the edit's change: the card as the user saw that kind of it.
// A label or former edit changes the label only: where the card as read
// holds its entry with the same meaning in another form, the base takes
// the card's form of the value, and the write keeps it.
void asShown(ContactDraft& draft, const FieldEdit& edit);

// The shown entries of the edit with its own change made: what the page
// would show once the write lands. A later edit begun on the same showing
// starts from it, so the app's own earlier write is never met as another
// program's. Popovers are left as they are.
FieldEdit::Shown shownAfter(const FieldEdit& edit);
// The edit's shown entries, and the same edit carrying other ones.
const FieldEdit::Shown* shownOf(const FieldEdit& edit);
FieldEdit withShown(FieldEdit edit, FieldEdit::Shown shown);

// The raw label a label shown on the page stands for: one of the kind's
// predefined labels, else the custom text itself ("" for "no label").
QString rawLabel(FieldKind kind, const QString& shown);

} // namespace sol
