// Pasting a whole address into the street field: when it is split, what it
// fills, and the ZIP that the offline table adds later.
#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Editor/AddressPaste.h"
#include "SolContacts/Editor/ZipLookup.h"
#include "SolContactsKit/Tasks.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QTest>
#include <gtest/gtest.h>

namespace sol::test {
namespace {

// A form holding one address, as the popover or the editor would.
struct Form : QObject
{
    ContactDraft::Address address{QStringLiteral("a1"), labels::home};
    int writes = 0;

    AddressBinding binding()
    {
        return {this, [this] { return std::optional<ContactDraft::Address>(address); },
                [this](const ContactDraft::Address& a) {
                    address = a;
                    ++writes;
                }};
    }
    // The street field as the user types or pastes into it.
    void typeStreet(const QString& text)
    {
        address.street = text;
        AddressPaste::streetChanged(text, binding());
    }
};

// Lets the lookups that were started come back.
void settle()
{
    sol::test::finishStartedWork();
}

TEST(ZipLookup, AnswersOnlyForAPlaceWithOneZip)
{
    ASSERT_GT(ZipLookup::placeCount(), 25000) << "the ZIP table is not in the resources";
    struct Case
    {
        const char* city;
        const char* state;
        const char* country;
        std::optional<QString> zip;
    };
    const Case cases[] = {
        {"Accord", "NY", "", QStringLiteral("12404")},
        {"  accord ", "new york", "USA", QStringLiteral("12404")},
        {"Accord", "N.Y.", "United States", QStringLiteral("12404")},
        {"Brooklyn", "NY", "", std::nullopt},     // many ZIP codes
        {"Accord", "CA", "", std::nullopt},       // not in that state
        {"Accord", "NY", "Canada", std::nullopt}, // not the United States
        {"Nowhereville", "NY", "", std::nullopt},
        {"", "NY", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.city) + "|" + c.state + "|" + c.country);
        EXPECT_EQ(ZipLookup::zip(QString::fromUtf8(c.city), QString::fromUtf8(c.state), QString::fromUtf8(c.country)),
                  c.zip);
    }
}

TEST(AddressPaste, SplitsAPastedAddressAndFillsTheOneZip)
{
    Form form;
    form.typeStreet(QStringLiteral("418 larkspur avenue south Apt 6K , accord, NY"));
    EXPECT_EQ(form.address.street, QStringLiteral("418 Larkspur Avenue South\nApt 6K"));
    EXPECT_EQ(form.address.city, QStringLiteral("Accord"));
    EXPECT_EQ(form.address.state, QStringLiteral("NY"));
    EXPECT_EQ(form.address.id, QStringLiteral("a1"));
    EXPECT_EQ(form.address.label, labels::home);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.address.postalCode.isEmpty(); }, sol::test::patienceMs));
    EXPECT_EQ(form.address.postalCode, QStringLiteral("12404"));
}

TEST(AddressPaste, LeavesTheZipEmptyForAPlaceWithSeveral)
{
    Form form;
    form.typeStreet(QStringLiteral("12 elm street, brooklyn, NY"));
    EXPECT_EQ(form.address.city, QStringLiteral("Brooklyn"));
    settle();
    EXPECT_TRUE(form.address.postalCode.isEmpty());
}

TEST(AddressPaste, KeepsWhatIsTypedOrAlreadySplit)
{
    // No comma or line break: typing, not pasting.
    Form typing;
    typing.typeStreet(QStringLiteral("418 Larkspur Avenue Accord NY"));
    EXPECT_EQ(typing.writes, 0);

    // A form that already holds a city is never split again.
    Form filled;
    filled.address.city = QStringLiteral("Kingston");
    filled.typeStreet(QStringLiteral("1 Main St, Accord, NY"));
    EXPECT_EQ(filled.writes, 0);
    EXPECT_EQ(filled.address.street, QStringLiteral("1 Main St, Accord, NY"));

    // A comma without an address stays as typed.
    Form note;
    note.typeStreet(QStringLiteral("back door, ring twice"));
    EXPECT_EQ(note.writes, 0);

    // A country typed before stays when the paste names none, and a ZIP
    // typed before the lookup answers wins.
    Form country;
    country.address.country = QStringLiteral("United States");
    country.typeStreet(QStringLiteral("9 Oak Rd, accord, ny"));
    EXPECT_EQ(country.address.country, QStringLiteral("United States"));
    country.address.postalCode = QStringLiteral("12499");
    settle();
    EXPECT_EQ(country.address.postalCode, QStringLiteral("12499"));
}

TEST(AddressPaste, ALateZipIsDroppedWhenTheFormIsGone)
{
    auto form = std::make_unique<Form>();
    ContactDraft::Address* seen = nullptr;
    AddressBinding binding = form->binding();
    binding.write = [&seen, f = form.get()](const ContactDraft::Address& a) {
        f->address = a;
        seen = &f->address;
    };
    form->address.street = QStringLiteral("9 Oak Rd, accord, ny");
    AddressPaste::streetChanged(form->address.street, binding);
    ASSERT_NE(seen, nullptr);
    form.reset();
    seen = nullptr;
    settle();
    EXPECT_EQ(seen, nullptr);
}

} // namespace
} // namespace sol::test
