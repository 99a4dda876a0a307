// Former marks on the rows the page cannot edit (dates, related names,
// social and messaging entries), on a real address book: the row's menu
// opened with a right click, the item chosen with the mouse, the label on
// disk and the row's look after the reload.
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Widgets/CardText.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

namespace sol::test {
namespace {

class FormerRowsTest : public AppFixture
{
protected:
    FormerRowsTest()
    {
        writeFile("home/rhea.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Stone;Rhea;;;\r\nFN:Rhea Stone\r\n"
                                   "TEL;TYPE=CELL:555 0101\r\n"
                                   "item1.X-ABDATE:2001-06-01\r\nitem1.X-ABLabel:_$!<Anniversary>!$_\r\n"
                                   "item2.X-ABRELATEDNAMES:Cy Stone\r\nitem2.X-ABLabel:_$!<Spouse>!$_\r\n"
                                   "X-SOCIALPROFILE;TYPE=tumblr;X-USER=rheas:https://rheas.tumblr.example\r\n"
                                   "IMPP;X-SERVICE-TYPE=Jabber;TYPE=HOME:xmpp:rhea@jabber.example\r\n"
                                   "END:VCARD\r\n");
        tasks::waitFor(list().load());
        id = idOf("Rhea Stone");
        pane = std::make_unique<PersonPane>(list(), actions);
        pane->resize(520, 1000);
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        pane->showPerson(*list().person(id));
        EXPECT_TRUE(QTest::qWaitFor([&] { return pane->shownCard().has_value(); }, sol::test::patienceMs));
    }

    FieldRow* firstRow(const QString& title) const
    {
        for (FieldPanel* p : pane->page()->panels())
            if (p->title() == title && !p->rows().isEmpty())
                return p->rows().first();
        return nullptr;
    }

    // Right-clicks the row's label through the window, as the window system
    // delivers a click, and returns the menu that opens.
    static QMenu* openMenu(FieldRow* row)
    {
        QLabel* label = row->labelView();
        QWidget* top = label->window();
        QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, label->mapTo(top, label->rect().center()));
        QMenu* menu = nullptr;
        const bool opened = QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
            sol::test::patienceMs);
        return opened ? menu : nullptr;
    }

    static QString bare(QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); }

    static QStringList titles(const QMenu* menu)
    {
        QStringList out;
        for (const QAction* a : menu->actions())
            out.append(a->isSeparator() ? QStringLiteral("--") : bare(a->text()));
        return out;
    }

    static void click(QMenu* menu, const QString& title)
    {
        for (QAction* a : menu->actions())
            if (bare(a->text()) == title) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        ADD_FAILURE() << "no item " << title.toStdString();
        menu->close();
    }

    // The label the card file holds now for the entry shown in the row.
    QString labelOnDisk(const QString& entryID) const
    {
        const Contact c = ContactStore(root).unifiedContact(id, ContactKeys::all());
        const auto find = [&](const auto& entries) -> std::optional<QString> {
            for (const auto& e : entries)
                if (e.identifier == entryID)
                    return e.label.value_or(QString());
            return std::nullopt;
        };
        for (const auto& label :
             {find(c.dates()), find(c.contactRelations()), find(c.socialProfiles()), find(c.instantMessageAddresses())})
            if (label)
                return *label;
        return QStringLiteral("(no such entry)");
    }

    // Waits until the person's writes have ended and the page shows the
    // panel's row with this label.
    bool reloadedWith(const QString& title, const QString& rowLabel)
    {
        const bool written = QTest::qWaitFor([&] { return !pane->editRouter()->writes().busy(id); },
                                             sol::test::patienceMs);
        finishStartedWork();
        return written
               && QTest::qWaitFor(
                   [&] {
                       FieldRow* row = firstRow(title);
                       return row && cardtext::valueOf(row->labelView()) == rowLabel;
                   },
                   sol::test::patienceMs);
    }

    // Fainter than the page's text: the former look.
    static bool looksFormer(const FieldRow* row)
    {
        const QColor value = row->valueView()->palette().color(QPalette::WindowText);
        return value != row->palette().color(QPalette::WindowText);
    }

    DetailActions actions;
    std::unique_ptr<PersonPane> pane;
    QString id;
};

TEST_F(FormerRowsTest, RowsWithoutAKindAreMarkedFormerAndCurrentAgainFromTheirMenu)
{
    struct Case
    {
        const char* panel;
        const char* shown;     // the row's label before
        QString formerOnDisk;  // the entry's label once former
        QString currentOnDisk; // and once current again
        bool overflows;        // the former label is wider than its column
    };
    const Case cases[] = {
        {"Dates", "anniversary", "ex-anniversary", labels::dateAnniversary, true},
        {"Related", "spouse", "ex-spouse", "_$!<Spouse>!$_", false},
        // Shown under the service's name; the entry's own label had none.
        {"Social", "tumblr", "ex-other", labels::other, false},
        {"Messaging", "Jabber", "ex-home", labels::home, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        const QString panel = QString::fromLatin1(c.panel);
        const QString shown = QString::fromLatin1(c.shown);
        FieldRow* row = firstRow(panel);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(cardtext::valueOf(row->labelView()), shown);
        const QString entry = row->row()->item.id;
        ASSERT_FALSE(entry.isEmpty());
        EXPECT_FALSE(looksFormer(row));

        // Neither edited nor deleted here: only the mark and Copy.
        QMenu* menu = openMenu(row);
        ASSERT_NE(menu, nullptr);
        const QString markFormer = "Mark as Former (ex-" + shown + ")";
        EXPECT_EQ(titles(menu), QStringList({markFormer, "Copy"}));
        click(menu, markFormer);
        ASSERT_TRUE(reloadedWith(panel, "ex-" + shown));
        EXPECT_EQ(labelOnDisk(entry), c.formerOnDisk);
        EXPECT_FALSE(list().actionError().has_value());
        row = firstRow(panel);
        EXPECT_EQ(row->row()->item.id, entry);
        EXPECT_TRUE(looksFormer(row));
        // A label too long for its column ends in an ellipsis, not mid-letter.
        EXPECT_EQ(bare(row->labelView()->text()).endsWith(QChar(0x2026)), c.overflows)
            << row->labelView()->text().toStdString();

        menu = openMenu(row);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(titles(menu), QStringList({"Mark as Current", "Copy"}));
        click(menu, "Mark as Current");
        ASSERT_TRUE(reloadedWith(panel, shown));
        EXPECT_EQ(labelOnDisk(entry), c.currentOnDisk);
        EXPECT_FALSE(looksFormer(firstRow(panel)));
    }
}

} // namespace
} // namespace sol::test
