/*
 * Gives the checks their common steps: waiting for the list, building test cards, removing them
 * again and wording thrown errors. A check hands its steps as a task to runThenCleanUp, which
 * awaits them through runSteps, so a throw becomes one counted line before the clean-up starts.
 * Test cards are known by one given name, which testCard sets and testPeopleCount looks for. For
 * step lines failedText joins errorParts and userInfoText, while reportError needs only the
 * description.
 */
#include "SolContacts/SelfChecks/CheckSteps.h"

#include "Platform/ContactStore/ContactStoreError.h"
#include "Platform/Error.h"
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/Sidecar.h"

#include <QUuid>

namespace sol::checks {

QCoro::Task<void> waitForPeople(PeopleList& list, bool needsTrash, std::chrono::milliseconds settle)
{
    // With needsTrash false the condition holds at once, and the wait is then whatever waitForList
    // itself imposes.
    auto waiting = waitForList(
        list, [needsTrash](const PeopleList& l) { return !needsTrash || l.trash() != nullptr; }, settle);
    co_await std::move(waiting);
}

ContactDraft::Field newField(const QString& label, const QString& value)
{
    return ContactDraft::Field{QUuid::createUuid().toString(QUuid::WithoutBraces), label, value, true};
}

ContactDraft testCard(const std::optional<QString>& accountID, const QString& familyName)
{
    ContactDraft card(std::nullopt, accountID);
    card.givenName = testGivenName;
    card.familyName = familyName;
    return card;
}

qsizetype testPeopleCount(const PeopleList& list)
{
    qsizetype n = 0;
    for (const Person& p : list.people())
        if (p.givenName() == testGivenName)
            ++n;
    return n;
}

QCoro::Task<void> deleteTrashEntries(PeopleList& list, std::function<bool(const QString&)> named)
{
    // The loop walks its own copy, because the list's Trash items can change while a delete is
    // awaited.
    const QList<TrashItem> items = list.trashItems();
    for (const TrashItem& item : items) {
        if (!named(item.name))
            continue;
        try {
            auto deleting = list.edits().deleteFromTrash(item);
            co_await std::move(deleting);
        } catch (...) {
            // the next entry follows
        }
    }
}

QCoro::Task<void> deleteTrashEntriesSince(PeopleList& list, QDateTime since)
{
    // A failed reload is not caught and reaches the caller, unlike the failed deletes below.
    co_await list.edits().loadTrash();
    const QList<TrashItem> items = list.trashItems();
    for (const TrashItem& item : items) {
        if (item.deletedAt < since || !item.name.startsWith(QLatin1String("ZZ SolContacts Test")))
            continue;
        try {
            auto deleting = list.edits().deleteFromTrash(item);
            co_await std::move(deleting);
        } catch (...) {
            // the next entry follows
        }
    }
}

// Catches anything thrown, including what does not derive from std::exception; errorDescription
// words that as "unknown error". After it returns, the caller sees no difference but the count in
// the report.
QCoro::Task<void> runSteps(CheckReport& report, QCoro::Task<void> steps)
{
    std::exception_ptr error;
    try {
        co_await std::move(steps);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        reportError(report, error);
}

QCoro::Task<void> runThenCleanUp(PeopleList& list, CheckReport& report, QCoro::Task<void> steps,
                                 std::function<bool(const QString&)> trashNamed)
{
    auto running = runSteps(report, std::move(steps));
    co_await std::move(running);

    // The cards go before the Trash entries, since deleteTrashEntries copies the Trash list when
    // it is called and sees nothing added later. The verdict counts people only; a Trash entry
    // that could not be deleted does not fail it.
    co_await cleanUpTests(list, nullptr);
    auto deleting = deleteTrashEntries(list, std::move(trashNamed));
    co_await std::move(deleting);
    report.verdict(testPeopleCount(list) == 0, QStringLiteral("cleaned up"));
}

// The same condition arrives as a different type depending on the layer that threw. The first type
// that matches decides by its code; an error of any other type is not taken as a missing card.
bool isMissingCard(const std::exception& error)
{
    if (const auto* store = dynamic_cast<const ContactStoreError*>(&error))
        return store->code() == ContactStoreError::recordDoesNotExist;
    if (const auto* book = dynamic_cast<const AddressBookError*>(&error))
        return book->code() == AddressBookError::Code::notFound;
    if (const auto* merge = dynamic_cast<const PeopleList::MergeError*>(&error))
        return merge->code() == PeopleList::MergeError::Code::notFound;
    return false;
}

void reportError(CheckReport& report, const std::exception_ptr& error)
{
    report.fail(QStringLiteral("error: ") + errorDescription(error));
}

QString errorDescription(const std::exception_ptr& error)
{
    if (!error)
        return QString();
    // An exception_ptr cannot be inspected directly, so it is thrown again to reach the type
    // behind it.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A null error gives an empty domain, code 0 and no user information. Handlers are tried in order,
// so the specific types stand before Error, which would take any type derived from it.
ErrorParts errorParts(const std::exception_ptr& error)
{
    ErrorParts parts;
    parts.description = errorDescription(error);
    if (!error)
        return parts;
    const QString kit = QStringLiteral("SolContactsKit.");
    try {
        std::rethrow_exception(error);
    } catch (const ContactStoreError& e) {
        parts.domain = e.domain();
        parts.code = e.code();
        parts.userInfo = e.userInfo();
        return parts;
    } catch (const PeopleList::StepError& e) {
        // The step names what failed; domain and code are the underlying error's.
        const ErrorParts inner = errorParts(e.underlying());
        // The description stays that of the step error, while the rest comes from the recursive
        // call, which also unwraps a step error inside a step error.
        parts.domain = inner.domain;
        parts.code = inner.code;
        parts.userInfo = inner.userInfo;
        parts.userInfo.insert(QStringLiteral("step"), e.step());
        return parts;
    } catch (const PeopleList::MergeError& e) {
        parts.domain = kit + QStringLiteral("PeopleList.MergeError");
        parts.code = int(e.code());
    } catch (const AddressBookError& e) {
        parts.domain = kit + QStringLiteral("AddressBookError");
        parts.code = int(e.code());
    } catch (const FileError& e) {
        parts.domain = kit + QStringLiteral("FileError");
        parts.code = int(e.code());
    } catch (const Error&) {
        parts.domain = kit + QStringLiteral("Error");
        parts.code = 1;
    } catch (...) {
        parts.domain = QStringLiteral("std.exception");
        parts.code = 1;
    }
    // Reached only by the branches that did not return. A store error keeps its user information
    // as it is, and a step error around a kit error already got this key from the recursive call.
    parts.userInfo.insert(QStringLiteral("description"), parts.description);
    return parts;
}

namespace {

QString quoted(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString userInfoText(const QVariantMap& info)
{
    if (info.isEmpty())
        return QStringLiteral("[:]");
    QStringList pairs;
    // QVariantMap iterates in key order, so the same information always prints the same way.
    for (auto it = info.cbegin(); it != info.cend(); ++it) {
        const QVariant& value = it.value();
        // Only strings are quoted, which tells the text "7" from the number 7. For example, a
        // number under code and a text under step print as ["code": 7, "step": "save"].
        const QString shown = value.typeId() == QMetaType::QString ? quoted(value.toString()) : value.toString();
        pairs << quoted(it.key()) + QStringLiteral(": ") + shown;
    }
    return QLatin1Char('[') + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString failedText(const std::exception_ptr& error)
{
    const ErrorParts parts = errorParts(error);
    // The user information is put in last, so a percent sequence inside it is not taken for a
    // place marker by a later arg().
    return QStringLiteral("FAILED %1 %2 %3").arg(parts.domain).arg(parts.code).arg(userInfoText(parts.userInfo));
}

} // namespace sol::checks
