#include "SolContacts/Page/FieldEdit.h"

#include <algorithm>

namespace sol {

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

QString describe(const FieldEdit& edit)
{
    return std::visit(
        [](const auto& e) -> QString {
            using E = std::decay_t<decltype(e)>;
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

QString rawLabel(FieldKind kind, const QString& shown)
{
    const QStringList* labels = kind == FieldKind::phone     ? &ContactDraft::phoneLabels()
                                : kind == FieldKind::email   ? &ContactDraft::emailLabels()
                                : kind == FieldKind::address ? &ContactDraft::addressLabels()
                                                             : &ContactDraft::urlLabels();
    for (const QString& raw : *labels)
        if (ContactDraft::labelName(raw) == shown)
            return raw;
    return shown == ContactDraft::labelName(QString()) ? QString() : shown;
}

ContactDraft::Field shownField(FieldKind kind, const QString& id, const FieldEdit::Shown& shown)
{
    return ContactDraft::Field{id, rawLabel(kind, shown.label), shown.value, false};
}

namespace {

// Letters and digits only, lower-cased: the same text however spaced.
QString bare(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

} // namespace

// The card's sub-locality and country code are not in a draft: both ways of
// placing the postal code are tried.
bool showsText(const ContactDraft::Address& a, const QString& text)
{
    const QString shown = bare(text);
    const QString parts = bare(a.street + a.city + a.state + a.postalCode + a.country);
    const QString codeFirst = bare(a.street + a.postalCode + a.city + a.state + a.country);
    return !shown.isEmpty() && (shown == parts || shown == codeFirst);
}

std::optional<ContactDraft::Address> shownAddress(const ContactDraft& draft, const QString& id,
                                                  const FieldEdit::Shown& shown)
{
    const auto withShownLabel = [&](ContactDraft::Address a) {
        a.label = rawLabel(FieldKind::address, shown.label);
        return a;
    };
    for (const ContactDraft::Address& a : draft.addresses)
        if (a.id == id && showsText(a, shown.value))
            return withShownLabel(a);
    for (const ContactDraft::Address& a : draft.addresses)
        if (showsText(a, shown.value))
            return withShownLabel(a);
    for (const ContactDraft::Address& a : draft.addresses)
        if (a.id == id)
            return withShownLabel(a);
    std::optional<ContactDraft::Address> only;
    for (const ContactDraft::Address& a : draft.addresses) {
        if (ContactDraft::labelName(a.label) != shown.label)
            continue;
        if (only)
            return std::nullopt;
        only = a;
    }
    if (only)
        return withShownLabel(*only);
    return std::nullopt;
}

void apply(ContactDraft& draft, const FieldEdit& edit)
{
    if (const auto* v = std::get_if<FieldEdit::Value>(&edit.edit)) {
        if (auto* list = fieldsOf(draft, v->kind))
            if (auto* f = entry(*list, v->id))
                f->value = v->text;
    } else if (const auto* l = std::get_if<FieldEdit::Label>(&edit.edit)) {
        if (l->kind == FieldKind::address) {
            if (auto* a = entry(draft.addresses, l->id))
                a->label = l->label;
        } else if (auto* list = fieldsOf(draft, l->kind)) {
            if (auto* f = entry(*list, l->id))
                f->label = l->label;
        }
    } else if (const auto* d = std::get_if<FieldEdit::Delete>(&edit.edit)) {
        if (d->kind == FieldKind::birthday)
            draft.birthday.reset();
        else if (d->kind == FieldKind::address)
            draft.addresses.removeIf([&](const ContactDraft::Address& a) { return a.id == d->id; });
        else if (auto* list = fieldsOf(draft, d->kind))
            list->removeIf([&](const ContactDraft::Field& f) { return f.id == d->id; });
    }
}

} // namespace sol
