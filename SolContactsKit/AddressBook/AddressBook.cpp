/*
 * Saves a whole read of the address book as JSON and restores it, and gives the store's status
 * numbers and the error codes a form the rest of the program can use. A snapshot's toJson() and
 * fromJson() hand each person and account to its own pair of methods, so both directions must
 * agree on the keys. Optional values are left out on writing and come back absent. Entries of the
 * wrong type throw, so a caller gets a complete snapshot or none.
 */
#include "SolContactsKit/AddressBook/AddressBook.h"

#include "Platform/Coding.h"
#include "Platform/ContactStore/ContactStoreError.h"
#include "SolContactsKit/AddressBook/CardWrite.h"

#include <QJsonArray>

namespace sol {

QJsonObject Account::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    // Left out unless set, so a snapshot saved before stays readable as it was.
    if (isDefault)
        o.insert(QStringLiteral("isDefault"), true);
    return o;
}

// A missing isDefault reads as false, which matches toJson() writing the key only when it is true.
Account Account::fromJson(const QJsonObject& o)
{
    return Account{coding::requireString(o, QStringLiteral("id")), coding::requireString(o, QStringLiteral("name")),
                   o.value(QStringLiteral("isDefault")).toBool(false)};
}

AddressBookAccess addressBookAccessFromStatus(int status)
{
    switch (status) {
    case 0: return AddressBookAccess::notDetermined;
    case 3: return AddressBookAccess::granted;
    case 4: return AddressBookAccess::limited;
    default: return AddressBookAccess::denied;
    }
}

QJsonObject AddressBookSnapshot::toJson() const
{
    QJsonArray peopleArray;
    for (const Person& p : people)
        peopleArray.append(p.toJson());
    QJsonArray accountArray;
    for (const Account& a : accounts)
        accountArray.append(a.toJson());
    QJsonObject o{{QStringLiteral("people"), peopleArray}, {QStringLiteral("accounts"), accountArray}};
    if (historyToken)
        o.insert(QStringLiteral("historyToken"), QString::fromLatin1(historyToken->toBase64()));
    if (fullReadAt)
        o.insert(QStringLiteral("fullReadAt"), coding::referenceSeconds(*fullReadAt));
    return o;
}

AddressBookSnapshot AddressBookSnapshot::fromJson(const QJsonObject& o)
{
    AddressBookSnapshot s;
    const QJsonArray peopleArray = coding::requireArray(o, QStringLiteral("people"));
    s.people.reserve(peopleArray.size());
    for (const QJsonValue& v : peopleArray) {
        if (!v.isObject())
            throw DecodingError(QStringLiteral("The data couldn't be read: a person is not an object."));
        s.people.append(Person::fromJson(v.toObject()));
    }
    for (const QJsonValue& v : coding::requireArray(o, QStringLiteral("accounts"))) {
        if (!v.isObject())
            throw DecodingError(QStringLiteral("The data couldn't be read: an account is not an object."));
        s.accounts.append(Account::fromJson(v.toObject()));
    }
    if (const auto token = coding::optionalString(o, QStringLiteral("historyToken"))) {
        // Without the abort option Qt skips characters that are not Base64 and returns other
        // bytes, and a damaged token would pass for a real one.
        auto decoded = QByteArray::fromBase64Encoding(token->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw DecodingError(QStringLiteral("The data couldn't be read: \"historyToken\" is not Base64."));
        s.historyToken = *decoded;
    }
    // Null counts as absent, like a missing key; a value of another kind goes on to
    // requireDouble().
    const QJsonValue at = o.value(QStringLiteral("fullReadAt"));
    if (!at.isUndefined() && !at.isNull())
        s.fullReadAt = coding::fromReferenceSeconds(coding::requireDouble(o, QStringLiteral("fullReadAt")));
    return s;
}

// The base class is built before m_code is set, so messageFor() is static and works from the
// argument alone.
AddressBookError::AddressBookError(Code code) : Error(messageFor(code)), m_code(code) {}

QString AddressBookError::messageFor(Code code)
{
    switch (code) {
    case Code::readOnly: return QStringLiteral("This address book can't be edited.");
    case Code::notFound: return QStringLiteral("That contact no longer exists.");
    case Code::tooLarge: return ContactStoreError::cardTooLargeMessage();
    case Code::hasNote:
        return QStringLiteral("This contact has a note, and the address book won't let apps change a contact "
                              "with a note. Nothing was changed. You can make the change in another app that "
                              "edits your address book.");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new code lacks its text.
    return {};
}

// The co_return is what makes this a coroutine; it finishes without suspending, so a book that
// doesn't override it adds no wait.
QCoro::Task<void> AddressBook::checkWrites(QList<CardWrite> writes, std::stop_token stop)
{
    Q_UNUSED(writes);
    Q_UNUSED(stop);
    co_return;
}

} // namespace sol
