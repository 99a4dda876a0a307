#pragma once
// The parts of a draft that the code comparing two drafts walks over: the
// nine single texts with the name a change of each is reported by, and the
// kinds of listed entries with how two entries are matched by value (the way
// merging matches them: phones by their phone key, e-mail and web addresses
// by their trimmed, lower-cased text, postal addresses by street and postal
// code, linked accounts by service and handle), when one is blank, and the
// name a change of it is reported by. Pure; any thread.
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
    QString (*key)(const Entry&);
    bool (*blank)(const Entry&);
    const char* name;
};

inline QString phoneKeyOf(const ContactDraft::Field& f)
{
    return ContactDraft::phoneKey(f.value);
}
inline QString entryKeyOf(const ContactDraft::Field& f)
{
    return ContactDraft::entryKey(f.value);
}
inline bool blankField(const ContactDraft::Field& f)
{
    return isBlank(f.value);
}
inline bool blankAddress(const ContactDraft::Address& a)
{
    return a.isEmpty();
}
inline QString linkKeyOf(const LinkedAccount& l)
{
    return LinkedAccount::dedupeKey(l.service, l.handle);
}
inline bool blankLink(const LinkedAccount& l)
{
    return l.cleanHandle().isEmpty();
}

inline const Kind<ContactDraft::Field> fieldKinds[] = {
    {&ContactDraft::phones, &phoneKeyOf, &blankField, "phone"},
    {&ContactDraft::emails, &entryKeyOf, &blankField, "e-mail"},
    {&ContactDraft::urls, &entryKeyOf, &blankField, "web address"},
};
inline const Kind<ContactDraft::Address> addressKind{&ContactDraft::addresses, &ContactDraft::addressKey, &blankAddress,
                                                     "address"};
inline const Kind<LinkedAccount> linkKind{&ContactDraft::links, &linkKeyOf, &blankLink, "linked account"};

// The pairing keys of one kind's entries in several versions of a card,
// computed together (EntryPairing::keysOf).
template<typename Entry>
QList<QList<EntryPairing::Keys>> pairingKeys(const Kind<Entry>& kind, const QList<const QList<Entry>*>& versions)
{
    if constexpr (std::is_same_v<Entry, ContactDraft::Field>)
        return EntryPairing::keysOf(kind.list, versions);
    else
        return EntryPairing::keysOf(versions);
}

// For each entry of `from`, the index of its pair in `to`, or -1.
template<typename Entry>
QList<qsizetype> pairsOf(const Kind<Entry>& kind, const QList<Entry>& from, const QList<Entry>& to,
                         EntryPairing::Steps steps = EntryPairing::Steps::all)
{
    const QList<QList<EntryPairing::Keys>> keys = pairingKeys(kind, {&from, &to});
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

template<typename Entry>
QSet<QString> keysOf(const ContactDraft& draft, const Kind<Entry>& kind)
{
    QSet<QString> keys;
    for (const Entry& e : draft.*kind.list)
        if (!kind.blank(e))
            keys.insert(kind.key(e));
    return keys;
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

// Whether two entries sit in the same place of a card: the same label (a
// linked account, the same service). An entry another program changed comes
// back under a new identifier; one in the same place is taken for it.
inline bool samePlace(const ContactDraft::Field& a, const ContactDraft::Field& b)
{
    return trimmed(a.label) == trimmed(b.label);
}
inline bool samePlace(const ContactDraft::Address& a, const ContactDraft::Address& b)
{
    return trimmed(a.label) == trimmed(b.label);
}
inline bool samePlace(const LinkedAccount& a, const LinkedAccount& b)
{
    return a.service == b.service;
}

} // namespace sol::draftkinds
