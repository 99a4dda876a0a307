// A relabel chosen in a row's menu on the contact page while another device
// rewrites the card: the menu is open on the entry as the page showed it,
// the sync tool writes the card anew, the page shows what it wrote, and only
// then is the item chosen. The relabel changes the label only: it lands on
// the entry as the card holds it now (a date, related name, social or
// messaging entry whose value was rewritten; a number written another way,
// kept in the card's form), or, where the device relabelled that entry
// too, the user's label is written and the card as the device left it is
// kept in the Trash with a notice. Each case ends with the exact entry lines
// on disk.
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/app/AppFixture.h"
#include "tests/app/Page/CardLines.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <vector>

namespace sol::test {
namespace {

const QStringList nameLines = {"N:Lane;Kaia;;;", "FN:Kaia Lane"};

// The card's lines the cases look at: numbers, dates, related names, social
// and messaging entries and their labels.
QStringList entryLines(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines) {
        const QString name =
            line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(';'), 0, 0).section(QLatin1Char('.'), -1).toUpper();
        for (const char* kind : {"TEL", "X-ABDATE", "X-ABRELATEDNAMES", "X-SOCIALPROFILE", "IMPP", "X-ABLABEL"})
            if (name == QLatin1String(kind))
                out << line;
    }
    return out;
}

struct Case
{
    const char* name;
    // The card's entries, and the panel and row the user acts on.
    QStringList card;
    const char* panel;
    // "Mark as Former", "Mark as Current", or "Label/<label>".
    QString choice;
    // The card as the sync tool writes it while the menu is open.
    QStringList synced;
    // The entry lines on disk afterwards.
    QStringList expected;
    // The card as the sync tool left it is kept in the Trash, with a notice.
    bool kept = false;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const QStringList anniversary = {"item1.X-ABDATE:2011-06-04", "item1.X-ABLabel:_$!<Anniversary>!$_"};
const QStringList spouse = {"item2.X-ABRELATEDNAMES:Cy Stone", "item2.X-ABLabel:_$!<Spouse>!$_"};
const QString social = "X-SOCIALPROFILE;TYPE=tumblr;X-USER=kaias:https://kaias.tumblr.example";
const QString jabber = "IMPP;X-SERVICE-TYPE=Jabber;TYPE=HOME:xmpp:kaia@jabber.example";

std::vector<Case> cases()
{
    return {
        // Dates, related names, social and messaging entries: another value,
        // the same label; the mark goes onto the rewritten entry.
        {"FormerDateRewritten",
         anniversary,
         "Dates",
         "Mark as Former",
         {"item1.X-ABDATE:2011-06-05", "item1.X-ABLabel:_$!<Anniversary>!$_"},
         {"item1.X-ABDATE:2011-06-05", "item1.X-ABLABEL:ex-anniversary"}},
        {"CurrentDateRewritten",
         {"item1.X-ABDATE:2011-06-04", "item1.X-ABLabel:ex-anniversary"},
         "Dates",
         "Mark as Current",
         {"item1.X-ABDATE:2011-06-05", "item1.X-ABLabel:ex-anniversary"},
         {"item1.X-ABDATE:2011-06-05", "item1.X-ABLABEL:_$!<Anniversary>!$_"}},
        {"FormerSpouseRewritten",
         spouse,
         "Related",
         "Mark as Former",
         {"item2.X-ABRELATEDNAMES:Cyrus Stone", "item2.X-ABLabel:_$!<Spouse>!$_"},
         {"item2.X-ABRELATEDNAMES:Cyrus Stone", "item2.X-ABLABEL:ex-spouse"}},
        {"FormerSocialRewritten",
         {social},
         "Social",
         "Mark as Former",
         {"X-SOCIALPROFILE;TYPE=tumblr;X-USER=kaia.l:https://kaia-l.tumblr.example"},
         {"item1.X-SOCIALPROFILE;TYPE=tumblr;X-USER=kaia.l:https://kaia-l.tumblr.example", "item1.X-ABLABEL:ex-other"}},
        {"FormerMessagingRewritten",
         {jabber},
         "Messaging",
         "Mark as Former",
         {"IMPP;X-SERVICE-TYPE=Jabber;TYPE=HOME:xmpp:kaia.lane@jabber.example"},
         {"item1.IMPP;X-SERVICE-TYPE=Jabber:xmpp:kaia.lane@jabber.example", "item1.X-ABLABEL:ex-home"}},
        // The device gave the date another label: both relabelled it, the
        // user's label is written and the device's version kept.
        {"FormerDateRelabelledElsewhere",
         anniversary,
         "Dates",
         "Mark as Former",
         {"item1.X-ABDATE:2011-06-04", "item1.X-ABLabel:wedding"},
         {"item1.X-ABDATE:2011-06-04", "item1.X-ABLABEL:ex-anniversary"},
         true},
        // A number written another way: the relabel keeps the card's form.
        {"LabelUSNumberReformatted",
         {"TEL;TYPE=HOME:+1 (310) 555-1498"},
         "Phone",
         "Label/work",
         {"TEL;TYPE=HOME:+1 310-555-1498"},
         {"TEL;TYPE=WORK:+1 310-555-1498"}},
        {"FormerUSNumberReformatted",
         {"TEL;TYPE=HOME:+1 (310) 555-1498"},
         "Phone",
         "Mark as Former",
         {"TEL;TYPE=HOME:+1 310-555-1498"},
         {"item1.TEL:+1 310-555-1498", "item1.X-ABLABEL:ex-home"}},
        {"LabelUKNumberReformatted",
         {"TEL;TYPE=HOME:+44 20 7946 0958"},
         "Phone",
         "Label/work",
         {"TEL;TYPE=HOME:+442079460958"},
         {"TEL;TYPE=WORK:+442079460958"}},
        {"FormerUKNumberReformatted",
         {"TEL;TYPE=HOME:+44 20 7946 0958"},
         "Phone",
         "Mark as Former",
         {"TEL;TYPE=HOME:+442079460958"},
         {"item1.TEL:+442079460958", "item1.X-ABLABEL:ex-home"}},
    };
}

class RelabelMeetsSyncTest : public AppFixture, public ::testing::WithParamInterface<Case>
{
protected:
    ~RelabelMeetsSyncTest() override
    {
        finishStartedWork();
        win.reset();
    }

    QString cardPath() const { return root + QStringLiteral("/work/kaia.vcf"); }

    // The app on the card, its main window showing Kaia, a Trash of its
    // own, the store's folders watched as the app does once started.
    void start(const QStringList& entries)
    {
        ASSERT_TRUE(cardlines::write(cardPath(), nameLines + entries));
        tasks::waitFor(list().load());
        const QString folder = dir.filePath("cloud/Documents/Trash");
        QDir().mkpath(folder);
        trash = std::make_shared<ContactTrash>(folder);
        list().edits().setTrash(trash);
        win = window();
        win->resize(1000, 900);
        win->show();
        win->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
        pane = win->detailColumn()->personPane();
        list().loader().startWatching();
        id = idOf("Kaia Lane");
        win->navigation().setSelection(id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->shownCard() && pane->shownCard()->id() == id; }, patienceMs));
    }

    // Writes the card as the sync tool does and waits until the page shows
    // what it wrote.
    void syncWrite(const QStringList& entries)
    {
        const std::optional<ContactCard> before = pane->shownCard();
        ASSERT_TRUE(cardlines::write(cardPath(), nameLines + entries));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->shownCard() && pane->shownCard() != before; }, patienceMs));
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
        (void)QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                              patienceMs);
        return menu;
    }
    static QAction* actionIn(QMenu* menu, const QString& startsWith)
    {
        for (QAction* a : menu->actions())
            if (a->text().remove(QChar(0x2068)).remove(QChar(0x2069)).startsWith(startsWith))
                return a;
        return nullptr;
    }
    static void clickAction(QMenu* menu, QAction* action)
    {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
    // The item of the open menu; "Label/work" is Label ▸ work.
    static void choose(QMenu* menu, const QString& choice)
    {
        QAction* item = actionIn(menu, choice.section(QLatin1Char('/'), 0, 0));
        ASSERT_NE(item, nullptr) << choice.toStdString();
        clickAction(menu, item);
        if (!choice.contains(QLatin1Char('/')))
            return;
        QMenu* sub = item->menu();
        ASSERT_NE(sub, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isVisible(); }, patienceMs));
        QAction* label = actionIn(sub, choice.section(QLatin1Char('/'), 1));
        ASSERT_NE(label, nullptr) << choice.toStdString();
        clickAction(sub, label);
    }

    bool settle()
    {
        const bool done = QTest::qWaitFor([&] { return !pane->editRouter()->writes().busy(id); }, patienceMs);
        finishStartedWork();
        return done;
    }
    QStringList onDisk() const { return entryLines(cardlines::onDisk(cardPath()).value_or(QStringList{"(gone)"})); }
    QList<QStringList> inTrash() const
    {
        QList<QStringList> out;
        for (const cardlines::Kept& kept : cardlines::inTrash(trash))
            out << entryLines(kept.lines);
        return out;
    }

    std::unique_ptr<MainWindow> win;
    PersonPane* pane = nullptr;
    std::shared_ptr<ContactTrash> trash;
    QString id;
};

TEST_P(RelabelMeetsSyncTest, TheRelabelLandsOnTheEntryAsTheCardHoldsItNow)
{
    const Case& c = GetParam();
    start(c.card);
    FieldRow* row = firstRow(c.panel);
    ASSERT_NE(row, nullptr);
    QMenu* menu = openMenu(row);
    ASSERT_NE(menu, nullptr);
    QPointer<QMenu> open(menu);
    syncWrite(c.synced);
    ASSERT_TRUE(open);
    choose(menu, c.choice);
    ASSERT_TRUE(settle());

    EXPECT_EQ(onDisk(), c.expected);
    EXPECT_EQ(inTrash(), c.kept ? QList<QStringList>{entryLines(c.synced)} : QList<QStringList>());
    EXPECT_EQ(list().statusNotice().has_value(), c.kept) << list().statusNotice().value_or("").toStdString();
    EXPECT_FALSE(list().actionError().has_value()) << list().actionError().value_or("").toStdString();
}

INSTANTIATE_TEST_SUITE_P(, RelabelMeetsSyncTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sol::test
