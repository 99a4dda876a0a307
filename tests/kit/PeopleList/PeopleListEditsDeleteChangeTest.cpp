// The writes that take cards out of the address book (Move to the Trash, a
// merge's extra card, a move's card of the account left) meet another
// program's write of that card after the Trash copy was made: between the
// copy and the delete, or inside the delete, between its read of the card and
// its removal (the address book's test hook). The card goes only as the Trash
// keeps it: the Trash ends with one file for the person, holding the card's
// newer version, and the card is gone, on a real store.
#include "tests/kit/PeopleList/ChangeRows.h"

#include <atomic>
#include <functional>

using namespace sol;
using namespace sol::test;

namespace {

enum class When { betweenCopyAndDelete, insideTheDelete };
enum class Op { moveToTrash, merge, move };

const QStringList annLee{QStringLiteral("N:Lee;Ann;;;"), QStringLiteral("FN:Ann Lee")};
const QString cell = QStringLiteral("TEL;TYPE=CELL:(312) 555-0300");
const QString nickname = QStringLiteral("NICKNAME:Nan");

struct Row
{
    const char* name;
    // The card's lines as the other program writes them.
    std::function<QStringList(QStringList)> rewrite;
};

const QList<Row>& rows()
{
    static const QList<Row> all{
        {"anotherEntry", [](QStringList l) { return l << QStringLiteral("EMAIL;TYPE=INTERNET:ann@sync.test"); }},
        {"sameEntryChanged",
         [](QStringList l) {
             l.replace(l.indexOf(cell), QStringLiteral("TEL;TYPE=CELL:(312) 555-0399"));
             return l;
         }},
        {"reserialized", [](QStringList l) { return reserialized(l); }},
    };
    return all;
}

class DeleteChange : public ChangeRows, public ::testing::WithParamInterface<std::tuple<Op, int, When>>
{
protected:
    ~DeleteChange() override { SystemAddressBook::setBeforeDeleteHookForTesting({}); }
};

TEST_P(DeleteChange, TheCardGoesOnlyAsTheTrashKeepsIt)
{
    const auto [op, index, when] = GetParam();
    const Row& row = rows()[index];
    const QString solID = SolID::generate();
    const QString anchorLine = QStringLiteral("item90.URL:") + anchor(solID, true).urlString();

    // The card that goes, and the Trash file it goes into.
    const QString goneFile = QStringLiteral("local/ann.vcf");
    QStringList goneLines = annLee + QStringList{cell, nickname};
    QString trashName = QStringLiteral("Ann Lee");
    if (op == Op::move) {
        goneLines << anchorLine;
        trashName = QStringLiteral("Ann Lee (from On This Computer)");
    }
    const QString gone = addAt(goneFile, goneLines);
    QString kept;
    if (op == Op::merge)
        kept = addAt(QStringLiteral("local/kept.vcf"),
                     annLee + QStringList{QStringLiteral("TEL;TYPE=HOME:(312) 555-0100")});
    if (op == Op::move)
        kept = addAt(QStringLiteral("work/kept.vcf"),
                     annLee + QStringList{QStringLiteral("item90.URL:") + anchor(solID).urlString()});
    load();

    const QStringList newer = row.rewrite(goneLines);
    std::atomic<bool> fired = false;
    const auto write = [&] {
        if (!fired.exchange(true))
            putCard(goneFile, newer);
    };
    if (when == When::betweenCopyAndDelete)
        book->beforeCall = [&](const QString& call, const QString& target) {
            if (call == QStringLiteral("deleteCard") && target == gone)
                write();
        };
    else
        SystemAddressBook::setBeforeDeleteHookForTesting([&](const QString& id) {
            if (id == gone)
                write();
        });

    switch (op) {
    case Op::moveToTrash: run(list->edits().moveToTrash({gone})); break;
    case Op::merge: run(list->edits().merge({gone}, kept)); break;
    case Op::move: run(list->edits().move({gone}, QStringLiteral("work"), false)); break;
    }
    book->beforeCall = {};

    EXPECT_TRUE(fired);
    EXPECT_FALSE(exists(gone));
    EXPECT_TRUE(fileLines(goneFile).isEmpty());
    const QList<TrashLines> want{{trashName, {linesOf(cardBytes(newer), solID)}}};
    const QList<TrashLines> got = trashed(solID);
    EXPECT_EQ(got, want) << (got.isEmpty() ? std::string("no Trash file")
                                           : got.first().second.value(0).join(" | ").toStdString());
    EXPECT_EQ(list->trashItems().size(), 1);
    if (!kept.isEmpty()) {
        EXPECT_TRUE(exists(kept));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCase, DeleteChange,
                         ::testing::Combine(::testing::Values(Op::moveToTrash, Op::merge, Op::move),
                                            ::testing::Range(0, int(rows().size())),
                                            ::testing::Values(When::betweenCopyAndDelete, When::insideTheDelete)),
                         [](const ::testing::TestParamInfo<std::tuple<Op, int, When>>& info) {
                             const Op op = std::get<0>(info.param);
                             return std::string(op == Op::moveToTrash ? "moveToTrash_"
                                                : op == Op::merge     ? "merge_"
                                                                      : "move_")
                                    + rows()[std::get<1>(info.param)].name + "_"
                                    + (std::get<2>(info.param) == When::betweenCopyAndDelete ? "betweenCopyAndDelete"
                                                                                             : "insideTheDelete");
                         });

class DeleteNoted : public ChangeRows, public ::testing::WithParamInterface<bool>
{
protected:
    ~DeleteNoted() override
    {
        SystemAddressBook::setBeforeDeleteHookForTesting({});
        SystemAddressBook::setBeforePeerDeleteHookForTesting({});
    }
};

// A card with a note that a device rewrites, its note too, while it goes to the Trash: directly
// inside the store's delete, or, where the store refuses to delete noted cards, after that
// refusal and before the scripting peer's delete. The card goes only as the Trash keeps it, with
// the newer note.
TEST_P(DeleteNoted, TheTrashKeepsTheNewerVersionWithItsNewerNote)
{
    const bool throughPeer = GetParam();
    refuseNotedCards(throughPeer);
    const QString solID = SolID::generate();
    const QString goneFile = QStringLiteral("local/ann.vcf");
    const QString gone = addAt(
        goneFile, annLee + QStringList{cell, QStringLiteral("item90.URL:") + anchor(solID, true).urlString()});
    run(real->setNote(QStringLiteral("Old note."), {gone}));
    load();

    std::atomic<bool> fired = false;
    const auto write = [&](const QString& id) {
        if (id == gone && !fired.exchange(true))
            putCard(goneFile,
                    annLee
                        + QStringList{cell, nickname, QStringLiteral("item90.URL:") + anchor(solID, true).urlString(),
                                      QStringLiteral("NOTE:Newer note from the phone.")});
    };
    if (throughPeer)
        SystemAddressBook::setBeforePeerDeleteHookForTesting(write);
    else
        SystemAddressBook::setBeforeDeleteHookForTesting(write);
    run(list->edits().moveToTrash({gone}));

    ASSERT_TRUE(fired);
    EXPECT_FALSE(exists(gone));
    const QList<TrashLines> got = trashed(solID);
    ASSERT_EQ(got.size(), 1);
    const QStringList card = got.first().second.value(0);
    EXPECT_TRUE(card.contains(nickname)) << card.join(" | ").toStdString();
    EXPECT_EQ(card.last(), QStringLiteral("note: Newer note from the phone.")) << card.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Routes, DeleteNoted, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ThroughThePeer" : "Direct"; });

class MoveNote : public ChangeRows
{
};

// The note a move merges onto the card it keeps is read once that card is
// written: a note another program gave the kept card meanwhile is merged in,
// not written over with the notes read before.
TEST_F(MoveNote, ANoteWrittenWhileTheKeptCardIsWrittenIsMergedIn)
{
    const QString solID = SolID::generate();
    const QString first = addAt(
        QStringLiteral("local/first.vcf"),
        annLee + QStringList{cell, QStringLiteral("item90.URL:") + anchor(solID, true).urlString()});
    const QStringList keptLines = annLee + QStringList{QStringLiteral("item90.URL:") + anchor(solID).urlString()};
    const QString keptID = addAt(QStringLiteral("work/kept.vcf"), keptLines);
    run(real->setNote(QStringLiteral("Met at the fair."), {first}));
    load();

    std::atomic<bool> fired = false;
    SystemAddressBook::setBeforeWriteHookForTesting([&](const QString& id) {
        if (id == keptID && !fired.exchange(true))
            putCard(QStringLiteral("work/kept.vcf"), keptLines + QStringList{QStringLiteral("NOTE:Owes me lunch.")});
    });
    run(list->edits().move({first}, QStringLiteral("work"), false));
    SystemAddressBook::setBeforeWriteHookForTesting({});

    ASSERT_TRUE(fired);
    EXPECT_EQ(noteOf(keptID), QStringLiteral("Met at the fair.\n\nOwes me lunch."));
    EXPECT_FALSE(exists(first));
    // The card of the account left goes to the Trash with its own note.
    const QList<TrashLines> trashedNow = trashed(solID);
    ASSERT_EQ(trashedNow.size(), 1);
    EXPECT_EQ(trashedNow.first().second.value(0).last(), QStringLiteral("note: Met at the fair."));
}

} // namespace
