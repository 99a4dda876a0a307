#pragma once
// The app fixture with a Trash on a temporary cloud folder, and helpers to
// show the main window, choose a sidebar row, wait for the list's tasks and compare the address
// book's files.
#include "tests/app/AppFixture.h"

#include "SolContacts/People/Sidebar.h"
#include "SolContacts/People/SidebarModel.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/common/TempDir.h"
#include "tests/common/Wait.h"
#include "tests/kit/PeopleList/FaultyAddressBook.h"

#include <QTest>

namespace sol::test {

class ShellFixture : public AppFixture
{
protected:
    void useTrash()
    {
        list().edits().setTrash(std::make_shared<ContactTrash>(dir.filePath(QStringLiteral("cloud/Trash"))));
    }

    // The app again, on the same store behind an address book that can be
    // told to fail, with its Trash; the book, for the test to steer.
    std::shared_ptr<FaultyAddressBook> reopenBehindFaultyBook()
    {
        finishStartedWork();
        app.reset();
        auto book = std::make_shared<FaultyAddressBook>(std::make_shared<SystemAddressBook>(root));
        app = std::make_unique<SolContactsApp>(book);
        tasks::waitFor(list().load());
        useTrash();
        return book;
    }

    // The main window, wide enough for every column, shown and active; a
    // window that never becomes active fails the test.
    std::unique_ptr<MainWindow> shown()
    {
        auto w = window();
        w->resize(1500, 800);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }

    // Clicks the sidebar's row of that key.
    static void choose(MainWindow& w, const QString& key)
    {
        SidebarView* view = w.sidebar()->view();
        const int row = w.sidebar()->model()->rowOfKey(key);
        ASSERT_GE(row, 0) << key.toStdString();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(w.sidebar()->model()->index(row)).center());
    }

    // Every file of the address book with its bytes.
    QMap<QString, QByteArray> files() const { return test::filesBelow(root); }

    // Waits as long as the tests' shared patience allows: a slow machine only
    // makes a fault fail later.
    static bool waitFor(const std::function<bool()>& done, int ms = patienceMs) { return QTest::qWaitFor(done, ms); }

    QString accountID(const QString& name)
    {
        for (const Account& a : list().accounts())
            if (a.name == name)
                return a.id;
        return {};
    }
};

} // namespace sol::test
