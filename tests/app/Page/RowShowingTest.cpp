// A row of the contact page acts on the entries as the page showed them.
// The card holds two entries of one label (and one of another); the user
// acts on one of the two (types a new value, chooses a label or Mark as
// Former from its menu, deletes it) while a sync tool rewrites the card:
// it removes, changes or reformats the entry shown, or changes the other
// entry of that label. The page reads the card again before the user ends
// the action. The write is the user's one change of what the page showed,
// put onto the card as it is: the other entry of the label is never acted
// on, and each case ends with the exact entry lines on disk and the exact
// Trash (the card as the sync tool left it, only where both changed or the
// user changed what the sync tool removed).
//
// Then the app's own writes: a label chosen and at once a value typed on the
// same row, the page's reading of the card held until after the double
// click or let through between its two clicks; and the birthday deleted
// while another program changes it.
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/app/AppFixture.h"
#include "tests/app/Page/CardLines.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoroFuture>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPromise>
#include <QRegularExpression>
#include <QTest>
#include <vector>

namespace sol::test {
namespace {

enum class Kind { phone, email, address };
enum class Action { type, label, former, remove };
enum class Other { removesShown, changesShown, reformatsShown, changesOtherOfLabel };

const char* name(Kind k)
{
    switch (k) {
    case Kind::phone: return "phone";
    case Kind::email: return "email";
    case Kind::address: return "address";
    }
    return "";
}
const char* name(Action a)
{
    switch (a) {
    case Action::type: return "type";
    case Action::label: return "label";
    case Action::former: return "former";
    case Action::remove: return "delete";
    }
    return "";
}
const char* name(Other o)
{
    switch (o) {
    case Other::removesShown: return "removesShown";
    case Other::changesShown: return "changesShown";
    case Other::reformatsShown: return "reformatsShown";
    case Other::changesOtherOfLabel: return "changesOtherOfLabel";
    }
    return "";
}

// One kind's entries on the card, and what each case does with them.
struct KindCase
{
    const char* panel;
    const char* deleteAction;
    // The other entry of the label, the one the user acts on, one of another label.
    QString other;
    QString shown;
    QString third;
    // The shown entry as the sync tool changes or reformats it, the other
    // entry as it changes it.
    QString shownChanged;
    QString shownReformatted;
    QString otherChanged;
    // What the user types, and the row value it starts from.
    QString typed;
    QString shownValue;
    // The entry the user acts on as written after a label or former change
    // (its parameters as the store writes them).
    QStringList labelled;
    QStringList formerLines;
    // The typed value as written.
    QString typedLine;
    // The same three written anew, where the sync tool removed the entry.
    QStringList labelledAnew{};
    QStringList formerAnew{};
    QString typedAnew{};
};

KindCase kindCase(Kind k)
{
    switch (k) {
    case Kind::phone:
        return {"Phone",
                "Delete Phone",
                "TEL;TYPE=HOME:+1 310-555-9833",
                "TEL;TYPE=HOME:+1 310-555-1498",
                "TEL;TYPE=CELL:+1 310-555-0163",
                "TEL;TYPE=HOME:+1 310-555-1499",
                "TEL;TYPE=HOME:(310) 555 1498",
                "TEL;TYPE=HOME:+1 310-555-9834",
                "+1 310 555 7001",
                "+1 310-555-1498",
                {"TEL;TYPE=WORK:+1 310-555-1498"},
                {"item1.TEL:+1 310-555-1498", "item1.X-ABLABEL:ex-home"},
                "TEL;TYPE=HOME:+1 310 555 7001"};
    case Kind::email:
        return {"Email",
                "Delete Email",
                "EMAIL;TYPE=HOME:kaia@home.test",
                "EMAIL;TYPE=HOME:kaia.lane@home.test",
                "EMAIL;TYPE=WORK:kaia@work.test",
                "EMAIL;TYPE=HOME:kaia.lind@home.test",
                "EMAIL;TYPE=HOME:Kaia.Lane@Home.test",
                "EMAIL;TYPE=HOME:kaia@house.test",
                "kl@new.test",
                "kaia.lane@home.test",
                {"EMAIL;TYPE=WORK:kaia.lane@home.test"},
                {"item1.EMAIL:kaia.lane@home.test", "item1.X-ABLABEL:ex-home"},
                "EMAIL;TYPE=HOME:kl@new.test",
                // A new e-mail address is written as an Internet one.
                {"EMAIL;TYPE=WORK,INTERNET:kaia.lane@home.test"},
                {"item1.EMAIL;TYPE=INTERNET:kaia.lane@home.test", "item1.X-ABLABEL:ex-home"},
                "EMAIL;TYPE=HOME,INTERNET:kl@new.test"};
    case Kind::address:
        return {"Address",
                "Delete Address",
                "ADR;TYPE=HOME:;;2 Oak Ave;Springfield;IL;62704;USA",
                "ADR;TYPE=HOME:;;1 Elm St;Springfield;IL;62701;USA",
                "ADR;TYPE=WORK:;;9 Mill Rd;Springfield;IL;62702;USA",
                "ADR;TYPE=HOME:;;3 Elm St;Springfield;IL;62701;USA",
                "ADR;TYPE=HOME:;;1 Elm St.;Springfield;IL;62701;USA",
                "ADR;TYPE=HOME:;;4 Oak Ave;Springfield;IL;62704;USA",
                QString(),
                "1 Elm St",
                {"ADR;TYPE=WORK:;;1 Elm St;Springfield;IL;62701;USA"},
                {"item1.ADR:;;1 Elm St;Springfield;IL;62701;USA", "item1.X-ABLABEL:ex-home"},
                QString()};
    }
    return {};
}

const QStringList nameLines = {"N:Lane;Kaia;;;", "FN:Kaia Lane"};

// The card's entry lines: phones, e-mail and postal addresses, custom labels.
QStringList entryLines(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines) {
        const QString name = line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(';'), 0, 0).section(
            QLatin1Char('.'), -1).toUpper();
        for (const char* kind : {"TEL", "EMAIL", "ADR", "X-ABLABEL", "BDAY"})
            if (name == QLatin1String(kind))
                out << line;
    }
    return out;
}

// The app on the store, its main window showing Kaia, a Trash of its own,
// the store's folders watched as the app does once started.
class RowShowingFixture : public AppFixture
{
protected:
    ~RowShowingFixture() override
    {
        finishStartedWork();
        win.reset();
    }

    QString cardPath() const { return root + QStringLiteral("/work/kaia.vcf"); }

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

    FieldPanel* panel(const QString& title) const
    {
        for (FieldPanel* p : pane->page()->panels())
            if (p->title() == title)
                return p;
        return nullptr;
    }
    // The row whose value begins with `value`, once the page shows one.
    FieldRow* row(const QString& title, const QString& value) const
    {
        FieldRow* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                if (FieldPanel* p = panel(title))
                    for (FieldRow* r : p->rows())
                        if (r->row() && r->row()->item.value.startsWith(value))
                            found = r;
                return found != nullptr;
            },
            patienceMs);
        return found;
    }
    FieldRow* editingRow(const QString& title) const
    {
        if (FieldPanel* p = panel(title))
            for (FieldRow* r : p->rows())
                if (r->editor())
                    return r;
        return nullptr;
    }

    // The row's menu, opened as a click on its label opens it.
    static QMenu* openMenu(FieldRow* row)
    {
        QTest::mouseClick(row->labelView(), Qt::LeftButton, {}, QPoint(2, row->labelView()->height() / 2));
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
    // Label ▸ `label` in the open menu.
    static void chooseLabel(QMenu* menu, const QString& label)
    {
        QAction* labels = actionIn(menu, "Label");
        ASSERT_NE(labels, nullptr);
        clickAction(menu, labels);
        QMenu* sub = labels->menu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isVisible(); }, patienceMs));
        QAction* choice = actionIn(sub, label);
        ASSERT_NE(choice, nullptr);
        clickAction(sub, choice);
        // The menus close as the click is taken; the window has the keys again once they are gone.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, patienceMs));
    }
    // Answers the deletion question with Delete.
    void confirmDelete()
    {
        QMessageBox* question = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (question = pane->editRouter()->pendingQuestion()); }, patienceMs));
        QAbstractButton* yes = nullptr;
        for (QAbstractButton* b : question->buttons())
            if (b->text() == "Delete")
                yes = b;
        ASSERT_NE(yes, nullptr);
        QTest::mouseClick(yes, Qt::LeftButton);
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

class RowShowingTest : public RowShowingFixture, public ::testing::WithParamInterface<std::tuple<Kind, Action, Other>>
{
};

// The card after the case, and whether the card as the sync tool left it is
// kept in the Trash. The card's entries keep the sync tool's order; the
// user's entry stands where the page showed it, after the other entry of
// its label.
struct Expected
{
    QStringList card;
    bool kept;
};

Expected expected(const KindCase& c, Action action, Other other)
{
    const QString otherEntry = other == Other::changesOtherOfLabel ? c.otherChanged : c.other;
    // The user's entry as the case leaves it; none when deleted.
    const bool anew = other == Other::removesShown && !c.typedAnew.isEmpty();
    QStringList mine;
    switch (action) {
    case Action::type: mine = {anew ? c.typedAnew : c.typedLine}; break;
    case Action::label: mine = anew ? c.labelledAnew : c.labelled; break;
    case Action::former: mine = anew ? c.formerAnew : c.formerLines; break;
    case Action::remove: break;
    }
    // A relabel changes the label only: the value stays as the card holds it.
    if (other == Other::reformatsShown && (action == Action::label || action == Action::former))
        mine.replaceInStrings(c.shown.section(QLatin1Char(':'), 1), c.shownReformatted.section(QLatin1Char(':'), 1));
    // Both changed the shown entry, or the user changed what the sync tool
    // removed: the user's version, the sync tool's kept in the Trash. The
    // user deleting what the sync tool changed keeps that in the Trash too.
    const bool kept = other == Other::changesShown
                      || (other == Other::removesShown && action != Action::remove);
    return {QStringList{otherEntry} + mine + QStringList{c.third}, kept};
}

TEST_P(RowShowingTest, TheRowActsOnTheEntryAsThePageShowedIt)
{
    const auto [kind, action, other] = GetParam();
    const KindCase c = kindCase(kind);
    start({c.other, c.shown, c.third});
    FieldRow* target = row(c.panel, c.shownValue);
    ASSERT_NE(target, nullptr);

    QStringList synced{c.other, c.shown, c.third};
    switch (other) {
    case Other::removesShown: synced.removeAt(1); break;
    case Other::changesShown: synced[1] = c.shownChanged; break;
    case Other::reformatsShown: synced[1] = c.shownReformatted; break;
    case Other::changesOtherOfLabel: synced[0] = c.otherChanged; break;
    }

    if (action == Action::type) {
        QTest::mouseDClick(target->valueView(), Qt::LeftButton, {}, QPoint(4, target->valueView()->height() / 2));
        ASSERT_NE(target->editor(), nullptr);
        QTest::keyClick(target->editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(target->editor(), c.typed);
        syncWrite(synced);
        FieldRow* editing = editingRow(c.panel);
        ASSERT_NE(editing, nullptr);
        QTest::keyClick(editing->editor(), Qt::Key_Return);
    } else {
        QMenu* menu = openMenu(target);
        ASSERT_NE(menu, nullptr);
        QPointer<QMenu> open(menu);
        syncWrite(synced);
        ASSERT_TRUE(open);
        if (action == Action::label) {
            chooseLabel(menu, "work");
        } else if (action == Action::former) {
            QAction* former = actionIn(menu, "Mark as Former");
            ASSERT_NE(former, nullptr);
            clickAction(menu, former);
        } else {
            QAction* del = actionIn(menu, c.deleteAction);
            ASSERT_NE(del, nullptr);
            clickAction(menu, del);
            confirmDelete();
        }
    }
    ASSERT_TRUE(settle());

    const Expected e = expected(c, action, other);
    EXPECT_EQ(onDisk(), e.card);
    EXPECT_EQ(inTrash(), e.kept ? QList<QStringList>{entryLines(synced)} : QList<QStringList>());
    EXPECT_FALSE(list().actionError().has_value()) << list().actionError().value_or("").toStdString();
}

// Every action on every kind; an address is typed in its popover, not in
// its row.
std::vector<std::tuple<Kind, Action, Other>> rowCases()
{
    std::vector<std::tuple<Kind, Action, Other>> out;
    for (const Kind k : {Kind::phone, Kind::email, Kind::address})
        for (const Action a : {Action::type, Action::label, Action::former, Action::remove})
            for (const Other o :
                 {Other::removesShown, Other::changesShown, Other::reformatsShown, Other::changesOtherOfLabel})
                if (k != Kind::address || a != Action::type)
                    out.emplace_back(k, a, o);
    return out;
}

INSTANTIATE_TEST_SUITE_P(, RowShowingTest, ::testing::ValuesIn(rowCases()),
                         [](const auto& info) {
                             return std::string(name(std::get<0>(info.param))) + "_"
                                    + name(std::get<1>(info.param)) + "_" + name(std::get<2>(info.param));
                         });


// The store, with the page's reads of a card held while a test says so.
class HeldCardReads : public SystemAddressBook
{
public:
    using SystemAddressBook::SystemAddressBook;
    ~HeldCardReads() override { release(); }

    QCoro::Task<std::optional<ContactCard>> card(QString id) override
    {
        if (const std::shared_ptr<QPromise<void>> held = m_gate) {
            ++m_waiting;
            const QFuture<void> open = held->future();
            co_await open;
        }
        auto read = SystemAddressBook::card(std::move(id));
        co_return co_await std::move(read);
    }
    void hold()
    {
        m_gate = std::make_shared<QPromise<void>>();
        m_gate->start();
        m_waiting = 0;
    }
    void release()
    {
        if (m_gate)
            m_gate->finish();
        m_gate.reset();
    }
    int waiting() const { return m_waiting; }

private:
    std::shared_ptr<QPromise<void>> m_gate;
    int m_waiting = 0;
};

// The page's reading of the card after the label's write: held until the
// double click has opened the editor, or let through between its two clicks.
enum class Refresh { heldPastDoubleClick, betweenTheClicks };

class OwnWritesTest : public RowShowingFixture, public ::testing::WithParamInterface<Refresh>
{
protected:
    OwnWritesTest()
    {
        finishStartedWork();
        app.reset();
        book = std::make_shared<HeldCardReads>(root);
        app = std::make_unique<SolContactsApp>(book);
        tasks::waitFor(app->list().load());
    }
    ~OwnWritesTest() override { book->release(); }

    std::shared_ptr<HeldCardReads> book;
};

// Label ▸ other on the home e-mail, then at once a double click on that
// e-mail, Ctrl+A, a new address and Return: the label and the address are
// both on the card, and nothing is taken for another program's change.
TEST_P(OwnWritesTest, ALabelThenAtOnceAValueBothReachTheCard)
{
    start({"TEL;TYPE=CELL:+1 310-555-0163", "EMAIL;TYPE=HOME:kaia@home.test", "EMAIL;TYPE=WORK:kaia@work.test"});
    FieldRow* home = row("Email", "kaia@home.test");
    ASSERT_NE(home, nullptr);
    const QString homeID = home->row()->item.id;
    const QPoint at = home->valueView()->mapTo(win.get(), QPoint(4, home->valueView()->height() / 2));

    if (GetParam() == Refresh::heldPastDoubleClick)
        book->hold();
    QMenu* menu = openMenu(home);
    ASSERT_NE(menu, nullptr);
    chooseLabel(menu, "other");

    // The double click's first click.
    QWidget* under = win->childAt(at);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(win.get(), at));
    if (GetParam() == Refresh::betweenTheClicks) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::optional<ContactCard> card = pane->shownCard();
                return card && !card->emails.isEmpty() && card->emails[0].id == homeID
                       && card->emails[0].label == "other";
            },
            patienceMs));
    } else {
        // The label's write has gone as far as the page's reading of the card.
        ASSERT_TRUE(QTest::qWaitFor([&] { return book->waiting() > 0; }, patienceMs));
    }
    // Its second, on whatever the window shows there now.
    under = win->childAt(at);
    ASSERT_NE(under, nullptr);
    QTest::mouseDClick(under, Qt::LeftButton, {}, under->mapFrom(win.get(), at));
    QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFrom(win.get(), at));

    FieldRow* editing = editingRow("Email");
    ASSERT_NE(editing, nullptr);
    ASSERT_TRUE(editing->editingShown());
    EXPECT_EQ(editing->editingShown()->id, homeID);
    EXPECT_EQ(editingRow("Phone"), nullptr);
    // The editor takes the keys once the window is active again after the menu.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editing->editor(); }, patienceMs));
    QWidget* keys = QApplication::focusWidget();
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(keys, "kaia@new.test");
    QTest::keyClick(keys, Qt::Key_Return);
    book->release();
    ASSERT_TRUE(settle());

    EXPECT_EQ(onDisk(), (QStringList{"TEL;TYPE=CELL:+1 310-555-0163", "EMAIL;TYPE=OTHER:kaia@new.test",
                                     "EMAIL;TYPE=WORK:kaia@work.test"}));
    EXPECT_EQ(inTrash(), QList<QStringList>());
    EXPECT_FALSE(list().statusNotice().has_value()) << list().statusNotice().value_or("").toStdString();
    EXPECT_FALSE(list().actionError().has_value()) << list().actionError().value_or("").toStdString();
}

INSTANTIATE_TEST_SUITE_P(, OwnWritesTest, ::testing::Values(Refresh::heldPastDoubleClick, Refresh::betweenTheClicks),
                         [](const auto& info) {
                             return std::string(info.param == Refresh::heldPastDoubleClick ? "heldPastDoubleClick"
                                                                                           : "betweenTheClicks");
                         });

// The only home address deleted from its row while another program changes
// it (the deletion question open): the address goes, and the version the
// other program wrote is kept in the Trash, not removed unseen.
TEST_F(RowShowingFixture, AnAddressDeletedWhileChangedElsewhereIsKeptInTheTrash)
{
    const QString work = "ADR;TYPE=WORK:;;9 Mill Rd;Springfield;IL;62702;USA";
    start({"ADR;TYPE=HOME:;;1 Elm St;Springfield;IL;62701;USA", work});
    FieldRow* elm = row("Address", "1 Elm St");
    ASSERT_NE(elm, nullptr);
    QMenu* menu = openMenu(elm);
    ASSERT_NE(menu, nullptr);
    QAction* del = actionIn(menu, "Delete Address");
    ASSERT_NE(del, nullptr);
    clickAction(menu, del);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->editRouter()->pendingQuestion() != nullptr; }, patienceMs));
    const QStringList synced{"ADR;TYPE=HOME:;;1 Elm Street;Springfield;IL;62799;USA", work};
    syncWrite(synced);
    confirmDelete();
    ASSERT_TRUE(settle());

    EXPECT_EQ(onDisk(), QStringList{work});
    EXPECT_EQ(inTrash(), QList<QStringList>{entryLines(synced)});
    EXPECT_FALSE(list().actionError().has_value()) << list().actionError().value_or("").toStdString();
}

// The birthday deleted from its row's menu while another program writes the
// card, the question still open: a birthday it changed is met (the card as
// it left it kept in the Trash) and then deleted; a card changed elsewhere
// only loses the birthday.
TEST_F(RowShowingFixture, ABirthdayDeletedIsTheDateThePageShowed)
{
    const struct
    {
        const char* what;
        QStringList synced;
        bool kept;
    } cases[] = {
        {"the birthday changed", {"BDAY:1990-05-02"}, true},
        {"another entry added", {"BDAY:1990-05-01", "EMAIL;TYPE=HOME:kaia@home.test"}, false},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (first)
            start({"BDAY:1990-05-01"});
        else
            syncWrite({"BDAY:1990-05-01"});
        first = false;
        tasks::waitFor(trash->removeAll());
        tasks::waitFor(list().edits().loadTrash());
        FieldRow* birthday = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (FieldPanel* p = panel("Birthday"))
                    birthday = p->rows().value(0);
                return birthday && pane->shownCard() && pane->shownCard()->birthday;
            },
            patienceMs));
        QMenu* menu = openMenu(birthday);
        ASSERT_NE(menu, nullptr);
        QAction* del = actionIn(menu, "Delete Birthday");
        ASSERT_NE(del, nullptr);
        clickAction(menu, del);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->editRouter()->pendingQuestion() != nullptr; }, patienceMs));
        syncWrite(c.synced);
        confirmDelete();
        ASSERT_TRUE(settle());

        EXPECT_EQ(onDisk(), entryLines(c.synced).filter(QRegularExpression("^(?!BDAY)")));
        EXPECT_EQ(inTrash(), c.kept ? QList<QStringList>{entryLines(c.synced)} : QList<QStringList>());
        EXPECT_FALSE(list().actionError().has_value()) << list().actionError().value_or("").toStdString();
    }
}

} // namespace
} // namespace sol::test
