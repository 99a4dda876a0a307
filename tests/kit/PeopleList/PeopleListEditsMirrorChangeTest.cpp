// A person's two cards meet another program's writes, on a real store.
//
// After a save: the user changes one card (the saved one) from the copy the
// editor showed; another program writes either card before the copy is
// read, while it is shown, or between the write's read of that card and its
// write (the address book's test hook). Each card ends with the user's
// change put onto it as it is then, entries paired by meaning; what the
// other program wrote stays; where it changed the same entry, that card's
// version is in the Trash first, on either card.
//
// Sync from Primary: the primary card's content goes onto the other card;
// what that card loses goes to the Trash first, and what another program
// writes to it between the sync's read and its write stays.
#include "SolContactsKit/Model/ExLabel.h"
#include "tests/kit/PeopleList/ChangeRows.h"

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

using namespace sol;
using namespace sol::test;

namespace {

// The moments differ only in where the other program's write falls against the calls a test makes.
// The save test covers all three, the first just for rows that give an outcome for it. The sync
// test has no editor copy and is given the last two only, so there whileShown simply means written
// before the sync starts.
enum class When { beforeShown, whileShown, betweenReadAndWrite };
// Gives the last part of a generated test name, so each text may hold only letters, digits and
// underscores, as GoogleTest demands. The final branch takes whatever the first two comparisons
// leave: a fourth moment would need its own branch here, or its tests would share the name of the
// third and GoogleTest would refuse the duplicates.
const char* name(When w)
{
    return w == When::beforeShown ? "beforeShown" : w == When::whileShown ? "whileShown" : "betweenReadAndWrite";
}

// The folder is the card's account, and it shows up again in the expected Trash titles: a copy of
// this card is named "earlier On This Computer card", one of the card under home "earlier Home
// card". Moving a file to another folder changes those titles too.
const QString savedFile = QStringLiteral("local/saved.vcf");
// Lies in a different account from the saved card, so the two are separate cards of one person,
// tied together only by the anchor that addCards gives them.
const QString otherFile = QStringLiteral("home/other.vcf");

// The first two lines of both cards. The edits and the rewrites leave the name alone, so a
// surviving card still has both lines in every expected outcome, at the end instead of the start
// where the card was reserialized.
const QStringList annLee{QStringLiteral("N:Lee;Ann;;;"), QStringLiteral("FN:Ann Lee")};
// The number most rows turn on. Its last digits tell who wrote what: 0826 is what both cards start
// with, 0827 is the user's change and 0829 the other program's. Rewrites look this line up as a
// whole string, so its type and punctuation have to match the card exactly.
const QString phone = QStringLiteral("TEL;TYPE=HOME:(312) 555-0826");
const QString email = QStringLiteral("EMAIL;TYPE=INTERNET:ann@one.test");

// What the other program does to a card's lines: nothing left deletes it.
using Rewrite = std::function<QStringList(QStringList)>;

// Swaps the first line equal to `from` and hands back the changed copy; the caller's list stays as
// it was because `lines` is taken by value. The line has to be there: indexOf gives -1 for a
// missing one, which is no valid position for replace. A case that changes a title, a second
// number, a work number or a date therefore needs a row that puts that line on the cards through
// bothMore.
QStringList replaced(QStringList lines, const QString& from, const QString& to)
{
    // The new line takes the old one's position, so the rest of the card keeps its order and the
    // expected lists can be compared line by line.
    lines.replace(lines.indexOf(from), to);
    return lines;
}

// The second home number both cards hold in some rows.
const QString secondPhone = QStringLiteral("TEL;TYPE=HOME:(312) 555-0901");
// A number of another country, written as a card of that country writes it.
const QString workPhone = QStringLiteral("TEL;TYPE=WORK:020 7946 0018");
// An anniversary both cards hold in some rows.
const QStringList anniversary{QStringLiteral("item1.X-ABDATE:2001-06-01"),
                              QStringLiteral("item1.X-ABLabel:_$!<Anniversary>!$_")};
// The street ends in " St;" with the space and the semicolon that streetsWrittenOut looks for.
// Both addresses share town and code, so the street alone tells them apart.
const QString elm = QStringLiteral("ADR;TYPE=HOME:;;1 Elm St;Springfield;IL;62701;USA");
// Stands second where a row holds both addresses, and ends in the other abbreviation, so one
// rewrite has to handle two different words on one card.
const QString oak = QStringLiteral("ADR;TYPE=HOME:;;9 Oak Ave;Springfield;IL;62701;USA");

// Each street's abbreviation written out, as some devices save an address.
QStringList streetsWrittenOut(QStringList lines)
{
    // Works on the function's own copy through a reference, so each address line is changed in
    // place. The space before and the semicolon after the abbreviation keep the match to a whole
    // word at the end of a part: "1 Elm St;Springfield" becomes "1 Elm Street;Springfield", and
    // the "S" of Springfield is left alone. Lines other than ADR pass through untouched.
    for (QString& l : lines)
        if (l.startsWith(QStringLiteral("ADR")))
            l.replace(QStringLiteral(" St;"), QStringLiteral(" Street;")).replace(QStringLiteral(" Ave;"),
                                                                                 QStringLiteral(" Avenue;"));
    return lines;
}

// One thing the other program can do to a card. The rows point at a case by its position in the
// list, and the same case serves both cards and both suites, so a rewrite must not assume which
// card it gets.
struct Case
{
    // Becomes part of the test name, so it is limited to letters, digits and underscores and has
    // to differ from the other cases' names.
    const char* name;
    // Receives the card's current lines and returns the whole new card. An empty result means the
    // card file is to be removed, not written empty.
    Rewrite rewrite;
};

// The rows name these by position: 0 anotherField, 1 anotherEntry, 2 sameEntryReformatted, 3
// sameEntryChanged, 4 reserialized, 5 deleted, 6 titleChanged, 7 bothHomeNumbersChanged, 8
// secondHomeNumberRemoved, 9 bothHomeNumbersReformatted, 10 sameEntryChangedAndAnotherAdded, 11
// streetsWrittenOut, 12 workNumberWrittenInternationally, 13 anniversaryWrittenAgain, 14
// sameNumberWrittenFirst. Add a new case at the end: one put in between shifts the numbers after
// it, and the rows would silently run another rewrite than their outcomes describe.
const QList<Case>& cases()
{
    // Built once on first use and handed out by reference, so the tests can keep references into
    // it. Cases 0 to 5 get by with the lines that both cards have in any row. Cases 6, 7, 9, 12
    // and 13 replace a line that only bothMore brings, and cases 8 and 11 would change nothing
    // without theirs.
    static const QList<Case> all{
        {"anotherField", [](QStringList l) { return l << QStringLiteral("EMAIL;TYPE=INTERNET:ann@sync.test"); }},
        {"anotherEntry", [](QStringList l) { return l << QStringLiteral("TEL;TYPE=CELL:(312) 555-0177"); }},
        {"sameEntryReformatted",
         [](QStringList l) { return replaced(l, phone, QStringLiteral("TEL;TYPE=HOME:+1 312-555-0826")); }},
        {"sameEntryChanged",
         [](QStringList l) { return replaced(l, phone, QStringLiteral("TEL;TYPE=HOME:(312) 555-0829")); }},
        {"reserialized", [](QStringList l) { return reserialized(l); }},
        {"deleted", [](QStringList) { return QStringList(); }},
        {"titleChanged",
         [](QStringList l) { return replaced(l, QStringLiteral("TITLE:Pilot"), QStringLiteral("TITLE:Captain")); }},
        {"bothHomeNumbersChanged",
         [](QStringList l) {
             // The inner call turns 0826 into 0829, the outer one 0901 into 0902. Neither new
             // number equals an old one, so the second replacement can't hit the result of the
             // first. With both numbers changed at once, no home number is left on that card that
             // equals one the user saw, which is what makes pairing them hard.
             return replaced(replaced(l, phone, QStringLiteral("TEL;TYPE=HOME:(312) 555-0829")), secondPhone,
                             QStringLiteral("TEL;TYPE=HOME:(312) 555-0902"));
         }},
        {"secondHomeNumberRemoved",
         [](QStringList l) {
             // A statement of its own because removeAll returns how many lines it took out, not
             // the list. Where the user also removes the first number, the other card ends with no
             // number at all, while the saved card still has 0901: the removal by the other
             // program is not carried over to it.
             l.removeAll(secondPhone);
             // The card goes back without the second number, but with the lines around it in their
             // old order.
             return l;
         }},
        {"bothHomeNumbersReformatted",
         [](QStringList l) {
             // Same digits, other punctuation and a country code: (312) 555-0901 becomes +1
             // 312-555-0901. The rows expect this to count as no change of number, so no Trash
             // copy is made. A number the user left keeps the new writing on that card, and one
             // the user changed is replaced by the user's.
             return replaced(replaced(l, phone, QStringLiteral("TEL;TYPE=HOME:+1 312-555-0826")), secondPhone,
                             QStringLiteral("TEL;TYPE=HOME:+1 312-555-0901"));
         }},
        {"sameEntryChangedAndAnotherAdded",
         [](QStringList l) {
             // The added mobile lands at the very end of the card, behind the anchor line, and the
             // Trash copy shows it there. On the saved result it stands right after the home
             // number instead, because the phone lines are put together when one of them is
             // written.
             return replaced(l, phone, QStringLiteral("TEL;TYPE=HOME:(312) 555-0829"))
                    << QStringLiteral("TEL;TYPE=CELL:(312) 555-0777");
         }},
        {"streetsWrittenOut", [](QStringList l) { return streetsWrittenOut(l); }},
        {"workNumberWrittenInternationally",
         [](QStringList l) { return replaced(l, workPhone, QStringLiteral("TEL;TYPE=WORK:+44 20 7946 0018")); }},
        // The same date written another way: the store names it anew.
        {"anniversaryWrittenAgain",
         [](QStringList l) { return replaced(l, anniversary[0], QStringLiteral("item1.X-ABDATE:20010601")); }},
        // A mobile of the home number's value written before it: the store
        // names entries by value and rank, so the mobile takes the home
        // number's name.
        {"sameNumberWrittenFirst",
         [](QStringList l) {
             // Puts the mobile directly in front of the home number: with the name on positions 0
             // and 1 and the home number on 2, the mobile takes 2 and the home number moves to 3.
             // The order is the point of this case, since an appended mobile would rank second for
             // the shared value.
             l.insert(l.indexOf(phone), QStringLiteral("TEL;TYPE=CELL:(312) 555-0826"));
             // Returned separately because insert gives back a position in the list, not the list.
             return l;
         }},
    };
    // A reference to the static list, so an entry picked from it stays valid for the whole run.
    return all;
}

// What came out: both card files' lines (empty: gone), the Trash files, and
// the failure the write ended with.
struct Outcome
{
    // In the order of the file, and compared in that order. Entries of a kind that was written
    // come together where the first one stood: with a second home number behind the e-mail, a
    // change of the number gives phone, phone, e-mail, while a change of the e-mail leaves phone,
    // e-mail, phone.
    QStringList saved;
    // Empty when the card file is gone, which the rows expect just where the other program deleted
    // this card.
    QStringList other;
    // Each entry pairs the title of a Trash file with the lines of the cards in it. An empty list
    // is a claim as well: a row without a conflict fails if a needless copy was put there.
    QList<TrashLines> trash;
    // The text of the exception that ended the save or the sync, and empty when it ran through. It
    // is part of the outcome because some rows expect a failure and still say what both cards hold
    // after it.
    QString failure;
};

// Writes out the whole outcome for a failed comparison. Each of the four checks prints it, so a
// mismatch in one part can be read next to the other three, for example a wrong number on a card
// beside what went to the Trash.
std::string show(const Outcome& o)
{
    // Lines are joined by a bar instead of line breaks, which keeps a card on one line and lets
    // two cards be compared by eye.
    QString s = QStringLiteral("saved: ") + o.saved.join(QStringLiteral(" | ")) + QStringLiteral("\nother: ")
                + o.other.join(QStringLiteral(" | ")) + QStringLiteral("\nfailure: ") + o.failure;
    // One heading for each Trash file, then one indented line for each card in it. With nothing in
    // the Trash the loop adds nothing and the text ends with the failure.
    for (const TrashLines& t : o.trash) {
        s += QStringLiteral("\ntrash ") + t.first + QStringLiteral(":");
        for (const QStringList& c : t.second)
            s += QStringLiteral("\n  ") + c.join(QStringLiteral(" | "));
    }
    return s.toStdString();
}

// Holds what the save and the sync tests share. The order of calls matters: addCards makes the
// files and loads them, otherWrite then changes a card or arms the hook, the test runs its save or
// sync, and outcome clears the hook and reads the files back. The hook reaches into this object,
// so outcome must come after any otherWrite that armed it.
class MirrorChange : public ChangeRows
{
protected:
    // The two cards of Ann Lee; the saved one is the primary. `savedMore`
    // goes on the saved card only.
    void addCards(const QStringList& savedMore = {}, const QStringList& bothMore = {})
    {
        // Made before the cards because both carry it: the shared ID is what makes them one
        // person. It is new for each test, which is why the expected lists can't spell it out and
        // write <id> instead.
        solID = SolID::generate();
        // The order of these lines decides what the edits and the rows meet. The home number comes
        // before the lines of bothMore, so the first phone of the draft is 0826 even when a second
        // number is there, and the anchor comes last. Its group, item90, stays clear of item1,
        // which the anniversary uses. The anchor is marked primary here, seen in the rows as
        // "?p=1".
        saved = addAt(savedFile, annLee + QStringList{phone, email} + bothMore + savedMore
                                     + QStringList{QStringLiteral("item90.URL:") + anchor(solID, true).urlString()});
        // Gets the same lines except savedMore, and an anchor with the same ID but no primary
        // mark. Any difference a test finds between the cards beyond that came from savedMore, the
        // user or the other program.
        other = addAt(otherFile, annLee + QStringList{phone, email} + bothMore
                                     + QStringList{QStringLiteral("item90.URL:") + anchor(solID).urlString()});
        // Runs once both files exist, so the list knows them as one person's cards. The other
        // program's write comes later at each of the moments, beforeShown included: that one falls
        // between this load and the reading of the draft.
        load();
    }
    // The other program's write of one card file, at once or by the hook
    // before the write of that card.
    void otherWrite(const QString& file, const Rewrite& rewrite, When when, const QString& cardID)
    {
        // Takes copies of the file name and the rewrite, not references, because the hook may call
        // this long after otherWrite has returned. The lines are read inside, at the time of the
        // call, so the rewrite applies to the card as it is at that moment.
        const auto write = [this, file, rewrite] {
            // An existing card always has some lines, so an empty list after the rewrite can serve
            // as the sign for deletion.
            const QStringList lines = rewrite(linesOfFile(file));
            // Only the "deleted" case returns no lines. Removing the file, instead of writing an
            // empty one, is what lets a test see how a save or a sync deals with a card that is
            // gone.
            if (lines.isEmpty())
                removeCard(file);
            else
                putCard(file, lines);
        };
        // Two moments take this branch, and the call site tells them apart: the save test calls
        // this before it reads the draft for beforeShown and after it for whileShown. The card ID
        // isn't looked at here, so a caller may leave it empty at these moments.
        if (when != When::betweenReadAndWrite) {
            write();
            return;
        }
        // Reset before the hook is set, so that the hook can't find an old mark and stay silent.
        fired = false;
        // The hook is set on the class and not on one address book, so it stays in force until it
        // is replaced. It holds `this`, and so must be cleared while the fixture still exists;
        // outcome does that.
        SystemAddressBook::setBeforeWriteHookForTesting([this, write, cardID](const QString& id) {
            // The ID is compared first on purpose. A save writes more than one card, and if
            // exchange ran for each of them, the write of the first card would use up the mark and
            // the wanted card would never be changed. exchange returns the old value, so the
            // rewrite happens once: if the store writes the same card again, the hook leaves it
            // alone.
            if (id == cardID && !fired.exchange(true))
                write();
        });
    }
    // A card file's own lines as a sync tool reads them.
    QStringList linesOfFile(const QString& file) const
    {
        // Read without the person's ID, unlike in outcome. These lines go back into the file, so
        // the anchor has to keep its real ID; the placeholder the expected lists use would cut the
        // card off from its person.
        QStringList lines = fileLines(file);
        return lines;
    }
    // Called after a failed run as well as a good one, with the caught text or an empty string.
    // What the files and the Trash hold after a failure is then checked as strictly as after a
    // success.
    Outcome outcome(const QString& failure) const
    {
        // Comes before the reading and on every path through here, so the hook can't carry over
        // into the next test and call into a fixture that no longer exists.
        SystemAddressBook::setBeforeWriteHookForTesting({});
        // The person's ID goes along to each reader so that the result can be compared with rows
        // that write <id>. Files and Trash are read anew from disk instead of from the loaded
        // list, so the rows check what was really stored.
        return Outcome{fileLines(savedFile, solID), fileLines(otherFile, solID), trashed(solID), failure};
    }

    // Set by addCards and different in each run. Everything read back for comparison needs it to
    // bring the anchor lines into the form of the rows.
    QString solID;
    // The store's ID of the card, not its file name. The draft, the sync and the comparison in the
    // hook use the ID, while the other program's writes go by file.
    QString saved;
    // The second card's ID, which the tests hand to otherWrite so that the hook waits for the
    // write of this card.
    QString other;
    // Whether the hook has made its one write. It is atomic so that testing and setting it is a
    // single step, whichever thread the store calls the hook on.
    std::atomic<bool> fired = false;
};

// ---- After a save ---------------------------------------------------------

// The user's change in the editor: the first phone changed, or removed, or
// only the e-mail changed; the first address removed; the work number
// changed; the anniversary marked former.
enum class Edit { change, remove, email, removeAddress, changeWork, markAnniversaryFormer };
// Comes between the card and the case in a test name. It is needed there because rows repeat the
// same card and case with different edits: sameEntryChanged on the saved card is run once with the
// number changed and once with it removed, and without this part both tests would have one name.
const char* name(Edit e)
{
    switch (e) {
    case Edit::change:
        // The plain change of the first number is the usual edit and adds nothing to the name, so
        // a name without a "user..." part stands for this edit.
        return "";
    case Edit::remove:
        return "userRemoves_";
    case Edit::email:
        return "userChangesEmail_";
    case Edit::removeAddress:
        return "userRemovesAddress_";
    case Edit::changeWork:
        return "userChangesWorkNumber_";
    case Edit::markAnniversaryFormer:
        return "userMarksAnniversaryFormer_";
    }
    // Not reached for the values listed. It gives the function a result on each path, and leaving
    // out a default branch lets compilers point at an edit that was added to the list but not
    // named here.
    return "";
}

// Filled by position, so the order of the fields is the order of the values in each row. Trailing
// fields may be left out and take their defaults, but a row that gives an outcome for beforeShown
// has to give bothMore first, as an empty list if the cards need no more lines.
struct SaveRow
{
    // Position in cases(). Some cases need certain lines on the card, so this number and bothMore
    // have to be chosen together: 6 goes with a title, 13 with the anniversary.
    int caseIndex;
    // Also decides whose version can land in the Trash, since only the card that the other program
    // wrote holds something the user has not seen.
    bool onSaved; // the other program writes the saved card, else the other one
    // What the user did to the draft. The same write by the other program gives different results
    // by edit: with 0829 on the other card, a user who changed the number puts that card in the
    // Trash first, and a user who changed only the e-mail leaves 0829 standing with no copy.
    Edit edit;
    // Written after the draft was read and before save is called, so the store already holds the
    // other program's version when the save begins.
    Outcome whileShown;
    // Written by the hook, after the save has read the card. In the rows below it comes out the
    // same as whileShown: the user's change has to be worked out again on the card as it is now,
    // not written over it from the earlier read.
    Outcome between;
    // Lines both cards hold besides the name, phone, e-mail and anchor.
    QStringList bothMore = {};
    // Where the row says so: the other program writes before the user's
    // copy is read.
    std::optional<Outcome> beforeShown = {};
    // Why the row cannot pass yet, where it cannot.
    const char* pending = nullptr;
};

// Declared here because the parameters and the tests below need the rows, which are long and stand
// at the end.
const QList<SaveRow>& saveRows();

// Every row at each moment it says what comes out of.
std::vector<std::tuple<int, When>> saveParams()
{
    // Gives a pair of row position and moment for each test to run: two for a plain row, three for
    // one that also says what comes out of a write before the draft was read. Only positions are
    // passed, so the test fetches the row itself from saveRows().
    std::vector<std::tuple<int, When>> out;
    for (int i = 0; i < int(saveRows().size()); ++i) {
        // The test reads this optional value without asking again, so a pair with beforeShown may
        // be made only where the value is there.
        if (saveRows()[i].beforeShown)
            out.emplace_back(i, When::beforeShown);
        // These two moments are added for every row, which is why their outcomes are plain fields
        // and not optional ones.
        out.emplace_back(i, When::whileShown);
        out.emplace_back(i, When::betweenReadAndWrite);
    }
    return out;
}

// Joins the two-card fixture to the parameter. It adds nothing itself, but needs its own type
// because a parameterized suite is tied to one fixture class and the sync suite takes different
// rows.
class MirrorAfterSave : public MirrorChange, public ::testing::WithParamInterface<std::tuple<int, When>>
{
};

// Plays one row: make the cards, let the other program write at the row's moment, read the draft,
// edit a copy, save, and compare files, Trash and failure. The position of the two otherWrite
// calls around the reading of the draft is what separates beforeShown from the other moments.
TEST_P(MirrorAfterSave, BothCardsAndTheTrashAreExactlyAsTheRowSays)
{
    const auto [index, when] = GetParam();
    // A reference into the static list of rows, which outlives the test.
    const SaveRow& row = saveRows()[index];
    // Asked before any card is made. A row that can't pass yet is then listed as skipped with its
    // reason, instead of failing or being left out of sight.
    if (row.pending)
        GTEST_SKIP() << row.pending;
    // The saved card gets nothing of its own, so both cards start out equal but for the primary
    // mark. What differs afterwards comes from the other program or from the save.
    addCards({}, row.bothMore);
    // Just the file is chosen here. The matching card ID is chosen again at the later call, and
    // the two must name the same card, or the hook would change one card when the other is
    // written.
    const QString& written = row.onSaved ? savedFile : otherFile;
    const Rewrite& rewrite = cases()[row.caseIndex].rewrite;
    // Falls between the load and the reading of the draft, so what is written to the saved card is
    // part of what the user sees. The empty card ID is enough because a write at this moment
    // doesn't use the hook.
    if (when == When::beforeShown)
        otherWrite(written, rewrite, when, {});
    // Read from the saved card and kept unchanged to the end: it is the state the user's edits are
    // measured against. Comparing it with the edited copy is what tells the save that a number was
    // changed or removed by the user and not by the other program.
    const std::optional<ContactDraft> shown = run(list->edits().draft(saved));
    // Stops the test, since all that follows reads from this draft. At this point no hook has been
    // armed, so leaving here leaves nothing behind.
    ASSERT_TRUE(shown);
    // A full copy, so the entries keep everything but what the switch changes, and the difference
    // between the two drafts is exactly the user's edit.
    ContactDraft edited = *shown;
    // Each branch touches one entry. The positions used rely on the order in which addCards writes
    // the lines.
    switch (row.edit) {
    case Edit::change:
        // The first number is the home number in nearly all rows. The exception is the mobile
        // written in front of it on the saved card before the draft was read: there this line
        // changes the mobile, and the row expects CELL 0827 and HOME 0826 on both cards.
        edited.phones[0].value = QStringLiteral("(312) 555-0827");
        break;
    case Edit::remove:
        // The entry is missing from the edited draft but present in the shown one, and that
        // difference is the removal. A second home number, where the row has one, stays in both
        // drafts and so must survive on the saved card.
        edited.phones.removeFirst();
        break;
    case Edit::email:
        // Leaves the numbers and the other fields as shown. Rows with this edit check that what
        // the user did not touch is not pushed onto a card where the other program changed it.
        edited.emails[0].value = QStringLiteral("ann@two.test");
        break;
    case Edit::removeAddress:
        // The one row with this edit gives the cards a single address, so removing the first one
        // leaves none.
        edited.addresses.removeFirst();
        break;
    case Edit::changeWork:
        // Looked for by its value because the home number comes first in the list. Exactly the
        // national writing is matched: the draft comes from the saved card, and in the row with
        // this edit only the other card gets the +44 form.
        for (ContactDraft::Field& f : edited.phones)
            if (f.value == QStringLiteral("020 7946 0018"))
                f.value = QStringLiteral("020 7946 0019");
        break;
    case Edit::markAnniversaryFormer:
        // Labels are kept apart from the entries they belong to, under a common key, so the kind
        // of an entry has to be looked up through otherKeys. The anniversary is the one date on
        // these cards. Iterators are used because both the key and a label that can be written to
        // are needed; the rows show the result as "ex-anniversary".
        for (auto it = edited.otherLabels.begin(); it != edited.otherLabels.end(); ++it)
            if (edited.otherKeys.value(it.key()).startsWith(QStringLiteral("date")))
                *it = ExLabel::former(*it);
        break;
    }
    // By now the user's copy has been read, so this write is one the user knows nothing of. The ID
    // belongs to the card whose file is rewritten: at the last moment the hook waits for just that
    // card, while the save's write of its partner goes through without it.
    if (when != When::beforeShown)
        otherWrite(written, rewrite, when, row.onSaved ? saved : other);
    // Stays empty when the save runs through, which is what most rows expect.
    QString failure;
    // The failure is caught and kept as text instead of ending the test, because the rows for a
    // deleted saved card expect "That contact no longer exists." and also that the other card
    // still has 0826.
    try {
        // Gets both the edited and the shown draft. With the edited one alone, a number that is
        // missing could not be told from one that another program had just added.
        run(list->edits().save(edited, shown));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Taken after the save has ended either way, and it removes the hook before anything is
    // compared.
    const Outcome got = outcome(failure);
    // The optional outcome can be read here without a check, because saveParams makes a test for
    // beforeShown only from rows that have it.
    const Outcome& want = when == When::beforeShown ? *row.beforeShown
                          : when == When::whileShown ? row.whileShown
                                                     : row.between;
    // These are EXPECT checks so that one run reports all parts that differ. The lists are
    // compared with their order, so a line that is right but in another place counts as a
    // difference.
    EXPECT_EQ(got.saved, want.saved) << show(got);
    EXPECT_EQ(got.other, want.other) << show(got);
    // Title, cards and lines all have to match. The copy must show the other program's version as
    // it was before the user's change went on: 0829 in the Trash, 0827 on the card.
    EXPECT_EQ(got.trash, want.trash) << show(got);
    EXPECT_EQ(got.failure, want.failure) << show(got);
}

// Runs one test for each pair from saveParams and builds its name from card, edit, case and
// moment, for example "otherCard_userRemoves_sameEntryChanged_whileShown". GoogleTest needs the
// names to be unique, so two rows may not have the same card, edit and case.
INSTANTIATE_TEST_SUITE_P(EveryCase, MirrorAfterSave, ::testing::ValuesIn(saveParams()),
                         [](const ::testing::TestParamInfo<std::tuple<int, When>>& info) {
                             // The parameter holds only the row's position, so the row is fetched
                             // again to name it.
                             const SaveRow& row = saveRows()[std::get<0>(info.param)];
                             // The first part is made a std::string because the name functions
                             // return plain character pointers, which can't be joined with + on
                             // their own.
                             return std::string(row.onSaved ? "savedCard_" : "otherCard_") + name(row.edit)
                                    + cases()[row.caseIndex].name + "_" + name(std::get<1>(info.param));
                         });

// ---- Sync from Primary ----------------------------------------------------

struct SyncRow
{
    // Position in cases(), as for the save rows. These rows have no field for more lines, so they
    // can use only the cases that work on the name, phone, e-mail and anchor, 0 to 5.
    int caseIndex;
    // The primary is the card that addCards calls the saved one. It is the source of the sync, so
    // a write to it changes what gets copied, while a write to the other card changes what may be
    // lost.
    bool onPrimary; // the other program writes the primary card, else the other one
    // The write is done before the sync begins, so the sync reads it as part of the card. With
    // 0829 on the other card, that card ends with the primary's 0826 and its earlier version is in
    // the Trash.
    Outcome whileShown;
    // The write comes after the sync has read the other card. Here the result differs from
    // whileShown: 0829 on the other card stays, only the nickname is added, and nothing goes to
    // the Trash, since nothing was lost.
    Outcome between;
};

// Declared ahead for the same reason as the save rows: the suite below needs the number of rows,
// and the table stands at the end.
const QList<SyncRow>& syncRows();

// A separate type so that this suite gets its own parameters. Its pairs have the same form as
// those of the save suite, but the number in them is a position in syncRows().
class SyncFromPrimary : public MirrorChange, public ::testing::WithParamInterface<std::tuple<int, When>>
{
};

// Plays one sync row. There is no draft: the primary's content itself is the change, and the
// nickname that only the primary has proves that the sync wrote the other card even when nothing
// else on it differs.
TEST_P(SyncFromPrimary, BothCardsAndTheTrashAreExactlyAsTheRowSays)
{
    const auto [index, when] = GetParam();
    const SyncRow& row = syncRows()[index];
    // The primary card holds a nickname the other lacks.
    addCards({QStringLiteral("NICKNAME:Nan")});
    // Between the read and the write of the card written: the other card's
    // write (the primary is only read).
    otherWrite(row.onPrimary ? savedFile : otherFile, cases()[row.caseIndex].rewrite, when,
               row.onPrimary && when == When::whileShown ? saved : other);
    // Remains empty unless the sync throws, as for the save.
    QString failure;
    try {
        // Both arguments are the card that addCards marked as primary. The rows expect that card
        // to come out with its own lines and whatever the other program wrote to it, so the sync
        // must write to its partner only.
        run(list->edits().mirrorCards(saved, saved));
    } catch (const std::exception& e) {
        // In the rows only a primary that was gone before the sync began leads here. The other
        // card deleted at either moment is passed over, and the sync is expected to end without a
        // failure.
        failure = QString::fromUtf8(e.what());
    }
    // Clears the hook as well, so it has to come before the checks and not after them.
    const Outcome got = outcome(failure);
    // Two choices are enough here, because the suite is never given beforeShown.
    const Outcome& want = when == When::whileShown ? row.whileShown : row.between;
    // For a write to the primary between read and write, this still shows the new content, such as
    // 0829, while the other card is expected to have 0826 as the sync had read it.
    EXPECT_EQ(got.saved, want.saved) << show(got);
    EXPECT_EQ(got.other, want.other) << show(got);
    // For the sync, a Trash copy is expected when the other card loses an entry or a different
    // number. One that is only written another way, such as +1 312-555-0826 against (312)
    // 555-0826, makes none.
    EXPECT_EQ(got.trash, want.trash) << show(got);
    EXPECT_EQ(got.failure, want.failure) << show(got);
}

// Pairs every row with both moments, so each row has to fill in two outcomes. The range comes from
// the size of the table, and a new row is therefore run without a change here.
INSTANTIATE_TEST_SUITE_P(EveryCase, SyncFromPrimary,
                         ::testing::Combine(::testing::Range(0, int(syncRows().size())),
                                            ::testing::Values(When::whileShown, When::betweenReadAndWrite)),
                         [](const ::testing::TestParamInfo<std::tuple<int, When>>& info) {
                             // The first part of the parameter is the position Range gave, which
                             // is valid in syncRows() by its upper limit.
                             const SyncRow& row = syncRows()[std::get<0>(info.param)];
                             // There is no edit to name, so card, case and moment have to make the
                             // name unique, as in "primaryCard_sameEntryChanged_whileShown". A
                             // case may appear once for each card.
                             return std::string(row.onPrimary ? "primaryCard_" : "otherCard_")
                                    + cases()[row.caseIndex].name + "_" + name(std::get<1>(info.param));
                         });

// ---- The rows -------------------------------------------------------------

// Each card ends with the user's number (or none); what the other program
// added or changed and the user did not touch stays on the card it wrote,
// and only there; a number only written another way meets no conflict, and
// where the other program changed the same number that card's version is in
// the Trash. Deleted: the saved card gone, the save says so and nothing else
// changes; the other card gone, it is passed over.
const QList<SaveRow>& saveRows()
{
    // A row reads: case, card written, user's edit, outcome while shown, outcome between read and
    // write, then any further lines and the outcome of an earlier write. Take {3, true, change}:
    // both cards start with 0826, the other program writes 0829 to the saved card and the user
    // enters 0827. Both cards end with 0827, and the Trash holds the saved card with 0829. In each
    // outcome the saved card comes first, then the other card, the Trash and the failure.
    static const QList<SaveRow> all{
        {0, true, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {1, true, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {2, true, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {3, true, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier On This Computer card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"}}}},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier On This Computer card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"}}}},
          ""}},
        {4, true, Edit::change,
         Outcome{{"item90.URL:solcontacts://c/<id>?p=1", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555-0827", "FN:Ann Lee", "N:Lee;Ann;;;"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"item90.URL:solcontacts://c/<id>?p=1", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555-0827", "FN:Ann Lee", "N:Lee;Ann;;;"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {5, true, Edit::change,
         Outcome{{},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          "That contact no longer exists."},
         Outcome{{},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          "That contact no longer exists."}},
        {3, true, Edit::remove,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier On This Computer card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"}}}},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier On This Computer card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"}}}},
          ""}},
        {0, false, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {},
          ""}},
        {1, false, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        // The other card's number written with its country code before the
        // user's copy was read, as another device saves it: one number, which
        // the user's change replaces on both cards without a Trash copy.
        {2, false, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {3, false, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"}}}},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"}}}},
          ""}},
        {4, false, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555-0827", "FN:Ann Lee", "N:Lee;Ann;;;"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555-0827", "FN:Ann Lee", "N:Lee;Ann;;;"},
          {},
          ""}},
        {5, false, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {},
          {},
          ""}},
        {3, false, Edit::remove,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"}}}},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"}}}},
          ""}},
        // The user changes only the e-mail: the other card's number and
        // title that the other program changed stay as it wrote them, the
        // saved card keeps its own, and nothing goes to the Trash.
        {3, false, Edit::email,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@two.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@two.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {6, false, Edit::email,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TITLE:Pilot", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TITLE:Captain", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TITLE:Pilot", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TITLE:Captain", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {"TITLE:Pilot"}},
        // Two home numbers on each card, which another device changes,
        // removes or writes another way on one card: a number the user left
        // stays as each card has it, without a Trash copy; one the user
        // changed or removed meets that card's version as the three-way
        // table says, and is never put back beside it.
        {7, false, Edit::email,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0901", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0902", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0901", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0902", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {secondPhone},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0901", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0902", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {7, false, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:(312) 555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:(312) 555-0829", "TEL;TYPE=HOME:(312) 555-0902", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555-0902", "item90.URL:solcontacts://c/<id>"}}}},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:(312) 555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:(312) 555-0829", "TEL;TYPE=HOME:(312) 555-0902", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555-0902", "item90.URL:solcontacts://c/<id>"}}}},
          ""},
         {secondPhone},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:(312) 555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:(312) 555-0829", "TEL;TYPE=HOME:(312) 555-0902", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {7, false, Edit::remove,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555-0902", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555-0902", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {secondPhone},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555-0902", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {8, false, Edit::email,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0901", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0901", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {secondPhone},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0901", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {8, false, Edit::remove,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {secondPhone},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {9, false, Edit::email,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0901", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:+1 312-555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:+1 312-555-0901", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0901", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:+1 312-555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:+1 312-555-0901", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {secondPhone},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0901", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:+1 312-555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:+1 312-555-0901", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {9, false, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:(312) 555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:+1 312-555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:(312) 555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:+1 312-555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {secondPhone},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:(312) 555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:+1 312-555-0901", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        // The user changes the number that the device changed on the other
        // card, which also got a number of its own: the other card keeps its
        // own number, takes the user's in place of the device's (kept in the
        // Trash), and the saved card takes nothing from it. Written before the
        // user's copy was read, the device's number is one only the other card
        // holds: the user's is added beside it, and nothing is lost.
        {10, false, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0777", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "TEL;TYPE=CELL:(312) 555-0777"}}}},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0777", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "TEL;TYPE=CELL:(312) 555-0777"}}}},
          ""},
         {},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=HOME:(312) 555-0829", "TEL;TYPE=CELL:(312) 555-0777", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        // An address the device wrote out in full on the other card: one the
        // user removed does not come back on the saved card, and goes from
        // the other card (kept in the Trash) where the other card held it as
        // the user saw it; left by the user, each card keeps its own way.
        {11, false, Edit::removeAddress,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "ADR;TYPE=HOME:;;1 Elm Street;Springfield;IL;62701;USA", "item90.URL:solcontacts://c/<id>"}}}},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "ADR;TYPE=HOME:;;1 Elm Street;Springfield;IL;62701;USA", "item90.URL:solcontacts://c/<id>"}}}},
          ""},
         {elm},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "ADR;TYPE=HOME:;;1 Elm Street;Springfield;IL;62701;USA", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {11, false, Edit::email,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "ADR;TYPE=HOME:;;1 Elm St;Springfield;IL;62701;USA", "ADR;TYPE=HOME:;;9 Oak Ave;Springfield;IL;62701;USA", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "ADR;TYPE=HOME:;;1 Elm Street;Springfield;IL;62701;USA", "ADR;TYPE=HOME:;;9 Oak Avenue;Springfield;IL;62701;USA", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "ADR;TYPE=HOME:;;1 Elm St;Springfield;IL;62701;USA", "ADR;TYPE=HOME:;;9 Oak Ave;Springfield;IL;62701;USA", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "ADR;TYPE=HOME:;;1 Elm Street;Springfield;IL;62701;USA", "ADR;TYPE=HOME:;;9 Oak Avenue;Springfield;IL;62701;USA", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {elm, oak},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "ADR;TYPE=HOME:;;1 Elm St;Springfield;IL;62701;USA", "ADR;TYPE=HOME:;;9 Oak Ave;Springfield;IL;62701;USA", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "ADR;TYPE=HOME:;;1 Elm Street;Springfield;IL;62701;USA", "ADR;TYPE=HOME:;;9 Oak Avenue;Springfield;IL;62701;USA", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        // A number of another country, written nationally on one card and
        // with its country code on the other: one number, as above.
        {12, false, Edit::changeWork,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "TEL;TYPE=WORK:020 7946 0019", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "TEL;TYPE=WORK:020 7946 0019", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "TEL;TYPE=WORK:020 7946 0019", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "TEL;TYPE=WORK:020 7946 0019", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {workPhone},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "TEL;TYPE=WORK:020 7946 0019", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "TEL;TYPE=WORK:020 7946 0019", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        // The device changes both home numbers on the saved card: the saved
        // card keeps them, the other card keeps its own.
        {7, true, Edit::email,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0902", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0901", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0902", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0901", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {secondPhone},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0902", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@two.test", "TEL;TYPE=HOME:(312) 555-0901", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        // The anniversary marked former reaches the other card's, whatever the
        // other program wrote to either card; written again, the date is
        // found by its value.
        {0, false, Edit::markAnniversaryFormer,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {},
          ""},
         anniversary,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {},
          ""}},
        {4, false, Edit::markAnniversaryFormer,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>?p=1"},
          {"item90.URL:solcontacts://c/<id>", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555 0826", "FN:Ann Lee", "N:Lee;Ann;;;"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>?p=1"},
          {"item90.URL:solcontacts://c/<id>", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555 0826", "FN:Ann Lee", "N:Lee;Ann;;;"},
          {},
          ""},
         anniversary,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>?p=1"},
          {"item90.URL:solcontacts://c/<id>", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555 0826", "FN:Ann Lee", "N:Lee;Ann;;;"},
          {},
          ""}},
        {13, false, Edit::markAnniversaryFormer,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:20010601", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:20010601", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         anniversary,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:20010601", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {13, true, Edit::markAnniversaryFormer,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:20010601", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:20010601", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         anniversary,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:20010601", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item1.X-ABDATE:2001-06-01", "item1.X-ABLABEL:ex-anniversary", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        // A mobile of the home number's value written first took the home
        // number's name: the user's change still meets the home number (the
        // mobile, written before the user's copy was read, is the first
        // number the user changes).
        {14, false, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0826", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0826", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0826", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {14, true, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0826", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0826", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         {},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0827", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0827", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
    };
    // The rows stay in place for the whole run, which the references held by the tests and the
    // name builder rely on.
    return all;
}

// Written before the sync, the other card's own entries and its own version
// of the number go to the Trash with it and it gets the primary's content (a
// number only written another way is no loss); written between the sync's
// read of it and its write, what the other program wrote stays. The primary
// written before the sync is what it copies; written while the sync writes
// the other card, it is copied as it was read. A card gone is passed over;
// the primary gone, the sync says so.
const QList<SyncRow>& syncRows()
{
    // A row reads: case, card written, outcome of a write before the sync, outcome of one during
    // it. The two differ most for {5, true}: a primary deleted beforehand ends the sync with a
    // failure and leaves the other card without the nickname, while one deleted during the write
    // of the other card has already been read, so the nickname arrives and there is no failure. In
    // {4, true} the reserialized primary keeps its reversed lines, and only its spelling of the
    // number, 555 0826, is copied, not its order.
    static const QList<SyncRow> all{
        {0, false,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@sync.test"}}}},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@sync.test", "NICKNAME:Nan"},
          {},
          ""}},
        {1, false,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "TEL;TYPE=CELL:(312) 555-0177"}}}},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "TEL;TYPE=CELL:(312) 555-0177", "NICKNAME:Nan"},
          {},
          ""}},
        {2, false,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:+1 312-555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""}},
        {3, false,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"}}}},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""}},
        {4, false,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555-0826", "FN:Ann Lee", "N:Lee;Ann;;;", "NICKNAME:Nan"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555 0826", "FN:Ann Lee", "N:Lee;Ann;;;", "NICKNAME:Nan"},
          {},
          ""}},
        {5, false,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {},
          {},
          ""}},
        {0, true,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "EMAIL;TYPE=INTERNET:ann@sync.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""}},
        {1, true,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1", "TEL;TYPE=CELL:(312) 555-0177"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1", "TEL;TYPE=CELL:(312) 555-0177"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""}},
        {2, true,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:+1 312-555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:+1 312-555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:+1 312-555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""}},
        {3, true,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {{"Ann Lee (earlier Home card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"}}}},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "NICKNAME:Nan", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""}},
        {4, true,
         Outcome{{"item90.URL:solcontacts://c/<id>?p=1", "NICKNAME:Nan", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555 0826", "FN:Ann Lee", "N:Lee;Ann;;;"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555 0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""},
         Outcome{{"item90.URL:solcontacts://c/<id>?p=1", "NICKNAME:Nan", "EMAIL;TYPE=INTERNET:ann@one.test", "TEL;TYPE=HOME:(312) 555 0826", "FN:Ann Lee", "N:Lee;Ann;;;"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""}},
        {5, true,
         Outcome{{},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          "That contact no longer exists."},
         Outcome{{},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0826", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
          {},
          ""}},
    };
    // Handed out by reference like the save rows. Its size sets the range of the sync suite, so a
    // row taken out here also takes away its two tests.
    return all;
}

} // namespace
