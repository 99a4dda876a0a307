/*
 * Carries one field change from what the page showed to a contact draft. asShown first puts the
 * entries shown into the draft as the base, then apply makes the one change on a copy of it; apply
 * finds its entry by the identifiers asShown has put there. shownAfter makes the same change on
 * the shown entries themselves, so the two must treat a kind of edit alike. The edit is a variant,
 * and the small readers such as kindOf and shownOf ask whether a case has the member instead of
 * naming the cases.
 */
#include "SolContacts/Page/FieldEdit.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/Model/EntryPairing.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QSet>
#include <algorithm>
#include <utility>

namespace sol {

// kindName lowercases these titles for describe, so a new wording here also changes the log lines.
QString title(FieldKind kind)
{
    switch (kind) {
    case FieldKind::phone: return QStringLiteral("Phone");
    case FieldKind::email: return QStringLiteral("Email");
    case FieldKind::url: return QStringLiteral("Web Address");
    case FieldKind::address: return QStringLiteral("Address");
    case FieldKind::birthday: return QStringLiteral("Birthday");
    }
    return {};
}

// The pointer leads into the draft itself, so a change through it changes the draft. Callers take
// null as nothing to do for that kind.
QList<ContactDraft::Field>* fieldsOf(ContactDraft& draft, FieldKind kind)
{
    switch (kind) {
    case FieldKind::phone: return &draft.phones;
    case FieldKind::email: return &draft.emails;
    case FieldKind::url: return &draft.urls;
    default: return nullptr;
    }
}

namespace {

// The draft's list of a phone, e-mail or web kind, as pairing names it.
QList<ContactDraft::Field> ContactDraft::*memberOf(FieldKind kind)
{
    // Address and birthday would fall to the e-mails here, unlike in fieldsOf. asShown asks for
    // the member only after fieldsOf has given a list, so those two kinds do not get this far.
    switch (kind) {
    case FieldKind::phone: return &ContactDraft::phones;
    case FieldKind::url: return &ContactDraft::urls;
    default: return &ContactDraft::emails;
    }
}

// Gives the first entry with the identifier, or null. The pointer is into the list and is good
// only until entries are added or removed.
template<typename T>
T* entry(QList<T>& list, const QString& id)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const T& e) { return e.id == id; });
    return it == list.end() ? nullptr : &*it;
}

QString kindName(FieldKind kind)
{
    return title(kind).toLower();
}

} // namespace

// The new text of a value edit is left out of the line, while a label edit's label is included.
QString describe(const FieldEdit& edit)
{
    return std::visit(
        [](const auto& e) -> QString {
            using E = std::decay_t<decltype(e)>;
            // The last branch takes whatever the others do not name, so a new case of the variant
            // would be logged as "popover" until it gets a branch of its own.
            if constexpr (std::is_same_v<E, FieldEdit::Value>)
                return QStringLiteral("value(%1, %2)").arg(kindName(e.kind), e.id);
            else if constexpr (std::is_same_v<E, FieldEdit::Label>)
                return QStringLiteral("label(%1, %2, \"%3\")").arg(kindName(e.kind), e.id, e.label);
            else if constexpr (std::is_same_v<E, FieldEdit::Delete>)
                return QStringLiteral("delete(%1, %2)").arg(kindName(e.kind), e.id);
            else if constexpr (std::is_same_v<E, FieldEdit::Former>)
                return QStringLiteral("former(%1, %2)")
                    .arg(e.on ? QStringLiteral("true") : QStringLiteral("false"), e.id);
            else
                return QStringLiteral("popover");
        },
        edit.edit);
}

// Goes from the displayed name back to the raw one by naming each predefined label and comparing;
// the first match wins. Birthday has no list of its own here and falls to the web address labels.
QString rawLabel(FieldKind kind, const QString& shown)
{
    const QStringList* labels = kind == FieldKind::phone     ? &ContactDraft::phoneLabels()
                                : kind == FieldKind::email   ? &ContactDraft::emailLabels()
                                : kind == FieldKind::address ? &ContactDraft::addressLabels()
                                                             : &ContactDraft::urlLabels();
    for (const QString& raw : *labels)
        if (ContactDraft::labelName(raw) == shown)
            return raw;
    // A missing label is displayed under a name too. That name must come back as an empty raw
    // label, or it would be stored as custom text.
    return shown == ContactDraft::labelName(QString()) ? QString() : shown;
}

// At most one branch runs, and a popover matches none. A value edit of an address or birthday
// changes nothing, as fieldsOf gives null for them.
void apply(ContactDraft& draft, const FieldEdit& edit)
{
    if (const auto* v = std::get_if<FieldEdit::Value>(&edit.edit)) {
        if (auto* list = fieldsOf(draft, v->kind))
            if (auto* f = entry(*list, v->id))
                f->value = v->text;
    } else if (const auto* l = std::get_if<FieldEdit::Label>(&edit.edit)) {
        // Addresses have their own entry type and list, so they are handled before fieldsOf, which
        // gives null for them.
        if (l->kind == FieldKind::address) {
            if (auto* a = entry(draft.addresses, l->id))
                a->label = l->label;
        } else if (auto* list = fieldsOf(draft, l->kind)) {
            if (auto* f = entry(*list, l->id))
                f->label = l->label;
        }
    } else if (const auto* d = std::get_if<FieldEdit::Delete>(&edit.edit)) {
        // A contact has one birthday, so the edit's identifier is not looked at.
        if (d->kind == FieldKind::birthday)
            draft.birthday.reset();
        else if (d->kind == FieldKind::address)
            draft.addresses.removeIf([&](const ContactDraft::Address& a) { return a.id == d->id; });
        else if (auto* list = fieldsOf(draft, d->kind))
            list->removeIf([&](const ContactDraft::Field& f) { return f.id == d->id; });
    } else if (const auto* f = std::get_if<FieldEdit::Former>(&edit.edit)) {
        const auto mark = [on = f->on](const QString& label) {
            return on ? ExLabel::former(label) : ExLabel::restored(label);
        };
        if (!f->kind) {
            // Dates, related names and social and messaging entries come back
            // to any predefined label: their own (anniversary, spouse ...) are
            // not among those the editors offer.
            if (const auto other = draft.otherLabels.find(f->id); other != draft.otherLabels.end())
                *other = f->on ? ExLabel::former(*other) : ExLabel::restoredAny(*other);
        } else if (*f->kind == FieldKind::address) {
            if (auto* a = entry(draft.addresses, f->id))
                a->label = mark(a->label);
        } else if (auto* list = fieldsOf(draft, *f->kind)) {
            if (auto* field = entry(*list, f->id))
                field->label = mark(field->label);
        }
    }
}

// The test for a shown member works because the lambda is generic; a new case with such a member
// is picked up without a change here. The pointer is into the edit and must not outlive it.
const FieldEdit::Shown* shownOf(const FieldEdit& edit)
{
    return std::visit(
        [](const auto& e) -> const FieldEdit::Shown* {
            if constexpr (requires { e.shown; })
                return &e.shown;
            else
                return nullptr;
        },
        edit.edit);
}

// Works on its own copy of the edit. A popover has no place for shown entries, so it comes back
// unchanged and the entries passed in are dropped.
FieldEdit withShown(FieldEdit edit, FieldEdit::Shown shown)
{
    std::visit(
        [&shown](auto& e) {
            if constexpr (requires { e.shown; })
                e.shown = std::move(shown);
        },
        edit.edit);
    return edit;
}

namespace {

// Takes the raw label rather than the display name, because apply marks and restores former labels
// in their raw form.
ContactDraft::Field fieldOf(const ContactCard::Item& item)
{
    return ContactDraft::Field{item.id, item.rawLabel, item.value, false};
}

ContactDraft::Address addressOf(const ContactCard::Item& item)
{
    ContactDraft::Address a;
    a.id = item.id;
    a.label = item.rawLabel;
    if (item.postal) {
        a.street = item.postal->street;
        a.city = item.postal->city;
        a.state = item.postal->state;
        a.postalCode = item.postal->postalCode;
        a.country = item.postal->country;
    } else {
        // Without separate parts the whole text goes into the street, so the address keeps its
        // content while city, state, postal code and country stay empty.
        a.street = item.value;
    }
    return a;
}

} // namespace

// A former edit's kind is itself optional and passes through as it is, so an absent one gives the
// same result as a popover.
std::optional<FieldKind> kindOf(const FieldEdit& edit)
{
    return std::visit(
        [](const auto& e) -> std::optional<FieldKind> {
            if constexpr (requires { e.kind; })
                return e.kind;
            else
                return std::nullopt;
        },
        edit.edit);
}

namespace {

// The kind a date's, related name's, social or messaging entry's key names.
QString otherKind(const QString& key)
{
    // The kind is the text before the first U+001F separator; a key without a separator counts as
    // a kind as a whole.
    return key.section(QChar(0x1f), 0, 0);
}

// Dates, related names, social and messaging entries as the page showed
// them: their labels and what each said. They stand in the place of the
// card's entries of their kinds as read now, as a list shown stands in the
// place of the card's list, so that the three-way change pairs each with
// the card's entry it has become (another program may have rewritten its
// value, which gives it another identifier) rather than with itself.
void otherAsShown(ContactDraft& draft, const QList<ContactCard::Item>& shown)
{
    // Only kinds that occur among the shown entries are replaced. If a date was shown but no
    // related name, the draft's related names stay as read. An entry without a key adds no kind.
    QSet<QString> kinds;
    for (const ContactCard::Item& item : shown)
        if (!item.key.isEmpty())
            kinds.insert(otherKind(item.key));
    for (auto it = draft.otherKeys.begin(); it != draft.otherKeys.end();) {
        if (kinds.contains(otherKind(*it))) {
            // The label goes first, while the iterator still gives the key; erase then returns the
            // next position, which is why only the other branch advances.
            draft.otherLabels.remove(it.key());
            it = draft.otherKeys.erase(it);
        } else {
            ++it;
        }
    }
    for (const ContactCard::Item& item : shown) {
        // Labels and keys are stored by identifier, so an entry without one has no place to go.
        if (item.id.isEmpty())
            continue;
        draft.otherLabels.insert(item.id, item.rawLabel);
        if (!item.key.isEmpty())
            draft.otherKeys.insert(item.id, item.key);
    }
}

// The identifier of the entry a label or former edit relabels; "" for the
// other edits, which change or remove a value.
QString relabelled(const FieldEdit& edit)
{
    if (const auto* l = std::get_if<FieldEdit::Label>(&edit.edit))
        return l->id;
    if (const auto* f = std::get_if<FieldEdit::Former>(&edit.edit))
        return f->id;
    return {};
}

// A relabel changes the label only. Where the card as read now holds the
// relabelled entry with the same meaning in another form (another device
// wrote the number or address again), the entry shown takes the card's
// form, so the user's version writes the value as the card holds it.
template<typename Entry, typename Keys, typename Take>
void cardsForm(QList<Entry>& shown, const QList<Entry>& now, const QString& id, Keys keys, Take take)
{
    // Ends early for value and delete edits, whose identifier from relabelled is empty, and when
    // the entry is not among those shown.
    const auto at = std::find_if(shown.begin(), shown.end(), [&id](const Entry& e) { return e.id == id; });
    if (id.isEmpty() || at == shown.end())
        return;
    const qsizetype i = at - shown.begin();
    // Both lists are paired as a whole, since the card's entry may have another identifier or
    // position. If the shown entry at 1 pairs with the card's at 0 and their meanings are equal,
    // shown[1] takes its form from now[0]. With a different meaning the shown value stays, so the
    // difference remains visible to the three-way change.
    const QList<QList<EntryPairing::Keys>> k = keys(QList<const QList<Entry>*>{&shown, &now});
    const qsizetype j = EntryPairing::pair(k[0], k[1]).value(i, -1);
    if (j >= 0 && k[0][i].meaning == k[1][j].meaning)
        take(shown[i], now[j]);
}

} // namespace

void asShown(ContactDraft& draft, const FieldEdit& edit)
{
    const FieldEdit::Shown* shown = shownOf(edit);
    // With nothing shown the draft stays as read, and apply then looks for the identifier among
    // the card's own entries.
    if (!shown || !shown->known())
        return;
    const std::optional<FieldKind> kind = kindOf(edit);
    // A popover has already returned above, so an absent kind here means a former edit of a date,
    // related name, social or messaging entry.
    if (!kind) {
        otherAsShown(draft, shown->entries);
        return;
    }
    switch (*kind) {
    case FieldKind::birthday:
        if (shown->birthday)
            draft.birthday = shown->birthday;
        return;
    case FieldKind::address: {
        // Empties the draft's list and keeps the card's entries aside, because cardsForm still has
        // to compare them with the shown ones.
        const QList<ContactDraft::Address> now = std::exchange(draft.addresses, {});
        for (const ContactCard::Item& item : shown->entries)
            draft.addresses << addressOf(item);
        cardsForm(
            draft.addresses, now, relabelled(edit), [](const auto& versions) { return EntryPairing::keysOf(versions); },
            [](ContactDraft::Address& mine, const ContactDraft::Address& card) {
                // Only the postal parts come from the card; identifier, label and the new mark
                // stay those of the shown entry, so apply still finds it. The values are given by
                // position and must follow the order of the struct's members.
                mine = ContactDraft::Address{mine.id,    mine.label,      card.street,  card.city,
                                             card.state, card.postalCode, card.country, mine.isNew};
            });
        return;
    }
    // Phone, e-mail and web address share this path, which does for plain values what the address
    // case does for postal parts.
    default:
        if (QList<ContactDraft::Field>* list = fieldsOf(draft, *kind)) {
            const QList<ContactDraft::Field> now = std::exchange(*list, {});
            for (const ContactCard::Item& item : shown->entries)
                list->append(fieldOf(item));
            cardsForm(
                *list, now, relabelled(edit),
                [member = memberOf(*kind)](const auto& versions) { return EntryPairing::keysOf(member, versions); },
                [](ContactDraft::Field& mine, const ContactDraft::Field& card) { mine.value = card.value; });
        }
        return;
    }
}

// Works on a copy, so the edit keeps what was shown before it. A popover gives an empty result,
// and so does deleting the last entry or the birthday; known is then false, and asShown leaves the
// draft alone for an edit that carries it.
FieldEdit::Shown shownAfter(const FieldEdit& edit)
{
    const FieldEdit::Shown* was = shownOf(edit);
    if (!was)
        return {};
    FieldEdit::Shown shown = *was;
    // Raw label and display name are set together so that they cannot drift apart; an empty raw
    // label gets an empty display name.
    const auto relabel = [](ContactCard::Item& item, const QString& raw) {
        item.rawLabel = raw;
        item.label = raw.isEmpty() ? QString() : labels::displayName(raw);
    };
    const auto at = [&shown](const QString& id) -> ContactCard::Item* {
        return entry(shown.entries, id);
    };
    if (const auto* v = std::get_if<FieldEdit::Value>(&edit.edit)) {
        if (ContactCard::Item* item = at(v->id))
            item->value = v->text;
    } else if (const auto* l = std::get_if<FieldEdit::Label>(&edit.edit)) {
        if (ContactCard::Item* item = at(l->id))
            relabel(*item, l->label);
    } else if (const auto* d = std::get_if<FieldEdit::Delete>(&edit.edit)) {
        if (d->kind == FieldKind::birthday)
            shown.birthday.reset();
        else
            shown.entries.removeIf([&](const ContactCard::Item& item) { return item.id == d->id; });
    } else if (const auto* f = std::get_if<FieldEdit::Former>(&edit.edit)) {
        // Makes the same choice as apply: a former mark taken off uses restored when the edit has
        // a kind and restoredAny when it has none. If the two differed, the next edit would start
        // from a label that was not written.
        if (ContactCard::Item* item = at(f->id))
            relabel(*item, f->on ? ExLabel::former(item->rawLabel)
                                 : (f->kind ? ExLabel::restored(item->rawLabel) : ExLabel::restoredAny(item->rawLabel)));
    }
    return shown;
}

} // namespace sol
