// The note check: the two writes the app makes to an existing card (its
// SolID, and an edited field) go through on a prepared test card, which is
// expected to carry a note. The card stays in the address book.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "SolContactsKit/PeopleList/PeopleList.h"

namespace sol {

using namespace checks;

namespace {

const QString category = QStringLiteral("notetest");

// Writes the step's OK or FAILED line; counts the failures.
void stepLine(const QString& step, const std::exception_ptr& error, int& failures)
{
    if (!error) {
        TestLog::log(QStringLiteral("note test: %1: OK").arg(step), category);
        return;
    }
    ++failures;
    const ErrorParts parts = errorParts(error);
    const QString line = QStringLiteral("note test: %1: FAILED %2 %3 %4").arg(step, parts.domain).arg(parts.code);
    TestLog::log(line.arg(parts.description), category, TestLog::Level::error);
}

} // namespace

QCoro::Task<void> runNoteTest(PeopleList& list)
{
    co_await waitForPeople(list, false);

    std::optional<QString> id;
    for (const Person& p : list.people())
        if (p.givenName() == testGivenName && p.familyName() == QLatin1String("Test")) {
            id = p.id();
            break;
        }
    if (!id) {
        TestLog::log(QStringLiteral("note test: no ZZ card"), category, TestLog::Level::error);
        co_return;
    }

    // The last line carries the count of failed steps, so that a reader of
    // the log (and CI) sees a failed step without looking for it.
    int failures = 0;
    std::exception_ptr error;
    try {
        co_await list.edits().ensureSolID(*id);
    } catch (...) {
        error = std::current_exception();
    }
    stepLine(QStringLiteral("write SolID"), error, failures);

    error = nullptr;
    try {
        std::optional<ContactDraft> draft = co_await list.edits().draft(*id);
        if (draft) {
            const ContactDraft shown = *draft;
            draft->jobTitle = QStringLiteral("Tester");
            co_await list.edits().save(*draft, shown);
        }
    } catch (...) {
        error = std::current_exception();
    }
    stepLine(QStringLiteral("edit job title"), error, failures);

    TestLog::log(QStringLiteral("note test: done, %1 failures").arg(failures), category);
}

} // namespace sol
