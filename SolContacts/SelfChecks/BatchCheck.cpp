// The batch merge check: four people go to the Trash in one call, and two
// cards merge into the result the user shaped in the merge sheet.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <algorithm>

namespace sol {

using namespace checks;

namespace {

// Nothing is caught here: a throw skips the remaining steps, and runThenCleanUp turns it into one
// counted line and still cleans up. The list, the account and the report are held by reference, so
// they must outlive the coroutine, which holds while runBatchTest awaits it in its own frame.
QCoro::Task<void> batchSteps(PeopleList& list, const Account& iCloud, CheckReport& run)
{
    QStringList trashCards;
    for (int n = 1; n <= 4; ++n) {
        const ContactDraft card = testCard(iCloud.id, QStringLiteral("Test Batch%1").arg(n));
        trashCards << co_await list.edits().save(card);
    }
    co_await list.refetch(trashCards);
    // The Trash may hold entries from before the run, so only its growth is judged: 3 entries
    // before and 7 after give 4. The count has to be read before the move.
    const qsizetype before = list.trashItems().size();
    co_await list.edits().moveToTrash(trashCards);

    const QList<Person>& people = list.people();
    run.verdict(std::none_of(people.cbegin(), people.cend(),
                             [](const Person& p) { return p.familyName().startsWith(QLatin1String("Test Batch")); }),
                QStringLiteral("all four left the list"));
    const qsizetype grown = list.trashItems().size() - before;
    run.verdict(grown == 4, QStringLiteral("four more in Trash (%1)").arg(grown));
    // Trash names carry the given name in front of the family name, hence the longer prefix than
    // in the people test above. A delete that fails is passed over and does not count as a
    // failure.
    auto deleting = deleteTrashEntries(
        list, [](const QString& name) { return name.startsWith(QLatin1String("ZZ SolContacts Test Batch")); });
    co_await std::move(deleting);

    const QString keep = testEmail(QStringLiteral("zz-keep"));
    const QString drop = testEmail(QStringLiteral("zz-drop"));
    // The two cards complement each other: only the first has emails and only the second has a
    // company. The merged draft must therefore take something from both to pass the verdicts
    // below.
    ContactDraft m1 = testCard(iCloud.id, QStringLiteral("Test (Coach Mom)"));
    m1.emails = {newField(labels::home, keep), newField(labels::work, drop)};
    ContactDraft m2 = testCard(iCloud.id, QStringLiteral("TestGamma"));
    m2.organization = QStringLiteral("Scout Troop");
    const QString id1 = co_await list.edits().save(m1);
    const QString id2 = co_await list.edits().save(m2);
    const QStringList pair{id1, id2};
    co_await list.refetch(pair);

    const std::optional<ContactDraft> d1 = co_await list.edits().draft(id1);
    const std::optional<ContactDraft> d2 = co_await list.edits().draft(id2);
    // Cards just saved that cannot be read back leave nothing to shape.
    if (!d1 || !d2) {
        // Returning after a counted failure is enough, because the caller's clean-up removes
        // whatever was saved.
        run.fail(QStringLiteral("read the two cards back"));
        co_return;
    }
    ContactDraft shaped = ContactDraft::merged({*d1, *d2});
    shaped.familyName = QStringLiteral("TestGamma");
    shaped.nickname = QStringLiteral("Coach Mom");
    // Stands for the email the user unticked; with zz-drop gone, only zz-keep may come back from
    // the merge.
    shaped.emails.removeIf([&](const ContactDraft::Field& e) { return e.value == drop; });

    const PeopleList::MergeResult result = co_await list.edits().merge(pair, id1, shaped);
    // Read under the id the merge returns, not under id1. The draft may be absent, so each use
    // below tests it first and an absent card gives FAIL lines with dashes instead of a crash.
    const std::optional<ContactDraft> merged = co_await list.edits().draft(result.id);
    const QString dash = QStringLiteral("-");
    run.verdict(merged && merged->familyName == QLatin1String("TestGamma")
                    && merged->nickname == QLatin1String("Coach Mom")
                    && merged->organization == QLatin1String("Scout Troop"),
                QStringLiteral("chosen name, nickname and company (%1, %2, %3)")
                    .arg(merged ? merged->familyName : dash, merged ? merged->nickname : dash,
                         merged ? merged->organization : dash));
    QStringList emails;
    if (merged)
        for (const ContactDraft::Field& e : merged->emails)
            emails << e.value;
    // The whole list is compared, so a kept address that came back twice would fail as well.
    run.verdict(merged && emails == QStringList{keep},
                QStringLiteral("unticked email left out (%1)").arg(printedList(emails)));
    run.verdict(testPeopleCount(list) == 1, QStringLiteral("one person after merge"));
}

} // namespace

QCoro::Task<void> runBatchTest(PeopleList& list)
{
    CheckReport run(QStringLiteral("batchtest"));
    co_await waitForPeople(list, true);
    run.line(QStringLiteral("batch test: start"));

    const std::optional<Account> iCloud = iCloudAccount(list);
    // Without an iCloud account no card has been made yet, so the run can end with its done line
    // and no clean-up.
    if (!iCloud) {
        run.fail(QStringLiteral("iCloud"));
        run.done(QStringLiteral("batch"));
        co_return;
    }

    // A QCoro task starts when it is called, so the steps are already under way here; a throw
    // stays in the task until runSteps awaits it.
    auto steps = batchSteps(list, *iCloud, run);
    // The merge kept the card it removed in the Trash; that entry goes too.
    auto ending = runThenCleanUp(list, run, std::move(steps), [](const QString& name) {
        // There is no space after Test, so the prefix takes in TestGamma as well as Test (Coach
        // Mom) and any batch entry left over.
        return name.startsWith(QLatin1String("ZZ SolContacts Test"));
    });
    co_await std::move(ending);
    run.done(QStringLiteral("batch"));
}

} // namespace sol
