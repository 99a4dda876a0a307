/*
 * Checks the address book's value types without opening a store: how a raw status becomes an
 * access level, how a snapshot survives the trip through JSON, what two errors say and when card
 * references differ. The snapshot is encoded once, and the later decoding checks each alter a copy
 * of that object.
 */
#include "SolContactsKit/AddressBook/AddressBook.h"

#include "Platform/Coding.h"

#include <gtest/gtest.h>

using namespace sol;

TEST(AddressBookTypes, AccessMapsEveryStatus)
{
    // 5 and -1 lie outside the values 0 to 4 and must come out as denied, so an unknown status
    // grants nothing.
    const std::pair<int, AddressBookAccess> rows[] = {
        {0, AddressBookAccess::notDetermined}, {1, AddressBookAccess::denied},  {2, AddressBookAccess::denied},
        {3, AddressBookAccess::granted},       {4, AddressBookAccess::limited}, {5, AddressBookAccess::denied},
        {-1, AddressBookAccess::denied},
    };
    for (const auto& [status, access] : rows)
        EXPECT_EQ(addressBookAccessFromStatus(status), access) << status;
}

TEST(AddressBookTypes, SnapshotCodedForm)
{
    Person::Fields f;
    f.id = QStringLiteral("card-1");
    f.givenName = QStringLiteral("Ada");
    AddressBookSnapshot s;
    s.people = {Person(f)};
    s.accounts = {Account{"local", "On This Computer"}};
    // The length is given because the bytes begin with a zero, where a plain C string would end: 2
    // bytes and 5 letters make 7.
    s.historyToken = QByteArray("\x00\x01token", 7);
    s.fullReadAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);

    const QJsonObject coded = s.toJson();
    EXPECT_EQ(coded.value("historyToken").toString(), QString::fromLatin1(s.historyToken->toBase64()));
    EXPECT_DOUBLE_EQ(coded.value("fullReadAt").toDouble(), coding::referenceSeconds(*s.fullReadAt));
    const AddressBookSnapshot back = AddressBookSnapshot::fromJson(coded);
    EXPECT_EQ(back.people, s.people);
    EXPECT_EQ(back.accounts, s.accounts);
    EXPECT_EQ(back.historyToken, s.historyToken);
    EXPECT_EQ(back.fullReadAt, s.fullReadAt);

    // The token and the read time are optional: without them decoding succeeds and leaves them
    // unset, while a missing list below throws.
    QJsonObject quick = coded;
    quick.remove("historyToken");
    quick.remove("fullReadAt");
    const AddressBookSnapshot q = AddressBookSnapshot::fromJson(quick);
    EXPECT_FALSE(q.historyToken.has_value());
    EXPECT_FALSE(q.fullReadAt.has_value());

    for (const char* key : {"people", "accounts"}) {
        QJsonObject broken = coded;
        broken.remove(key);
        EXPECT_THROW(AddressBookSnapshot::fromJson(broken), DecodingError) << key;
    }
    EXPECT_THROW(Account::fromJson(QJsonObject{{"id", "x"}}), DecodingError);
}

TEST(AddressBookTypes, ErrorsAndCardRefs)
{
    EXPECT_EQ(AddressBookError(AddressBookError::Code::readOnly).message(), "This address book can't be edited.");
    EXPECT_EQ(AddressBookError(AddressBookError::Code::notFound).message(), "That contact no longer exists.");
    // Only the third part differs, and that alone must make the two unequal.
    EXPECT_FALSE(CardRef({"c", "u", "a1"}) == CardRef({"c", "u", "a2"}));
}
