// The note account check: a person's note survives every account operation
// that, for a card with a note, may have to go through the scripting peer:
// adding a second account, taking the person out of iCloud, the Trash and
// back.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"

namespace sol {

using namespace checks;

namespace {

// Serves as the card's name and as the key by which the person and the Trash entry are found
// again, so no other card should carry it.
const QString familyName = QStringLiteral("Test NoteAcct");
// One verdict below looks for the words "scout campout" in the note, so a change of this text must
// keep them or change that verdict too.
const QString noteText = QStringLiteral("Met at the scout campout");

// The test person's id, or the one used last when the list has none.
QString personID(const PeopleList& list, const QString& last)
{
    // Adding or removing an account may change the person's id. The fallback keeps the caller
    // going with the old id, and its next lookup or read then shows whether the person is there.
    for (const Person& p : list.people())
        if (p.familyName() == familyName)
            return p.id();
    return last;
}

// Sets cleanUp to false when the check ends at once (no Trash entry), so the
// clean-up is skipped.
QCoro::Task<void> noteAccountSteps(PeopleList& list, const Account& iCloud, const Account& second, CheckReport& run,
                                   bool& cleanUp)
{
    ContactDraft card = testCard(iCloud.id, familyName);
    card.phones = {newField(labels::phoneMobile, QStringLiteral("555-0199"))};
    const QString cardID = co_await list.edits().save(card);
    const QStringList one{cardID};
    co_await list.refetch(one);
    co_await list.edits().setNote(noteText, cardID);
    std::optional<QString> note = co_await list.edits().note(cardID);
    // An empty optional never equals a text, so a missing note fails here without a test of its
    // own.
    run.verdict(note == noteText, QStringLiteral("note set"));

    co_await list.edits().addAccount(second.id, cardID);
    QString id = personID(list, cardID);
    std::optional<Person> person = list.person(id);
    run.verdict(person && person->accountIDs().contains(second.id), QStringLiteral("added to Gmail"));
    note = co_await list.edits().note(id);
    // Looks for a part of the text, so a note with more text around it passes while the person has
    // two cards. The verdicts after the iCloud card is gone ask for the exact text.
    run.verdict(note && note->contains(QStringLiteral("scout campout")),
                QStringLiteral("note on the person after adding"));

    // Takes away the card on which the note was first set, so the note read next has to come from
    // the second account's card.
    co_await list.edits().removeAccount(iCloud.id, id);
    id = personID(list, id);
    person = list.person(id);
    run.verdict(person && !person->accountIDs().contains(iCloud.id), QStringLiteral("iCloud card with a note removed"));
    note = co_await list.edits().note(id);
    run.verdict(note == noteText, QStringLiteral("Gmail card kept the note"));

    const QStringList trashed{id};
    co_await list.edits().moveToTrash(trashed);
    const QList<Person> people = list.people();
    // Searches by name rather than by id, so the person would be found even under a new id.
    run.verdict(
        std::none_of(people.cbegin(), people.cend(), [](const Person& p) { return p.familyName() == familyName; }),
        QStringLiteral("trashed (card with a note deleted)"));

    co_await list.edits().loadTrash();
    std::optional<TrashItem> entry;
    for (const TrashItem& item : list.trashItems())
        if (item.name.contains(familyName)) {
            // Copied out of the list, so restore does not depend on the Trash list staying
            // unchanged while it runs.
            entry = item;
            break;
        }
    if (!entry) {
        run.fail(QStringLiteral("in Trash"));
        cleanUp = false;
        co_return;
    }
    const std::optional<QString> restored = co_await list.edits().restore(*entry);
    // Ends before the empty result is dereferenced. cleanUp stays true here, so the caller still
    // removes what is left.
    if (!run.verdict(restored.has_value(), QStringLiteral("restored")))
        co_return;
    // Reads by the id that restore returned, not by the id the person had before the Trash.
    note = co_await list.edits().note(*restored);
    run.verdict(note == noteText, QStringLiteral("note came back from the Trash"));
}

} // namespace

QCoro::Task<void> runNoteAccountTest(PeopleList& list)
{
    CheckReport run(QStringLiteral("noteaccount"));
    co_await waitForPeople(list, true);
    run.line(QStringLiteral("note account test: start"));

    const std::optional<Account> iCloud = iCloudAccount(list);
    const std::optional<Account> second = secondTestAccount(list);
    if (!iCloud || !second) {
        run.fail(QStringLiteral("accounts"));
        run.done(QStringLiteral("note account"));
        co_return;
    }

    // Lives in this frame and is handed to the steps by reference, so it may be read once they
    // have finished. It starts as true, so steps that stop early for another reason are still
    // followed by the clean-up.
    bool cleanUp = true;
    auto steps = noteAccountSteps(list, *iCloud, *second, run, cleanUp);
    auto running = runSteps(run, std::move(steps));
    co_await std::move(running);
    if (cleanUp) {
        co_await cleanUpTests(list, nullptr);
        co_await deleteTrashEntries(list, [](const QString& name) { return name.contains(testGivenName); });
    }
    run.done(QStringLiteral("note account"));
}

} // namespace sol
