/*
 * Holds a contact's fields behind a shared pointer to const data, so that copies share one block
 * until a setter needs its own. Getters first check that the key was fetched, then read from the
 * block. Setters go through mutableFields, which marks the key as available and detaches the block
 * when it is shared. The origin keeps the fields as they were read, and changedKeys compares the
 * present block with them to tell a save what to write. That only works while no setter touches
 * the original block.
 */
#include "Platform/ContactStore/Contact.h"

#include "Platform/ContactStore/ContactOrigin.h"
#include "Platform/ContactStore/ContactStoreError.h"

#include <utility>

namespace sol {

namespace {

const char* keyName(ContactKey key)
{
    // Indexed by the numeric value of the key, so the order here must follow the enumerators of
    // ContactKey. A new key needs its name at the same position; too few names would leave null
    // pointers at the end of the array.
    static const char* const names[contactKeyCount] = {
        "identifier",
        "namePrefix",
        "givenName",
        "middleName",
        "familyName",
        "nameSuffix",
        "nickname",
        "phoneticGivenName",
        "phoneticFamilyName",
        "organizationName",
        "departmentName",
        "jobTitle",
        "phoneNumbers",
        "emailAddresses",
        "postalAddresses",
        "urlAddresses",
        "birthday",
        "dates",
        "contactRelations",
        "socialProfiles",
        "instantMessageAddresses",
        "note",
        "imageData",
        "thumbnailImageData",
        "imageDataAvailable",
    };
    return names[int(key)];
}

// One block shared by all new contacts. It must never be modified, as a change would show up in
// every contact that has not set a field yet; mutableFields therefore compares against this
// pointer before writing.
const std::shared_ptr<const ContactFields>& emptyFields()
{
    static const auto empty = std::make_shared<const ContactFields>();
    return empty;
}

} // namespace

namespace {

// A label that is set but empty and no label at all are the same on a card.
bool sameLabel(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.value_or(QString()) == b.value_or(QString());
}

// Compares entry by entry at the same position, so the order counts: the same two phone numbers
// swapped make different lists. With `withIdentifiers` false, an entry that was recreated under a
// new identifier still matches.
template<typename T>
bool sameList(const QList<LabeledValue<T>>& a, const QList<LabeledValue<T>>& b, bool withIdentifiers)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if ((withIdentifiers && a[i].identifier != b[i].identifier) || !sameLabel(a[i].label, b[i].label)
            || !(a[i].value == b[i].value))
            return false;
    return true;
}

} // namespace

bool ContactFields::sameField(const ContactFields& o, ContactKey key) const
{
    switch (key) {
    // The identifier is a member of Contact, not of these fields, so there is nothing to compare
    // here; Contact::operator== checks it separately.
    case ContactKey::identifier: return true;
    case ContactKey::namePrefix: return namePrefix == o.namePrefix;
    case ContactKey::givenName: return givenName == o.givenName;
    case ContactKey::middleName: return middleName == o.middleName;
    case ContactKey::familyName: return familyName == o.familyName;
    case ContactKey::nameSuffix: return nameSuffix == o.nameSuffix;
    case ContactKey::nickname: return nickname == o.nickname;
    case ContactKey::phoneticGivenName: return phoneticGivenName == o.phoneticGivenName;
    case ContactKey::phoneticFamilyName: return phoneticFamilyName == o.phoneticFamilyName;
    case ContactKey::organizationName: return organizationName == o.organizationName;
    case ContactKey::departmentName: return departmentName == o.departmentName;
    case ContactKey::jobTitle: return jobTitle == o.jobTitle;
    case ContactKey::phoneNumbers: return sameList(phoneNumbers, o.phoneNumbers, true);
    case ContactKey::emailAddresses: return sameList(emailAddresses, o.emailAddresses, true);
    case ContactKey::postalAddresses: return sameList(postalAddresses, o.postalAddresses, true);
    case ContactKey::urlAddresses: return sameList(urlAddresses, o.urlAddresses, true);
    case ContactKey::birthday: return birthday == o.birthday;
    case ContactKey::dates: return sameList(dates, o.dates, true);
    case ContactKey::contactRelations: return sameList(contactRelations, o.contactRelations, true);
    case ContactKey::socialProfiles: return sameList(socialProfiles, o.socialProfiles, true);
    case ContactKey::instantMessageAddresses: return sameList(instantMessageAddresses, o.instantMessageAddresses, true);
    case ContactKey::note: return note == o.note;
    case ContactKey::imageData: return imageData == o.imageData;
    // The thumbnail and the flag follow the picture.
    case ContactKey::thumbnailImageData: return true;
    // Compares only whether a picture is set. Replacing one picture with another is equal under
    // this key and different under imageData.
    case ContactKey::imageDataAvailable: return imageData.has_value() == o.imageData.has_value();
    }
    return true;
}

// Only list fields have entry identifiers, so all other keys fall through to sameField. A phone
// entry with the same label and number but a fresh identifier is equal here and different in
// sameField.
bool ContactFields::sameContent(const ContactFields& o, ContactKey key) const
{
    switch (key) {
    case ContactKey::phoneNumbers: return sameList(phoneNumbers, o.phoneNumbers, false);
    case ContactKey::emailAddresses: return sameList(emailAddresses, o.emailAddresses, false);
    case ContactKey::postalAddresses: return sameList(postalAddresses, o.postalAddresses, false);
    case ContactKey::urlAddresses: return sameList(urlAddresses, o.urlAddresses, false);
    case ContactKey::dates: return sameList(dates, o.dates, false);
    case ContactKey::contactRelations: return sameList(contactRelations, o.contactRelations, false);
    case ContactKey::socialProfiles: return sameList(socialProfiles, o.socialProfiles, false);
    case ContactKey::instantMessageAddresses:
        return sameList(instantMessageAddresses, o.instantMessageAddresses, false);
    default: return sameField(o, key);
    }
}

Contact::Contact() : m_available(ContactKeys::all()), m_fields(emptyFields()) {}

// `fields` must not be null, since the getters dereference it unchecked. `origin` may be null; the
// contact is then compared with empty fields, like a new one.
Contact Contact::fromStore(QString identifier, ContactKeys available, std::shared_ptr<const ContactFields> fields,
                           std::shared_ptr<const ContactOrigin> origin)
{
    Contact c;
    c.m_identifier = std::move(identifier);
    // Keeps the identifier available even when the caller's key set leaves it out.
    available.insert(ContactKey::identifier);
    c.m_available = available;
    c.m_fields = std::move(fields);
    c.m_origin = std::move(origin);
    return c;
}

bool Contact::isKeyAvailable(ContactKey key) const
{
    return m_available.contains(key);
}

bool Contact::areKeysAvailable(const ContactKeys& keys) const
{
    return m_available.containsAll(keys);
}

void Contact::require(ContactKey key) const
{
    if (!m_available.contains(key))
        throw ContactStoreError(ContactStoreError::propertyNotFetched,
                                QStringLiteral("A property of the contact was read that was not fetched."),
                                {{QStringLiteral("key"), QString::fromLatin1(keyName(key))}});
}

// Returns a block that this contact alone may write to. Example: after B is copied from A both
// point to one block, so the count is 2; the first setter on B clones it, and the next one finds a
// count of 1 and writes in place. The empty block and the origin's original are cloned as well,
// because other contacts or changedKeys rely on them staying as they are.
ContactFields& Contact::mutableFields(ContactKey key)
{
    m_available.insert(key);
    if (m_fields.use_count() != 1 || m_fields == emptyFields() || (m_origin && m_origin->original == m_fields))
        m_fields = std::make_shared<ContactFields>(*m_fields);
    return const_cast<ContactFields&>(*m_fields);
}

// The check comes before the read, so a field that was not fetched throws instead of passing for
// an empty one.
#define SOL_GETTER(type, name, key)                                                                                    \
    type Contact::name() const                                                                                         \
    {                                                                                                                  \
        require(ContactKey::key);                                                                                      \
        return m_fields->name;                                                                                         \
    }
#define SOL_SETTER(type, setter, name, key)                                                                            \
    void Contact::setter(const type& v)                                                                                \
    {                                                                                                                  \
        mutableFields(ContactKey::key).name = v;                                                                       \
    }
// Usable only where the getter, the member of ContactFields and the ContactKey enumerator share
// one name.
#define SOL_FIELD(type, name, setter) SOL_GETTER(type, name, name) SOL_SETTER(type, setter, name, name)

SOL_FIELD(QString, namePrefix, setNamePrefix)
SOL_FIELD(QString, givenName, setGivenName)
SOL_FIELD(QString, middleName, setMiddleName)
SOL_FIELD(QString, familyName, setFamilyName)
SOL_FIELD(QString, nameSuffix, setNameSuffix)
SOL_FIELD(QString, nickname, setNickname)
SOL_GETTER(QString, phoneticGivenName, phoneticGivenName)
SOL_GETTER(QString, phoneticFamilyName, phoneticFamilyName)
SOL_FIELD(QString, organizationName, setOrganizationName)
SOL_FIELD(QString, departmentName, setDepartmentName)
SOL_FIELD(QString, jobTitle, setJobTitle)
SOL_FIELD(QList<PhoneNumberEntry>, phoneNumbers, setPhoneNumbers)
SOL_FIELD(QList<EmailEntry>, emailAddresses, setEmailAddresses)
SOL_FIELD(QList<PostalAddressEntry>, postalAddresses, setPostalAddresses)
SOL_FIELD(QList<UrlEntry>, urlAddresses, setUrlAddresses)
SOL_FIELD(std::optional<DateComponents>, birthday, setBirthday)
SOL_FIELD(QList<DateEntry>, dates, setDates)
SOL_FIELD(QList<RelationEntry>, contactRelations, setContactRelations)
SOL_FIELD(QList<SocialProfileEntry>, socialProfiles, setSocialProfiles)
SOL_FIELD(QList<InstantMessageEntry>, instantMessageAddresses, setInstantMessageAddresses)
SOL_FIELD(QString, note, setNote)
SOL_GETTER(std::optional<QByteArray>, imageData, imageData)
SOL_GETTER(std::optional<QByteArray>, thumbnailImageData, thumbnailImageData)

#undef SOL_FIELD
#undef SOL_SETTER
#undef SOL_GETTER

bool Contact::imageDataAvailable() const
{
    require(ContactKey::imageDataAvailable);
    // Without the picture itself the read tells whether there is one.
    if (!m_available.contains(ContactKey::imageData) && m_origin)
        return m_origin->hasImage;
    // A picture that is set but holds no bytes counts as no picture.
    return m_fields->imageData.has_value() && !m_fields->imageData->isEmpty();
}

void Contact::setImageData(const std::optional<QByteArray>& v)
{
    ContactFields& f = mutableFields(ContactKey::imageData);
    f.imageData = v;
    // The old thumbnail belongs to the picture just replaced, so it must not outlive it.
    f.thumbnailImageData.reset();
    // mutableFields made only imageData available; without this, imageDataAvailable() would throw
    // on a contact fetched without that key.
    m_available.insert(ContactKey::imageDataAvailable);
}

ContactKeys Contact::changedKeys() const
{
    ContactKeys changed;
    // A contact without an original is measured against the empty block: a new one with only a
    // given name set reports givenName alone, and a note set to an empty text is not reported.
    const ContactFields* original = m_origin && m_origin->original ? m_origin->original.get() : emptyFields().get();
    // The same block means that no setter has run since the read.
    if (original == m_fields.get())
        return changed;
    for (ContactKey key : m_available.toList()) {
        // The thumbnail and the flag have no setters of their own; a change to the picture is
        // reported once, as imageData.
        if (key == ContactKey::identifier || key == ContactKey::thumbnailImageData
            || key == ContactKey::imageDataAvailable)
            continue;
        // A picture set on a contact read without its picture: what it replaces is not known here,
        // so it is written.
        if (key == ContactKey::imageData && m_origin && m_origin->hasImage && !original->imageData) {
            // Removal needs this too: with no picture read and none set, both sides are empty and
            // sameField would call them equal.
            changed.insert(key);
            continue;
        }
        if (!m_fields->sameField(*original, key))
            changed.insert(key);
    }
    return changed;
}

bool Contact::operator==(const Contact& other) const
{
    if (m_identifier != other.m_identifier || m_available != other.m_available)
        return false;
    if (m_fields == other.m_fields)
        return true;
    // Compares key by key rather than with the == of ContactFields, so that fields outside the
    // available keys do not count and an empty label equals a missing one.
    for (ContactKey key : m_available.toList())
        if (!m_fields->sameField(*other.m_fields, key))
            return false;
    return true;
}

} // namespace sol
