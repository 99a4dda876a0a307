// Moving a person to another account meets another program's write of the
// card it keeps there, on a real store: the write lands before the move
// (while the list shows the person) or between the move's read of the kept
// card and its write (the address book's test hook). The kept card gets the
// person's merged content as a change from the copy the move read, so what
// the other program wrote stays; the card of the other account goes to the
// Trash as before.
#include "tests/kit/PeopleList/ChangeRows.h"

#include <atomic>
#include <functional>

using namespace sol;
using namespace sol::test;

namespace {

enum class When { whileShown, betweenReadAndWrite };

const QString firstFile = QStringLiteral("local/first.vcf");
const QString keptFile = QStringLiteral("work/kept.vcf");

const QStringList annLee{QStringLiteral("N:Lee;Ann;;;"), QStringLiteral("FN:Ann Lee")};
const QString keptPhone = QStringLiteral("TEL;TYPE=HOME:(312) 555-0100");
const QString keptEmail = QStringLiteral("EMAIL;TYPE=INTERNET:ann@work.test");

QStringList replaced(QStringList lines, const QString& from, const QString& to)
{
    lines.replace(lines.indexOf(from), to);
    return lines;
}

struct Row
{
    const char* name;
    // The kept card's lines as the other program writes them (without the
    // anchor line, added back); empty deletes it.
    std::function<QStringList(QStringList)> rewrite;
    // The kept card afterwards and the Trash files, the same in both
    // columns: the card as it is when the move writes it.
    QStringList card;
    QList<TrashLines> trash;
};

const QList<Row>& rows();

class MoveChange : public ChangeRows, public ::testing::WithParamInterface<std::tuple<int, When>>
{
};

TEST_P(MoveChange, TheKeptCardAndTheTrashAreExactlyAsTheRowSays)
{
    const auto [index, when] = GetParam();
    const Row& row = rows()[index];
    const QString solID = SolID::generate();
    const QString anchorLine = QStringLiteral("item90.URL:") + anchor(solID).urlString();
    const QString first = addAt(firstFile, annLee
                                               + QStringList{QStringLiteral("TEL;TYPE=CELL:(312) 555-0300"),
                                                             QStringLiteral("NICKNAME:Nan"),
                                                             QStringLiteral("item90.URL:")
                                                                 + anchor(solID, true).urlString()});
    const QStringList keptLines = annLee + QStringList{keptPhone, keptEmail};
    const QString keptID = addAt(keptFile, keptLines + QStringList{anchorLine});
    load();

    const auto write = [&] {
        QStringList lines = row.rewrite(keptLines);
        if (lines.isEmpty())
            removeCard(keptFile);
        else
            putCard(keptFile, lines << anchorLine);
    };
    std::atomic<bool> fired = false;
    if (when == When::whileShown)
        write();
    else
        SystemAddressBook::setBeforeWriteHookForTesting([&](const QString& id) {
            if (id == keptID && !fired.exchange(true))
                write();
        });
    QString failure;
    try {
        run(list->edits().move({first}, QStringLiteral("work"), false));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    SystemAddressBook::setBeforeWriteHookForTesting({});

    const QStringList want = row.card;
    const QStringList got = fileLines(keptFile, solID);
    EXPECT_EQ(got, want) << got.join(QStringLiteral(" | ")).toStdString() << "\n" << failure.toStdString();
    const QList<TrashLines> trashedNow = trashed(solID);
    if (row.card.isEmpty() && when == When::whileShown) {
        // The card of that account was gone before the move read the
        // person's cards: the person moves there on a card of its own, and
        // the deleted one stays deleted.
        EXPECT_EQ(trashedNow, rows()[0].trash);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_EQ(idsIn(QStringLiteral("work")).size(), 1);
        EXPECT_FALSE(exists(first));
        return;
    }
    EXPECT_EQ(trashedNow, row.trash) << failure.toStdString();
    // A person who could not move says so; one who moved does not.
    EXPECT_EQ(failure.isEmpty(), !want.isEmpty()) << failure.toStdString();
}

// The kept card's lines: the name, the row's, its anchor (no longer the
// primary's mark: that was the other card's) and the nickname the other card
// gave it.
QStringList kept(const QStringList& lines)
{
    return annLee + lines + QStringList{"item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"};
}

const QString cell = QStringLiteral("TEL;TYPE=CELL:(312) 555-0300");
const QString workEmail = QStringLiteral("EMAIL;TYPE=INTERNET:ann@work.test");

const QList<Row>& rows()
{
    // The other account's card, in the Trash as it was.
    const QList<TrashLines> trashed{
        {"Ann Lee (from On This Computer)",
         {{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300", "NICKNAME:Nan",
           "item90.URL:solcontacts://c/<id>?p=1"}}}};
    const QString synced = QStringLiteral("EMAIL;TYPE=INTERNET:ann@sync.test");
    const QString added = QStringLiteral("TEL;TYPE=CELL:(312) 555-0177");
    const QString reformatted = QStringLiteral("TEL;TYPE=HOME:+1 312-555-0100");
    const QString changed = QStringLiteral("TEL;TYPE=HOME:(312) 555-0199");
    // The new entries the other card gives go where the merged content
    // puts them, first.
    static const QList<Row> all{
        {"anotherField", [=](QStringList l) { return l << synced; }, kept({cell, keptPhone, workEmail, synced}),
         trashed},
        {"anotherEntry", [=](QStringList l) { return l << added; }, kept({cell, keptPhone, added, workEmail}), trashed},
        {"sameEntryReformatted", [=](QStringList l) { return replaced(l, keptPhone, reformatted); },
         kept({cell, reformatted, workEmail}), trashed},
        {"sameEntryChanged", [=](QStringList l) { return replaced(l, keptPhone, changed); },
         kept({cell, changed, workEmail}), trashed},
        {"reserialized", [](QStringList l) { return reserialized(l); },
         {workEmail, cell, "TEL;TYPE=HOME:(312) 555 0100", "FN:Ann Lee", "N:Lee;Ann;;;",
          "item90.URL:solcontacts://c/<id>", "NICKNAME:Nan"},
         trashed},
        // Gone during the move: nothing moves, nothing goes (gone before it: see the test).
        {"deleted", [](QStringList) { return QStringList(); }, {}, {}},
    };
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryCase, MoveChange,
                         ::testing::Combine(::testing::Range(0, int(rows().size())),
                                            ::testing::Values(When::whileShown, When::betweenReadAndWrite)),
                         [](const ::testing::TestParamInfo<std::tuple<int, When>>& info) {
                             return std::string(rows()[std::get<0>(info.param)].name) + "_"
                                    + (std::get<1>(info.param) == When::whileShown ? "whileShown"
                                                                                   : "betweenReadAndWrite");
                         });

} // namespace
