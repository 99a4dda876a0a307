/*
 * Reads a card into an editable draft, merges or copies drafts, and writes a draft back onto a
 * card. Identifiers tie reading to writing: the reading constructor copies them from the card's
 * entries, and the writing side claims the card entry with the same identifier to change it in
 * place, or else creates one. Merging compares by content instead, through keys made from phone
 * numbers, addresses and handles, because identifiers of different cards do not tell whether two
 * entries are the same. apply writes the texts and lists first, then calls applyLinks, then
 * applyOtherLabels, which sees the social and messaging entries as applyLinks left them.
 */
#include "SolContactsKit/Model/ContactDraft.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/Model/SolID.h"
#include "SolContactsKit/Model/UnicodeText.h"

#include <QHash>
#include <QUuid>

namespace sol {

namespace {

// A lone line break counts as content here, unlike with QString::trimmed(), which removes all
// white space at the ends.
bool isBlank(const QString& text)
{
    return text::trimmedSpaces(text).isEmpty();
}

QString newID()
{
    // A random UUID, so it matches no identifier on a card: claim finds nothing for it and the
    // entry is written as a new one.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The card's entries by identifier; on a repeated identifier the first wins.
template<typename T>
QHash<QString, LabeledValue<T>> indexByIdentifier(const QList<LabeledValue<T>>& entries)
{
    QHash<QString, LabeledValue<T>> index;
    // QHash::insert replaces an existing value, so the check is what lets the first entry win.
    for (const LabeledValue<T>& entry : entries)
        if (!index.contains(entry.identifier))
            index.insert(entry.identifier, entry);
    return index;
}

// The entry of the card with this id, unless an entry with that identifier
// has been written already in this rewrite: two draft entries carrying the
// same id must not give two card entries with one identifier, so the second
// becomes a new entry.
template<typename T>
const LabeledValue<T>* claim(const QHash<QString, LabeledValue<T>>& index, QSet<QString>& written, const QString& id)
{
    const auto it = index.constFind(id);
    if (it == index.constEnd() || written.contains(id))
        return nullptr;
    written.insert(id);
    // The pointer leads into the caller's index, so it holds only while that index lives and is
    // not changed.
    return &*it;
}

// The keyed rewrite of one kind of labelled text entry: every non-blank draft
// entry changes the card entry with its id in place, or becomes a new entry;
// card entries the draft does not hold disappear.
QList<LabeledValue<QString>> keyedRewrite(const QList<LabeledValue<QString>>& current,
                                          const QList<ContactDraft::Field>& fields, QSet<QString> written = {})
{
    // Identifiers passed in as written count as taken from the start; apply passes those of the
    // anchor entries this way. The result follows the order of the draft, so a reordering in the
    // draft reaches the card too.
    const auto index = indexByIdentifier(current);
    QList<LabeledValue<QString>> result;
    for (const ContactDraft::Field& field : fields) {
        const QString value = field.value.trimmed();
        // Skipped before claim, so a blank entry does not use up its identifier and a later entry
        // with the same one can still change the card entry.
        if (value.isEmpty())
            continue;
        if (const auto* existing = claim(index, written, field.id))
            result << existing->bySettingLabel(field.label, value);
        else
            result << LabeledValue<QString>::create(field.label, value);
    }
    return result;
}

// Lower-cased letters and numbers of a text, everything else dropped.
QString lettersAndNumbers(const QString& text)
{
    QString kept;
    // Works on whole code points, because a letter outside the basic plane takes two QChars and
    // would fail the test if split. "12 Main St." becomes "12mainst".
    for (const char32_t c : text.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            kept.append(QString::fromUcs4(&c, 1));
    }
    return kept;
}

// Adds to gathered the entries of later whose key is not in keys yet. Each new key goes into the
// caller's set at once, so repeats inside later are dropped too, and merged can carry the same set
// from one card to the next.
template<typename KeyOf>
void appendNew(QList<ContactDraft::Field>& gathered, QSet<QString>& keys, const QList<ContactDraft::Field>& later,
               KeyOf keyOf)
{
    for (const ContactDraft::Field& field : later) {
        if (isBlank(field.value))
            continue;
        const QString key = keyOf(field.value);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        // The identifier of the source entry belongs to another card, so the copy gets its own.
        // Label and value are taken as they are, untrimmed; trimming happens when the draft is
        // written.
        gathered << ContactDraft::Field{newID(), field.label, field.value, true};
    }
}

template<typename KeyOf>
QSet<QString> keysOf(const QList<ContactDraft::Field>& fields, KeyOf keyOf)
{
    QSet<QString> keys;
    for (const ContactDraft::Field& field : fields)
        keys.insert(keyOf(field.value));
    return keys;
}

// Entries of gathered stay as they are, even when two of them share a key; only those of later are
// tested.
template<typename KeyOf>
QList<ContactDraft::Field> mergedBy(const QList<ContactDraft::Field>& gathered, const QList<ContactDraft::Field>& later,
                                    KeyOf keyOf)
{
    QSet<QString> keys = keysOf(gathered, keyOf);
    QList<ContactDraft::Field> result = gathered;
    appendNew(result, keys, later, keyOf);
    return result;
}

// Takes the list by value, so the caller's entries keep their identifiers and only the returned
// copy is changed.
QList<ContactDraft::Field> withNewIDs(QList<ContactDraft::Field> fields)
{
    for (ContactDraft::Field& field : fields) {
        field.id = newID();
        field.isNew = true;
    }
    return fields;
}

} // namespace

// ---------------------------------------------------------------- Address

bool ContactDraft::Address::isEmpty() const
{
    for (const QString* part : {&street, &city, &state, &postalCode, &country})
        if (!isBlank(*part))
            return false;
    return true;
}

void ContactDraft::Address::fill(const AddressParser::Parsed& parsed)
{
    street = parsed.street;
    city = parsed.city;
    state = parsed.state;
    postalCode = parsed.postalCode;
    if (!parsed.country.isEmpty())
        country = parsed.country;
}

// ---------------------------------------------------------------- reading

ContactDraft::ContactDraft(std::optional<QString> id, std::optional<QString> accountID)
    : id(std::move(id)), accountID(std::move(accountID))
{
}

// Sorts the card's entries into those the draft holds to edit and those of which it keeps just the
// label and a comparison key. Each entry carries its card identifier, which is what apply later
// matches on.
ContactDraft::ContactDraft(const Contact& contact)
{
    // A contact not added to the store yet has no identifier; its draft is
    // the draft of a new card, not of a card called "".
    if (!contact.identifier().isEmpty())
        id = contact.identifier();
    readNameAndWork(contact);

    // An entry without a label and one with an empty label both become "" here, so the draft
    // cannot tell them apart.
    const auto field = [](const LabeledValue<QString>& entry) {
        return Field{entry.identifier, entry.label.value_or(QString()), entry.value, false};
    };
    for (const PhoneNumberEntry& entry : contact.phoneNumbers())
        phones << field(entry);
    for (const EmailEntry& entry : contact.emailAddresses())
        emails << field(entry);
    // apply writes the card's anchors on its own. An anchor let into urls would find its
    // identifier already taken there and be written a second time as a new entry.
    for (const UrlEntry& entry : contact.urlAddresses())
        if (!SolID::isAnchor(entry.value))
            urls << field(entry);
    for (const PostalAddressEntry& entry : contact.postalAddresses()) {
        const PostalAddress& a = entry.value;
        addresses << Address{entry.identifier, entry.label.value_or(QString()),
                             a.street,         a.city,
                             a.state,          a.postalCode,
                             a.country,        false};
    }
    birthday = contact.birthday();

    // The card's other entries: their labels, and what each says (its kind
    // and value as pairing compares it), by identifier.
    const auto other = [this](const auto& entry) {
        // One table serves four kinds of entry. Should two entries share an identifier, the later
        // one replaces the label and key of the earlier.
        otherLabels.insert(entry.identifier, entry.label.value_or(QString()));
        otherKeys.insert(entry.identifier, otherKey(entry.value));
    };
    // A profile becomes either a link or one of the other entries, not both. applyLinks puts the
    // same question to fromProfile and fromMessage to learn which entries the links stand for, so
    // the two places must stay in step.
    for (const SocialProfileEntry& entry : contact.socialProfiles()) {
        const SocialProfile& p = entry.value;
        if (auto link = LinkedAccount::fromProfile(p.service, p.username, p.urlString, entry.identifier))
            links << *link;
        else
            other(entry);
    }
    for (const InstantMessageEntry& entry : contact.instantMessageAddresses()) {
        const InstantMessageAddress& m = entry.value;
        if (auto link = LinkedAccount::fromMessage(m.service, m.username, entry.identifier)) {
            links << *link;
            // Remembers that the link came from a messaging entry, so that applyLinks looks for it
            // there before it turns to the social profiles.
            messageLinkIDs.insert(link->id);
        } else {
            other(entry);
        }
    }
    // A contact fetched with the older, shorter key list has no dates or
    // related names to read; its draft simply leaves them alone.
    if (contact.isKeyAvailable(ContactKey::dates))
        for (const DateEntry& entry : contact.dates())
            other(entry);
    if (contact.isKeyAvailable(ContactKey::contactRelations))
        for (const RelationEntry& entry : contact.contactRelations())
            other(entry);
}

namespace {

QString otherKeyOf(const char* kind, const QString& value)
{
    // The kind in front keeps entries of different kinds apart even when their values read the
    // same.
    return QLatin1String(kind) + QChar(0x1f) + value;
}

// Trims the ends and folds the case, but leaves inner spaces alone: " Anna Meier" and "ANNA MEIER"
// agree, while a second space between the words makes a different key.
QString folded(const QString& text)
{
    return text::trimmedSpaces(text).toString().toCaseFolded();
}

} // namespace

QString ContactDraft::otherKey(const DateComponents& date)
{
    // A missing part counts as 0 and numbers are not padded: 24 December without a year gives
    // "0-12-24" after the separator.
    return otherKeyOf(
        "date",
        QStringLiteral("%1-%2-%3").arg(date.year.value_or(0)).arg(date.month.value_or(0)).arg(date.day.value_or(0)));
}

QString ContactDraft::otherKey(const ContactRelation& relation)
{
    // The label stays out of the key because it is the very thing a relabel changes.
    return otherKeyOf("relation", folded(relation.name));
}

QString ContactDraft::otherKey(const SocialProfile& p)
{
    // The first non-blank of username, user identifier and URL text stands for the account, so a
    // profile that has only a URL can still be told from others of its service.
    return otherKeyOf("social", folded(p.service) + QLatin1Char('/')
                                    + folded(!isBlank(p.username)         ? p.username
                                             : !isBlank(p.userIdentifier) ? p.userIdentifier
                                                                          : p.urlString));
}

QString ContactDraft::otherKey(const InstantMessageAddress& m)
{
    return otherKeyOf("message", folded(m.service) + QLatin1Char('/') + folded(m.username));
}

const QList<ContactKey>& ContactDraft::keysToFetch()
{
    // A property that reading or apply uses needs its key in this list, or a card fetched with it
    // cannot be read into a draft. A new draft field therefore means a new key here.
    static const QList<ContactKey> keys{
        ContactKey::identifier,
        ContactKey::namePrefix,
        ContactKey::givenName,
        ContactKey::middleName,
        ContactKey::familyName,
        ContactKey::nameSuffix,
        ContactKey::nickname,
        ContactKey::organizationName,
        ContactKey::departmentName,
        ContactKey::jobTitle,
        ContactKey::phoneNumbers,
        ContactKey::emailAddresses,
        ContactKey::urlAddresses,
        ContactKey::postalAddresses,
        ContactKey::birthday,
        ContactKey::socialProfiles,
        ContactKey::instantMessageAddresses,
        ContactKey::dates,
        ContactKey::contactRelations,
    };
    return keys;
}

bool ContactDraft::isEmpty() const
{
    for (const QString* text : {&namePrefix, &givenName, &middleName, &familyName, &nameSuffix, &nickname,
                                &organization, &department, &jobTitle})
        if (!isBlank(*text))
            return false;
    for (const QList<Field>* list : {&phones, &emails, &urls})
        for (const Field& f : *list)
            if (!isBlank(f.value))
                return false;
    for (const Address& a : addresses)
        if (!a.isEmpty())
            return false;
    // The same test decides in applyLinks whether a link is written and in merged whether it is
    // taken over, so a link that would not be written does not make the draft worth saving.
    for (const LinkedAccount& link : links)
        if (!link.cleanHandle().isEmpty())
            return false;
    return !birthday.has_value();
}

QString ContactDraft::phoneKey(const QString& value)
{
    QList<char32_t> numbers;
    // isNumber accepts numeric characters of other scripts as well, and they are kept as they
    // stand, so the same number in two scripts gives two keys.
    for (const char32_t c : value.toUcs4())
        if (QChar::isNumber(c))
            numbers << c;
    // Comparing the last ten lets a number match with and without its country code: "+1 (555)
    // 010-1234" has 11 numbers, from is 1, and the key "5550101234" is also that of
    // "555-010-1234". With fewer than ten, from is 0 and all are kept. Texts without a number
    // share the key "".
    const qsizetype from = std::max<qsizetype>(0, numbers.size() - 10);
    return QString::fromUcs4(numbers.constData() + from, numbers.size() - from);
}

QString ContactDraft::entryKey(const QString& value)
{
    // The whole text is lower-cased, the path of a web address included. A different scheme or a
    // trailing slash still makes a different key.
    return text::trimmedSpaces(value).toString().toLower();
}

// Two postal addresses are the same address when their street and postal
// code agree apart from letter case, spacing and punctuation.
QString ContactDraft::addressKey(const Address& address)
{
    // "12 Main St." with "12345" gives "12mainst|12345"; city, state and country are not compared.
    // The bar cannot occur inside a part, since only letters and numbers are kept, so "1" with
    // "23" and "12" with "3" stay different.
    return lettersAndNumbers(address.street) + QLatin1Char('|') + lettersAndNumbers(address.postalCode);
}

// ---------------------------------------------------------------- writing

void ContactDraft::apply(Contact& contact) const
{
    // Empty texts are written as well, so a name cleared in the draft is cleared on the card.
    contact.setNamePrefix(namePrefix.trimmed());
    contact.setGivenName(givenName.trimmed());
    contact.setMiddleName(middleName.trimmed());
    contact.setFamilyName(familyName.trimmed());
    contact.setNameSuffix(nameSuffix.trimmed());
    contact.setNickname(nickname.trimmed());
    contact.setOrganizationName(organization.trimmed());
    contact.setDepartmentName(department.trimmed());
    contact.setJobTitle(jobTitle.trimmed());

    // The list is set whole from what the draft holds, so a number the card gained after the draft
    // was read would be lost here.
    contact.setPhoneNumbers(keyedRewrite(contact.phoneNumbers(), phones));
    contact.setEmailAddresses(keyedRewrite(contact.emailAddresses(), emails));

    // Web addresses: the anchor entries first, then the draft's.
    const QList<UrlEntry> currentUrls = contact.urlAddresses();
    QList<UrlEntry> anchors;
    for (const UrlEntry& entry : currentUrls)
        if (SolID::isAnchor(entry.value))
            anchors << entry;
    // Without a new anchor URL all anchors of the card are kept. With one they shrink to a single
    // entry, which reuses the identifier of the first anchor if there was one.
    if (anchorURL) {
        anchors = {anchors.isEmpty() ? UrlEntry::create(SolID::anchorLabel, *anchorURL)
                                     : anchors.first().bySettingLabel(SolID::anchorLabel, *anchorURL)};
    }
    // currentUrls still contains the anchors. Marking their identifiers as taken stops a draft web
    // address from claiming one of them and giving the card two entries with one identifier.
    QSet<QString> anchorIDs;
    for (const UrlEntry& entry : anchors)
        anchorIDs.insert(entry.identifier);
    contact.setUrlAddresses(anchors + keyedRewrite(currentUrls, urls, anchorIDs));

    // Postal addresses: an existing entry keeps the parts the draft does not
    // hold (sub-locality, ISO country code ...).
    const auto postalIndex = indexByIdentifier(contact.postalAddresses());
    QSet<QString> written;
    QList<PostalAddressEntry> postal;
    for (const Address& address : addresses) {
        // An address emptied in the draft is left out of the new list, which removes its entry
        // from the card.
        if (address.isEmpty())
            continue;
        const PostalAddressEntry* existing = claim(postalIndex, written, address.id);
        PostalAddress value = existing ? existing->value : PostalAddress{};
        value.street = address.street.trimmed();
        value.city = address.city.trimmed();
        value.state = address.state.trimmed();
        value.postalCode = address.postalCode.trimmed();
        value.country = address.country.trimmed();
        postal << (existing ? existing->bySettingLabel(address.label, value)
                            : PostalAddressEntry::create(address.label, value));
    }
    contact.setPostalAddresses(postal);

    // Passed on even when absent, so a birthday removed in the draft is removed from the card.
    contact.setBirthday(birthday);
    applyLinks(contact);
    applyOtherLabels(contact);
}

void ContactDraft::applyOtherLabels(Contact& contact) const
{
    if (otherLabels.isEmpty())
        return;
    // Each list is set only when one of its labels changes, so a draft
    // written back as read leaves these entries exactly as they were.
    const auto relabelled = [this](auto entries) -> std::optional<decltype(entries)> {
        // Works on its own copy of the list and returns nothing when no label differed, which
        // tells the caller not to set the list at all.
        bool changed = false;
        for (auto& entry : entries) {
            const auto it = otherLabels.constFind(entry.identifier);
            // An identifier not in the table is passed over, which covers entries the card gained
            // since the draft was read.
            if (it == otherLabels.constEnd() || *it == entry.label.value_or(QString()))
                continue;
            // Reverses what reading did: "" stands for no label, so the entry gets none rather
            // than an empty one.
            entry = entry.bySettingLabel(it->isEmpty() ? std::nullopt : std::optional<QString>(*it));
            changed = true;
        }
        if (!changed)
            return std::nullopt;
        return entries;
    };
    // Each list has its own check, because a card may have been fetched with some of these keys
    // and without others.
    if (contact.isKeyAvailable(ContactKey::dates))
        if (const auto dates = relabelled(contact.dates()))
            contact.setDates(*dates);
    if (contact.isKeyAvailable(ContactKey::contactRelations))
        if (const auto relations = relabelled(contact.contactRelations()))
            contact.setContactRelations(*relations);
    if (contact.isKeyAvailable(ContactKey::socialProfiles))
        if (const auto profiles = relabelled(contact.socialProfiles()))
            contact.setSocialProfiles(*profiles);
    if (contact.isKeyAvailable(ContactKey::instantMessageAddresses))
        if (const auto messages = relabelled(contact.instantMessageAddresses()))
            contact.setInstantMessageAddresses(*messages);
}

// Links are matched to card entries by identifier, and both lists are set only if something
// differs. An entry that reads as a link but has no link left in the draft is neither kept nor
// written, and that is how removing a link deletes its entry.
void ContactDraft::applyLinks(Contact& contact) const
{
    // The links of a draft are spread over both lists and are counted against both, so one missing
    // key stops the whole rewrite.
    if (!contact.isKeyAvailable(ContactKey::socialProfiles)
        || !contact.isKeyAvailable(ContactKey::instantMessageAddresses))
        return;

    // A link whose handle was emptied is dropped here, which deletes its card entry like a removed
    // link.
    QList<LinkedAccount> toWrite;
    for (const LinkedAccount& link : links)
        if (!link.cleanHandle().isEmpty())
            toWrite << link;

    const QList<SocialProfileEntry> profiles = contact.socialProfiles();
    const QList<InstantMessageEntry> messages = contact.instantMessageAddresses();
    const auto profileIndex = indexByIdentifier(profiles);
    const auto messageIndex = indexByIdentifier(messages);

    // The entries that reading the card turns into links.
    const auto profileLink = [](const SocialProfileEntry& entry) {
        const SocialProfile& p = entry.value;
        return LinkedAccount::fromProfile(p.service, p.username, p.urlString, entry.identifier);
    };
    // Managed entries are those that read as links. They reach the new list only through a link of
    // the draft; the rest are carried over as they are.
    QSet<QString> managedProfiles;
    for (const SocialProfileEntry& entry : profiles)
        if (profileLink(entry))
            managedProfiles.insert(entry.identifier);
    QSet<QString> managedMessages;
    for (const InstantMessageEntry& entry : messages)
        if (LinkedAccount::fromMessage(entry.value.service, entry.value.username, entry.identifier))
            managedMessages.insert(entry.identifier);

    // Different counts mean a link was added or removed: three on the card and two in the draft.
    // Equal counts prove nothing yet, since one may have been removed and another added; the loop
    // then finds no entry for the added one and sets the flag.
    bool changed = toWrite.size() != managedProfiles.size() + managedMessages.size();
    if (toWrite.isEmpty() && !changed)
        return;

    QSet<QString> writtenProfiles;
    QSet<QString> writtenMessages;
    QList<SocialProfileEntry> profileList;
    QList<InstantMessageEntry> messageList;
    for (const LinkedAccount& link : toWrite) {
        const QString username = link.cleanHandle();
        // If the messaging entry has left the card, or another link has claimed it already, the
        // link falls through and is written as a social profile.
        if (messageLinkIDs.contains(link.id)) {
            if (const auto* entry = claim(messageIndex, writtenMessages, link.id)) {
                if (entry->value.username == username) {
                    messageList << *entry;
                } else {
                    // Only the username changes; the service text stays as the card spells it.
                    messageList << entry->bySettingValue(InstantMessageAddress{username, entry->value.service});
                    changed = true;
                }
                continue;
            }
        }
        // Worked out before the claim because both a changed and a new profile use it. A link
        // without a web address is written with an empty URL text.
        const std::optional<QUrl> web = link.webURL();
        const SocialProfile value{web ? web->toString(QUrl::FullyEncoded) : QString(), username, QString(),
                                  displayName(link.service)};
        if (const auto* entry = claim(profileIndex, writtenProfiles, link.id)) {
            const auto existing = profileLink(*entry);
            // Compares the link the entry reads as, not its raw texts. A profile that spells its
            // service or URL differently but gives the same link is kept exactly as the card has
            // it.
            if (existing && existing->service == link.service && existing->handle == link.handle) {
                profileList << *entry;
            } else {
                profileList << entry->bySettingValue(value);
                changed = true;
            }
        } else {
            profileList << SocialProfileEntry::create(std::nullopt, value);
            changed = true;
        }
    }
    // Links that were merely reordered end here as well, since each of them matched its entry, so
    // a new order alone is not written.
    if (!changed)
        return;

    // Entries that give no link stay, in front of the written ones. An entry
    // written through a link is never kept a second time here, so a stale
    // draft cannot leave two entries with one identifier.
    QList<SocialProfileEntry> newProfiles;
    for (const SocialProfileEntry& entry : profiles)
        if (!managedProfiles.contains(entry.identifier) && !writtenProfiles.contains(entry.identifier))
            newProfiles << entry;
    QList<InstantMessageEntry> newMessages;
    for (const InstantMessageEntry& entry : messages)
        if (!managedMessages.contains(entry.identifier) && !writtenMessages.contains(entry.identifier))
            newMessages << entry;
    contact.setSocialProfiles(newProfiles + profileList);
    contact.setInstantMessageAddresses(newMessages + messageList);
}

// ---------------------------------------------------------------- merging and copies

QList<ContactDraft::Field> ContactDraft::mergedPhones(const QList<Field>& gathered, const QList<Field>& later)
{
    // Builds the key set anew on each call; merged uses appendNew directly to keep its sets over
    // many cards.
    return mergedBy(gathered, later, &ContactDraft::phoneKey);
}

QList<ContactDraft::Field> ContactDraft::mergedEntries(const QList<Field>& gathered, const QList<Field>& later)
{
    return mergedBy(gathered, later, &entryKey);
}

ContactDraft ContactDraft::merged(const QList<ContactDraft>& drafts)
{
    if (drafts.isEmpty())
        return ContactDraft(std::nullopt, std::nullopt);
    // The copy brings along the first draft's card identifier, account, anchor URL, message-link
    // ids and other labels. Those of later drafts are not taken over, as their labels name entries
    // of their own cards.
    ContactDraft result = drafts.first();
    QSet<QString> phoneKeys = keysOf(result.phones, &ContactDraft::phoneKey);
    QSet<QString> emailKeys = keysOf(result.emails, &entryKey);
    QSet<QString> urlKeys = keysOf(result.urls, &entryKey);
    QSet<QString> linkKeys;
    for (const LinkedAccount& link : result.links)
        linkKeys.insert(LinkedAccount::dedupeKey(link.service, link.handle));
    QSet<QString> addressKeys;
    for (const Address& address : result.addresses)
        addressKeys.insert(addressKey(address));
    for (qsizetype i = 1; i < drafts.size(); ++i) {
        const ContactDraft& later = drafts[i];

        // The first non-blank text in list order wins.
        const auto fillText = [](QString& mine, const QString& theirs) {
            if (isBlank(mine))
                mine = theirs;
        };
        // Each text is filled on its own, so the result can hold the given name of one card and
        // the family name of another.
        fillText(result.namePrefix, later.namePrefix);
        fillText(result.givenName, later.givenName);
        fillText(result.middleName, later.middleName);
        fillText(result.familyName, later.familyName);
        fillText(result.nameSuffix, later.nameSuffix);
        fillText(result.nickname, later.nickname);
        fillText(result.organization, later.organization);
        fillText(result.department, later.department);
        fillText(result.jobTitle, later.jobTitle);
        // Taken whole or not at all: a birthday without a year is not completed from a later card.
        if (!result.birthday)
            result.birthday = later.birthday;

        // The keys seen so far are kept from card to card: a group of
        // thousands of cards is merged in one pass over their entries.
        appendNew(result.phones, phoneKeys, later.phones, &ContactDraft::phoneKey);
        appendNew(result.emails, emailKeys, later.emails, &entryKey);
        appendNew(result.urls, urlKeys, later.urls, &entryKey);

        for (const LinkedAccount& link : later.links) {
            if (link.cleanHandle().isEmpty())
                continue;
            const QString key = LinkedAccount::dedupeKey(link.service, link.handle);
            if (linkKeys.contains(key))
                continue;
            linkKeys.insert(key);
            // The new identifier is not in messageLinkIDs, so a link that came from a messaging
            // entry of a later card is written to the merged card as a social profile.
            result.links << LinkedAccount{newID(), link.service, link.handle, true};
        }

        for (const Address& address : later.addresses) {
            if (address.isEmpty())
                continue;
            // The first address with a key wins whole. A later one with the same street and postal
            // code is dropped, even if it has a city the first one lacks.
            const QString key = addressKey(address);
            if (addressKeys.contains(key))
                continue;
            addressKeys.insert(key);
            // Only the parts a draft holds come along; a sub-locality on the other card is not
            // among them. Its identifier is one the winning card normally lacks, so apply creates
            // an entry for it.
            result.addresses << address;
        }
    }
    return result;
}

// Starts from a full copy and then replaces whatever refers to entries of the source card. A new
// field that holds entry identifiers must be renewed or cleared here too.
ContactDraft ContactDraft::withFreshIDs(const QString& cardID) const
{
    ContactDraft copy = *this;
    copy.id = cardID;
    copy.accountID.reset();
    copy.phones = withNewIDs(phones);
    copy.emails = withNewIDs(emails);
    copy.urls = withNewIDs(urls);
    for (Address& address : copy.addresses) {
        address.id = newID();
        address.isNew = true;
    }
    for (LinkedAccount& link : copy.links) {
        link.id = newID();
        link.isNew = true;
    }
    // The links have just been given new identifiers, so the old ones would match nothing. With
    // the set empty, applyLinks writes the copied links as social profiles.
    copy.messageLinkIDs.clear();
    copy.otherLabels.clear();
    copy.otherKeys.clear();
    return copy;
}

// ---------------------------------------------------------------- labels

const QStringList& ContactDraft::phoneLabels()
{
    // These are the raw labels as stored, not the text to show, which labelName gives. A card may
    // carry a custom label that is not in the list. The list is built once and shared by
    // reference.
    static const QStringList list{labels::phoneMobile, labels::phoneIPhone,  labels::home,         labels::work,
                                  labels::phoneMain,   labels::phoneHomeFax, labels::phoneWorkFax, labels::other};
    return list;
}

const QStringList& ContactDraft::emailLabels()
{
    static const QStringList list{labels::home, labels::work, labels::emailICloud, labels::other};
    return list;
}

const QStringList& ContactDraft::urlLabels()
{
    static const QStringList list{labels::urlHomePage, labels::home, labels::work, labels::other};
    return list;
}

const QStringList& ContactDraft::addressLabels()
{
    static const QStringList list{labels::home, labels::work, labels::other};
    return list;
}

QString ContactDraft::labelName(const QString& label)
{
    // Reading turns a missing label into "", so this is the text shown for such an entry.
    if (label.isEmpty())
        return QStringLiteral("no label");
    return labels::displayName(label);
}

} // namespace sol
