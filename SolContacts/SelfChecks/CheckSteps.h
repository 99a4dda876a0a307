#pragma once
// What the checks of fields and accounts share beyond the check log and the
// fixtures: the test cards they build, the error texts of their error and
// step lines, and the waits they make.
//
// A check's steps that stop at the first thrown error live in one inner
// coroutine; the check awaits it inside try, so that the error becomes one
// counted "FAIL error: <description>" line and the check's end (its
// clean-up and report) still runs.
#include "SolContacts/SelfChecks/CheckReport.h"
#include "SolContacts/SelfChecks/Fixtures.h"
#include "SolContactsKit/Model/ContactDraft.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <exception>
#include <functional>

namespace sol {

class PeopleList;

namespace checks {

// The prelude with the readiness of most checks: people, and when asked
// the list's Trash store.
QCoro::Task<void> waitForPeople(PeopleList& list, bool needsTrash,
                                std::chrono::milliseconds settle = std::chrono::seconds(2));

// A new entry of a test card: a fresh identifier, marked new.
ContactDraft::Field newField(const QString& label, const QString& value);
// A new test card in the account: given name "ZZ SolContacts" and the family name.
ContactDraft testCard(const std::optional<QString>& accountID, const QString& familyName);
// The people whose given name is exactly "ZZ SolContacts".
qsizetype testPeopleCount(const PeopleList& list);

// Deletes, in the order of the Trash list as it is now, every entry whose
// name `named` accepts; a failed delete is passed over.
QCoro::Task<void> deleteTrashEntries(PeopleList& list, std::function<bool(const QString&)> named);
// Reloads the Trash list, then deletes the entries a check made: those put in
// the Trash at or after `since` (the check's start) whose name starts with
// "ZZ SolContacts Test". Older entries of that name are the user's and stay.
QCoro::Task<void> deleteTrashEntriesSince(PeopleList& list, QDateTime since);

// Runs a check's steps; a thrown error becomes its counted "FAIL error:"
// line, and the check's end follows.
QCoro::Task<void> runSteps(CheckReport& report, QCoro::Task<void> steps);

// Runs a check's steps as runSteps does, then removes every test card and the Trash entries `trashNamed`
// accepts and judges "cleaned up": every way out of the steps ends here, so
// nothing outlives the run to spoil the one-person counts of later checks.
QCoro::Task<void> runThenCleanUp(PeopleList& list, CheckReport& report, QCoro::Task<void> steps,
                                 std::function<bool(const QString&)> trashNamed);

// True for the error of a read of a card that does not exist (any more).
bool isMissingCard(const std::exception& error);

// The counted "FAIL error: <description>" line of a thrown error.
void reportError(CheckReport& report, const std::exception_ptr& error);
// The text a user reads for the error.
QString errorDescription(const std::exception_ptr& error);

// The error as a domain, an integer code and user information: the store's
// own for its errors; for the kit's, the error type, the position of its
// case and the message.
struct ErrorParts
{
    QString domain;
    int code = 0;
    QVariantMap userInfo;
    QString description;
};
ErrorParts errorParts(const std::exception_ptr& error);
// ["key": "value", ...] in key order; "[:]" when empty.
QString userInfoText(const QVariantMap& info);
// "FAILED <domain> <code> <user information>" of a step line.
QString failedText(const std::exception_ptr& error);

} // namespace checks
} // namespace sol
