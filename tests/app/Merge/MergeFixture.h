#pragma once
// A merge on a real store and cloud folder: accounts Home and Work and the
// group A = Ann (Home, 7 fields), B = Ann (Work, 9), C = Ann (Home, 9), with
// the notes "Met at conf.\n", "  Met at conf." and "Likes tea".
#include "SolContacts/Merge/MergeModel.h"
#include "tests/common/TempDir.h"
#include "tests/common/Wait.h"
#include "tests/kit/PeopleList/EditsFixture.h"

#include <QTest>

namespace sol::test {

class MergeFixture : public EditsFixture
{
protected:
    MergeFixture()
        : photoStore(
            std::make_shared<ContactPhotos>(cloud + QStringLiteral("/Documents"), ContactPhotos::Root::documents))
    {
        list->edits().setTrash(makeTrash());
        // Setting the Trash lists it in the background; the Trash's queue runs
        // one call at a time, so this waits for that listing too, and no test
        // ends while it still runs.
        run(list->edits().loadTrash());
    }

    void addGroup(const std::optional<SolID::Anchor>& anchorA = std::nullopt,
                  const std::optional<SolID::Anchor>& anchorC = std::nullopt)
    {
        a = addCard(QStringLiteral("home"),
                    {"N:Abbot;  ;;;", "FN:Ann Abbot", "TEL;TYPE=CELL:111", "EMAIL;TYPE=HOME:ann@a.test", "ORG:Tandrill",
                     "TITLE:Clerk", "URL:https://a.test"},
                    anchorA);
        b = addCard(QStringLiteral("work"), {"N:Abbot;Ann;;;", "FN:Ann Abbot", "TEL;TYPE=WORK:222", "TEL;TYPE=CELL:111",
                                             "EMAIL;TYPE=WORK:ann@b.test", "ORG:Tandrill", "TITLE:Buyer",
                                             "NICKNAME:Annie", "ADR;TYPE=WORK:;;1 Main St;Springfield;IL;62701;USA"});
        c = addCard(QStringLiteral("home"),
                    {"N:Abbot;Anna;;;", "FN:Ann Abbot", "TEL;TYPE=HOME:333", "EMAIL;TYPE=HOME:ann@c.test",
                     "EMAIL;TYPE=HOME:ann@a.test", "ORG:Orrin", "TITLE:Lead", "URL:https://c.test", "NICKNAME:Nan"},
                    anchorC);
        run(book->setNote(QStringLiteral("Met at conf.\n"), {a}));
        run(book->setNote(QStringLiteral("  Met at conf."), {b}));
        run(book->setNote(QStringLiteral("Likes tea"), {c}));
        load();
    }

    DuplicateGroup group(const QStringList& cards) const
    {
        DuplicateGroup g;
        for (const QString& card : cards)
            g.people << personOf(card);
        g.reasons << QStringLiteral("same name");
        return g;
    }

    // A model over the cards, loaded for its chosen primary.
    std::unique_ptr<MergeModel> model(const QStringList& cards, bool withStore = true)
    {
        auto m = std::make_unique<MergeModel>(
            *list, [this, withStore] { return withStore ? photoStore : nullptr; }, group(cards),
            [this](const QString& id) { merged << id; });
        m->choosePrimary();
        settle(*m);
        return m;
    }

    static void settle(const MergeModel& m)
    {
        EXPECT_TRUE(QTest::qWaitFor([&m] { return !m.loading() && !m.working(); }, sol::test::patienceMs));
    }

    static void mergeNow(MergeModel& m)
    {
        m.merge();
        EXPECT_TRUE(QTest::qWaitFor([&m] { return !m.working(); }, sol::test::patienceMs));
    }

    QStringList emailsOf(const QString& cardID) const
    {
        QStringList out;
        for (const auto& e : read(cardID).emailAddresses())
            out << e.value;
        return out;
    }

    // Every file of the address book with its bytes.
    QMap<QString, QByteArray> files() const { return test::filesBelow(root); }

    std::shared_ptr<ContactPhotos> photoStore;
    QString a, b, c;
    QStringList merged;
};

} // namespace sol::test
