/*
 * Checks how a label is marked as former with a leading "ex-", how the mark is taken off again,
 * and how entries are sorted by it. Labels go through former() and the result through restored(),
 * which must give back the predefined label for a fixed set of nine and plain text for others. The
 * sorting test relies on the same mark, read through a callback that supplies the label of an
 * entry.
 */
#include "SolContactsKit/Model/ExLabel.h"

#include "Platform/ContactStore/Labels.h"

#include <gtest/gtest.h>

using namespace sol;

TEST(ExLabel, FormerLabelsBeginWithTheMarkInAnyCase)
{
    for (const char* yes : {"ex-", "ex-work", "EX-WORK", "Ex-Home"})
        EXPECT_TRUE(ExLabel::isFormer(yes)) << yes;
    // The hyphen is required and the mark must be at the very start, so a leading blank already
    // makes the label a current one.
    for (const char* no : {"", "ex", "exwork", "ex work", " ex-work", "_$!<Work>!$_"})
        EXPECT_FALSE(ExLabel::isFormer(no)) << no;
}

TEST(ExLabel, FormerAndRestoredAreInverseForTheRestorableLabels)
{
    // The expected text is built from the display name, because former() puts the mark before that
    // name and not before the stored label.
    const QString workName = labels::displayName(labels::work);
    EXPECT_EQ(ExLabel::former(labels::work), "ex-" + workName);
    EXPECT_EQ(ExLabel::former(""), "ex-other");
    EXPECT_EQ(ExLabel::former("Office"), "ex-Office");
    EXPECT_EQ(ExLabel::former("EX-work"), "EX-work"); // no second mark

    for (const QString& label : {labels::phoneMobile, labels::phoneIPhone, labels::home, labels::work, labels::other,
                                 labels::phoneMain, labels::emailICloud, labels::urlHomePage, labels::school}) {
        SCOPED_TRACE(label.toStdString());
        const QString formerLabel = ExLabel::former(label);
        EXPECT_TRUE(ExLabel::isFormer(formerLabel));
        EXPECT_EQ(ExLabel::restored(formerLabel), label);
        // Restoring ignores the case of the name as well as of the mark, and still yields the
        // exact predefined label.
        EXPECT_EQ(ExLabel::restored(formerLabel.toUpper()), label);
    }
    // An empty label does not survive the round trip: it becomes "ex-other" and returns as the
    // predefined other label.
    EXPECT_EQ(ExLabel::restored(ExLabel::former("")), labels::other);
}

TEST(ExLabel, RestoredFallsBackToACustomLabel)
{
    struct Row
    {
        QString label;
        QString restored;
    };
    const QString faxName = labels::displayName(labels::phoneWorkFax);
    // Only one mark is removed per call, so "ex-ex-work" becomes "ex-work" and is still former. A
    // bare "ex-" leaves an empty label.
    const Row rows[] = {
        {"ex-Office", "Office"},
        {"ex-", ""},
        {"_$!<Work>!$_", "_$!<Work>!$_"}, // not former: unchanged
        {"Office", "Office"},
        // A predefined label outside the restorable nine comes back as a
        // custom label holding its display name.
        {ExLabel::former(labels::phoneWorkFax), faxName},
        {"ex-ex-work", "ex-work"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ExLabel::restored(r.label), r.restored) << r.label.toStdString();
}

TEST(ExLabel, CurrentEntriesComeBeforeFormerOnes)
{
    struct Entry
    {
        QString label;
        int n;
    };
    const QList<Entry> entries = {{"home", 1}, {"ex-work", 2}, {"mobile", 3}, {"EX-HOME", 4}, {"", 5}};
    // The split is stable: 1, 3 and 5 keep their order, then 2 and 4 keep theirs. The empty label
    // of entry 5 counts as current.
    const QList<Entry> sorted = ExLabel::currentFirst(entries, [](const Entry& e) { return e.label; });
    QList<int> order;
    for (const Entry& e : sorted)
        order << e.n;
    EXPECT_EQ(order, QList<int>({1, 3, 5, 2, 4}));
    EXPECT_TRUE(ExLabel::currentFirst(QList<Entry>{}, [](const Entry& e) { return e.label; }).isEmpty());
}
