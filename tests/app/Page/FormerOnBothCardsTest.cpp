// A date and a related name marked former on the page of a person with a
// card in two accounts, from the row's menu with the mouse: the mark reaches
// the entry of that value on both card files, and the date only the second
// card holds keeps its label there.
#include "Platform/ContactStore/ContactStore.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContactsKit/Model/SolID.h"
#include "tests/app/Page/OneCardPaneFixture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

namespace sol::test {
namespace {

// Two card files carrying one shared generated id are set up as one person, whose rows are then
// marked through the real menu. The constructor writes the cards and shows the pane; the test
// finds a row with firstRow(), clicks through choose(), waits for the write to end and the page to
// show the new label, and only then reads both accounts back with othersIn(). The pane, the
// person's id and the store's root come from the base fixture and are shared by these steps.
class FormerOnBothCardsTest : public OneCardPaneFixture
{
protected:
    FormerOnBothCardsTest()
    {
        const QString anchorID = SolID::generate();
        SolID::Anchor primary(anchorID, false, std::nullopt);
        primary.primary = true;
        const SolID::Anchor second(anchorID, false, std::nullopt);
        // The group numbers differ on purpose: item2 is a date here but the related name on the
        // home card, so a mark carried across by group number or position would land on the wrong
        // entry.
        writeFile("work/rhea.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Stone;Rhea;;;\r\nFN:Rhea Stone\r\n"
                                   "item1.X-ABDATE:2001-06-01\r\nitem1.X-ABLabel:_$!<Anniversary>!$_\r\n"
                                   "item2.X-ABDATE:1998-03-02\r\nitem2.X-ABLabel:first met\r\n"
                                   "item3.X-ABRELATEDNAMES:Cy Stone\r\nitem3.X-ABLabel:_$!<Spouse>!$_\r\n"
                                   "item90.URL:"
                                       + second.urlString().toUtf8() + "\r\nEND:VCARD\r\n");
        showCard("home/rhea.vcf",
                 "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Stone;Rhea;;;\r\nFN:Rhea Stone\r\n"
                 "item1.X-ABDATE:2001-06-01\r\nitem1.X-ABLabel:_$!<Anniversary>!$_\r\n"
                 "item2.X-ABRELATEDNAMES:Cy Stone\r\nitem2.X-ABLabel:_$!<Spouse>!$_\r\n"
                 "item90.URL:"
                     + primary.urlString().toUtf8() + "\r\nEND:VCARD\r\n",
                 "Rhea Stone", {520, 1000});
        // The clicks go through the window's handle, which exists only once the pane has been
        // shown.
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }

    // Rhea's card in the account: each date's and related name's label and
    // value, as the store reads its file now.
    QStringList othersIn(const QString& account) const
    {
        // A new store on each call reads the files, not what the page or list holds in memory.
        for (const Contact& c :
             ContactStore(root).unifiedContacts(ContactPredicate::inContainer(account), ContactKeys::all()))
            if (c.givenName() == "Rhea") {
                QStringList out;
                // The year is left out and nothing is padded, so 2001-06-01 reads "6-1". Month and
                // day are dereferenced unchecked, so each date on the card must have both.
                for (const auto& d : c.dates())
                    out << d.label.value_or(QString()) + QStringLiteral(" %1-%2").arg(*d.value.month).arg(*d.value.day);
                for (const auto& r : c.contactRelations())
                    out << r.label.value_or(QString()) + " " + r.value.name;
                return out;
            }
        ADD_FAILURE() << "no card in " << account.toStdString();
        return {};
    }

    // Gives null when no panel of that title has a row, so callers check before use.
    FieldRow* firstRow(const QString& title) const
    {
        for (FieldPanel* p : pane->page()->panels())
            if (p->title() == title && !p->rows().isEmpty())
                return p->rows().first();
        return nullptr;
    }

    // Strips the invisible direction isolates (U+2068, U+2069) that would make equal-looking
    // titles compare unequal.
    static QString bare(QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); }

    // Right-clicks the row's label through the window and chooses the menu
    // item with the mouse.
    static bool choose(FieldRow* row, const QString& title)
    {
        QLabel* label = row->labelView();
        QWidget* top = label->window();
        QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, label->mapTo(top, label->rect().center()));
        QMenu* menu = nullptr;
        // A timeout returns false without recording a failure; the caller's assertion reports it.
        if (!QTest::qWaitFor(
                [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                sol::test::patienceMs))
            return false;
        for (QAction* a : menu->actions())
            if (bare(a->text()) == title) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return true;
            }
        ADD_FAILURE() << "no item " << title.toStdString();
        // A menu left open would take the clicks that follow.
        menu->close();
        return false;
    }
};

TEST_F(FormerOnBothCardsTest, AMarkMadeOnThePageReachesTheEntryOfThatValueOnBothCards)
{
    // Unless the two cards are joined, a mark could not be expected on both.
    ASSERT_EQ(list().person(id)->memberIDs().size(), 2);
    struct Case
    {
        const char* panel;
        const char* shown; // the row's label
    };
    for (const Case& c : {Case{"Dates", "anniversary"}, Case{"Related", "spouse"}}) {
        SCOPED_TRACE(c.panel);
        const QString panel = QString::fromLatin1(c.panel);
        const QString shown = QString::fromLatin1(c.shown);
        FieldRow* row = firstRow(panel);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(cardtext::valueOf(row->labelView()), shown);
        ASSERT_TRUE(choose(row, "Mark as Former (ex-" + shown + ")"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->editRouter()->writes().busy(id); }, sol::test::patienceMs));
        finishStartedWork();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Looked up afresh on each poll, because the row found before the write may have
                // been replaced by the reload.
                FieldRow* now = firstRow(panel);
                return now && cardtext::valueOf(now->labelView()) == "ex-" + shown;
            },
            sol::test::patienceMs));
        EXPECT_FALSE(list().actionError().has_value());
    }
    EXPECT_EQ(othersIn("home"), (QStringList{"ex-anniversary 6-1", "ex-spouse Cy Stone"}));
    // Dates come before related names, as othersIn() lists them.
    EXPECT_EQ(othersIn("work"), (QStringList{"ex-anniversary 6-1", "first met 3-2", "ex-spouse Cy Stone"}));
}

} // namespace
} // namespace sol::test
