// The jobs check: a former job written to the person's sidecar folder is
// read back, found by the folder scan and by the list's search, and cleared.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "SolContactsKit/Model/PastJob.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"

using namespace std::chrono_literals;

namespace sol {

using namespace checks;

namespace {

QCoro::Task<void> jobsSteps(PeopleList& list, ContactPhotos& photos, CheckReport& run)
{
    // The folder sweep of the clean-up looks for names that begin with this text followed by a
    // blank, so a different name here could leave the folder behind.
    const QString name = QStringLiteral("ZZ SolContacts Test");
    const std::optional<Account> iCloud = iCloudAccount(list);
    // Without an iCloud account the card is drafted with no account ID instead of ending the
    // check.
    ContactDraft card = testCard(iCloud ? std::optional<QString>(iCloud->id) : std::nullopt, QStringLiteral("Test"));
    // The current employer shares no word with the former one below, so a hit for "qwzrt" cannot
    // come from this field.
    card.organization = QStringLiteral("Zyxwv Now");
    const QString cardID = co_await list.edits().save(card);
    // The sidecar calls below are keyed by this ID, not by the card ID. The refetch follows so
    // that the list reads the card again after the ID was ensured.
    const QString solID = co_await list.edits().ensureSolID(cardID);
    const QStringList refetched{cardID};
    co_await list.refetch(refetched);

    const QList<PastJob> jobs{
        PastJob(QStringLiteral("Qwzrt Former"), QStringLiteral("Engineer"), QStringLiteral("1999-2004"))};
    co_await photos.setPastJobs(jobs, solID, name);

    const QList<PastJob> back = co_await photos.pastJobs(solID);
    run.verdict(back.size() == 1 && back.first().company == QLatin1String("Qwzrt Former")
                    && back.first().years == QLatin1String("1999-2004"),
                QStringLiteral("jobs read back"));

    // The scan may return other people's jobs too, so just this person's entry is checked. The
    // result is then handed to the list, which the searches below depend on.
    const QHash<QString, QList<PastJob>> all = co_await photos.allPastJobs();
    run.verdict(all.contains(solID) && all.value(solID).size() == 1, QStringLiteral("allJobs finds them"));
    list.setPastJobs(all);

    // Lower case on purpose meets "Qwzrt Former" in the job, so the match must ignore case. One
    // match is not enough: the first person of the first section must also be the new card's.
    list.setSearchText(QStringLiteral("qwzrt"));
    const qint64 n = list.matchCount();
    const std::optional<Person> person = list.person(cardID);
    const bool firstIsPerson = person && !list.sections().isEmpty() && !list.sections().first().people.isEmpty()
                               && list.sections().first().people.first().id() == person->id();
    run.verdict(n == 1 && firstIsPerson, QStringLiteral("search by former company finds the person (%1)").arg(n));

    // The words are spread over fields: "zz" is in the name, "qwzrt" in the company and "engineer"
    // in the job title, so no single field can satisfy the query.
    list.setSearchText(QStringLiteral("zz qwzrt engineer"));
    run.verdict(list.matchCount() == 1, QStringLiteral("every word across name and past job"));
    list.setSearchText(QString());

    // Writing an empty list is how the jobs are cleared; reading them back must then give none.
    const QList<PastJob> none;
    co_await photos.setPastJobs(none, solID, name);
    const QList<PastJob> cleared = co_await photos.pastJobs(solID);
    run.verdict(cleared.isEmpty(), QStringLiteral("clearing removes them"));
}

} // namespace

QCoro::Task<void> runJobsTest(PeopleList& list, std::shared_ptr<ContactPhotos> photos)
{
    CheckReport run(QStringLiteral("jobstest"));
    run.line(QStringLiteral("jobs test: start"));
    // Without a photo store the check ends before any card is made, so there is nothing to clean
    // up.
    if (!photos) {
        run.fail(QStringLiteral("iCloud Drive open"));
        run.done(QStringLiteral("jobs"));
        co_return;
    }
    co_await waitForPeople(list, false, 0s);

    std::exception_ptr error;
    try {
        co_await jobsSteps(list, *photos, run);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        reportError(run, error);
        // The search must not stay narrowed to a person who is about to go.
        list.setSearchText(QString());
    }

    // The photo store goes along so that the person's sidecar folder is removed together with the
    // card.
    co_await cleanUpTests(list, photos);
    run.verdict(testPeopleCount(list) == 0, QStringLiteral("cleaned up"));
    run.done(QStringLiteral("jobs"));
}

} // namespace sol
