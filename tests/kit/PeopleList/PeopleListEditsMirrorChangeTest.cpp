// A person's two cards meet another program's writes, on a real store.
//
// After a save: the user changes one card (the saved one) from the copy the
// editor showed; another program writes either card while the copy is shown,
// or between the write's read of that card and its write (the address
// book's test hook). Each card ends with the user's change put onto it as it
// is then, entries paired by meaning; what the other program wrote stays;
// where it changed the same entry, that card's version is in the Trash
// first, on either card.
//
// Sync from Primary: the primary card's content goes onto the other card;
// what that card loses goes to the Trash first, and what another program
// writes to it between the sync's read and its write stays.
#include "tests/kit/PeopleList/ChangeRows.h"

#include <atomic>
#include <functional>

using namespace sol;
using namespace sol::test;

namespace {

enum class When { whileShown, betweenReadAndWrite };
const char* name(When w)
{
    return w == When::whileShown ? "whileShown" : "betweenReadAndWrite";
}

const QString savedFile = QStringLiteral("local/saved.vcf");
const QString otherFile = QStringLiteral("home/other.vcf");

const QStringList annLee{QStringLiteral("N:Lee;Ann;;;"), QStringLiteral("FN:Ann Lee")};
const QString phone = QStringLiteral("TEL;TYPE=HOME:(312) 555-0826");
const QString email = QStringLiteral("EMAIL;TYPE=INTERNET:ann@one.test");

// What the other program does to a card's lines: nothing left deletes it.
using Rewrite = std::function<QStringList(QStringList)>;

QStringList replaced(QStringList lines, const QString& from, const QString& to)
{
    lines.replace(lines.indexOf(from), to);
    return lines;
}

struct Case
{
    const char* name;
    Rewrite rewrite;
};

const QList<Case>& cases()
{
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
    };
    return all;
}

// What came out: both card files' lines (empty: gone), the Trash files, and
// the failure the write ended with.
struct Outcome
{
    QStringList saved;
    QStringList other;
    QList<TrashLines> trash;
    QString failure;
};

std::string show(const Outcome& o)
{
    QString s = QStringLiteral("saved: ") + o.saved.join(QStringLiteral(" | ")) + QStringLiteral("\nother: ")
                + o.other.join(QStringLiteral(" | ")) + QStringLiteral("\nfailure: ") + o.failure;
    for (const TrashLines& t : o.trash) {
        s += QStringLiteral("\ntrash ") + t.first + QStringLiteral(":");
        for (const QStringList& c : t.second)
            s += QStringLiteral("\n  ") + c.join(QStringLiteral(" | "));
    }
    return s.toStdString();
}

class MirrorChange : public ChangeRows
{
protected:
    // The two cards of Ann Lee; the saved one is the primary. `savedMore`
    // goes on the saved card only.
    void addCards(const QStringList& savedMore = {}, const QStringList& bothMore = {})
    {
        solID = SolID::generate();
        saved = addAt(savedFile, annLee + QStringList{phone, email} + bothMore + savedMore
                                     + QStringList{QStringLiteral("item90.URL:") + anchor(solID, true).urlString()});
        other = addAt(otherFile, annLee + QStringList{phone, email} + bothMore
                                     + QStringList{QStringLiteral("item90.URL:") + anchor(solID).urlString()});
        load();
    }
    // The other program's write of one card file, at once or by the hook
    // before the write of that card.
    void otherWrite(const QString& file, const Rewrite& rewrite, When when, const QString& cardID)
    {
        const auto write = [this, file, rewrite] {
            const QStringList lines = rewrite(linesOfFile(file));
            if (lines.isEmpty())
                removeCard(file);
            else
                putCard(file, lines);
        };
        if (when == When::whileShown) {
            write();
            return;
        }
        fired = false;
        SystemAddressBook::setBeforeWriteHookForTesting([this, write, cardID](const QString& id) {
            if (id == cardID && !fired.exchange(true))
                write();
        });
    }
    // A card file's own lines as a sync tool reads them.
    QStringList linesOfFile(const QString& file) const
    {
        QStringList lines = fileLines(file);
        return lines;
    }
    Outcome outcome(const QString& failure) const
    {
        SystemAddressBook::setBeforeWriteHookForTesting({});
        return Outcome{fileLines(savedFile, solID), fileLines(otherFile, solID), trashed(solID), failure};
    }

    QString solID;
    QString saved;
    QString other;
    std::atomic<bool> fired = false;
};

// ---- After a save ---------------------------------------------------------

// The user's change in the editor: the phone changed, or removed, or only
// the e-mail changed.
enum class Edit { change, remove, email };

struct SaveRow
{
    int caseIndex;
    bool onSaved; // the other program writes the saved card, else the other one
    Edit edit;
    Outcome whileShown;
    Outcome between;
    // Lines both cards hold besides the name, phone, e-mail and anchor.
    QStringList bothMore = {};
};

const QList<SaveRow>& saveRows();

class MirrorAfterSave : public MirrorChange, public ::testing::WithParamInterface<std::tuple<int, When>>
{
};

TEST_P(MirrorAfterSave, BothCardsAndTheTrashAreExactlyAsTheRowSays)
{
    const auto [index, when] = GetParam();
    const SaveRow& row = saveRows()[index];
    addCards({}, row.bothMore);
    const std::optional<ContactDraft> shown = run(list->edits().draft(saved));
    ASSERT_TRUE(shown);
    ContactDraft edited = *shown;
    if (row.edit == Edit::change)
        edited.phones[0].value = QStringLiteral("(312) 555-0827");
    else if (row.edit == Edit::remove)
        edited.phones.clear();
    else
        edited.emails[0].value = QStringLiteral("ann@two.test");
    otherWrite(row.onSaved ? savedFile : otherFile, cases()[row.caseIndex].rewrite, when, row.onSaved ? saved : other);
    QString failure;
    try {
        run(list->edits().save(edited, shown));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    const Outcome got = outcome(failure);
    const Outcome& want = when == When::whileShown ? row.whileShown : row.between;
    EXPECT_EQ(got.saved, want.saved) << show(got);
    EXPECT_EQ(got.other, want.other) << show(got);
    EXPECT_EQ(got.trash, want.trash) << show(got);
    EXPECT_EQ(got.failure, want.failure) << show(got);
}

INSTANTIATE_TEST_SUITE_P(EveryCase, MirrorAfterSave,
                         ::testing::Combine(::testing::Range(0, int(saveRows().size())),
                                            ::testing::Values(When::whileShown, When::betweenReadAndWrite)),
                         [](const ::testing::TestParamInfo<std::tuple<int, When>>& info) {
                             const SaveRow& row = saveRows()[std::get<0>(info.param)];
                             return std::string(row.onSaved ? "savedCard_" : "otherCard_")
                                    + (row.edit == Edit::remove  ? "userRemoves_"
                                       : row.edit == Edit::email ? "userChangesEmail_"
                                                                 : "")
                                    + cases()[row.caseIndex].name + "_" + name(std::get<1>(info.param));
                         });

// ---- Sync from Primary ----------------------------------------------------

struct SyncRow
{
    int caseIndex;
    bool onPrimary; // the other program writes the primary card, else the other one
    Outcome whileShown;
    Outcome between;
};

const QList<SyncRow>& syncRows();

class SyncFromPrimary : public MirrorChange, public ::testing::WithParamInterface<std::tuple<int, When>>
{
};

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
    QString failure;
    try {
        run(list->edits().mirrorCards(saved, saved));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    const Outcome got = outcome(failure);
    const Outcome& want = when == When::whileShown ? row.whileShown : row.between;
    EXPECT_EQ(got.saved, want.saved) << show(got);
    EXPECT_EQ(got.other, want.other) << show(got);
    EXPECT_EQ(got.trash, want.trash) << show(got);
    EXPECT_EQ(got.failure, want.failure) << show(got);
}

INSTANTIATE_TEST_SUITE_P(EveryCase, SyncFromPrimary,
                         ::testing::Combine(::testing::Range(0, int(syncRows().size())),
                                            ::testing::Values(When::whileShown, When::betweenReadAndWrite)),
                         [](const ::testing::TestParamInfo<std::tuple<int, When>>& info) {
                             const SyncRow& row = syncRows()[std::get<0>(info.param)];
                             return std::string(row.onPrimary ? "primaryCard_" : "otherCard_")
                                    + cases()[row.caseIndex].name + "_" + name(std::get<1>(info.param));
                         });

// ---- The rows -------------------------------------------------------------

// Each card ends with the user's number (or none), what the other program
// added stays (on both cards when it wrote before the save read the cards),
// a number only written another way meets no conflict, and where the other
// program changed the same number that card's version is in the Trash.
// Deleted: the saved card gone, the save says so and nothing else changes;
// the other card gone before the save read it, the save says so too (its
// read of that card fails), gone while the mirror wrote it, it is passed
// over.
const QList<SaveRow>& saveRows()
{
    static const QList<SaveRow> all{
        {0, true, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "EMAIL;TYPE=INTERNET:ann@sync.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "EMAIL;TYPE=INTERNET:ann@sync.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {1, true, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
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
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "EMAIL;TYPE=INTERNET:ann@sync.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>", "EMAIL;TYPE=INTERNET:ann@sync.test"},
          {},
          ""}},
        {1, false, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "TEL;TYPE=CELL:(312) 555-0177", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""}},
        {2, false, Edit::change,
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0827", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
          ""},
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
         Outcome{{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>?p=1"},
          {"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0829", "EMAIL;TYPE=INTERNET:ann@one.test", "item90.URL:solcontacts://c/<id>"},
          {},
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
    };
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
    return all;
}

} // namespace
