// The Trash screen on a real address book and cloud folder: its notices,
// rows, restore, delete forever and empty, and the window around it.
#include "tests/app/Shell/ShellFixture.h"
#include "tests/common/Wait.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/People/PeopleListPane.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/People/Sidebar.h"
#include "SolContacts/People/SidebarModel.h"
#include "SolContacts/People/TrashScreen.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContactsKit/Model/UnicodeText.h"
#include "tests/app/Shell/QuestionChecks.h"
#include "tests/common/Translators.h"

#include <QLabel>
#include <QLineF>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

using namespace sol;
using namespace sol::test;

namespace {

class TrashScreenTest : public ShellFixture
{
protected:
    void trashTwo()
    {
        useTrash();
        tasks::waitFor(list().edits().moveToTrash({idOf("Ann Abbot"), idOf("Cy Cole")}));
        ASSERT_EQ(list().trashItems().size(), 2);
    }
    static QList<QPushButton*> restoreButtons(TrashScreen& screen)
    {
        return screen.rows()->findChildren<QPushButton*>("restore");
    }
    // Shows the screen and waits for the rows it makes anew once shown (it
    // reads the Trash afresh): the rows made before go a turn later.
    static QList<TrashRow*> showRows(TrashScreen& screen, qsizetype count)
    {
        const QPointer<TrashRow> built = screen.rows()->findChildren<TrashRow*>().value(0);
        screen.show();
        EXPECT_TRUE(waitFor([&] { return !built && screen.rows()->findChildren<TrashRow*>().size() == count; }));
        return screen.rows()->findChildren<TrashRow*>();
    }
    // The main window on screen, wide enough for its three columns.
    std::unique_ptr<MainWindow> shownWindow()
    {
        auto w = window();
        w->resize(1400, 800);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
};

TEST_F(TrashScreenTest, WithoutATrashOnlyTheNoticeShows)
{
    TrashScreen screen(list());
    screen.show();
    EXPECT_EQ(screen.shows(), TrashScreen::Shows::noTrash);
    EXPECT_FALSE(screen.emptyButton()->isVisible());
    // Shown again once the store is there: read afresh.
    useTrash();
    screen.hide();
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.shows() == TrashScreen::Shows::empty; }));
}

TEST_F(TrashScreenTest, RestoreBringsThePersonBackAndDisablesButtonsMeanwhile)
{
    trashTwo();
    TrashScreen screen(list());
    ASSERT_EQ(screen.shows(), TrashScreen::Shows::items);
    EXPECT_EQ(screen.countLabel()->text(), "2 in Trash");
    ASSERT_EQ(restoreButtons(screen).size(), 2);

    const TrashItem item = list().trashItems().first();
    screen.restore(item);
    EXPECT_TRUE(screen.working());
    for (QPushButton* b : restoreButtons(screen))
        EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(screen.emptyButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !screen.working(); }));
    EXPECT_EQ(list().trashItems().size(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.emptyButton()->isEnabled());
    EXPECT_EQ(list().people().size(), 5);
    EXPECT_FALSE(idOf(item.name).isEmpty());
}

TEST_F(TrashScreenTest, DeleteForeverAndEmpty)
{
    trashTwo();
    TrashScreen screen(list());
    screen.askToEmpty();
    ASSERT_NE(screen.emptyQuestion(), nullptr);
    EXPECT_EQ(screen.emptyQuestion()->informativeText(), "2 contacts will be gone for good.");
    screen.emptyQuestion()->button(QMessageBox::Cancel)->click();
    screen.deleteForever(list().trashItems().first());
    ASSERT_TRUE(waitFor([&] { return !screen.working(); }));
    EXPECT_EQ(list().trashItems().size(), 1);
    EXPECT_EQ(list().people().size(), 4);

    // Cancel changes nothing: the question closes without starting the emptying.
    screen.askToEmpty();
    ASSERT_NE(screen.emptyQuestion(), nullptr);
    EXPECT_EQ(screen.emptyQuestion()->informativeText(), "1 contact will be gone for good.");
    screen.emptyQuestion()->button(QMessageBox::Cancel)->click();
    ASSERT_TRUE(waitFor([&] { return screen.emptyQuestion() == nullptr; }));
    EXPECT_FALSE(screen.working());
    EXPECT_EQ(list().trashItems().size(), 1);

    screen.askToEmpty();
    for (QAbstractButton* b : screen.emptyQuestion()->buttons())
        if (b->text() == "Empty Trash")
            b->click();
    ASSERT_TRUE(waitFor([&] { return list().trashItems().isEmpty() && !screen.working(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.shows(), TrashScreen::Shows::empty);
}

TEST_F(TrashScreenTest, ReturnInTheEmptyQuestionKeepsTheTrash)
{
    trashTwo();
    TrashScreen screen(list());
    screen.resize(500, 400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    QTest::mouseClick(screen.emptyButton(), Qt::LeftButton);
    QMessageBox* box = screen.emptyQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_NO_FATAL_FAILURE(pressReturnOnCancel(box));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.emptyQuestion() == nullptr; }, sol::test::patienceMs));
    EXPECT_FALSE(screen.working());
    EXPECT_EQ(list().trashItems().size(), 2) << "Return leaves the Trash as it was";
}

TEST_F(TrashScreenTest, ABigTrashMakesTheRowsInSightAndTheRestAsTheyAreScrolledTo)
{
    for (int i = 0; i < 300; ++i)
        writeCard("home", QStringLiteral("many%1.vcf").arg(i), QStringLiteral("Many%1").arg(i), QStringLiteral("Zed"));
    tasks::waitFor(list().load());
    useTrash();
    QStringList ids;
    for (const Person& p : list().people())
        ids << p.id();
    tasks::waitFor(list().edits().moveToTrash(ids));
    TrashScreen screen(list());
    screen.resize(500, 400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    const qsizetype all = list().trashItems().size();
    ASSERT_GT(all, 300);
    ASSERT_TRUE(
        waitFor([&] { return screen.rows()->count() == all && !screen.rows()->findChildren<TrashRow*>().isEmpty(); }));
    EXPECT_LT(screen.rows()->findChildren<TrashRow*>().size(), 60)
        << "only the rows in sight and a screenful either side";

    // End on the scroll bar brings the last row into sight, made and in its place.
    QTest::keyClick(screen.rows()->verticalScrollBar(), Qt::Key_End);
    const QString last = cardtext::shown(list().trashItems().last().name);
    const QRect sight = screen.rows()->viewport()->rect();
    EXPECT_TRUE(waitFor([&] {
        for (const TrashRow* row : screen.rows()->findChildren<TrashRow*>())
            for (const QLabel* label : row->findChildren<QLabel*>())
                if (label->text() == last
                    && sight.contains(QRect(row->mapTo(screen.rows()->viewport(), QPoint(0, 0)), row->size())))
                    return true;
        return false;
    })) << "the last row in sight";
    EXPECT_LT(screen.rows()->findChildren<TrashRow*>().size(), 120);
}

TEST_F(TrashScreenTest, ARowSwipedWithTheMouseShowsRestoreOnce)
{
    trashTwo();
    TrashScreen screen(list());
    screen.resize(500, 400);
    const QList<TrashRow*> rows = showRows(screen, 2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ASSERT_EQ(rows.size(), 2);
    TrashRow* row = rows.first();
    QWidget* content = row->childAt(QPoint(20, row->height() / 2));
    ASSERT_NE(content, nullptr);
    // Drag to the left across a third of the row, as a swipe with the mouse.
    const QPoint from(row->width() / 2, row->height() / 2);
    QTest::mousePress(content, Qt::LeftButton, {}, content->mapFrom(row, from));
    for (int dx = 10; dx <= 150; dx += 10)
        QTest::mouseMove(content, content->mapFrom(row, from - QPoint(dx, 0)));
    QTest::mouseRelease(content, Qt::LeftButton, {}, content->mapFrom(row, from - QPoint(150, 0)));
    ASSERT_TRUE(row->revealed());
    QStringList shown;
    for (QPushButton* button : row->findChildren<QPushButton*>())
        if (button->isVisibleTo(row) && QRect(button->mapTo(row, QPoint(0, 0)), button->size()).intersects(row->rect()))
            shown << button->text();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Delete Forever", "Restore"}));
    // Covered again, the row's own Restore is back.
    QTest::mouseClick(row->childAt(QPoint(20, row->height() / 2)), Qt::LeftButton);
    EXPECT_EQ(row->offset(), 0);
    EXPECT_TRUE(restoreButtons(screen).first()->isVisibleTo(&screen));
}

TEST_F(TrashScreenTest, SwipeUncoversRowActionsThatStayUsableWhileWorking)
{
    trashTwo();
    TrashScreen screen(list());
    screen.resize(500, 400);
    QList<TrashRow*> rows = showRows(screen, 2);
    ASSERT_EQ(rows.size(), 2);
    TrashRow* first = rows[0];
    ASSERT_GT(first->width(), 300);

    auto wheel = [](QWidget* to, QPoint pixels, Qt::ScrollPhase phase) {
        QWheelEvent e(QPointF(20, 20), QPointF(to->mapToGlobal(QPoint(20, 20))), pixels, pixels * 4, Qt::NoButton,
                      Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(to, &e);
        return e.isAccepted();
    };
    // Up and down belong to the list.
    EXPECT_FALSE(wheel(first, QPoint(0, -40), Qt::ScrollUpdate));
    EXPECT_EQ(first->offset(), 0);
    // A short swipe springs back; a longer one uncovers both actions.
    wheel(first, QPoint(-20, 0), Qt::ScrollUpdate);
    wheel(first, QPoint(0, 0), Qt::ScrollEnd);
    EXPECT_EQ(first->offset(), 0);
    wheel(first, QPoint(-140, 2), Qt::ScrollUpdate);
    wheel(first, QPoint(0, 0), Qt::ScrollEnd);
    EXPECT_TRUE(first->revealed());
    EXPECT_TRUE(first->restoreAction()->isVisible());
    EXPECT_TRUE(first->deleteAction()->isVisible());
    // Back to the right covers them.
    wheel(first, QPoint(300, 0), Qt::ScrollUpdate);
    wheel(first, QPoint(0, 0), Qt::ScrollEnd);
    EXPECT_EQ(first->offset(), 0);

    // While a restore runs the row's own Restore button is off, the swiped ones are not.
    const QString firstName = list().trashItems().first().name;
    screen.restore(list().trashItems().last());
    ASSERT_TRUE(screen.working());
    first->swipeBy(-150);
    first->settle();
    ASSERT_TRUE(first->revealed());
    EXPECT_TRUE(first->deleteAction()->isEnabled());
    first->deleteAction()->click();
    ASSERT_TRUE(waitFor([&] { return list().trashItems().isEmpty() && !screen.working(); }));
    EXPECT_TRUE(idOf(firstName).isEmpty()) << "deleted for good, not restored";
    EXPECT_EQ(list().people().size(), 5);
}

TEST_F(TrashScreenTest, FullSwipeDeletesAndSwipedRestoreRestores)
{
    trashTwo();
    TrashScreen screen(list());
    screen.resize(500, 400);
    const QList<TrashRow*> rows = showRows(screen, 2);
    ASSERT_EQ(rows.size(), 2);
    const QString deleted = list().trashItems().first().name;
    const QString restored = list().trashItems().last().name;
    TrashRow* first = rows.first();
    first->swipeBy(-first->width());
    EXPECT_FALSE(first->restoreAction()->isVisible()) << "the delete action takes the whole swipe";
    first->settle();
    ASSERT_TRUE(waitFor([&] { return list().trashItems().size() == 1 && !screen.working(); }));
    EXPECT_EQ(list().trashItems().first().name, restored);
    // The old rows go on the next turns.
    ASSERT_TRUE(waitFor([&] { return screen.rows()->findChildren<TrashRow*>().size() == 1; }));

    TrashRow* last = screen.rows()->findChildren<TrashRow*>().first();
    last->swipeBy(-150);
    last->settle();
    last->restoreAction()->click();
    ASSERT_TRUE(waitFor([&] { return list().trashItems().isEmpty() && !screen.working(); }));
    EXPECT_FALSE(idOf(restored).isEmpty());
    EXPECT_TRUE(idOf(deleted).isEmpty());
}

// The mouse as the user moves it: pressed, moved and let go over the window,
// which hands each event to whatever lies under the pointer (or holds the
// press), at points of the Trash list's viewport. Only a horizontal drag
// that stays on its row and ends there deletes.
TEST_F(TrashScreenTest, AMouseDragDeletesOnlyWhenItStaysOnItsRow)
{
    trashTwo();
    auto w = shownWindow();
    TrashScreen* screen = w->listPane()->trashScreen();
    // Shown, the screen reads the Trash afresh and makes its rows anew: the drags wait for those.
    const QPointer<TrashRow> builtHidden = screen->rows()->findChildren<TrashRow*>().value(0);
    ASSERT_TRUE(builtHidden);
    choose(*w, sidebar::trashKey);
    ASSERT_TRUE(waitFor(
        [&] { return screen->isVisible() && !builtHidden && screen->rows()->findChildren<TrashRow*>().size() == 2; }));
    QWidget* viewport = screen->rows()->viewport();
    QWindow* handle = w->windowHandle();
    const auto inWindow = [&](QPoint inViewport) { return viewport->mapTo(w.get(), inViewport); };

    struct Case
    {
        const char* name;
        // The points of the drag in the viewport, from the press to the release, for the row at
        // that place; a drag across starts at x, just before the row's own Restore button.
        std::function<QList<QPoint>(const QRect& row, int x)> path;
        bool fullLength; // slid as far as a full swipe just before the release
        bool deletes;
    };
    const QPoint sidebarMiddle = w->sidebar()->mapTo(w.get(), w->sidebar()->rect().center());
    const std::vector<Case> cases = {
        {"out of the row's height and back",
         [](const QRect& r, int x) {
             const int y = r.center().y(), below = r.bottom() + r.height() / 2;
             return QList<QPoint>{{x, y}, {x - 60, y}, {x - 60, below}, {r.left() + 10, below}, {r.left() + 10, y}};
         },
         false, false},
        {"let go over the sidebar",
         [&](const QRect& r, int) {
             const QPoint end = viewport->mapFrom(w.get(), QPoint(sidebarMiddle.x(), inWindow(r.center()).y()));
             return QList<QPoint>{r.center(), end};
         },
         true, false},
        {"across the row",
         [](const QRect& r, int x) {
             return QList<QPoint>{{x, r.center().y()}, {r.left() + 10, r.center().y()}};
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitFor([&] {
            return !screen->working() && screen->rows()->findChildren<TrashRow*>().size() == list().trashItems().size();
        })) << "the rows of what the Trash holds";
        // A deletion rebuilds the rows: this one may go.
        QPointer<TrashRow> row = screen->rows()->findChildren<TrashRow*>().first();
        const QString name = list().trashItems().first().name;
        const qsizetype before = list().trashItems().size();
        const QPushButton* own = row->findChild<QPushButton*>("restore");
        ASSERT_NE(own, nullptr);
        const QList<QPoint> path = c.path(row->geometry(), own->mapTo(viewport, QPoint(0, 0)).x() - 8);
        QTest::mousePress(handle, Qt::LeftButton, {}, inWindow(path.first()));
        // Moves of a few pixels at a time, as a hand makes them.
        QPoint at = path.first();
        for (const QPoint& to : path.mid(1)) {
            const QPoint from = at;
            const int steps = std::max(1, int(QLineF(from, to).length() / 8));
            for (int i = 1; i <= steps; ++i) {
                at = from + (to - from) * i / steps;
                QTest::mouseMove(handle, inWindow(at));
            }
        }
        ASSERT_TRUE(row);
        EXPECT_EQ(row->fullySwiped(), c.fullLength);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, inWindow(path.last()));
        if (c.deletes) {
            ASSERT_TRUE(waitFor([&] { return list().trashItems().size() == before - 1 && !screen->working(); }));
            EXPECT_TRUE(idOf(name).isEmpty()) << "deleted for good, not restored";
            continue;
        }
        // Letting go starts a deletion at once when it is one.
        EXPECT_FALSE(screen->working());
        EXPECT_EQ(list().trashItems().size(), before);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->offset(), 0) << "sprung back";
    }
}

// With the Trash or the Archive chosen, the page says nobody is selected:
// the person it showed is not in either list.
TEST_F(TrashScreenTest, ChoosingTheTrashOrTheArchiveClearsThePage)
{
    trashTwo();
    auto w = shownWindow();
    PeopleTable* table = w->peopleList();
    for (const QString& key : {sidebar::trashKey, sidebar::hiddenKey}) {
        SCOPED_TRACE(key.toStdString());
        choose(*w, sidebar::allKey);
        ASSERT_TRUE(waitFor([&] { return table->isVisible() && table->rowsModel().rowOf(idOf("Bea Brook")) >= 0; }));
        const QModelIndex bea = table->rowsModel().index(table->rowsModel().rowOf(idOf("Bea Brook")), 0);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(bea).center());
        ASSERT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() == idOf("Bea Brook"); }));

        choose(*w, key);
        EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shows() == DetailColumn::Shows::notice; }));
        EXPECT_EQ(w->navigation().selection(), std::nullopt);
        EXPECT_TRUE(w->navigation().picked().isEmpty());
    }
}

TEST_F(TrashScreenTest, RowsOfTheSameNameSayWhatTellsThemApart)
{
    useTrash();
    struct Card
    {
        const char* file;
        QByteArray extra;
    };
    // Three of one name (two companies, then an e-mail alone), two of another
    // told apart only by e-mail, and one of a name of its own.
    const std::vector<Card> cards = {
        {"elio1.vcf", "FN:Elio Abernethy\r\nN:Abernethy;Elio;;;\r\nORG:Larch Mills\r\n"},
        {"elio2.vcf", "FN:Elio Abernethy\r\nN:Abernethy;Elio;;;\r\nORG:Quayside Ltd\r\n"},
        {"elio3.vcf", "FN:Elio Abernethy\r\nN:Abernethy;Elio;;;\r\nEMAIL:elio@post.example\r\n"},
        {"ida1.vcf", "FN:Ida Brun\r\nN:Brun;Ida;;;\r\nORG:Same Co\r\nEMAIL:ida@one.example\r\n"},
        {"ida2.vcf", "FN:Ida Brun\r\nN:Brun;Ida;;;\r\nORG:Same Co\r\nEMAIL:ida@two.example\r\n"},
    };
    for (const Card& c : cards)
        writeFile(QStringLiteral("home/") + c.file, "BEGIN:VCARD\r\nVERSION:3.0\r\n" + c.extra + "END:VCARD\r\n");
    tasks::waitFor(list().load());
    QStringList ids;
    for (const Person& p : list().people())
        if (p.displayName() == "Elio Abernethy" || p.displayName() == "Ida Brun")
            ids << p.id();
    ASSERT_EQ(ids.size(), 5);
    tasks::waitFor(list().edits().moveToTrash(ids + QStringList{idOf("Cy Cole")}));
    ASSERT_EQ(list().trashItems().size(), 6);

    TrashScreen screen(list());
    QStringList elio, ida, cy;
    for (QLabel* line : screen.rows()->findChildren<QLabel*>("secondLine")) {
        // Each value stands in an isolated run of its own; the words are what count here.
        const QString text = text::withoutBidiControls(line->text());
        if (text.contains("Larch") || text.contains("Quayside") || text.contains("elio@"))
            elio << text;
        else if (text.contains("ida@"))
            ida << text;
        else
            cy << text;
    }
    EXPECT_EQ(elio.size(), 3) << elio.join(" | ").toStdString();
    EXPECT_TRUE(elio.join('|').contains("Larch Mills \u00B7 Home \u00B7 deleted"));
    EXPECT_TRUE(elio.join('|').contains("Quayside Ltd \u00B7 Home \u00B7 deleted"));
    EXPECT_EQ(ida.size(), 2) << "the same company twice: their e-mails tell them apart";
    EXPECT_EQ(QSet<QString>(ida.begin(), ida.end()).size(), 2);
    ASSERT_EQ(cy.size(), 1);
    EXPECT_TRUE(cy.first().startsWith("Work \u00B7 deleted")) << "a name there once keeps its plain line";
}

TEST_F(TrashScreenTest, SecondLineAndRelativeDates)
{
    const QDateTime now = QDateTime::currentDateTime();
    TrashItem item{"x.json", "Ann", now.addDays(-1), {}, {}, {}};
    EXPECT_TRUE(TrashScreen::secondLine(item, now).startsWith(" \u00B7 deleted ")) << "no accounts";
    item.accounts = {"Home", "Work"};
    EXPECT_EQ(TrashScreen::secondLine(item, now), "\u2068Home\u2069, \u2068Work\u2069 \u00B7 deleted yesterday");
    const std::vector<std::pair<QDateTime, QString>> cases = {
        {now.addSecs(-5), "now"},
        {now.addDays(-3), "3 days ago"},
        {now.addDays(-21), "3 weeks ago"},
    };
    for (const auto& [when, text] : cases)
        EXPECT_EQ(TrashScreen::relative(when, now), text);

    // One of a unit reads in the singular; noon keeps the day from turning.
    const QDateTime noon(QDate(2026, 5, 5), QTime(12, 0));
    const std::vector<std::pair<int, QString>> earlier = {
        {60, "1 minute ago"}, {150, "2 minutes ago"}, {3600, "1 hour ago"}, {3 * 3600, "3 hours ago"}};
    for (const auto& [seconds, text] : earlier)
        EXPECT_EQ(TrashScreen::relative(noon.addSecs(-seconds), noon), text);

    // Each count goes through the translator with its number.
    test::InstalledTranslator marks([](const QString& source) { return "<" + source + ">"; });
    EXPECT_EQ(TrashScreen::relative(noon.addSecs(-60), noon), "<1 minute ago>");
    EXPECT_EQ(TrashScreen::relative(noon.addSecs(-150), noon), "<2 minutes ago>");
    EXPECT_EQ(TrashScreen::relative(noon.addSecs(-3 * 3600), noon), "<3 hours ago>");
    EXPECT_EQ(TrashScreen::relative(noon.addDays(-21), noon), "<3 weeks ago>");
}

} // namespace
