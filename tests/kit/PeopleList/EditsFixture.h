#pragma once
// The writing operations of the list on a real contact store and cloud
// folder, both in a temporary folder. The list talks to the store through a
// FaultyAddressBook, so any test can make the n-th write fail half-way and
// then look at what the store really holds.
//
// Accounts "local" (the store's own first container), "work" and "home".
// Cards are written as .vcf files the way a sync tool writes them; notes go
// through the Contacts scripting peer, which runs on the same root.
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/AddressBook/NoteGuard.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/Model/SolID.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "SolContactsKit/Tasks.h"
#include "tests/common/Pictures.h"
#include "tests/common/TempDir.h"
#include "tests/kit/PeopleList/FaultyAddressBook.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <exception>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

namespace sol::test {

// Runs a task to its end in a local event loop; its error is thrown here.
template<typename T>
T run(QCoro::Task<T>&& task)
{
    return tasks::waitFor(std::move(task));
}

// The error a task ends with, or nothing when it succeeds.
template<typename E, typename T>
std::optional<E> failureOf(QCoro::Task<T>&& task)
{
    try {
        tasks::waitFor(std::move(task));
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

class EditsFixture : public ::testing::Test
{
protected:
    EditsFixture() : root(dir.filePath(QStringLiteral("contacts"))), cloud(dir.filePath(QStringLiteral("cloud")))
    {
        ContactStore store(root); // a new root gets its "local" container
        Q_UNUSED(store);
        QDir().mkpath(root + QStringLiteral("/work"));
        QDir().mkpath(root + QStringLiteral("/home"));
        writeFile(QStringLiteral("work/displayname"), "Work\n");
        writeFile(QStringLiteral("home/displayname"), "Home\n");
        QDir().mkpath(trashFolder());

        ContactsApp::setRootPath(root);
        ContactsApp::setRunningForTesting(true);
        ContactsApp::setAutomationPermissionForTesting(0);
        ContactsAppScript::isEnabled = true;
        QFile::remove(NoteGuard::filePath());

        real = std::make_shared<SystemAddressBook>(root);
        book = std::make_shared<FaultyAddressBook>(real);
        list = std::make_unique<PeopleList>(book);
    }

    ~EditsFixture() override
    {
        list.reset();
        ContactStore(root).setRefusesNotedCardChanges(false);
        ContactsApp::setRootPath(QString());
        ContactsAppScript::isEnabled = true;
        QFile::remove(NoteGuard::filePath());
    }

    // ---- Writing the store as another program would ----------------------

    // Writes a vCard 3.0 card into the account and returns its card id.
    // With an anchor, the card carries it as its first URL entry.
    QString addCard(const QString& account, const QStringList& lines,
                    const std::optional<SolID::Anchor>& anchor = std::nullopt)
    {
        const QSet<QString> before = idsIn(account);
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        for (const QString& l : lines)
            bytes += l.toUtf8() + "\r\n";
        if (anchor)
            bytes += "item90.URL:" + anchor->urlString().toUtf8() + "\r\n";
        bytes += "END:VCARD\r\n";
        writeFile(QStringLiteral("%1/card%2.vcf").arg(account).arg(++m_files), bytes);
        const QSet<QString> added = idsIn(account) - before;
        EXPECT_EQ(added.size(), 1);
        return added.isEmpty() ? QString() : *added.cbegin();
    }

    // A card with just a name: "Given Family".
    QString addPerson(const QString& account, const QString& given, const QString& family,
                      const std::optional<SolID::Anchor>& anchor = std::nullopt, const QStringList& more = {})
    {
        QStringList lines{QStringLiteral("N:%1;%2;;;").arg(family, given),
                          QStringLiteral("FN:%1 %2").arg(given, family)};
        return addCard(account, lines + more, anchor);
    }

    static SolID::Anchor anchor(const QString& id, bool primary = false,
                                std::optional<ContactCircle> circle = std::nullopt, bool hidden = false)
    {
        SolID::Anchor a(id, hidden, circle);
        a.primary = primary;
        return a;
    }

    void writeFile(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Turns on the store's refusal to change cards that carry a note, so
    // such writes take the scripting peer's route.
    void refuseNotedCards(bool on = true) { ContactStore(root).setRefusesNotedCardChanges(on); }

    // ---- Reading the store back -----------------------------------------

    QSet<QString> idsIn(const QString& account) const
    {
        QSet<QString> ids;
        for (const Contact& c : ContactStore(root).unifiedContacts(ContactPredicate::inContainer(account),
                                                                   ContactKeys{ContactKey::identifier}))
            ids.insert(c.identifier());
        return ids;
    }
    QSet<QString> allCardIDs() const
    {
        return idsIn(QStringLiteral("local")) + idsIn(QStringLiteral("work")) + idsIn(QStringLiteral("home"));
    }
    bool exists(const QString& cardID) const
    {
        return !ContactStore(root)
                    .unifiedContacts(ContactPredicate::withIdentifiers({cardID}), ContactKeys{ContactKey::identifier})
                    .isEmpty();
    }
    // The card as the store holds it now, every key read.
    Contact read(const QString& cardID) const { return ContactStore(root).unifiedContact(cardID, ContactKeys::all()); }
    std::optional<SolID::Anchor> anchorOf(const QString& cardID) const
    {
        QStringList urls;
        for (const auto& e : read(cardID).urlAddresses())
            urls << e.value;
        return SolID::Anchor::fromUrls(urls);
    }
    QStringList phonesOf(const QString& cardID) const
    {
        QStringList out;
        for (const auto& e : read(cardID).phoneNumbers())
            out << e.value;
        return out;
    }
    // The note as the scripting peer reads it ("" without one).
    QString noteOf(const QString& cardID) const { return run(ContactsAppScript::notes({cardID})).value(0); }

    // A small JPEG picture.
    static QByteArray picture(QColor color = Qt::red) { return solidPicture(QSize(32, 32), color); }

    // ---- The list -----------------------------------------------------------

    void load()
    {
        run(list->load());
        ASSERT_FALSE(list->errorMessage()) << list->errorMessage()->toStdString();
    }
    // The grouped person of a card id (fails the test when there is none).
    Person personOf(const QString& cardID) const
    {
        const auto p = list->person(cardID);
        EXPECT_TRUE(p.has_value()) << cardID.toStdString();
        return p.value_or(Person());
    }

    QString trashFolder() const { return cloud + QStringLiteral("/Documents/Trash"); }
    // A Trash store on the cloud folder, for the list to be handed.
    std::shared_ptr<ContactTrash> makeTrash() const { return std::make_shared<ContactTrash>(trashFolder()); }

    TempDir dir;
    QString root;
    QString cloud;
    std::shared_ptr<SystemAddressBook> real;
    std::shared_ptr<FaultyAddressBook> book;
    std::unique_ptr<PeopleList> list;

private:
    int m_files = 0;
};

} // namespace sol::test
