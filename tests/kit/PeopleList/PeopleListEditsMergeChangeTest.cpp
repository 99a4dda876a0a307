// A merge meets another program's writes, on a real store. The merge sheet
// read three cards of Ann Lee (the kept card and an extra one in Work, one
// in Home); the user made a choice there; another program then wrote one of
// the cards, either while the sheet was open or between the merge's read of
// the kept card and its write (the address book's test hook). The cards
// afterwards, and the Trash, are exactly what the row says: the choice is
// put onto the cards as they are when the merge writes, what the other
// program wrote stays (an entry it added to the extra card is carried to
// the kept ones, a value it changed is not left beside its old one), and
// where both changed the same entry or the note the card's version is in
// the Trash.
#include "tests/kit/PeopleList/ChangeRows.h"

#include <atomic>
#include <functional>

using namespace sol;
using namespace sol::test;

namespace {

// Runs a table of merge scenarios, each at two moments of interference, and compares the whole
// result with what is written out by hand. Every test takes an index into rows() and one of these
// two values; runRow builds the three cards, takes the drafts and notes a sheet would hold,
// applies the row's choice and then calls merge with both the choice and those earlier drafts. The
// order matters: the drafts are read before the other write, or there would be nothing stale for
// the merge to reconcile. What is left in the files, the notes and the Trash is gathered into one
// Outcome and matched field by field.
enum class When { whileShown, betweenReadAndWrite };

// This card and the extra one share the work folder while the third lies in home. The expected
// results follow from that: one Work card and the Home card stay, and the second Work card goes to
// the Trash.
const QString kept = QStringLiteral("work/kept.vcf");
const QString extra = QStringLiteral("work/extra.vcf");
const QString home = QStringLiteral("home/other.vcf");

// The same name on all three cards keeps the name out of the conflicts, so the rows differ only in
// phones, emails, nickname and note.
const QStringList name{QStringLiteral("N:Lee;Ann;;;"), QStringLiteral("FN:Ann Lee")};
// relabelPhone and dropPhone find this entry by its exact text, "(312) 555-0100". If the number
// changes here without changing there, those choices match nothing and quietly leave the draft
// alone.
const QString keptPhone = QStringLiteral("TEL;TYPE=HOME:(312) 555-0100");
const QString keptEmail = QStringLiteral("EMAIL;TYPE=INTERNET:ann@work.test");
// Only the extra card starts with this number, so finding it on the kept and Home cards shows that
// the merge carried it over before that card went to the Trash.
const QString extraPhone = QStringLiteral("TEL;TYPE=CELL:(312) 555-0300");
// Only the Home card starts with this address, so its presence on the kept card shows that entries
// also travel from Home to Work.
const QString homeEmail = QStringLiteral("EMAIL;TYPE=INTERNET:ann@home.test");

// Returns a fresh list on each call, so a row can append to it, as in keptLines() << synced,
// without changing what the other rows or runRow start from.
QStringList keptLines()
{
    return name + QStringList{keptPhone, keptEmail};
}
QStringList extraLines()
{
    return name + QStringList{extraPhone};
}
// The row "deleted" expects exactly these lines on the Home card afterwards, without an anchor
// URL: a merge that fails must leave Home as it was.
QStringList homeLines()
{
    return name + QStringList{homeEmail};
}

// What the user chose in the sheet, as a change of the draft it showed.
using Choice = std::function<void(ContactDraft&)>;

// A choice that touches neither phones, emails nor the note, so it cannot collide with the other
// program's write. NICKNAME:Nan on both kept cards then proves that the user's choice survived.
void nickname(ContactDraft& d)
{
    d.nickname = QStringLiteral("Nan");
}
// Changes the label and leaves the number. The sheet's draft is built before the other program
// writes, so the old text is still there to match in both columns, even when the card itself holds
// "+1 312-555-0100" by the time of the merge.
void relabelPhone(ContactDraft& d)
{
    // The loop takes a reference because the label is changed in place. The extra card's 555-0300
    // is in the merged draft too and keeps its CELL type, while the matched entry comes out as
    // TYPE=WORK.
    for (ContactDraft::Field& f : d.phones)
        if (f.value == QStringLiteral("(312) 555-0100"))
            f.label = QStringLiteral("_$!<Work>!$_");
}
// Removes the entry from the merged draft, leaving the extra card's 555-0300. Where the other
// program changed the number to 555-0199, neither 0100 nor 0199 may remain on the kept cards, and
// 0199 is found only in the Trash.
void dropPhone(ContactDraft& d)
{
    d.phones.removeIf([](const ContactDraft::Field& f) { return f.value == QStringLiteral("(312) 555-0100"); });
}

// One scenario with its two expected results. The table fills it by position, so the order of the
// members is part of the table's format: exchanging two members of the same type would still
// compile and would silently swap their meaning.
struct Row
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    // The card file the other program rewrites, and its lines afterwards
    // (empty: it deletes the card).
    QString card;
    // The complete card, not a difference: a row that only adds an email still repeats the card's
    // first lines, and a line left out counts as removed by the other program.
    QStringList written;
    // Applied to the draft merged from all three cards, not to the draft of one card.
    Choice choice;
    // The note the user typed in the sheet (absent: left as read).
    std::optional<QString> note;
    // Per column: the kept cards' lines and notes, and the Trash files;
    // `fails` when the merge says the contact is gone.
    struct Outcome
    {
        QStringList keptCard;
        // Read through the address book, besides the NOTE line that keptCard shows from the file,
        // so a note has to agree in both places.
        QString keptNote;
        // Tells whether the other program's entry came in time to be copied. In "anotherEntry" it
        // holds 555-0177 in the first column and lacks it in the second, although the kept card
        // has it in both.
        QStringList homeCard;
        QString homeNote;
        // The order of the files counts too. Where the user's choice overrode a change, "Ann Lee
        // (earlier Work card)" comes before "Ann Lee", the file of the extra card.
        QList<TrashLines> trash;
        // True only in the row that deletes the kept card. That row also expects an empty Trash,
        // so a failed merge must not have taken the extra card away.
        bool fails = false;
    };
    // The other write is complete before merge is called, so the merge can read it from the cards,
    // while the drafts handed to it are already out of date.
    Outcome whileShown;
    // The other write lands when the merge is about to write the kept card for the first time,
    // after it has read the cards.
    Outcome between;
};

class MergeChange : public ChangeRows
{
protected:
    // Sets up the three cards, reads them as the sheet does, lets the other
    // program write when the column says, merges; returns what came out.
    Row::Outcome runRow(const Row& row, When when)
    {
        // The identifiers returned here are used for the rest of the run, while the file names are
        // used to look at the raw lines afterwards. The list is loaded only once all three cards
        // exist.
        const QString keptID = addAt(kept, keptLines());
        const QString extraID = addAt(extra, extraLines());
        const QString homeID = addAt(home, homeLines());
        load();

        // The sheet's reads, in its order, and the note it shows.
        QList<ContactDraft> bases;
        // The same order of cards as in the call of merge, so that each draft in bases stands at
        // the place of its card. The drafts can be dereferenced unchecked because nothing has been
        // deleted yet.
        for (const QString& id : {keptID, extraID, homeID})
            bases << *run(list->edits().draft(id));
        // A card without a note still adds an entry, so the list has one element for each card.
        QStringList notes;
        for (const QString& id : {keptID, extraID, homeID})
            notes << run(list->edits().note(id)).value_or(QString());
        // Kept because merge receives it twice when the user typed nothing: as the note wanted and
        // as the note shown. Equal values mark the note as untouched, which lets a note added by
        // the other program stand.
        const QString shownNote = ContactsAppScript::mergedNote(notes);
        // The choice starts from the merged drafts and is then altered, while bases stays as it
        // was read. Passing both lets the merge tell what the user changed from what the other
        // program changed.
        ContactDraft choice = ContactDraft::merged(bases);
        row.choice(choice);
        // Shared by both columns, so they differ only in when the write happens and not in what it
        // does.
        const auto otherWrite = [this, &row] {
            if (row.written.isEmpty())
                removeCard(row.card);
            else
                putCard(row.card, row.written);
        };
        // Makes the other write happen once: exchange returns false to the first caller and true
        // to later ones. Without it, a further write of the kept card would meet the same
        // interference again, and a merge that reads and tries again could never get past it.
        std::atomic<bool> fired = false;
        // The hook must be in place before merge is called, since it is the only way into the gap
        // between the merge's read and its write.
        if (when == When::betweenReadAndWrite)
            SystemAddressBook::setBeforeWriteHookForTesting([&](const QString& cardID) {
                // The identifier is tested first, so a write of the Home card does not use up the
                // flag. Only a write of the kept card sets off the other program, even in the rows
                // where it is the extra card that changes.
                if (cardID == keptID && !fired.exchange(true))
                    otherWrite();
            });
        else
            otherWrite();

        // Starts with empty lists and fails set to false, so a field says something else only if
        // the run put it there.
        Row::Outcome out;
        // Declared outside the try block because the files are read after it in either case. If
        // merge throws, it is never assigned, and the results are then gathered without a person's
        // identifier.
        QString solID;
        try {
            // The note is the typed one if the row has one and the shown one otherwise. In
            // "noteChangedOnBothSides", "user note" is passed beside a different shown note, which
            // tells the merge that the user did edit it.
            solID = run(list->edits().merge({keptID, extraID, homeID}, keptID, choice, row.note.value_or(shownNote),
                                            std::nullopt, bases, shownNote))
                        .solID;
        } catch (const Error& e) {
            // The failure is recorded instead of ending the test, because the state of the cards
            // and the Trash after a failed merge is part of what the row checks.
            out.fails = true;
            // A card gone is told in the app's words.
            EXPECT_EQ(e.message(), QStringLiteral("That contact no longer exists."));
        }
        // The hook refers to local variables of this function, so it has to be removed before they
        // go out of scope. It is also gone before the results are read.
        SystemAddressBook::setBeforeWriteHookForTesting({});
        out.keptCard = fileLines(kept, solID);
        out.homeCard = fileLines(home, solID);
        // The row "deleted" leaves no kept card to ask for a note. The Home card needs no such
        // check, as no row removes it.
        out.keptNote = exists(keptID) ? noteOf(keptID) : QString();
        out.homeNote = noteOf(homeID);
        out.trash = trashed(solID);
        return out;
    }
};

// Writes out a whole outcome for the failure message. A single wrong field seldom explains itself:
// a phone missing from the kept card may be in the Trash, and here both are seen together.
std::string show(const Row::Outcome& o)
{
    QString s = QStringLiteral("kept: ") + o.keptCard.join(QStringLiteral(" | ")) + QStringLiteral("\nkept note: ")
                + o.keptNote + QStringLiteral("\nhome: ") + o.homeCard.join(QStringLiteral(" | "))
                + QStringLiteral("\nhome note: ") + o.homeNote + QStringLiteral("\nfails: ")
                + (o.fails ? QStringLiteral("yes") : QStringLiteral("no"));
    // Prints a heading with each Trash file's name and then one indented line for each card in it,
    // so a file that holds two cards is told apart from two files.
    for (const TrashLines& t : o.trash) {
        s += QStringLiteral("\ntrash ") + t.first + QStringLiteral(":");
        for (const QStringList& c : t.second)
            s += QStringLiteral("\n  ") + c.join(QStringLiteral(" | "));
    }
    return s.toStdString();
}

// Declared ahead of its definition because the test body below uses the table, which stands after
// it.
const QList<Row>& rows();

// Adds the parameters to the fixture that does the work. GoogleTest makes a new fixture object for
// each pair of row and moment, so no members carry over between them.
class MergeChangeRows : public MergeChange, public ::testing::WithParamInterface<std::tuple<int, When>>
{
};

// Every check is an EXPECT, so one run reports all the fields that differ, each with the full
// outcome beside it.
TEST_P(MergeChangeRows, TheCardsAndTheTrashAreExactlyAsTheRowSays)
{
    const auto [index, when] = GetParam();
    const Row& row = rows()[index];
    // Both expectations sit in the same row, so the moment passed to runRow and the column picked
    // here must go together. A reference is enough, as the table lives until the program ends.
    const Row::Outcome& want = when == When::whileShown ? row.whileShown : row.between;
    const Row::Outcome got = runRow(row, when);
    EXPECT_EQ(got.fails, want.fails) << show(got);
    EXPECT_EQ(got.keptCard, want.keptCard) << show(got);
    // In "noteChangedOnBothSides" the replaced note must survive in the Trash. The copy expected
    // there already has the merged phones, the nickname and the anchor, but still "synced note":
    // it is the card as it stood just before its note was replaced.
    EXPECT_EQ(got.keptNote, want.keptNote) << show(got);
    EXPECT_EQ(got.homeCard, want.homeCard) << show(got);
    // Where only the other program added a note, as in "phoneAndNoteAdded", it is expected here in
    // both columns, even though the phone written with it reaches the Home card only in the first.
    EXPECT_EQ(got.homeNote, want.homeNote) << show(got);
    EXPECT_EQ(got.trash, want.trash) << show(got);
}

// The kept card keeps what the other program wrote to it before the merge
// wrote it, the Home card gets it when it was written before the merge read
// the cards; the user's relabelling or removal of the phone wins, with the
// card's own change of it in the Trash (a number only written another way
// meets no conflict). A note the other program added is on both kept cards;
// one the user changed too is the user's, the card with the other's in the
// Trash. What the other program wrote to the extra card before the merge
// read it is carried to both kept cards; written while the merge wrote, it
// is in the Trash with that card. The extra card is always in the Trash.
const QList<Row>& rows()
{
    // An address found on none of the three cards at the start, so wherever it appears it came
    // from the other program.
    const QString synced = QStringLiteral("EMAIL;TYPE=INTERNET:ann@sync.test");
    // The same type as the extra card's phone but another number, 0177 against 0300. Both must
    // stay side by side, so an entry must not be taken for another just because their types agree.
    const QString cell = QStringLiteral("TEL;TYPE=CELL:(312) 555-0177");
    // Ends in 0199 where the card had 0100, so it counts as a real change and sends the earlier
    // card to the Trash. The row "sameEntryReformatted" is the contrast: "+1 312-555-0100" is the
    // same number, so it keeps its new form, takes the WORK type and leaves no earlier card.
    const QString changed = QStringLiteral("TEL;TYPE=HOME:(312) 555-0199");
    // In each row the first block in braces is whileShown and the second is between. Take
    // "extraCardEntryChanged", where 0300 becomes 0399: in the first block the kept and Home cards
    // hold 0399 and not 0300, while in the second they hold 0300, read before the change, and 0399
    // is only in the Trash. When a row is added, both blocks have to be worked out separately.
    static const QList<Row> all{
        {"anotherField", kept, keptLines() << synced, nickname, std::nullopt,
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@sync.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@sync.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false},
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "EMAIL;TYPE=INTERNET:ann@sync.test", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false}},
        {"anotherEntry", kept, keptLines() << cell, nickname, std::nullopt,
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0177", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0177", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false},
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false}},
        {"sameEntryReformatted", kept, name + QStringList{"TEL;TYPE=HOME:+1 312-555-0100", keptEmail}, relabelPhone,
         std::nullopt,
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=WORK:+1 312-555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "TEL;TYPE=WORK:+1 312-555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false},
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=WORK:+1 312-555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "TEL;TYPE=WORK:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false}},
        {"sameEntryChanged", kept, name + QStringList{changed, keptEmail}, relabelPhone, std::nullopt,
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=WORK:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "TEL;TYPE=WORK:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee (earlier Work card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0199", "EMAIL;TYPE=INTERNET:ann@work.test"}}}, {"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false},
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=WORK:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "TEL;TYPE=WORK:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee (earlier Work card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0199", "EMAIL;TYPE=INTERNET:ann@work.test"}}}, {"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false}},
        {"removedByUserChangedByOther", kept, name + QStringList{changed, keptEmail}, dropPhone, std::nullopt,
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee (earlier Work card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0199", "EMAIL;TYPE=INTERNET:ann@work.test"}}}, {"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false},
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee (earlier Work card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0199", "EMAIL;TYPE=INTERNET:ann@work.test"}}}, {"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false}},
        {"reserialized", kept, reserialized(keptLines()), nickname, std::nullopt,
         {{"EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "TEL;TYPE=HOME:(312) 555 0100", "TEL;TYPE=CELL:(312) 555-0300", "FN:Ann Lee", "N:Lee;Ann;;;", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555 0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false},
         {{"EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "TEL;TYPE=HOME:(312) 555 0100", "TEL;TYPE=CELL:(312) 555-0300", "FN:Ann Lee", "N:Lee;Ann;;;", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false}},
        {"deleted", kept, {}, nickname, std::nullopt,
         {{},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@home.test"},
          "",
          {},
          true},
         {{},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@home.test"},
          "",
          {},
          true}},
        {"phoneAndNoteAdded", kept, keptLines() << cell << QStringLiteral("NOTE:synced note"), nickname,
         std::nullopt,
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0177", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NOTE:synced note", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "synced note",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0177", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts", "NOTE:synced note"},
          "synced note",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false},
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NOTE:synced note", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "synced note",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts", "NOTE:synced note"},
          "synced note",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false}},
        {"noteChangedOnBothSides", kept, keptLines() << QStringLiteral("NOTE:synced note"), nickname,
         QStringLiteral("user note"),
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NOTE:user note", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "user note",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts", "NOTE:user note"},
          "user note",
          {{"Ann Lee (earlier Work card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NOTE:synced note", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts", "note: synced note"}}}, {"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false},
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NOTE:user note", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "user note",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts", "NOTE:user note"},
          "user note",
          {{"Ann Lee (earlier Work card)", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NOTE:synced note", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts", "note: synced note"}}}, {"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}},
          false}},
        {"extraCardEntryAdded", extra, extraLines() << QStringLiteral("EMAIL;TYPE=INTERNET:ann@extra.test"),
         nickname, std::nullopt,
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@extra.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@extra.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@extra.test"}}}},
          false},
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@extra.test"}}}},
          false}},
        {"extraCardEntryChanged", extra, name + QStringList{"TEL;TYPE=CELL:(312) 555-0399"}, nickname, std::nullopt,

         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0399", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0399", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0399"}}}},
          false},
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"},
          "",
          {{"Ann Lee", {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0399"}}}},
          false}},
    };
    // The table is built on the first call and then shared, so references to its rows stay valid
    // through all the tests.
    return all;
}

// The range follows the size of the table, so a new row gets its two tests without a change here;
// the present eleven rows give twenty-two.
INSTANTIATE_TEST_SUITE_P(EveryCase, MergeChangeRows,
                         ::testing::Combine(::testing::Range(0, int(rows().size())),
                                            ::testing::Values(When::whileShown, When::betweenReadAndWrite)),
                         [](const ::testing::TestParamInfo<std::tuple<int, When>>& info) {
                             // Builds names such as "anotherField_whileShown", so a failure names
                             // its row and column instead of a bare index.
                             return std::string(rows()[std::get<0>(info.param)].name) + "_"
                                    + (std::get<1>(info.param) == When::whileShown ? "whileShown"
                                                                                   : "betweenReadAndWrite");
                         });

} // namespace
