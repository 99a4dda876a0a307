// The address check: a whole address pasted on one line into the street of
// an empty address is split into street, city and state by the same code
// the page's street field calls, and the missing ZIP is filled a moment
// later from the offline table.
#include "SolContacts/SelfChecks/AddressCheck.h"

#include "SolContacts/Editor/AddressPaste.h"
#include "SolContacts/SelfChecks/Checks.h"
#include "SolContacts/SelfChecks/Fixtures.h"
#include "SolContacts/SelfChecks/TestLog.h"
#include "SolContactsKit/Model/ContactDraft.h"

#include <QUuid>
#include <memory>

namespace sol {

namespace checks {

using namespace std::chrono_literals;

AddressCase builtInAddress()
{
    return {QStringLiteral("418 larkspur avenue south Apt 6K , rhinebeck, NY"),
            QStringLiteral("418 Larkspur Avenue South\nApt 6K"), QStringLiteral("Rhinebeck"), QStringLiteral("NY"),
            QStringLiteral("12572")};
}

QCoro::Task<void> runAddressCheck(AddressCase expected)
{
    const QString category = QStringLiteral("address");
    auto box = std::make_shared<ContactDraft::Address>();
    box->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    box->label = QStringLiteral("home");
    box->isNew = true;
    // The binding's owner lives as long as the run: a ZIP that arrives after
    // the verdict is dropped, as a form that closed drops it.
    const auto owner = std::make_unique<QObject>();
    const AddressBinding binding{owner.get(), [box] { return std::optional<ContactDraft::Address>(*box); },
                                 [box](const ContactDraft::Address& address) { *box = address; }};

    AddressPaste::streetChanged(expected.pasted, binding);
    TestLog::log(
        QStringLiteral("split: street %1 | city %2 | state %3")
            .arg(QString(box->street).replace(QLatin1Char('\n'), QStringLiteral(" / ")), box->city, box->state),
        category);

    for (int look = 0; look < 40 && box->postalCode.isEmpty(); ++look) {
        auto wait = pause(250ms);
        co_await std::move(wait);
    }

    const bool passed = box->street == expected.street && box->city == expected.city && box->state == expected.state
                        && box->postalCode == expected.postalCode;
    TestLog::log(QStringLiteral("%1 pasted address split, ZIP %2")
                     .arg(passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"),
                          box->postalCode.isEmpty() ? QStringLiteral("not found") : box->postalCode),
                 category);
    TestLog::log(QStringLiteral("address test: done"), category);
}

} // namespace checks

QCoro::Task<void> runAddressTest()
{
    auto run = checks::runAddressCheck(checks::builtInAddress());
    co_await std::move(run);
}

} // namespace sol
