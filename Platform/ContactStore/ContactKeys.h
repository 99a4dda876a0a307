/*
 * Represents a set of contact fields as a 32-bit mask, in which a key's enumerator value is its
 * bit position. Building from a list, inserting and combining all set or clear bits, so duplicates
 * collapse and order is lost. Sets are small values, and most operations also work in constant
 * expressions.
 */
#pragma once
// The keys of a contact's fields, and a set of them (the "keys to fetch" of a fetch).
#include <QList>
#include <QtGlobal>
#include <initializer_list>

namespace sol {

enum class ContactKey {
    identifier,
    namePrefix,
    givenName,
    middleName,
    familyName,
    nameSuffix,
    nickname,
    phoneticGivenName,
    phoneticFamilyName,
    organizationName,
    departmentName,
    jobTitle,
    phoneNumbers,
    emailAddresses,
    postalAddresses,
    urlAddresses,
    birthday,
    dates,
    contactRelations,
    socialProfiles,
    instantMessageAddresses,
    note,
    imageData,
    thumbnailImageData,
    imageDataAvailable,
};

// Counts from the last enumerator, 24 + 1 = 25; a key declared after it would be missed by all()
// and toList().
inline constexpr int contactKeyCount = int(ContactKey::imageDataAvailable) + 1;

// A set of keys. The identifier is always part of a fetched contact, asked for or not.
class ContactKeys
{
public:
    constexpr ContactKeys() = default;
    constexpr ContactKeys(std::initializer_list<ContactKey> keys)
    {
        for (ContactKey k : keys)
            m_bits |= bit(k);
    }
    ContactKeys(const QList<ContactKey>& keys)
    {
        for (ContactKey k : keys)
            m_bits |= bit(k);
    }

    static constexpr ContactKeys all()
    {
        ContactKeys k;
        // Shifting by 25 and subtracting 1 sets bits 0 to 24. This holds up to 31 keys, as
        // shifting a 32-bit value by 32 is undefined.
        k.m_bits = (quint32(1) << contactKeyCount) - 1;
        return k;
    }

    constexpr bool contains(ContactKey k) const { return (m_bits & bit(k)) != 0; }
    // True for an empty other, whatever this set holds.
    constexpr bool containsAll(ContactKeys other) const { return (m_bits & other.m_bits) == other.m_bits; }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr void insert(ContactKey k) { m_bits |= bit(k); }
    constexpr void remove(ContactKey k) { m_bits &= ~bit(k); }
    constexpr ContactKeys operator|(ContactKeys o) const { return fromBits(m_bits | o.m_bits); }
    constexpr ContactKeys operator&(ContactKeys o) const { return fromBits(m_bits & o.m_bits); }
    constexpr ContactKeys& operator|=(ContactKeys o)
    {
        m_bits |= o.m_bits;
        return *this;
    }
    constexpr bool operator==(const ContactKeys&) const = default;

    // Lists the keys in the order of their declaration, not of insertion.
    QList<ContactKey> toList() const
    {
        QList<ContactKey> out;
        for (int i = 0; i < contactKeyCount; ++i)
            if (m_bits & (quint32(1) << i))
                out << ContactKey(i);
        return out;
    }
    constexpr quint32 bits() const { return m_bits; }

private:
    static constexpr quint32 bit(ContactKey k) { return quint32(1) << int(k); }
    static constexpr ContactKeys fromBits(quint32 b)
    {
        ContactKeys k;
        k.m_bits = b;
        return k;
    }
    quint32 m_bits = 0;
};

} // namespace sol
