#pragma once
// The parts of a draft that the code comparing two drafts walks over: the
// nine single texts with the name a change of each is reported by, and the
// kinds of listed entries with when one is blank and the name a change of
// it is reported by. How entries of a kind are matched across versions is
// EntryPairing's alone (pairingKeys, pairsOf). Pure; any thread.
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/EntryPairing.h"
#include "SolContactsKit/Model/UnicodeText.h"

#include <QSet>

#include <type_traits>

namespace sol::draftkinds {

inline bool isBlank(const QString& text)
{
    return text::trimmedSpaces(text).isEmpty();
}

inline QString trimmed(const QString& text)
{
    return text::trimmedSpaces(text).toString();
}

struct TextField
{
    QString NameAndWork::*member;
    const char* name;
};

inline constexpr TextField textFields[] = {
    {&NameAndWork::namePrefix, "name prefix"}, {&NameAndWork::givenName, "first name"},
    {&NameAndWork::middleName, "middle name"}, {&NameAndWork::familyName, "last name"},
    {&NameAndWork::nameSuffix, "name suffix"}, {&NameAndWork::nickname, "nickname"},
    {&NameAndWork::organization, "company"},   {&NameAndWork::department, "department"},
    {&NameAndWork::jobTitle, "job title"},
};

template<typename Entry>
struct Kind
{
    QList<Entry> ContactDraft::*list;
    bool (*blank)(const Entry&);
    const char* name;
};

inline bool blankField(const ContactDraft::Field& f)
{
    return isBlank(f.value);
}
inline bool blankAddress(const ContactDraft::Address& a)
{
    return a.isEmpty();
}
inline bool blankLink(const LinkedAccount& l)
{
    return l.cleanHandle().isEmpty();
}

inline const Kind<ContactDraft::Field> fieldKinds[] = {
    {&ContactDraft::phones, &blankField, "phone"},
    {&ContactDraft::emails, &blankField, "e-mail"},
    {&ContactDraft::urls, &blankField, "web address"},
};
inline const Kind<ContactDraft::Address> addressKind{&ContactDraft::addresses, &blankAddress, "address"};
inline const Kind<LinkedAccount> linkKind{&ContactDraft::links, &blankLink, "linked account"};

// The pairing keys of one kind's entries in several versions of a card,
// computed together (EntryPairing::keysOf), phones by `phones` where given.
template<typename Entry>
QList<QList<EntryPairing::Keys>> pairingKeys(const Kind<Entry>& kind, const QList<const QList<Entry>*>& versions,
                                             const PhoneReading* phones = nullptr)
{
    if constexpr (std::is_same_v<Entry, ContactDraft::Field>)
        return EntryPairing::keysOf(kind.list, versions, phones);
    else
        return EntryPairing::keysOf(versions);
}

// For each entry of `from`, the index of its pair in `to`, or -1.
template<typename Entry>
QList<qsizetype> pairsOf(const Kind<Entry>& kind, const QList<Entry>& from, const QList<Entry>& to,
                         const PhoneReading* phones = nullptr, EntryPairing::Steps steps = EntryPairing::Steps::all)
{
    const QList<QList<EntryPairing::Keys>> keys = pairingKeys(kind, {&from, &to}, phones);
    return EntryPairing::pair(keys[0], keys[1], steps);
}

// Calls f with each kind of listed entry, in draft order.
template<typename F>
void forEachKind(F&& f)
{
    for (const auto& kind : fieldKinds)
        f(kind);
    f(addressKind);
    f(linkKind);
}

// Whether two entries say the same: label and content, compared trimmed;
// identifiers and flags play no part.
inline bool sameEntry(const ContactDraft::Field& a, const ContactDraft::Field& b)
{
    return trimmed(a.label) == trimmed(b.label) && trimmed(a.value) == trimmed(b.value);
}
inline bool sameEntry(const ContactDraft::Address& a, const ContactDraft::Address& b)
{
    return trimmed(a.label) == trimmed(b.label) && trimmed(a.street) == trimmed(b.street)
           && trimmed(a.city) == trimmed(b.city) && trimmed(a.state) == trimmed(b.state)
           && trimmed(a.postalCode) == trimmed(b.postalCode) && trimmed(a.country) == trimmed(b.country);
}
inline bool sameEntry(const LinkedAccount& a, const LinkedAccount& b)
{
    return a.service == b.service && trimmed(a.handle) == trimmed(b.handle);
}

} // namespace sol::draftkinds
