#pragma once
// The contact of the contact store: one card of one container, as a value.
//
// A contact read from the store carries only the keys it was fetched with; reading a field whose
// key was not fetched throws ContactStoreError (code propertyNotFetched), as the store's contract
// demands. A copy is a mutable contact: its setters change the copy only, and a save request
// (SaveRequest) writes the changed fields back into the card's file. A default-constructed
// contact is a new, empty one with every key available and no identifier until it is added.
//
// Labelled values (phones, e-mails, ...) carry an identifier that stays the same from one read of
// an unchanged card to the next, so an entry read now and saved later updates the same entry.
// Copies are cheap: the fields are shared until one copy changes.
#include "Platform/ContactStore/ContactKeys.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace sol {

namespace vcard {
struct Card;
}

// Calendar components of a date; a birthday without a year has no `year`.
struct DateComponents
{
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;

    bool isValid() const { return month && day && *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31; }
    bool operator==(const DateComponents&) const = default;
};

struct PostalAddress
{
    QString street;
    QString subLocality;
    QString city;
    QString subAdministrativeArea;
    QString state;
    QString postalCode;
    QString country;
    QString isoCountryCode;

    bool operator==(const PostalAddress&) const = default;
};

struct SocialProfile
{
    QString urlString;
    QString username;
    QString userIdentifier;
    QString service;

    bool operator==(const SocialProfile&) const = default;
};

struct InstantMessageAddress
{
    QString username;
    QString service;

    bool operator==(const InstantMessageAddress&) const = default;
};

struct ContactRelation
{
    QString name;

    bool operator==(const ContactRelation&) const = default;
};

// One entry of a list field: an identifier, an optional label (a raw label of
// Platform/ContactStore/Labels.h or any custom text) and the value.
template<typename T>
struct LabeledValue
{
    QString identifier;
    std::optional<QString> label;
    T value;

    // A new entry with a new identifier.
    static LabeledValue create(std::optional<QString> label, T value)
    {
        return {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), std::move(label), std::move(value)};
    }
    // Copies that keep the identifier.
    LabeledValue bySettingLabel(std::optional<QString> newLabel, T newValue) const
    {
        return {identifier, std::move(newLabel), std::move(newValue)};
    }
    LabeledValue bySettingLabel(std::optional<QString> newLabel) const
    {
        return {identifier, std::move(newLabel), value};
    }
    LabeledValue bySettingValue(T newValue) const { return {identifier, label, std::move(newValue)}; }

    bool operator==(const LabeledValue&) const = default;
};

// Phone numbers are kept as the text the card holds (the "string value").
using PhoneNumberEntry = LabeledValue<QString>;
using EmailEntry = LabeledValue<QString>;
using UrlEntry = LabeledValue<QString>;
using PostalAddressEntry = LabeledValue<PostalAddress>;
using DateEntry = LabeledValue<DateComponents>;
using RelationEntry = LabeledValue<ContactRelation>;
using SocialProfileEntry = LabeledValue<SocialProfile>;
using InstantMessageEntry = LabeledValue<InstantMessageAddress>;

// Every field of a contact, as plain data. Texts are empty when not set.
struct ContactFields
{
    QString namePrefix;
    QString givenName;
    QString middleName;
    QString familyName;
    QString nameSuffix;
    QString nickname;
    QString phoneticGivenName;
    QString phoneticFamilyName;
    QString organizationName;
    QString departmentName;
    QString jobTitle;
    QList<PhoneNumberEntry> phoneNumbers;
    QList<EmailEntry> emailAddresses;
    QList<PostalAddressEntry> postalAddresses;
    QList<UrlEntry> urlAddresses;
    std::optional<DateComponents> birthday;
    QList<DateEntry> dates;
    QList<RelationEntry> contactRelations;
    QList<SocialProfileEntry> socialProfiles;
    QList<InstantMessageEntry> instantMessageAddresses;
    QString note;
    std::optional<QByteArray> imageData;
    std::optional<QByteArray> thumbnailImageData;

    bool operator==(const ContactFields&) const = default;
    // True when the field of `key` is equal in both. An empty label equals no label.
    bool sameField(const ContactFields& other, ContactKey key) const;
    // The same, but entries of list fields compare by label and value alone.
    bool sameContent(const ContactFields& other, ContactKey key) const;
};

// Where a contact read from the store came from; used by saves to find the file and to notice
// changes made by other programs since the read. Opaque to callers.
struct ContactOrigin;

class Contact
{
public:
    // A new contact: no identifier, every key available, every field empty.
    Contact();

    // The identifier (always available). Empty for a contact not added yet.
    const QString& identifier() const { return m_identifier; }

    bool isKeyAvailable(ContactKey key) const;
    bool areKeysAvailable(const ContactKeys& keys) const;
    // The keys this contact holds.
    ContactKeys availableKeys() const { return m_available; }

    QString namePrefix() const;
    QString givenName() const;
    QString middleName() const;
    QString familyName() const;
    QString nameSuffix() const;
    QString nickname() const;
    QString phoneticGivenName() const;
    QString phoneticFamilyName() const;
    QString organizationName() const;
    QString departmentName() const;
    QString jobTitle() const;
    QList<PhoneNumberEntry> phoneNumbers() const;
    QList<EmailEntry> emailAddresses() const;
    QList<PostalAddressEntry> postalAddresses() const;
    QList<UrlEntry> urlAddresses() const;
    std::optional<DateComponents> birthday() const;
    QList<DateEntry> dates() const;
    QList<RelationEntry> contactRelations() const;
    QList<SocialProfileEntry> socialProfiles() const;
    QList<InstantMessageEntry> instantMessageAddresses() const;
    QString note() const;
    std::optional<QByteArray> imageData() const;
    std::optional<QByteArray> thumbnailImageData() const;
    bool imageDataAvailable() const;

    // Setters of the mutable copy. Setting a field makes its key available.
    void setNamePrefix(const QString& v);
    void setGivenName(const QString& v);
    void setMiddleName(const QString& v);
    void setFamilyName(const QString& v);
    void setNameSuffix(const QString& v);
    void setNickname(const QString& v);
    void setOrganizationName(const QString& v);
    void setDepartmentName(const QString& v);
    void setJobTitle(const QString& v);
    void setPhoneNumbers(const QList<PhoneNumberEntry>& v);
    void setEmailAddresses(const QList<EmailEntry>& v);
    void setPostalAddresses(const QList<PostalAddressEntry>& v);
    void setUrlAddresses(const QList<UrlEntry>& v);
    void setBirthday(const std::optional<DateComponents>& v);
    void setDates(const QList<DateEntry>& v);
    void setContactRelations(const QList<RelationEntry>& v);
    void setSocialProfiles(const QList<SocialProfileEntry>& v);
    void setInstantMessageAddresses(const QList<InstantMessageEntry>& v);
    void setNote(const QString& v);
    // Sets or removes the picture; the thumbnail follows the picture.
    void setImageData(const std::optional<QByteArray>& v);

    // The keys whose fields differ from the card as it was read (every set field for a new
    // contact). A save writes exactly these.
    ContactKeys changedKeys() const;

    // Equal when identifier, available keys and the available fields are equal.
    bool operator==(const Contact& other) const;

    // For the store: a contact read from a card.
    static Contact fromStore(QString identifier, ContactKeys available, std::shared_ptr<const ContactFields> fields,
                             std::shared_ptr<const ContactOrigin> origin);
    const ContactFields& fields() const { return *m_fields; }
    void setIdentifier(const QString& id) { m_identifier = id; }

private:
    friend struct ContactOriginAccess;
    const std::shared_ptr<const ContactOrigin>& origin() const { return m_origin; }

    void require(ContactKey key) const;
    ContactFields& mutableFields(ContactKey key);

    QString m_identifier;
    ContactKeys m_available;
    std::shared_ptr<const ContactFields> m_fields;
    std::shared_ptr<const ContactOrigin> m_origin;
};

} // namespace sol
