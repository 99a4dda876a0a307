// The errors of the writing operations, and the card order they share.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "Platform/ContactStore/ContactStoreError.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/Sidecar/Sidecar.h"

#include <algorithm>

namespace sol {

namespace {

// The numeric code a user may quote when reporting a failed step: the
// store's own code, else the position of the error's case in its type.
int numericCode(const std::exception_ptr& error)
{
    // No error gives 0, which is also what a StepError built around a null pointer ends up
    // showing.
    if (!error)
        return 0;
    // An exception_ptr can only be inspected by throwing it again, so the catch clauses act as a
    // switch on the type.
    try {
        std::rethrow_exception(error);
    } catch (const ContactStoreError& e) {
        return e.code();
    } catch (const AddressBookError& e) {
        // The number is the enumerator's value, so reordering the cases of the enum changes the
        // code that users quote.
        return int(e.code());
    } catch (const PeopleList::MergeError& e) {
        return int(e.code());
    } catch (const FileError& e) {
        // The file system's own numbers for the kinds the sidecar raises.
        switch (e.code()) {
        case FileError::Code::noSuchFile: return 4;
        case FileError::Code::readCorruptFile: return 259;
        case FileError::Code::writeUnknown: return 512;
        case FileError::Code::fileSystem: return 512;
        case FileError::Code::refused: return 513;
        }
        return 512;
    } catch (const PeopleList::StepError& e) {
        // The wrapper has no number of its own. The recursion goes through nested steps until it
        // reaches the error that started them.
        return numericCode(e.underlying());
    } catch (...) {
        // Whatever has no clause above shares the number 1, CircleError among them.
        return 1;
    }
}

// Error is caught ahead of std::exception so that its own message is preferred to what().
QString messageOf(const std::exception_ptr& error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// The base is built before m_code exists, so the text has to come from the argument.
PeopleList::MergeError::MergeError(Code code) : Error(messageFor(code)), m_code(code) {}

QString PeopleList::MergeError::messageFor(Code code)
{
    switch (code) {
    case Code::lastAccount:
        return QStringLiteral("A contact has to stay in at least one account. To remove it everywhere, delete it.");
    case Code::notFound:
        return QStringLiteral("That contact no longer exists.");
    }
    return QString();
}

// The circle is kept beside the text, so that a caller can tell which one is full without parsing
// the message.
PeopleList::CircleError::CircleError(ContactCircle full)
    : Error(QStringLiteral("Your ") + badge(full) + QStringLiteral(" is full. Move someone out of it first.")),
      m_circle(full)
{
}

// The base initialiser reads both arguments before the members move them away, as bases are built
// first. For step "save" and a thrown value of unknown type, the text is "save: unknown error
// (1)".
PeopleList::StepError::StepError(QString step, std::exception_ptr underlying)
    : Error(step + QStringLiteral(": ") + messageOf(underlying) + QStringLiteral(" (")
            + QString::number(numericCode(underlying)) + QStringLiteral(")")),
      m_step(std::move(step)), m_underlying(std::move(underlying))
{
}

// Decides which cards a merge keeps; the order of the records matters, as the first card of an
// account wins. With 1 in x, 2 in x, 3 in x and y, and 4 in y, cards 1 and 3 are kept and 2 and 4
// are surplus.
std::pair<QList<Person>, QList<Person>> PeopleList::splitByAccount(const QList<Person>& records)
{
    QList<Person> kept;
    QList<Person> surplus;
    QSet<QString> covered;
    for (const Person& record : records) {
        const QStringList& accounts = record.accountIDs();
        if (accounts.size() == 1) {
            if (covered.contains(accounts.first())) {
                surplus.append(record);
            } else {
                covered.insert(accounts.first());
                kept.append(record);
            }
        } else {
            // A record in several accounts, or in none, is kept even when its accounts are covered
            // already. It also covers them for the single-account records after it.
            for (const QString& account : accounts)
                covered.insert(account);
            kept.append(record);
        }
    }
    return {kept, surplus};
}

// Cards whose unified id has a position come before those without one. Cards at the same position,
// or both without one, fall back to the card id, which makes the result independent of the input
// order.
bool PeopleList::cardPrecedes(const CardRef& a, const CardRef& b, const QHash<QString, qsizetype>& positions)
{
    const auto pa = positions.constFind(a.unifiedID);
    const auto pb = positions.constFind(b.unifiedID);
    const bool inA = pa != positions.constEnd();
    const bool inB = pb != positions.constEnd();
    if (inA != inB)
        return inA;
    if (inA && *pa != *pb)
        return *pa < *pb;
    return a.cardID < b.cardID;
}

QList<CardRef> PeopleList::sortCardRefs(const QList<CardRef>& refs, const QStringList& order)
{
    // A repeated id keeps its first position.
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (!positions.contains(order[i]))
            positions.insert(order[i], i);
    QList<CardRef> sorted = refs;
    // With order B, A and cards A1, C9, B2, B1 (the letter being the unified id), the result is
    // B1, B2, A1, C9.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const CardRef& a, const CardRef& b) { return cardPrecedes(a, b, positions); });
    return sorted;
}

} // namespace sol
