// The write side of the system address book: saving drafts, anchors,
// circles and hidden flags, photos, deletion, vCards and restore, and notes.
// Until it is in place every write refuses with readOnly, so nothing is
// changed half-way.
#include "SolContactsKit/SystemAddressBook.h"

#include "SolContactsKit/ContactDraft.h"

namespace sol {

QCoro::Task<QString> SystemAddressBook::save(ContactDraft)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return QString();
}

QCoro::Task<void> SystemAddressBook::deleteContact(QString)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return;
}

QCoro::Task<QString> SystemAddressBook::ensureSolID(QString)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return QString();
}

QCoro::Task<void> SystemAddressBook::setHidden(bool, QString)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return;
}

QCoro::Task<void> SystemAddressBook::setCircle(std::optional<ContactCircle>, QString)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return;
}

QCoro::Task<void> SystemAddressBook::setContactPhoto(QByteArray, QString)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return;
}

QCoro::Task<void> SystemAddressBook::deleteCard(QString)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return;
}

QCoro::Task<QList<QByteArray>> SystemAddressBook::vCards(QStringList)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return QList<QByteArray>();
}

QCoro::Task<QString> SystemAddressBook::restore(QByteArray, std::optional<QString>)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return QString();
}

QCoro::Task<void> SystemAddressBook::writeAnchor(SolID::Anchor, QString)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return;
}

QCoro::Task<void> SystemAddressBook::copyPhoto(QString, QString)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return;
}

QCoro::Task<std::optional<QStringList>> SystemAddressBook::notes(QStringList)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return std::nullopt;
}

QCoro::Task<void> SystemAddressBook::setNote(QString, QStringList)
{
    throw AddressBookError(AddressBookError::Code::readOnly);
    co_return;
}

QCoro::Task<int> SystemAddressBook::restoreHeldNotes()
{
    // Nothing is held until the notes journal exists.
    co_return 0;
}

} // namespace sol
