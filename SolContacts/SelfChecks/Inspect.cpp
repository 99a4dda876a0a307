// The inspect dump: what the address book holds for the people whose name
// matches a query, read straight from the store, the unified contacts first
// and then every card under the account that holds it, each with its web
// addresses (where the identity anchor lives). No verdicts; every failing
// store call counts as an empty result.
#include "Platform/ContactStore/ContactStore.h"
#include "SolContacts/SelfChecks/Checks.h"
#include "SolContacts/SelfChecks/Fixtures.h"
#include "SolContacts/SelfChecks/TestLog.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"

namespace sol {
namespace {

ContactKeys inspectKeys()
{
    return ContactKeys{ContactKey::identifier, ContactKey::givenName, ContactKey::familyName, ContactKey::urlAddresses};
}

QString urlText(const Contact& contact)
{
    QStringList entries;
    for (const auto& url : contact.urlAddresses())
        entries.append(url.label.value_or(QString()).isEmpty() ? QStringLiteral("-=") + url.value
                                                               : *url.label + QLatin1Char('=') + url.value);
    return entries.join(QLatin1String(" | "));
}

} // namespace

void runInspect(const QString& query, const QString& category)
{
    const auto log = [&category](const QString& message) { TestLog::log(message, category); };
    const ContactStore store(checks::storeRoot());

    QList<Contact> unified;
    try {
        unified = store.unifiedContacts(ContactPredicate::matchingName(query), inspectKeys());
    } catch (const std::exception&) {
    }
    log(QStringLiteral("inspect: %1 unified matches for %2").arg(unified.size()).arg(query));
    for (const Contact& contact : unified)
        log(QStringLiteral("unified id=") + contact.identifier() + QStringLiteral(" urls=") + urlText(contact));

    QList<Container> containers;
    try {
        containers = store.containers();
    } catch (const std::exception&) {
    }
    for (const Container& container : containers) {
        QList<Contact> cards;
        try {
            ContactFetchRequest request;
            request.keysToFetch = inspectKeys();
            request.predicate = ContactPredicate::matchingName(query);
            request.unifyResults = false;
            store.enumerateContacts(request, [&cards](const Contact& card, bool&) { cards.append(card); });
        } catch (const std::exception&) {
        }
        for (const Contact& card : cards) {
            QList<Container> holders;
            try {
                holders = store.containers(ContainerPredicate::ofContactWithIdentifier(card.identifier()));
            } catch (const std::exception&) {
            }
            if (holders.isEmpty() || holders.first().identifier != container.identifier)
                continue;
            log(QStringLiteral("card id=") + card.identifier() + QStringLiteral(" account=")
                + SystemAddressBook::accountName(container, store.defaultContainerIdentifier())
                + QStringLiteral(" urls=") + urlText(card));
        }
    }
    log(QStringLiteral("inspect: done"));
}

} // namespace sol
