#pragma once
// The app fixture with a Trash on a temporary cloud folder, and helpers to
// wait for the list's tasks and to compare the address book's files.
#include "tests/app/AppFixture.h"

#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/common/TempDir.h"

#include <QTest>

namespace sol::test {

class ShellFixture : public AppFixture
{
protected:
    void useTrash()
    {
        list().edits().setTrash(std::make_shared<ContactTrash>(dir.filePath(QStringLiteral("cloud/Trash"))));
    }

    // Every file of the address book with its bytes.
    QMap<QString, QByteArray> files() const { return test::filesBelow(root); }

    static bool waitFor(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

    QString accountID(const QString& name)
    {
        for (const Account& a : list().accounts())
            if (a.name == name)
                return a.id;
        return {};
    }
};

} // namespace sol::test
