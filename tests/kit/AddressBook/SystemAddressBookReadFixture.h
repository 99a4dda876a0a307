#pragma once
// A real contact store in a temporary folder for the address-book tests:
// cards are written as .vcf files straight into the account folders, the
// way another program (a sync tool) would.
#include "Platform/ContactStore/ContactStore.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/Tasks.h"
#include "tests/common/TempDir.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <exception>
#include <optional>
#include <gtest/gtest.h>

namespace sol::test {

template<typename T>
T wait(QCoro::Task<T>&& task)
{
    return tasks::waitFor(std::move(task));
}

class AddressBookFixture : public ::testing::Test
{
protected:
    AddressBookFixture() : root(dir.filePath(QStringLiteral("contacts"))), book(root)
    {
        // A new, empty root gets its one local container.
        ContactStore store(root);
        Q_UNUSED(store);
    }

    // Writes a vCard 3.0 file with the given lines between BEGIN and END.
    void writeCard(const QString& container, const QString& file, const QStringList& lines) const
    {
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        for (const QString& l : lines)
            bytes += l.toUtf8() + "\r\n";
        bytes += "END:VCARD\r\n";
        writeFile(container + QLatin1Char('/') + file, bytes);
    }

    void writeFile(const QString& relative, const QByteArray& bytes) const { test::writeBelow(root, relative, bytes); }

    void removeFile(const QString& relative) const { QFile::remove(root + QLatin1Char('/') + relative); }

    // The id of the one card with this given name (empty when there is none).
    QString idNamed(const QString& givenName) const
    {
        QString found;
        ContactStore(root).enumerateContacts(
            ContactFetchRequest{ContactKeys{ContactKey::identifier, ContactKey::givenName}, std::nullopt, true},
            [&](const Contact& c, bool&) {
                if (c.givenName() == givenName)
                    found = c.identifier();
            });
        return found;
    }

    TempDir dir;
    QString root;
    SystemAddressBook book;
};

} // namespace sol::test
