// The merge pick check: three cards of one person, two of them in iCloud,
// merge into one card per account, each holding every detail.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "Platform/ContactStore/Labels.h"
#include "Platform/Error.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

using namespace std::chrono_literals;

namespace sol {

using namespace checks;

namespace {

QStringList idsOf(const QList<Person>& records)
{
    QStringList ids;
    for (const Person& r : records)
        ids << r.id();
    return ids;
}

QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

QCoro::Task<void> mergePickSteps(PeopleList& list, const Account& iCloud, const Account& second, CheckReport& run)
{
    const QString now = testEmail(QStringLiteral("zz-now"));
    const QString old = testEmail(QStringLiteral("zz-old"));
    ContactDraft a = testCard(iCloud.id, QStringLiteral("Test"));
    a.emails = {newField(labels::work, now)};
    ContactDraft b = testCard(iCloud.id, QStringLiteral("Test2"));
    b.phones = {newField(labels::phoneMobile, QStringLiteral("+1 310 555 0101"))};
    b.emails = {newField(labels::work, old)};
    ContactDraft c = testCard(second.id, QStringLiteral("Test3"));
    c.jobTitle = QStringLiteral("Tester");
    const QString cardA = co_await list.edits().save(a);
    const QString cardB = co_await list.edits().save(b);
    const QString cardC = co_await list.edits().save(c);
    const QStringList three{cardA, cardB, cardC};
    co_await list.refetch(three);

    const auto [keep, remove] = list.edits().mergePlan(three, cardA);
    run.verdict(idsOf(keep) == QStringList{cardA, cardC} && idsOf(remove) == QStringList{cardB},
                QStringLiteral("plan keeps A (iCloud) and C (Gmail), removes B"));

    const PeopleList::MergeResult result = co_await list.edits().merge(three, cardA);
    const qsizetype shown = testPeopleCount(list);
    run.verdict(shown == 1, QStringLiteral("shown as one person (%1)").arg(shown));
    const std::optional<Person> merged = list.person(result.id);
    run.verdict(asSet(merged ? merged->accountIDs() : QStringList()) == QSet<QString>{iCloud.id, second.id},
                QStringLiteral("in iCloud and Gmail"));
    const qsizetype cards = merged ? list.cardRecords(merged->id()).size() : 0;
    run.verdict(merged && cards == 2, QStringLiteral("two cards remain (%1)").arg(cards));

    // A card that is gone reads as absent or fails as missing; any other
    // failure of the read proves nothing and is shown as a failure.
    std::optional<ContactDraft> gone;
    std::optional<QString> readError;
    try {
        gone = co_await list.edits().draft(cardB);
    } catch (const std::exception& e) {
        if (!isMissingCard(e))
            readError = describe(e);
    }
    if (readError)
        run.fail(QStringLiteral("extra iCloud card deleted (%1)").arg(*readError));
    else
        run.verdict(!gone, QStringLiteral("extra iCloud card deleted"));

    const QStringList survivors{cardA, cardC};
    for (const QString& id : survivors) {
        const std::optional<ContactDraft> d = co_await list.edits().draft(id);
        QStringList emails;
        if (d)
            for (const ContactDraft::Field& e : d->emails)
                emails << e.value;
        run.verdict(
            d && asSet(emails) == QSet<QString>{now, old} && d->phones.size() == 1
                && d->jobTitle == QLatin1String("Tester"),
            QStringLiteral("card %1 has every detail").arg(id == cardA ? QStringLiteral("A") : QStringLiteral("C")));
    }
}

} // namespace

QCoro::Task<void> runMergePickTest(PeopleList& list)
{
    CheckReport run(QStringLiteral("mergetest"));
    co_await pause(3s);
    // A merge that removes a card keeps it in the Trash first, so it needs
    // the Trash store; a list that has it already costs no time here.
    co_await waitForPeople(list, true, 0s);
    run.line(QStringLiteral("merge pick test: start"));

    const std::optional<Account> iCloud = iCloudAccount(list);
    const std::optional<Account> second = secondTestAccount(list);
    if (!iCloud || !second) {
        run.fail(QStringLiteral("found iCloud and Gmail accounts"));
        run.done(QStringLiteral("merge pick"));
        co_return;
    }

    auto steps = mergePickSteps(list, *iCloud, *second, run);
    // The merge kept the removed card in the Trash; that entry goes too.
    auto ending = runThenCleanUp(list, run, std::move(steps), [](const QString& name) {
        return name.startsWith(QLatin1String("ZZ SolContacts Test"));
    });
    co_await std::move(ending);
    run.done(QStringLiteral("merge pick"));
}

} // namespace sol
