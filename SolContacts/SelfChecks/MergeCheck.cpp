// The merge check: two cards of one person in two accounts are found as
// duplicates, merged, given a circle, taken out of one account (never the
// last) and put back.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "Platform/ContactStore/Labels.h"
#include "Platform/Error.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace sol {

using namespace checks;

namespace {

// Drops order and repeats, so the account verdicts hold whichever account a merged person lists
// first.
QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

// True when every text of the list is in the set.
bool containsAll(const QStringList& texts, const QSet<QString>& in)
{
    return std::all_of(texts.cbegin(), texts.cend(), [&](const QString& t) { return in.contains(t); });
}

// Owned by runMergeTest and filled through a reference, so the ids can still be read after
// mergeSteps has ended, even partway.
struct MergeState
{
    QString cardA;
    QString cardB;
    // The cards to delete before the clean-up when the steps end.
    QStringList toDelete;
};

// Each phase builds on the one before: create, find as duplicates, merge, set the circle, remove
// an account, add it again. Most awaits are not guarded here, so an error thrown by one ends the
// steps at that point. Only the refusal of the last account is caught, because there the error is
// the expected result.
QCoro::Task<void> mergeSteps(PeopleList& list, const Account& iCloud, const Account& second, CheckReport& run,
                             MergeState& state)
{
    // The two cards differ on purpose. Both hold the same phone number, once with and once without
    // the country code; only B has a job title and an email; and the family names are Test and
    // Tester. The verdicts after the merge rely on these differences.
    ContactDraft a = testCard(iCloud.id, QStringLiteral("Test"));
    a.phones = {newField(labels::phoneMobile, QStringLiteral("+1 310 555 0100"))};
    ContactDraft b = testCard(second.id, QStringLiteral("Tester"));
    b.jobTitle = QStringLiteral("Tester");
    b.phones = {newField(labels::work, QStringLiteral("310 555 0100"))};
    b.emails = {newField(labels::work, testEmail(QStringLiteral("zz-test")))};
    state.cardA = co_await list.edits().save(a);
    state.cardB = co_await list.edits().save(b);
    const QString cardA = state.cardA;
    const QString cardB = state.cardB;
    state.toDelete = {cardA, cardB};
    const QStringList both{cardA, cardB};
    // Done before the lookups below, which read both cards from the list and not from the drafts.
    co_await list.refetch(both);

    const std::optional<Person> pa = list.person(cardA);
    run.verdict(pa && pa->accountIDs() == QStringList{iCloud.id}, QStringLiteral("card A in iCloud"));
    const std::optional<Person> pb = list.person(cardB);
    run.verdict(pb && pb->accountIDs() == QStringList{second.id}, QStringLiteral("card B in Gmail"));

    std::optional<DuplicateGroup> group;
    for (const DuplicateGroup& g : list.duplicateGroups()) {
        QSet<QString> ids;
        for (const Person& p : g.people)
            ids.insert(p.id());
        // The group may hold other people as well; it is enough that both cards are in it. The
        // search stops at the first such group.
        if (containsAll(both, ids)) {
            group = g;
            break;
        }
    }
    if (group)
        run.pass(QStringLiteral("found as duplicates (%1)").arg(group->reasons.join(QStringLiteral(", "))));
    else
        run.fail(QStringLiteral("found as duplicates (-)"));

    // Card A is named as the one to keep, which is why the later lookups and verdicts expect the
    // merged person under A's id.
    const PeopleList::MergeResult result = co_await list.edits().merge(both, cardA);
    const std::optional<Person> byA = list.person(cardA);
    // If A is not found, its own id is looked up once more, so merged stays empty and the verdicts
    // below fail without an empty value being read.
    const QString kept = byA ? byA->id() : cardA;
    const std::optional<Person> merged = list.person(kept);
    run.verdict(merged && testPeopleCount(list) == 1, QStringLiteral("shown as one person"));
    const QSet<QString> bothAccounts{iCloud.id, second.id};
    run.verdict(merged && asSet(merged->accountIDs()) == bothAccounts,
                QStringLiteral("merged person in both accounts"));
    const std::optional<Person> byB = list.person(cardB);
    run.verdict(byB && byB->id() == cardA, QStringLiteral("Gmail card resolves to the same person"));

    // Each card is read by its own id, so the combined details must have reached both cards. One
    // phone means the two spellings of the number were taken as one. The email and the title
    // Tester come from B, the family name Test from A.
    for (const QString& id : both) {
        const std::optional<ContactDraft> d = co_await list.edits().draft(id);
        const QString letter = id == cardA ? QStringLiteral("A") : QStringLiteral("B");
        run.verdict(d && d->phones.size() == 1 && d->emails.size() == 1 && d->jobTitle == QLatin1String("Tester")
                        && d->familyName == QLatin1String("Test"),
                    QStringLiteral("card %1 has the combined details").arg(letter));
    }

    // A card the list no longer knows proves nothing about its anchor: no
    // records fail the shared-anchor and circle verdicts.
    QList<Person> records = list.cardRecords(cardA);
    run.verdict(!records.isEmpty()
                    && std::all_of(records.cbegin(), records.cend(),
                                   [&](const Person& r) { return r.solID() == result.solID; }),
                QStringLiteral("both cards share SolID %1").arg(result.solID));
    run.verdict(!records.isEmpty() && records.first().isPrimaryCard(), QStringLiteral("iCloud card is primary"));

    co_await list.edits().setCircle(ContactCircle::friends, cardA);
    co_await list.refetch(both);
    // The records are fetched again because the earlier ones were taken before the circle was set.
    records = list.cardRecords(cardA);
    run.verdict(!records.isEmpty()
                    && std::all_of(records.cbegin(), records.cend(),
                                   [](const Person& r) { return r.circle() == ContactCircle::friends; }),
                QStringLiteral("circle written to both cards"));

    // Takes the person out of the second account only; card A must remain, alone and no longer
    // merged.
    co_await list.edits().removeAccount(second.id, cardA);
    const std::optional<Person> left = list.person(cardA);
    run.verdict(left && left->accountIDs() == QStringList{iCloud.id},
                QStringLiteral("Gmail unchecked: only iCloud left"));
    const std::optional<Person> single = list.person(cardA);
    run.verdict(single && !single->isMerged(), QStringLiteral("no longer merged"));

    // Only the refusal of the last account passes: any other error is a
    // fault of its own and is shown as one.
    bool refused = false;
    std::optional<QString> otherError;
    try {
        co_await list.edits().removeAccount(iCloud.id, cardA);
    } catch (const PeopleList::MergeError& e) {
        refused = e.code() == PeopleList::MergeError::Code::lastAccount;
        if (!refused)
            otherError = describe(e);
    } catch (const std::exception& e) {
        otherError = describe(e);
    }
    // There are three outcomes: the lastAccount refusal passes, another error fails with its text,
    // and a removal that goes through without an error leaves refused false and fails too.
    if (otherError)
        run.fail(QStringLiteral("last account refused (%1)").arg(*otherError));
    else
        run.verdict(refused, QStringLiteral("last account refused"));
    // A refused removal must leave the person in the list.
    run.verdict(list.person(cardA).has_value(), QStringLiteral("person still exists"));

    co_await list.edits().addAccount(second.id, cardA);
    const std::optional<Person> person = list.person(cardA);
    run.verdict(testPeopleCount(list) == 1, QStringLiteral("still one person after re-adding"));
    run.verdict(person && asSet(person->accountIDs()) == bothAccounts, QStringLiteral("Gmail checked again: in both"));
    // Adding the account again makes a new card, so the earlier ids may no longer fit. The list is
    // rebuilt from the person's current members, or from A alone if the person is not found.
    state.toDelete = person ? person->memberIDs() : QStringList{cardA};
    // Makes sure that index 1 exists; that member is read as the newly added card.
    if (person && person->memberIDs().size() == 2) {
        const std::optional<ContactDraft> d = co_await list.edits().draft(person->memberIDs().at(1));
        run.verdict(d && d->phones.size() == 1 && d->emails.size() == 1,
                    QStringLiteral("new Gmail card copied the details"));
    }
}

} // namespace

// Both accounts are needed, so if one is missing the check fails and closes its report before any
// card is created.
QCoro::Task<void> runMergeTest(PeopleList& list)
{
    CheckReport run(QStringLiteral("mergetest"));
    co_await pause(3s);
    run.line(QStringLiteral("merge test: start"));

    const std::optional<Account> iCloud = iCloudAccount(list);
    const std::optional<Account> second = secondTestAccount(list);
    if (!iCloud || !second) {
        run.fail(QStringLiteral("found iCloud and Gmail accounts"));
        run.done(QStringLiteral("merge"));
        co_return;
    }

    // Declared ahead of the steps because they hold a reference to it while they run, and the
    // deletions below read it afterwards.
    MergeState state;
    auto steps = mergeSteps(list, *iCloud, *second, run, state);
    auto running = runSteps(run, std::move(steps));
    co_await std::move(running);

    // Each deletion has its own try, so one that fails does not keep the remaining cards from
    // being deleted. as_const keeps the loop from detaching the Qt list.
    for (const QString& id : std::as_const(state.toDelete)) {
        try {
            co_await list.edits().deleteContact(id);
        } catch (...) {
            // the next card follows
        }
    }
    co_await cleanUpTests(list, nullptr);
    // Called after the clean-up has been awaited, so the report closes last.
    run.done(QStringLiteral("merge"));
}

} // namespace sol
