// The move account check: a person copied from iCloud into the second
// account, then moved there (its iCloud card to the Trash), and a batch of
// two moved in one call.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <algorithm>

namespace sol {

using namespace checks;

namespace {

// Walks the list in order and returns a copy of the first person with exactly this family name, so
// the test names must be unique in the list. The steps look people up by name after a move because
// the id of the saved card need not be the person's id any more.
std::optional<Person> findPerson(const QString& familyName, const PeopleList& list)
{
    for (const Person& p : list.people())
        if (p.familyName() == familyName)
            return p;
    return std::nullopt;
}

// Drops order and duplicates, so a person in iCloud and the second account compares equal
// whichever account is listed first.
QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

// ["Test MoveB: [\"Gmail\"]", ...]: where the batch's people are now.
QString batchSummary(const PeopleList& list)
{
    // Maps account ids to names for the message; the first account with an id wins.
    QHash<QString, QString> names;
    for (const Account& a : list.accounts())
        if (!names.contains(a.id))
            names.insert(a.id, a.name);
    QStringList entries;
    for (const Person& p : list.people()) {
        // Leaves out MoveA, which is still in the list from the first half of the check and would
        // blur the batch's result.
        if (!p.familyName().startsWith(QLatin1String("Test Move")) || p.familyName() == QLatin1String("Test MoveA"))
            continue;
        QStringList accounts;
        // An account id that is not in the list is printed as the id itself.
        for (const QString& id : p.accountIDs())
            accounts << names.value(id, id);
        entries << p.familyName() + QStringLiteral(": ") + printedList(accounts);
    }
    return printedList(entries);
}

// Runs as a coroutine on references, so the list, both accounts and the report must outlive it;
// runMoveAccountTest keeps the accounts and the report in its own frame until the steps are done.
// An exception ends the steps at that point.
QCoro::Task<void> moveSteps(PeopleList& list, const Account& iCloud, const Account& second, CheckReport& run)
{
    const QString address = testEmail(QStringLiteral("zz-movea"));
    const QString note = QStringLiteral("Moves between accounts");

    ContactDraft a = testCard(iCloud.id, QStringLiteral("Test MoveA"));
    a.emails = {newField(labels::work, address)};
    const QString cardA = co_await list.edits().save(a);
    const QStringList justA{cardA};
    co_await list.refetch(justA);
    co_await list.edits().setNote(note, cardA);

    // The last argument is what separates the two calls for MoveA: with true the iCloud card is
    // expected to stay, with false it is expected to leave iCloud.
    co_await list.edits().move(justA, second.id, true);
    const std::optional<Person> copied = findPerson(QStringLiteral("Test MoveA"), list);
    run.verdict(asSet(copied ? copied->accountIDs() : QStringList()) == QSet<QString>{iCloud.id, second.id},
                QStringLiteral("copy: in iCloud and Gmail"));
    if (!copied)
        co_return; // nobody to move: the end follows, as after an error

    // Loaded before counting, so that trashCount is a true starting point: with 3 entries now, the
    // move must make it exactly 4.
    co_await list.edits().loadTrash();
    const qsizetype trashCount = list.trashItems().size();
    // Takes the id from the list as it is after the copy, since the person now spans two accounts.
    const QStringList movedOne{copied->id()};
    co_await list.edits().move(movedOne, second.id, false);

    const std::optional<Person> moved = findPerson(QStringLiteral("Test MoveA"), list);
    const qsizetype accounts = moved ? moved->accountIDs().size() : 0;
    // Compares whole lists, so a remaining iCloud entry fails just as a missing person does; the
    // message then shows 2 or 0 accounts.
    run.verdict(moved && moved->accountIDs() == QStringList{second.id},
                QStringLiteral("move: only in Gmail (%1 accounts)").arg(accounts));
    if (moved) {
        const std::optional<ContactDraft> d = co_await list.edits().draft(moved->id());
        QStringList emails;
        if (d)
            for (const ContactDraft::Field& e : d->emails)
                emails << e.value;
        // Compares values, order and number, so an address doubled by copying first and moving
        // afterwards would fail.
        run.verdict(d && emails == QStringList{address}, QStringLiteral("email kept"));
        const std::optional<QString> kept = co_await list.edits().note(moved->id());
        run.verdict(kept && *kept == note, QStringLiteral("note kept"));
    }
    // No loadTrash call stands between the move and this line, so the move itself has to bring the
    // new entry into the list.
    const QList<TrashItem>& items = list.trashItems();
    // Both halves are needed: the count shows that one entry was added, and the name shows that a
    // MoveA card from iCloud is among them.
    run.verdict(items.size() == trashCount + 1
                    && std::any_of(
                        items.cbegin(), items.cend(),
                        [](const TrashItem& t) { return t.name.contains(QLatin1String("Test MoveA (from iCloud)")); }),
                QStringLiteral("iCloud card in the Trash"));

    QStringList batch;
    const QStringList families{QStringLiteral("Test MoveB"), QStringLiteral("Test MoveC")};
    for (const QString& family : families) {
        ContactDraft card = testCard(iCloud.id, family);
        // Gives MoveB the number 555-0121 and MoveC 555-0122.
        const QString number = family.endsWith(QLatin1Char('B')) ? QStringLiteral("21") : QStringLiteral("22");
        card.phones = {newField(labels::phoneMobile, QStringLiteral("555-01") + number)};
        batch << co_await list.edits().save(card);
    }
    co_await list.refetch(batch);
    co_await list.edits().move(batch, second.id, false);

    const QList<Person>& people = list.people();
    // Logged for the reader and not judged: 0 or 2 here helps to explain a failure of the verdict
    // below.
    const auto inC = std::count_if(people.cbegin(), people.cend(),
                                   [](const Person& p) { return p.familyName() == QLatin1String("Test MoveC"); });
    run.line(QStringLiteral("MoveC in the list right after the batch: %1").arg(inC));
    const std::optional<Person> b = findPerson(QStringLiteral("Test MoveB"), list);
    const std::optional<Person> c = findPerson(QStringLiteral("Test MoveC"), list);
    const QStringList onlySecond{second.id};
    // The tests of b and c come first because either may be empty, and the later parts dereference
    // them.
    run.verdict(b && c && b->accountIDs() == onlySecond && c->accountIDs() == onlySecond,
                QStringLiteral("batch of two moved to Gmail (%1)").arg(batchSummary(list)));
}

} // namespace

QCoro::Task<void> runMoveAccountTest(PeopleList& list)
{
    CheckReport run(QStringLiteral("moveaccount"));
    co_await waitForPeople(list, true);
    run.line(QStringLiteral("move account test: start"));

    const std::optional<Account> iCloud = iCloudAccount(list);
    const std::optional<Account> second = secondTestAccount(list);
    if (!iCloud || !second) {
        run.fail(QStringLiteral("accounts"));
        run.done(QStringLiteral("move account"));
        co_return;
    }

    // The steps hold references to the two accounts and the report in this frame, so they must be
    // awaited before this function returns.
    auto steps = moveSteps(list, *iCloud, *second, run);
    auto running = runSteps(run, std::move(steps));
    co_await std::move(running);

    // Cards go first and the Trash is loaded after that, so the entries filtered below include
    // whatever the steps and this clean-up put there.
    co_await cleanUpTests(list, nullptr);
    co_await list.edits().loadTrash();
    auto deleting = deleteTrashEntries(
        list, [](const QString& name) { return name.contains(QLatin1String("ZZ SolContacts")); });
    co_await std::move(deleting);
    run.done(QStringLiteral("move account"));
}

} // namespace sol
