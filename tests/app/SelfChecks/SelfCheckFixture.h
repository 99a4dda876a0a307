#pragma once
// The self-checks on the app fixture's address book ("Home" and "Work"):
// the check log in the test's folder, the checks' own store reads on the
// same root, and pauses that end at once (each recorded).
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContacts/SelfChecks/Fixtures.h"
#include "SolContacts/SelfChecks/TestLog.h"
#include "SolContacts/SelfChecks/VerdictReader.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/AddressBook/NoteGuard.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/app/AppFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <chrono>

namespace sol::test {

class SelfCheckFixture : public AppFixture
{
protected:
    SelfCheckFixture()
    {
        logPath = dir.filePath(QStringLiteral("state/tests.log"));
        TestLog::setPathForTesting(logPath);
        checks::setStoreRoot(root);
        checks::setPauseForTesting([this](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            pauses.append(duration);
            co_return;
        });
    }

    ~SelfCheckFixture() override
    {
        checks::setPauseForTesting({});
        checks::setStoreRoot({});
        TestLog::setPathForTesting({});
    }

    // The store refuses changes to cards with a note, as where the platform
    // does: notes travel through the scripting peer and the notes-in-flight
    // journal, which starts empty.
    void refuseNotedCardChanges()
    {
        ContactsApp::setRootPath(root);
        ContactsApp::setRunningForTesting(true);
        ContactsApp::setAutomationPermissionForTesting(0);
        ContactsAppScript::isEnabled = true;
        QFile::remove(NoteGuard::filePath());
        ContactStore(root).setRefusesNotedCardChanges(true);
    }

    // A Trash entry the user made a day ago, named like the checks' cards:
    // the checks' clean-up must leave it. Returns its file name.
    QString plantUsersTrashEntry(const QString& trashFolder, const QString& name)
    {
        TrashFile file;
        file.name = name;
        file.deletedAt = QDateTime::currentDateTimeUtc().addDays(-1);
        file.cards = {TrashFile::Card{QStringLiteral("home"), QStringLiteral("iCloud"),
                                      QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:") + name.toUtf8()
                                          + QByteArray("\r\nEND:VCARD\r\n"),
                                      std::nullopt}};
        return tasks::waitFor(ContactTrash(trashFolder).add(file));
    }

    // The file names in a Trash folder.
    static QStringList trashFiles(const QString& trashFolder)
    {
        return QDir(trashFolder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    // The messages of the check log, without times and categories.
    QStringList messages() const
    {
        QFile file(logPath);
        QStringList out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (const std::optional<checks::LogLine> parsed = checks::parseLogLine(line))
                out.append(parsed->message);
        return out;
    }

    QString logPath;
    QList<std::chrono::milliseconds> pauses;
};

} // namespace sol::test
