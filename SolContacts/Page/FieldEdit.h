#pragma once
// One change to one field of a contact, as the contact page emits it, and
// the applier that performs value, label and delete changes on a draft. The
// page never writes to the address book: each action on a field becomes one
// FieldEdit that the person pane routes. An edit of an entry carries the
// entry as the page showed it when the user began, so that the write finds
// it on the card as it is then by meaning, not only by an identifier another
// program may have changed, and meets that program's change of it.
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
    // The entry as the page showed it when the user began the edit: its
    // label as shown and its value (an address's text). Empty when the page
    // does not say; the edit then names the entry by identifier alone.
    struct Shown
    {
        QString label{};
        QString value{};

        bool known() const { return !value.isEmpty(); }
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

// Performs value, label and delete edits on the draft by identifier; an
// edit naming an entry the draft no longer has changes nothing. Never adds
// an entry.
void apply(ContactDraft& draft, const FieldEdit& edit);

// The raw label a label shown on the page stands for: one of the kind's
// predefined labels, else the custom text itself ("" for "no label").
QString rawLabel(FieldKind kind, const QString& shown);

// A phone, e-mail or web address as the page showed it, as a draft entry.
ContactDraft::Field shownField(FieldKind kind, const QString& id, const FieldEdit::Shown& shown);

// The postal address a page row showed (its identifier then, its label and
// text as shown), found on the card as read now: the same identifier showing
// the same text, else an address showing that text (the card saved again by
// another device), else the one with that identifier, else the only address
// of the label shown. The page holds an address's text, not its parts, so
// what is found is the card's address, with the label shown; absent when
// none is found.
std::optional<ContactDraft::Address> shownAddress(const ContactDraft& draft, const QString& id,
                                                  const FieldEdit::Shown& shown);
// Whether the page writes the address out as this text.
bool showsText(const ContactDraft::Address& address, const QString& text);

} // namespace sol
