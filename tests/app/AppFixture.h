#pragma once
// The app on a real address book in a temporary folder: a few cards in two
// accounts, read once, and a main window over them. Launch hooks and
// start-up tasks are not started unless a test starts them.
#include "Platform/ContactStore/ContactStore.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"
#include "tests/common/TempDir.h"
#include "tests/common/WorkDone.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <memory>
#include <gtest/gtest.h>

namespace sol::test {

class AppFixture : public ::testing::Test
{
protected:
    AppFixture() : root(dir.filePath(QStringLiteral("contacts")))
    {
        QSettings().clear();
        writeCard("home", "ann.vcf", "Ann", "Abbot", "Tandrill Corp");
        writeCard("home", "bea.vcf", "Bea", "Brook");
        writeCard("home", "bob.vcf", "Bob", "Brook");
        writeCard("work", "cy.vcf", "Cy", "Cole");
        writeCard("work", "dup1.vcf", "Dana", "Dunn");
        writeCard("home", "dup2.vcf", "Dana", "Dunn");
        writeFile("work/displayname", "Work");
        writeFile("home/displayname", "Home");
        app = std::make_unique<SolContactsApp>(std::make_shared<SystemAddressBook>(root));
        tasks::waitFor(app->list().load());
    }

    ~AppFixture() override
    {
        // Loads the windows started (cards, crops) end before the list goes.
        test::finishStartedWork();
        app.reset();
        QSettings().clear();
    }

    void writeCard(const QString& account, const QString& file, const QString& given, const QString& family,
                   const QString& org = {}) const
    {
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        bytes += "N:" + family.toUtf8() + ";" + given.toUtf8() + ";;;\r\n";
        bytes += "FN:" + given.toUtf8() + " " + family.toUtf8() + "\r\n";
        if (!org.isEmpty())
            bytes += "ORG:" + org.toUtf8() + "\r\n";
        bytes += "TEL;TYPE=CELL:+1 (213) 555-0100\r\nEND:VCARD\r\n";
        writeFile(account + QLatin1Char('/') + file, bytes);
    }

    void writeFile(const QString& relative, const QByteArray& bytes) const { test::writeBelow(root, relative, bytes); }
    // A card as another device's sync writes it: a new file renamed over the old.
    void syncWriteFile(const QString& relative, const QByteArray& bytes) const
    {
        QSaveFile f(root + QLatin1Char('/') + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        ASSERT_TRUE(f.commit());
    }

    // A main window, not shown, with nothing started.
    std::unique_ptr<MainWindow> window() { return std::make_unique<MainWindow>(*app); }

    PeopleList& list() { return app->list(); }

    QString idOf(const QString& displayName)
    {
        for (const Person& p : list().people())
            if (p.displayName() == displayName)
                return p.id();
        return {};
    }

    TempDir dir;
    QString root;
    std::unique_ptr<SolContactsApp> app;
};

} // namespace sol::test
