// The merge sheet, open over three cards of Ann Lee (the kept card and an
// extra one in Work, one in Home), meets a sync tool's write of one of them;
// the user chooses by keys and clicks and presses Merge. The kept cards and
// the Trash are exactly what each case says: the sheet's choices go onto
// the cards as they are when the merge writes, what the sync tool wrote
// stays, and a note changed on both sides keeps the card's version in the
// Trash.
#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Merge/MergeResultView.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "tests/common/Wait.h"
#include "tests/kit/PeopleList/ChangeRows.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace sol;
using namespace sol::test;

namespace {

// The fixture writes and loads three cards, and openSheet() reads them into a sheet. Each case
// then rewrites one card file with putCard(), so the sheet holds an older reading when Merge is
// pressed. Rewriting before opening would leave nothing to reconcile. The results are compared as
// whole files and whole Trash entries, so a lost, doubled or misplaced line shows. The solID is
// read only after the merge, which gives the cards their link, and fileLines() and trashed() take
// it because that id differs on every run.
const QString keptFile = QStringLiteral("work/kept.vcf");
const QString extraFile = QStringLiteral("work/extra.vcf");
const QString homeFile = QStringLiteral("home/other.vcf");

const QStringList annLee{QStringLiteral("N:Lee;Ann;;;"), QStringLiteral("FN:Ann Lee")};
// The fullest of the three, which makes it the primary. The extra card shares its account and so
// is the one given up.
const QStringList keptLines = annLee + QStringList{QStringLiteral("TEL;TYPE=HOME:(312) 555-0100"),
                                                   QStringLiteral("EMAIL;TYPE=INTERNET:ann@work.test"),
                                                   QStringLiteral("ORG:Tandrill")};
// This number is on no other card, so finding it on a kept card shows that it was carried over.
const QStringList extraLines = annLee + QStringList{QStringLiteral("TEL;TYPE=CELL:(312) 555-0300")};
const QStringList homeLines = annLee + QStringList{QStringLiteral("EMAIL;TYPE=INTERNET:ann@home.test")};

class MergeSheetChange : public ChangeRows
{
protected:
    MergeSheetChange()
        : photoStore(
            std::make_shared<ContactPhotos>(cloud + QStringLiteral("/Documents"), ContactPhotos::Root::documents))
    {
        run(list->edits().loadTrash());
        keptID = addAt(keptFile, keptLines);
        extraID = addAt(extraFile, extraLines);
        homeID = addAt(homeFile, homeLines);
        // openSheet() looks the three ids up with personOf(), which needs the loaded list.
        load();
    }

    // The sheet over the three people, read and shown.
    MergeSheet* openSheet()
    {
        // Put together by hand, so these cases do not depend on how duplicates are found.
        DuplicateGroup g;
        for (const QString& id : {keptID, extraID, homeID})
            g.people << personOf(id);
        g.reasons << QStringLiteral("same name");
        auto* m = new MergeModel(
            *list, [this] { return photoStore; }, g, [](const QString&) {}, &owner);
        MergeSheet* sheet = MergeSheet::present(m, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([m] { return !m->loading(); }, patienceMs));
        // Events queued by the end of the load run first, then flush() brings the result view up
        // to date, so that its editors are there to be typed into.
        QCoreApplication::processEvents();
        sheet->resultView()->flush();
        return sheet;
    }
    // Types into a line of the result: the field's text chosen whole first.
    static void typeInto(QWidget* edit, const QString& text)
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        // With everything selected, the first key replaces the old text instead of adding to it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
    // Presses Merge and waits for the merge to end; its message, if any.
    QString pressMerge(MergeSheet* sheet)
    {
        // A merge that succeeds closes the sheet and can delete the model while this waits, so the
        // model is held by a pointer that turns null.
        QPointer<MergeModel> model = sheet->model();
        QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model || !model->working(); }, patienceMs));
        // The list may still have work queued after the merge itself, and the files are compared
        // only once that is done.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->work().idle(); }, patienceMs));
        // A model that is gone has merged, so it counts as no message. One that failed is still
        // there to tell why.
        return model ? model->errorMessage().value_or(QString()) : QString();
    }

    std::shared_ptr<ContactPhotos> photoStore;
    // Owns the models. It is declared after photoStore and so destroyed before it, taking any
    // remaining model along first.
    QObject owner;
    QString keptID, extraID, homeID;
};

TEST_F(MergeSheetChange, APhoneAndANoteTheSyncToolAddedToTheKeptCardAreOnBothKeptCards)
{
    MergeSheet* sheet = openSheet();
    // The sheet has already read the card without this number and note, so they can reach the
    // result only if the merge looks at the card again.
    putCard(keptFile, keptLines + QStringList{QStringLiteral("TEL;TYPE=CELL:(312) 555-0177"),
                                              QStringLiteral("NOTE:Written on the phone")});
    // An edit to a field the sync tool did not touch, so both sides have changed something and
    // neither may undo the other.
    typeInto(sheet->resultView()->fieldEdit(&ContactDraft::nickname), QStringLiteral("Nan"));
    ASSERT_EQ(pressMerge(sheet), QString());
    const QString solID = personOf(keptID).solID().value_or(QString());

    // The card's own numbers come first, 0100 and the new 0177, then 0300 from the extra card. The
    // Home email follows the Work one in the same way.
    EXPECT_EQ(fileLines(keptFile, solID), (QStringList{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0177", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "ORG:Tandrill", "NOTE:Written on the phone", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"}));
    // The same details as on the Work card, though the lines stand in another order. Only the kept
    // Work card's link ends in ?p=1.
    EXPECT_EQ(fileLines(homeFile, solID), (QStringList{"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "ORG:Tandrill", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0177", "TEL;TYPE=CELL:(312) 555-0300", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts", "NOTE:Written on the phone"}));
    EXPECT_EQ(noteOf(keptID), QStringLiteral("Written on the phone"));
    EXPECT_EQ(noteOf(homeID), QStringLiteral("Written on the phone"));
    // Only the extra card, as it was.
    EXPECT_EQ(trashed(solID), (QList<TrashLines>{{"Ann Lee", {QStringList{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}}));
}

TEST_F(MergeSheetChange, ANoteTypedWhileTheSyncToolWroteOneIsWrittenAndTheCardsNoteIsInTheTrash)
{
    MergeSheet* sheet = openSheet();
    putCard(keptFile, keptLines + QStringList{QStringLiteral("NOTE:Written on the phone")});
    QPlainTextEdit* note = sheet->resultView()->noteEditor();
    ASSERT_TRUE(note);
    // The sheet opened with no note, so now the user and the sync tool have each written one where
    // there was none. The typed one wins.
    typeInto(note, QStringLiteral("Met at the fair"));
    ASSERT_EQ(pressMerge(sheet), QString());
    const QString solID = personOf(keptID).solID().value_or(QString());

    EXPECT_EQ(fileLines(keptFile, solID), (QStringList{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "ORG:Tandrill", "NOTE:Met at the fair", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"}));
    EXPECT_EQ(noteOf(keptID), QStringLiteral("Met at the fair"));
    EXPECT_EQ(noteOf(homeID), QStringLiteral("Met at the fair"));
    // The kept card with the sync tool's note, then the extra card.
    EXPECT_EQ(trashed(solID), (QList<TrashLines>{{"Ann Lee (earlier Work card)", {QStringList{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0300", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@home.test", "ORG:Tandrill", "NOTE:Written on the phone", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts", "note: Written on the phone"}}},
                                                  {"Ann Lee", {QStringList{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0300"}}}}));
    // The user was not asked about the replaced note, so this notice tells them where to find it.
    EXPECT_EQ(list->statusNotice(),
              QStringLiteral("Kept the Work card's earlier version in the Trash: it held details the merge replaced."));
}

TEST_F(MergeSheetChange, WhatTheSyncToolWroteToTheExtraCardIsCarriedWithoutItsOldNumber)
{
    MergeSheet* sheet = openSheet();
    // Built from annLee and not from extraLines, so 0300 is gone from the card, while the open
    // sheet still lists it.
    putCard(extraFile, annLee + QStringList{QStringLiteral("TEL;TYPE=CELL:(312) 555-0399"),
                                            QStringLiteral("EMAIL;TYPE=INTERNET:ann@extra.test")});
    typeInto(sheet->resultView()->fieldEdit(&ContactDraft::nickname), QStringLiteral("Nan"));
    ASSERT_EQ(pressMerge(sheet), QString());
    const QString solID = personOf(keptID).solID().value_or(QString());

    // 0399 takes the place of 0300, which must not come back from the sheet's older reading. The
    // emails run by card: kept, extra, Home.
    EXPECT_EQ(fileLines(keptFile, solID), (QStringList{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0399", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@extra.test", "EMAIL;TYPE=INTERNET:ann@home.test", "ORG:Tandrill", "NICKNAME:Nan", "item1.URL:solcontacts://c/<id>?p=1", "item1.X-ABLABEL:Solmira Contacts"}));
    EXPECT_EQ(fileLines(homeFile, solID), (QStringList{"N:Lee;Ann;;;", "FN:Ann Lee", "EMAIL;TYPE=INTERNET:ann@work.test", "EMAIL;TYPE=INTERNET:ann@extra.test", "EMAIL;TYPE=INTERNET:ann@home.test", "NICKNAME:Nan", "ORG:Tandrill", "TEL;TYPE=HOME:(312) 555-0100", "TEL;TYPE=CELL:(312) 555-0399", "item1.URL:solcontacts://c/<id>", "item1.X-ABLABEL:Solmira Contacts"}));
    // The Trash gets the extra card as the sync tool left it, not as the sheet first read it.
    EXPECT_EQ(trashed(solID), (QList<TrashLines>{{"Ann Lee", {QStringList{"N:Lee;Ann;;;", "FN:Ann Lee", "TEL;TYPE=CELL:(312) 555-0399", "EMAIL;TYPE=INTERNET:ann@extra.test"}}}}));
}

} // namespace
