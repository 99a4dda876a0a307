/*
 * Fills an address form in two steps: streetChanged() splits the text and writes the parts at
 * once, then fillZip() may add the ZIP after a lookup on a worker. The form is reached only
 * through the binding, and it is read again before each write because it may have changed or gone.
 */
#include "SolContacts/Editor/AddressPaste.h"

#include "SolContacts/Editor/ZipLookup.h"
#include "SolContactsKit/Model/AddressParser.h"
#include "SolContactsKit/Tasks.h"

namespace sol::AddressPaste {

namespace {

// The parameters are taken by value: this coroutine outlives the call that starts it, so
// references into streetChanged() would dangle after the first suspension.
QCoro::Task<void> fillZip(AddressBinding address, AddressParser::Parsed parsed)
{
    auto lookup = lookUpZIP(parsed.city, parsed.state, parsed.country);
    const std::optional<QString> zip = co_await std::move(lookup);
    if (!zip || !address.owner)
        co_return;
    std::optional<ContactDraft::Address> now = address.read();
    // A ZIP typed while the lookup ran wins.
    if (!now || !now->postalCode.isEmpty())
        co_return;
    now->postalCode = *zip;
    address.write(*now);
}

} // namespace

void streetChanged(const QString& text, const AddressBinding& address)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('\n')))
        return;
    const std::optional<ContactDraft::Address> before = address.read();
    if (!before || !before->city.isEmpty() || !before->state.isEmpty() || !before->postalCode.isEmpty())
        return;
    const std::optional<AddressParser::Parsed> parsed = AddressParser::parse(text);
    if (!parsed)
        return;
    std::optional<ContactDraft::Address> now = address.read();
    if (!now)
        return;
    now->fill(*parsed);
    // Written before the lookup starts, since fillZip() reads the form again and adds its ZIP to
    // what it finds there.
    address.write(*now);
    if (parsed->postalCode.isEmpty())
        fillZip(address, *parsed);
}

QCoro::Task<std::optional<QString>> lookUpZIP(QString city, QString state, QString country)
{
    auto find = tasks::run(tasks::userInitiated(),
                           [city, state, country] { return ZipLookup::zip(city, state, country); });
    co_return co_await std::move(find);
}

} // namespace sol::AddressPaste
