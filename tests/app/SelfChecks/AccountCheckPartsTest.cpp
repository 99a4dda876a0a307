// The pieces of the account checks that are not just the kit's operations:
// the shape filter of the add account check and the error texts of the
// step lines.
#include "Platform/ContactStore/ContactStoreError.h"
#include "SolContacts/SelfChecks/AddAccountCheck.h"
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <gtest/gtest.h>

namespace sol::test {
namespace {

using checks::shapesArgument;

TEST(ShapesArgument, PicksTheListAfterTheFirstFlag)
{
    const QString app = QStringLiteral("solcontacts");
    const QString flag = QStringLiteral("-SolShapes");
    struct Case
    {
        QStringList arguments;
        std::optional<QSet<QString>> shapes;
    };
    const QList<Case> cases{
        {{app, QStringLiteral("-SolAddAccountTest")}, std::nullopt},
        // Nothing after the flag: as without it.
        {{app, QStringLiteral("-SolAddAccountTest"), flag}, std::nullopt},
        {{app, flag, QStringLiteral("email,phone")}, QSet<QString>{QStringLiteral("email"), QStringLiteral("phone")}},
        // Empty pieces go; blanks and case stay, so they select nothing.
        {{app, flag, QStringLiteral(",,email,, phone,Url")},
         QSet<QString>{QStringLiteral("email"), QStringLiteral(" phone"), QStringLiteral("Url")}},
        {{app, flag, QStringLiteral(",,,")}, QSet<QString>{}},
        // The first flag counts; whatever follows it is the list, even another flag.
        {{app, flag, QStringLiteral("plain"), flag, QStringLiteral("email")}, QSet<QString>{QStringLiteral("plain")}},
        {{app, flag, QStringLiteral("-SolAddAccountTest")}, QSet<QString>{QStringLiteral("-SolAddAccountTest")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shapesArgument(c.arguments), c.shapes) << c.arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(CheckErrors, StepLinesNameDomainCodeAndUserInfo)
{
    const auto partsOf = [](auto error) { return checks::errorParts(std::make_exception_ptr(error)); };

    const checks::ErrorParts store = partsOf(ContactStoreError(
        ContactStoreError::noteRefusal, QStringLiteral("refused"), {{QStringLiteral("card"), QStringLiteral("a\"b")}}));
    EXPECT_EQ(store.domain, ContactStoreError::domainName);
    EXPECT_EQ(store.code, 134092);
    EXPECT_EQ(checks::userInfoText(store.userInfo), QStringLiteral("[\"card\": \"a\\\"b\"]"));

    // A failed step of adding an account reports the error behind it, and the step.
    const checks::ErrorParts step = partsOf(PeopleList::StepError(
        QStringLiteral("copy photo"),
        std::make_exception_ptr(ContactStoreError(ContactStoreError::recordNotWritable, QStringLiteral("read-only")))));
    EXPECT_EQ(step.domain, ContactStoreError::domainName);
    EXPECT_EQ(step.code, int(ContactStoreError::recordNotWritable));
    EXPECT_EQ(step.userInfo.value(QStringLiteral("step")).toString(), QStringLiteral("copy photo"));
    EXPECT_TRUE(step.description.startsWith(QStringLiteral("copy photo: ")));

    const checks::ErrorParts last = partsOf(PeopleList::MergeError(PeopleList::MergeError::Code::lastAccount));
    EXPECT_EQ(last.code, int(PeopleList::MergeError::Code::lastAccount));
    EXPECT_EQ(last.description, PeopleList::MergeError::messageFor(PeopleList::MergeError::Code::lastAccount));
    EXPECT_EQ(checks::userInfoText({}), QStringLiteral("[:]"));
}

TEST(CheckErrors, OnlyAMissingCardCountsAsGone)
{
    EXPECT_TRUE(
        checks::isMissingCard(ContactStoreError(ContactStoreError::recordDoesNotExist, QStringLiteral("gone"))));
    EXPECT_TRUE(checks::isMissingCard(AddressBookError(AddressBookError::Code::notFound)));
    EXPECT_TRUE(checks::isMissingCard(PeopleList::MergeError(PeopleList::MergeError::Code::notFound)));
    EXPECT_FALSE(checks::isMissingCard(ContactStoreError(ContactStoreError::ioFailure, QStringLiteral("disk"))));
    EXPECT_FALSE(
        checks::isMissingCard(ContactStoreError(ContactStoreError::authorizationDenied, QStringLiteral("no"))));
    EXPECT_FALSE(checks::isMissingCard(AddressBookError(AddressBookError::Code::readOnly)));
}

} // namespace
} // namespace sol::test
