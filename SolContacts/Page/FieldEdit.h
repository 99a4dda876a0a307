#pragma once
// One change to one field of a contact, as the contact page emits it, and
// the applier that performs value, label and delete changes on a draft. The
// page never writes to the address book: each action on a field becomes one
// FieldEdit that the person pane routes.
#include "SolContactsKit/Model/ContactDraft.h"

#include <QString>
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
    // The entry as the page showed it when the edit was made: its label as
    // shown and its value. Empty when the page does not say.
    struct Shown
    {
        QString label{};
        QString value{};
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
    };
    struct Former
    {
        bool on;
        QString id;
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

// Performs value, label and delete edits on the draft; an edit naming an
// entry the draft no longer has changes nothing. Never adds an entry.
void apply(ContactDraft& draft, const FieldEdit& edit);

// Puts the entry a value or label edit names back into the draft as the page
// showed it, where the draft no longer holds it (another program changed or
// removed it since): applied after this, the edit is a change of what the
// user saw, which the save puts onto the card as it is now.
void restoreShown(ContactDraft& draft, const FieldEdit& edit);

} // namespace sol
