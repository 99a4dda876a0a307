// The errors of the writing operations: their messages and the numeric
// code a user may quote when reporting a failed step.
#include "SolContactsKit/PeopleList/PeopleListErrors.h"

#include "Platform/ContactStore/ContactStoreError.h"
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/Sidecar/Sidecar.h"

namespace sol {

namespace {

// The numeric code a user may quote when reporting a failed step: the
// store's own code, else the position of the error's case in its type.
int numericCode(const std::exception_ptr& error)
{
    // A null pointer must be caught here, because rethrowing one is undefined behaviour. It gives
    // 0.
    if (!error)
        return 0;
    // An exception_ptr can't be asked for its type, so the error is thrown again and the first
    // matching handler below picks the code.
    try {
        std::rethrow_exception(error);
    } catch (const ContactStoreError& e) {
        return e.code();
    } catch (const AddressBookError& e) {
        return int(e.code());
    } catch (const MergeError& e) {
        // The enum's position counts from 0, so notFound gives 1 and noTrashForMerge gives 3.
        // Reordering the cases of MergeError::Code changes the numbers users quote.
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
    } catch (const StepError& e) {
        // A step inside a step is followed down to the innermost error, whose code is the one
        // given.
        return numericCode(e.underlying());
    } catch (...) {
        // CircleError has no handler of its own, so it ends here as well.
        return 1;
    }
}

// Finds the text the same way as numericCode finds the number. A null pointer gives an empty
// string.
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

MergeError::MergeError(Code code) : Error(messageFor(code)), m_code(code) {}

QString MergeError::messageFor(Code code)
{
    switch (code) {
    case Code::lastAccount:
        return QStringLiteral("A contact has to stay in at least one account. To remove it everywhere, delete it.");
    case Code::notFound: return QStringLiteral("That contact no longer exists.");
    case Code::noTrashForMove:
        return QStringLiteral("The cards this move would take out of their accounts can't be kept in the Trash: "
                              "the cloud folder isn't available. Nothing was moved.");
    case Code::noTrashForMerge:
        return QStringLiteral("The cards this merge would remove can't be kept in the Trash: the cloud folder isn't "
                              "available. Nothing was merged.");
    case Code::noTrashForDelete:
        return QStringLiteral("Deleted contacts can't be kept in the Trash: the cloud folder isn't available. "
                              "Nothing was deleted.");
    case Code::noTrashForRestore:
        return QStringLiteral("The Trash can't be read: the cloud folder isn't available. Nothing was restored.");
    }
    // Reached only by a value outside the enum, since each case above returns.
    return QString();
}

CircleError::CircleError(ContactCircle full)
    : Error(QStringLiteral("Your ") + badge(full) + QStringLiteral(" is full. Move someone out of it first.")),
      m_circle(full)
{
}

// The base is built before the members, so the message reads both parameters while they are still
// whole; only then are they moved. With step "Save" and MergeError notFound it reads "Save: That
// contact no longer exists. (1)". A nested StepError brings its own bracketed code along, so the
// number then appears twice.
StepError::StepError(QString step, std::exception_ptr underlying)
    : Error(step + QStringLiteral(": ") + messageOf(underlying) + QStringLiteral(" (")
            + QString::number(numericCode(underlying)) + QStringLiteral(")")),
      m_step(std::move(step)), m_underlying(std::move(underlying))
{
}

} // namespace sol
