// The note merge check: two people whose cards carry notes can be edited and
// merged; the kept card holds both notes joined, the e-mail addresses in the
// order the merge was given and the old address marked former. It also logs
// how long the note writes and one note read take.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"
#include "SolContacts/SelfChecks/TestPictures.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/Model/ExLabel.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QElapsedTimer>
#include <algorithm>

namespace sol {

using namespace checks;

namespace {

const QString noteA = QStringLiteral("Coach's mom");
const QString noteB = QStringLiteral("Scout troop");

// Reads the clock without stopping it; 1,250,000,000 nanoseconds become "1.25 seconds".
QString seconds(const QElapsedTimer& clock)
{
    return QStringLiteral("%1 seconds").arg(double(clock.nsecsElapsed()) / 1e9);
}

// Keeps a missing note ("nil") apart from an empty one in the messages.
QString shown(const std::optional<QString>& note)
{
    return note ? *note : QStringLiteral("nil");
}

// Turns a card that cannot be found into an exception, which ends the steps. It is used where the
// following steps need the draft; where absence should just fail a verdict, draft is called
// directly.
QCoro::Task<ContactDraft> draftOf(PeopleList& list, const QString& id)
{
    std::optional<ContactDraft> draft = co_await list.edits().draft(id);
    if (!draft)
        throw std::runtime_error("a card that was just saved could not be read back");
    co_return *draft;
}

// Keeps order and duplicates, since the verdict on the merge compares the addresses place by
// place.
QStringList emailValues(const ContactDraft& draft)
{
    QStringList out;
    for (const ContactDraft::Field& f : draft.emails)
        out << f.value;
    return out;
}

QCoro::Task<void> noteMergeSteps(PeopleList& list, const Account& iCloud, CheckReport& run)
{
    const QString oldAddress = testEmail(QStringLiteral("zz-old"));
    const QString newAddress = testEmail(QStringLiteral("zz-new"));
    ContactDraft a = testCard(iCloud.id, QStringLiteral("Test NoteA"));
    // The old address comes first on purpose for the test: the sort below has to move the new one
    // ahead of it, so a merge that ignored the given order would show.
    a.emails = {newField(labels::work, oldAddress), newField(labels::work, newAddress)};
    ContactDraft b = testCard(iCloud.id, QStringLiteral("Test NoteB"));
    b.emails = {newField(labels::home, testEmail(QStringLiteral("zz-home")))};
    const QString idA = co_await list.edits().save(a);
    const QString idB = co_await list.edits().save(b);
    const QStringList both{idA, idB};
    co_await list.refetch(both);

    const QByteArray picture = encodePicture(solidPicture({64, 64}, QColor::fromRgbF(0.2f, 0.5f, 0.9f)),
                                             PictureType::jpeg);
    // The picture goes on card B, the one merged into A, so the merge has to deal with a card that
    // carries both a note and a picture.
    co_await list.edits().setContactPhoto(picture, idB);

    QElapsedTimer clock;
    clock.start();
    co_await list.edits().setNote(noteA, idA);
    co_await list.edits().setNote(noteB, idB);
    run.line(QStringLiteral("two notes set in ") + seconds(clock));
    // Restarted so that the time of the read does not include the two writes.
    clock.restart();
    std::optional<QString> note = co_await list.edits().note(idA);
    run.line(QStringLiteral("note read in ") + seconds(clock));
    run.verdict(note == noteA, QStringLiteral("note A read back (%1)").arg(shown(note)));

    const ContactDraft shownA = co_await draftOf(list, idA);
    ContactDraft edited = shownA;
    edited.jobTitle = QStringLiteral("Tester");
    // Passes the draft as it was read beside the changed copy; the two differ in the job title
    // alone.
    co_await list.edits().save(edited, shownA);
    const std::optional<ContactDraft> after = co_await list.edits().draft(idA);
    run.verdict(after && after->jobTitle == QLatin1String("Tester"), QStringLiteral("edit on a noted card saved"));
    note = co_await list.edits().note(idA);
    run.verdict(note == noteA, QStringLiteral("note survives the edit"));

    // Both cards have changed since the last refetch: notes on both, a picture on B and a job
    // title on A.
    co_await list.refetch(both);
    const ContactDraft draftA = co_await draftOf(list, idA);
    const ContactDraft draftB = co_await draftOf(list, idB);
    const QList<ContactDraft> pair{draftA, draftB};
    ContactDraft combined = ContactDraft::merged(pair);
    // Moves the new address to the front and leaves the others in their order, so old, new, home
    // becomes new, old, home. The test on r keeps two equal new addresses from each counting as
    // smaller, which the sort requires.
    std::stable_sort(combined.emails.begin(), combined.emails.end(),
                     [&](const ContactDraft::Field& l, const ContactDraft::Field& r) {
                         return l.value == newAddress && r.value != newAddress;
                     });
    for (ContactDraft::Field& f : combined.emails)
        if (f.value == oldAddress) {
            // Changes the first entry with the old address and leaves its value alone, so the
            // comparison of values below is not affected.
            f.label = ExLabel::former(f.label);
            break;
        }
    // Taken after the sort, so it holds the order asked for. Labels are not part of it, which is
    // why the former mark gets its own verdict.
    const QStringList expected = emailValues(combined);

    // Here idA names the card to keep, and combined carries the details it should end up with.
    const PeopleList::MergeResult result = co_await list.edits().merge(both, idA, combined);
    // Reached only when the merge did not throw; what the merge produced is judged below.
    run.line(QStringLiteral("PASS merge of two noted cards finished"));

    const std::optional<ContactDraft> kept = co_await list.edits().draft(result.id);
    const QStringList values = kept ? emailValues(*kept) : QStringList();
    // The order is the one asked for, and no address of either card went
    // missing on the way (the asked-for list comes from the same merge).
    const QStringList given{oldAddress, newAddress, testEmail(QStringLiteral("zz-home"))};
    const bool complete = std::ranges::all_of(given, [&](const QString& v) { return values.contains(v); });
    run.verdict(kept && values == expected && complete,
                QStringLiteral("email order kept (%1)").arg(printedList(values)));
    // Stays false when the card or the old address is missing, so one verdict covers those cases
    // and a wrong label.
    bool former = false;
    if (kept)
        for (const ContactDraft::Field& f : kept->emails)
            if (f.value == oldAddress) {
                former = ExLabel::isFormer(f.label);
                break;
            }
    run.verdict(former, QStringLiteral("old email is ex-"));

    note = co_await list.edits().note(result.id);
    // Expects the kept card's note first, then a blank line, then the note of the removed card.
    run.verdict(note == noteA + QStringLiteral("\n\n") + noteB,
                QStringLiteral("kept card has both notes (%1)").arg(shown(note)));
    const QList<Person> people = list.people();
    // The prefix fits both test names, so an unmerged pair counts 2. Any other person in the list
    // whose family name starts this way is counted too.
    run.verdict(std::count_if(people.cbegin(), people.cend(),
                              [](const Person& p) { return p.familyName().startsWith(QLatin1String("Test Note")); })
                    == 1,
                QStringLiteral("one person after merge"));
}

} // namespace

QCoro::Task<void> runNoteMergeTest(PeopleList& list)
{
    CheckReport run(QStringLiteral("notemerge"));
    // Taken before the first wait, so every Trash entry this run makes is later than it. The last
    // clean-up step picks entries by this time and not by name.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    co_await waitForPeople(list, false);
    run.line(QStringLiteral("note merge test: start"));

    const std::optional<Account> iCloud = iCloudAccount(list);
    if (!iCloud) {
        run.fail(QStringLiteral("iCloud"));
        run.done(QStringLiteral("note merge"));
        co_return;
    }

    // The steps refer to the account and the report in this frame and must finish before it ends;
    // the clean-up of cards and then of the Trash follows them.
    auto steps = noteMergeSteps(list, *iCloud, run);
    auto running = runSteps(run, std::move(steps));
    co_await std::move(running);
    co_await cleanUpTests(list, nullptr);
    // The merge kept the card it removed in the Trash; that entry goes too.
    co_await deleteTrashEntriesSince(list, started);
    run.done(QStringLiteral("note merge"));
}

} // namespace sol
