// The Trash check: one person with a card in each test account goes to the
// Trash and comes back as the same person.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/Model/SolID.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <algorithm>

namespace sol {

using namespace checks;

namespace {

// Returns a Person object of its own, not a reference into the list, because the caller keeps it
// across awaits that change the list.
std::optional<Person> personWithSolID(const PeopleList& list, const QString& solID)
{
    for (const Person& p : list.people())
        if (p.solID() == solID)
            return p;
    return std::nullopt;
}

// Account ids are compared as sets, so their order and repeats do not matter.
QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

// The accounts and the report are held by reference across every await, so the caller must keep
// them alive until this task ends.
QCoro::Task<void> trashSteps(PeopleList& list, const Account& iCloud, const Account& second, CheckReport& run)
{
    // Both cards carry the anchor URL of one fresh SolID, by which the check expects the list to
    // join them into one person. A new ID for each run keeps people left from earlier runs out of
    // the lookups.
    const QString solID = SolID::generate();
    const QString anchorURL = SolID::Anchor(solID, false, std::nullopt).urlString();
    QStringList cardIDs;
    const QList<Account> accounts{iCloud, second};
    for (const Account& account : accounts) {
        ContactDraft card = testCard(account.id, QStringLiteral("Test"));
        // The phone number and the email label are read back after the restore, so a change here
        // must be made there too.
        card.phones = {newField(labels::phoneMobile, QStringLiteral("+1 310 555 0104"))};
        card.emails = {newField(QStringLiteral("ex-work"), testEmail(QStringLiteral("zz-trash")))};
        card.anchorURL = anchorURL;
        cardIDs << co_await list.edits().save(card);
    }
    co_await list.refetch(cardIDs);

    const std::optional<Person> person = personWithSolID(list, solID);
    if (!person) {
        // The later steps need the person, so they end here; the clean-up in runTrashTest() still
        // follows.
        run.fail(QStringLiteral("made the person"));
        co_return;
    }
    const QSet<QString> bothAccounts{iCloud.id, second.id};
    run.verdict(asSet(person->accountIDs()) == bothAccounts, QStringLiteral("one person in iCloud and Gmail"));

    // The Trash may already hold entries, so only the growth is judged: 3 before must become 4,
    // one entry for the person and not one for each card.
    const qsizetype before = list.trashItems().size();
    const QStringList trashed{person->id()};
    co_await list.edits().moveToTrash(trashed);
    run.verdict(!personWithSolID(list, solID), QStringLiteral("gone from the list"));

    // Asks the store through an address book of its own, so this verdict does not rest on what the
    // list shows.
    SystemAddressBook book(storeRoot());
    const QSet<QString> stored = co_await book.allIDs();
    run.verdict(!stored.contains(cardIDs[0]) && !stored.contains(cardIDs[1]),
                QStringLiteral("cards gone from the store"));
    run.verdict(list.trashItems().size() == before + 1, QStringLiteral("one more in Trash"));

    std::optional<TrashItem> item;
    for (const TrashItem& t : list.trashItems())
        if (t.name == QLatin1String("ZZ SolContacts Test")) {
            // A copy, since the entry is still needed after restore() has changed the Trash.
            item = t;
            break;
        }
    if (!item) {
        run.fail(QStringLiteral("listed in Trash"));
        co_return;
    }
    // Lists are equal only in the same order, so the expected names are sorted: iCloud and Gmail
    // become Gmail, iCloud.
    QStringList names{iCloud.name, second.name};
    std::sort(names.begin(), names.end());
    run.verdict(item->accounts == names,
                QStringLiteral("Trash knows both accounts (%1)").arg(printedList(item->accounts)));

    co_await list.edits().restore(*item);
    // Looked up by SolID and not by the old person id, so the check holds whether or not restored
    // cards get new ids.
    const std::optional<Person> restored = personWithSolID(list, solID);
    run.verdict(restored.has_value(), QStringLiteral("restored, same SolID"));
    // The test of restored guards the access after it; a person who did not come back fails this
    // verdict as well.
    run.verdict(restored && asSet(restored->accountIDs()) == bothAccounts, QStringLiteral("back in iCloud and Gmail"));

    if (restored) {
        const QList<Person> records = list.cardRecords(restored->id());
        // A draft is read for one card: the person's first record, or the person's own id when
        // there are no records.
        const QString cardID = records.isEmpty() ? restored->id() : records.first().id();
        const std::optional<ContactDraft> draft = co_await list.edits().draft(cardID);
        if (draft) {
            run.verdict(!draft->phones.isEmpty() && draft->phones.first().value == QLatin1String("+1 310 555 0104"),
                        QStringLiteral("phone restored"));
            run.verdict(!draft->emails.isEmpty() && draft->emails.first().label == QLatin1String("ex-work"),
                        QStringLiteral("ex- label restored"));
        }
    }
    // Judged by the entry's id, so other entries with the same name do not count.
    const QList<TrashItem>& items = list.trashItems();
    run.verdict(std::none_of(items.cbegin(), items.cend(), [&](const TrashItem& t) { return t.id == item->id; }),
                QStringLiteral("out of Trash after restore"));
}

} // namespace

QCoro::Task<void> runTrashTest(PeopleList& list)
{
    CheckReport run(QStringLiteral("trashtest"));
    co_await waitForPeople(list, true);
    run.line(QStringLiteral("trash test: start"));

    const std::optional<Account> iCloud = iCloudAccount(list);
    const std::optional<Account> second = secondTestAccount(list);
    if (!list.trash() || !iCloud || !second) {
        run.fail(QStringLiteral("Trash and accounts ready"));
        // The closing line is written on this early way out too, so the log shows that the check
        // ended.
        run.done(QStringLiteral("trash"));
        co_return;
    }

    // A QCoro task starts running when it is made, so the steps are already under way when they
    // are handed on. The accounts and the report they refer to live in this coroutine, which waits
    // for the ending below.
    auto steps = trashSteps(list, *iCloud, *second, run);
    // The test person's Trash entries go with its cards.
    auto ending = runThenCleanUp(list, run, std::move(steps),
                                 [](const QString& name) { return name.startsWith(QLatin1String("ZZ SolContacts")); });
    co_await std::move(ending);
    // Comes after the clean-up, so that whatever the clean-up reports stands before the check's
    // last line.
    run.done(QStringLiteral("trash"));
}

} // namespace sol
