// Single reads of the system address book: the full card of the contact page,
// drafts, fresh people, the cards of a person, every identifier, the unified
// identifier of a card, row pictures and all pictures of a person.
#include "SolContactsKit/AddressBook/SystemAddressBook.h"

#include "Platform/ContactStore/Labels.h"
#include "Platform/ContactStore/PostalAddressFormatter.h"
#include "SolContactsKit/Model/CardFormat.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/ExLabel.h"
#include "SolContactsKit/Model/LinkService.h"
#include "SolContactsKit/Tasks.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>

namespace sol {

namespace {

// Compared with a lower-cased URL in cardFromContact(), so it must stay in lower case itself, or
// no anchor would match and they would all show up among the card's web addresses.
const QString anchorPrefix = QStringLiteral("solcontacts://c/");

// An absent label and an empty one both give an empty string, without asking for a display name.
QString shownLabel(const std::optional<QString>& label)
{
    return label && !label->isEmpty() ? labels::displayName(*label) : QString();
}

// A social or messaging entry is shown under its service's name (or,
// without one, `unnamed`); once its own label marks it former, the name
// carries the mark too.
QString serviceLabel(const QString& service, const std::optional<QString>& label, const QString& unnamed)
{
    // The former mark is read from the entry's own label, since the service name carries none.
    const bool former = ExLabel::isFormer(label.value_or(QString()));
    // With no service name to prefix, a former entry falls back to its own label; `unnamed` can be
    // empty, as it is for messaging, and the mark would be lost.
    if (service.isEmpty())
        return former ? shownLabel(label) : unnamed;
    return former ? ExLabel::prefix + service : service;
}

// Orders by the label as shown, mark included, so serviceLabel() and shownLabel() must have run on
// the items first.
QList<ContactCard::Item> currentFirst(const QList<ContactCard::Item>& items)
{
    return ExLabel::currentFirst(items, [](const ContactCard::Item& item) { return item.label; });
}

// Each item keeps the entry's identifier and raw label next to the shown text, so the stored entry
// can still be told from its display form. An absent raw label is kept as an empty string.
template<typename T, typename ValueText>
QList<ContactCard::Item> itemsOf(const QList<LabeledValue<T>>& entries, ValueText valueText)
{
    QList<ContactCard::Item> items;
    items.reserve(entries.size());
    for (const LabeledValue<T>& e : entries)
        items.append({shownLabel(e.label), valueText(e.value), e.identifier, e.label.value_or(QString())});
    return currentFirst(items);
}

} // namespace

// --- the full card -----------------------------------------------------------------------

ContactCard SystemAddressBook::cardFromContact(const Contact& contact)
{
    ContactCard card(contact.identifier());
    card.readNameAndWork(contact);
    // Given name before family name, with empty parts left out so that no stray blank appears:
    // only a family name "Sato" gives "Sato", not " Sato".
    QStringList phonetic;
    for (const QString& s : {contact.phoneticGivenName(), contact.phoneticFamilyName()})
        if (!s.isEmpty())
            phonetic << s;
    card.phoneticName = phonetic.join(QLatin1Char(' '));

    card.phones = itemsOf(contact.phoneNumbers(), [](const QString& v) { return v; });
    card.emails = itemsOf(contact.emailAddresses(), [](const QString& v) { return v; });
    // Built by hand rather than through itemsOf(), because each address item also carries the
    // structured address behind its formatted text.
    QList<ContactCard::Item> addresses;
    addresses.reserve(contact.postalAddresses().size());
    for (const PostalAddressEntry& e : contact.postalAddresses())
        addresses.append({shownLabel(e.label), formatPostalAddress(e.value), e.identifier,
                          e.label.value_or(QString()), e.value});
    card.addresses = currentFirst(addresses);

    // Each URL ends in one of three places: an anchor only feeds solID, a URL of a recognised
    // service becomes a link, and the rest are listed as plain web addresses.
    QList<LinkedAccount> webLinks;
    QList<ContactCard::Item> urls;
    QStringList allUrls;
    for (const UrlEntry& url : contact.urlAddresses()) {
        // Collected before the anchor is skipped, because SolID::id() below needs the anchor URLs
        // that the page does not show.
        allUrls << url.value;
        if (url.value.toLower().startsWith(anchorPrefix))
            continue;
        if (const auto detected = detectLinkService(url.value))
            webLinks.append(LinkedAccount{url.identifier, detected->first, detected->second, false});
        else
            urls.append({shownLabel(url.label), url.value, url.identifier, url.label.value_or(QString())});
    }
    card.urls = currentFirst(urls);
    card.solID = SolID::id(allUrls);

    if (const auto birthday = contact.birthday()) {
        // The date is stored only when it could be put into words, so birthdayDate is never set
        // without a birthday text.
        card.birthday = cardformat::dateText(*birthday);
        if (card.birthday)
            card.birthdayDate = birthday;
    }
    // Dates that give no text are left out. The others stay in stored order, and their last field
    // is a key made from the stored date, not from the shown text.
    for (const DateEntry& date : contact.dates())
        if (const auto text = cardformat::dateText(date.value))
            card.dates.append({shownLabel(date.label), *text, date.identifier, date.label.value_or(QString()),
                               std::nullopt, ContactDraft::otherKey(date.value)});
    for (const RelationEntry& relation : contact.contactRelations())
        card.relations.append({shownLabel(relation.label), relation.value.name, relation.identifier,
                               relation.label.value_or(QString()), std::nullopt,
                               ContactDraft::otherKey(relation.value)});

    QList<LinkedAccount> profileLinks;
    for (const SocialProfileEntry& entry : contact.socialProfiles()) {
        const SocialProfile& p = entry.value;
        // A profile that can be turned into a link is shown as a link only; the `continue` keeps
        // it from appearing a second time as a social row.
        if (const auto link = LinkedAccount::fromProfile(p.service, p.username, p.urlString, entry.identifier)) {
            profileLinks.append(*link);
            continue;
        }
        // Without a user name the row shows the profile's URL instead.
        card.social.append({serviceLabel(p.service, entry.label, shownLabel(entry.label)),
                            p.username.isEmpty() ? p.urlString : p.username, entry.identifier,
                            entry.label.value_or(QString()), std::nullopt, ContactDraft::otherKey(p)});
    }
    QList<LinkedAccount> messageLinks;
    for (const InstantMessageEntry& entry : contact.instantMessageAddresses()) {
        const InstantMessageAddress& m = entry.value;
        const std::optional<LinkService> service = linkServiceFromServiceName(m.service);
        // Both a known service and a user name are needed for a link. A known service with an
        // empty name stays a plain messaging row, so the entry is still shown.
        if (service && !m.username.isEmpty())
            messageLinks.append(LinkedAccount{entry.identifier, *service, m.username, false});
        else
            card.messaging.append({serviceLabel(m.service, entry.label, QString()), m.username, entry.identifier,
                                   entry.label.value_or(QString()), std::nullopt, ContactDraft::otherKey(m)});
    }
    // All links go through keyed() in one call, as one list: profiles first, then messages, then
    // web addresses, although the web addresses were gathered first.
    card.links = LinkedAccount::keyed(profileLinks + messageLinks + webLinks);
    card.thumbnail = contact.thumbnailImageData();
    card.image = contact.imageData();
    return card;
}

// Any failure reads as an absent card, so a caller cannot tell a deleted card from a store error
// here; draft() lets the error through instead.
QCoro::Task<std::optional<ContactCard>> SystemAddressBook::card(QString id)
{
    // The shared store is taken on the worker: while it is being opened
    // (a scan of the whole book at start-up) taking it waits.
    auto task = tasks::run(tasks::userInitiated(), [root = m_rootPath, id]() -> std::optional<ContactCard> {
        try {
            // A temporary address book on the copied root reaches the shared store, which is kept
            // per root. The worker therefore never touches the object that card() was called on.
            const ContactStore store = SystemAddressBook(root).sharedStore();
            return cardFromContact(store.unifiedContact(id, cardKeys()));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    });
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<ContactDraft>> SystemAddressBook::draft(QString id)
{
    const QString root = m_rootPath;
    // Never absent: a card that cannot be fetched (one another program deleted too) throws the
    // store's error, for the caller to tell.
    auto task = tasks::run(tasks::userInitiated(), [root, id]() -> std::optional<ContactDraft> {
        const ContactStore store(root);
        // The draft names the keys it needs itself, so a new field in ContactDraft has to be added
        // to its keysToFetch() to be read here.
        return ContactDraft(store.unifiedContact(id, ContactKeys(ContactDraft::keysToFetch())));
    });
    co_return co_await std::move(task);
}

// --- people, cards and identifiers -------------------------------------------------------

QCoro::Task<QList<Person>> SystemAddressBook::people(QStringList ids)
{
    // Answers at once, without a worker or a store.
    if (ids.isEmpty())
        co_return QList<Person>();
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(), [root, ids] {
        const ContactStore store(root);
        // These keys belong with the `true` passed to convert() below: a detailed Person reads
        // fields that the quick keys do not fetch.
        const QList<Contact> contacts = store.unifiedContacts(ContactPredicate::withIdentifiers(ids), detailedKeys());
        // The accounts of just these contacts, looked up one by one: the
        // whole address book's membership would be read after every write.
        QHash<QString, QStringList> members;
        // A lookup that throws here fails the whole call, unlike in cardsOf(), which passes over
        // the one id.
        for (const Contact& contact : contacts) {
            QStringList accounts;
            for (const Container& c :
                 store.containers(ContainerPredicate::ofContactWithIdentifier(contact.identifier())))
                if (!accounts.contains(c.identifier))
                    accounts.append(c.identifier);
            // Entered even when the list is empty, so convert() finds an entry for each contact.
            // The list keeps container order, with repeats dropped.
            members.insert(contact.identifier(), accounts);
        }
        return convert(contacts, true, members);
    });
    co_return co_await std::move(task);
}

QList<CardRef> SystemAddressBook::cardsOf(const ContactStore& store, const QStringList& ids)
{
    // The store links no cards: every card is its own unified contact, so a
    // search for other cards of the same contact (by name or e-mail) can only
    // find the card itself. Looking each card up directly gives the same cards
    // without scanning the whole address book once per id.
    const ContactKeys idOnly{ContactKey::identifier};
    // A set, so that an id given twice yields one card, at the price of any order. For the ids A,
    // A and B, where B no longer exists, the result is the single card A.
    QSet<CardRef> found;
    for (const QString& id : ids) {
        QString unified;
        try {
            unified = store.unifiedContact(id, idOnly).identifier();
        } catch (const std::exception&) {
            // One id that cannot be fetched must not cost the others their cards.
            continue;
        }
        QList<Container> containers;
        try {
            containers = store.containers(ContainerPredicate::ofContactWithIdentifier(unified));
        } catch (const std::exception&) {
            continue;
        }
        // A CardRef needs an account, so a card that no container claims is left out.
        if (containers.isEmpty())
            continue;
        // The unified identifier fills both id fields because the store links no cards. If several
        // containers hold the card, the first one counts as its account.
        found.insert(CardRef{unified, unified, containers.first().identifier});
    }
    return QList<CardRef>(found.cbegin(), found.cend());
}

QCoro::Task<QList<CardRef>> SystemAddressBook::cards(QStringList ids)
{
    const QString root = m_rootPath;
    // The store is made outside the catches of cardsOf(), so an error while making it reaches the
    // caller; photos() catches it for that reason.
    auto task = tasks::run(tasks::userInitiated(), [root, ids] { return cardsOf(ContactStore(root), ids); });
    co_return co_await std::move(task);
}

QCoro::Task<QSet<QString>> SystemAddressBook::allIDs()
{
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::utility(), [root] {
        QSet<QString> ids;
        // Only identifiers are requested, as nothing else is used. The callback fills a local set
        // by reference, which relies on the enumeration being finished when the call returns.
        ContactStore(root).enumerateContacts(
            ContactFetchRequest{ContactKeys{ContactKey::identifier}, std::nullopt, true},
            [&ids](const Contact& c, bool&) { ids.insert(c.identifier()); });
        return ids;
    });
    co_return co_await std::move(task);
}

// Absent for a card that is gone and for any other failure alike.
QCoro::Task<std::optional<QString>> SystemAddressBook::unifiedID(QString cardID)
{
    const QString root = m_rootPath;
    auto task = tasks::run(tasks::userInitiated(), [root, cardID]() -> std::optional<QString> {
        try {
            return ContactStore(root).unifiedContact(cardID, ContactKeys{ContactKey::identifier}).identifier();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    });
    co_return co_await std::move(task);
}

// --- pictures ----------------------------------------------------------------------------

std::optional<QByteArray> SystemAddressBook::downscaledJPEG(const QByteArray& picture, int longestSide)
{
    QBuffer source;
    // The data must be set before the buffer is opened, since QBuffer ignores setData() on an open
    // one.
    source.setData(picture);
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&source);
    // Applies the stored orientation during read(), so the JPEG written below needs no orientation
    // of its own to appear upright.
    reader.setAutoTransform(true);
    // Read at the target size straight away where the format can (JPEG
    // decodes scaled), so a large picture is never decoded in full.
    const QSize size = reader.size();
    // Only shrinks, never enlarges. With a longest side of 256, a picture of 4000 x 3000 is read
    // at 256 x 192. The bounding box is square, so a quarter turn by the orientation still fits
    // the limit.
    if (size.isValid() && (size.width() > longestSide || size.height() > longestSide))
        reader.setScaledSize(size.scaled(longestSide, longestSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches pictures whose size the reader could not tell beforehand: they were decoded in full
    // above and are scaled here.
    if (image.width() > longestSide || image.height() > longestSide)
        image = image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer sink(&out);
    if (!sink.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&sink, "jpeg");
    // JPEG has no alpha channel, so a picture with one is first converted to an opaque format.
    if (!writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image))
        return std::nullopt;
    return out;
}

// Tries the cheap source first: the stored thumbnail as it is, then the full picture scaled down
// to 256 pixels.
QCoro::Task<std::optional<QByteArray>> SystemAddressBook::thumbnail(QString id)
{
    auto task = tasks::run(tasks::utility(), [root = m_rootPath, id]() -> std::optional<QByteArray> {
        try {
            const ContactStore store = SystemAddressBook(root).sharedStore();
            // The full picture is deliberately not among these keys; only a card without a
            // thumbnail pays for the second fetch below.
            const Contact contact = store.unifiedContact(
                id, ContactKeys{ContactKey::thumbnailImageData, ContactKey::imageDataAvailable});
            // An empty thumbnail counts as none, so the full picture still gets its chance.
            if (const auto thumb = contact.thumbnailImageData(); thumb && !thumb->isEmpty())
                return *thumb;
            // Saves the second fetch for cards that have no picture at all.
            if (!contact.imageDataAvailable())
                return std::nullopt;
            const auto image = store.unifiedContact(id, ContactKeys{ContactKey::imageData}).imageData();
            if (!image)
                return std::nullopt;
            return downscaledJPEG(*image, 256);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    });
    co_return co_await std::move(task);
}

QCoro::Task<QList<QByteArray>> SystemAddressBook::photos(QStringList personIDs)
{
    QList<CardRef> refs;
    try {
        // Resolves the people to their cards on a first worker; the pictures are read on a second.
        // This object must stay alive across the wait, as m_rootPath is read after it.
        refs = co_await cards(personIDs);
    } catch (const std::exception&) {
        co_return QList<QByteArray>();
    }
    if (refs.isEmpty())
        co_return QList<QByteArray>();
    QStringList cardIDs;
    for (const CardRef& ref : std::as_const(refs))
        cardIDs << ref.cardID;
    // cards() takes its result from a hash set, whose order can differ between runs; sorting makes
    // the request the same each time.
    std::sort(cardIDs.begin(), cardIDs.end());
    auto task = tasks::run(tasks::userInitiated(), [root = m_rootPath, cardIDs] {
        // Declared outside the try block so that the pictures gathered before an error are still
        // returned.
        QList<QByteArray> pictures;
        try {
            const ContactStore store = SystemAddressBook(root).sharedStore();
            const ContactFetchRequest request{
                ContactKeys{ContactKey::identifier, ContactKey::imageData, ContactKey::thumbnailImageData},
                ContactPredicate::withIdentifiers(cardIDs), false};
            // At most one picture a card, the full one before the thumbnail. A card with neither
            // adds nothing, so positions do not match personIDs: three cards, one without a
            // picture, give two entries.
            store.enumerateContacts(request, [&pictures](const Contact& c, bool&) {
                if (const auto image = c.imageData())
                    pictures.append(*image);
                else if (const auto thumb = c.thumbnailImageData())
                    pictures.append(*thumb);
            });
        } catch (const std::exception&) {
            // What was gathered before the failure is still worth showing.
        }
        return pictures;
    });
    co_return co_await std::move(task);
}

} // namespace sol
