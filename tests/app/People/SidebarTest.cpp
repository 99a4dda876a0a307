// The sidebar on a real address book: its rows and counts, what each choice
// does to the list's filters, and people dropped on its rows.
#include "tests/app/Shell/AppearanceGuard.h"
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/People/PersonDrag.h"
#include "SolContacts/People/Sidebar.h"
#include "SolContacts/People/SidebarModel.h"
#include "tests/app/Shell/QuestionChecks.h"

#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

using namespace sol;
using namespace sol::test;

namespace {

// Puts a sidebar on the fixture's people list. Tests act through choose(), mouse, keys or drop(),
// then read the result from the list, the card files or the row counts. The sidebar and the list
// share state, so a change made directly on the list shows in countOf() as well.
class SidebarTest : public ShellFixture
{
protected:
    // The callback only counts, so a test can tell how often a choice was reported. The fixed size
    // gives the rows places in the viewport, which drop() and the mouse clicks aim at.
    SidebarTest() : sidebar(list(), [this] { ++picks; }) { sidebar.resize(240, 700); }

    QString countOf(const QString& key)
    {
        // Rebuilt on each call, so the count is the list's present one even if no event has been
        // processed since the last edit. This is what lets tests poll countOf() inside waitFor.
        sidebar.model()->rebuild();
        const int row = sidebar.model()->rowOfKey(key);
        // A key without a row gives a negative number, which must not index rows(); "missing" then
        // shows up in the failed comparison.
        return row < 0 ? QStringLiteral("missing") : sidebar.model()->rows()[row].count;
    }

    // Drops the text on the row of the key, as a drag from the table would;
    // returns whether the drop was taken.
    bool drop(const QString& key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        SidebarView* view = sidebar.view();
        // The key must have a row, or the point aims at nothing.
        const QPoint at = view->visualRect(sidebar.model()->index(sidebar.model()->rowOfKey(key))).center();
        // Lives on the stack, which is enough because sendEvent returns only after the view has
        // handled the event.
        QMimeData data;
        data.setText(text);
        // A real drag enters before it drops, so the view gets both events in that order, at the
        // same point and with the same modifiers. They go to the viewport, where Qt delivers an
        // item view's drag events.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(view->viewport(), &dropped);
        return dropped.isAccepted();
    }

    // Made by the same function the table's drag format comes from, so these tests don't spell out
    // the prefix themselves.
    static QString payload(const QStringList& ids)
    {
        std::unique_ptr<QMimeData> data(personDragData(ids));
        return data->text();
    }

    // Declared before the sidebar, whose callback adds to it, so it is initialised first and
    // outlives it.
    int picks = 0;
    Sidebar sidebar;
};

TEST_F(SidebarTest, RowsCarryLiveCounts)
{
    // The fixture's six people are four in Home and two in Work.
    EXPECT_EQ(countOf(sidebar::allKey), "6");
    EXPECT_EQ(countOf(accountID("Home")), "4");
    EXPECT_EQ(countOf(accountID("Work")), "2");
    EXPECT_EQ(countOf(sidebar::trashKey), "0") << "no Trash read yet";
    EXPECT_EQ(countOf(sidebar::hiddenKey), "0");
    EXPECT_EQ(countOf(sidebar::circleKey(ContactCircle::acquaintance)), "0");

    // Each edit is waited for before the next starts, so the counts below rest on all four.
    tasks::waitFor(list().edits().setCircle(ContactCircle::closest, idOf("Ann Abbot")));
    tasks::waitFor(list().edits().setCircle(ContactCircle::goodFriends, idOf("Bea Brook")));
    tasks::waitFor(list().edits().setCircle(ContactCircle::goodFriends, idOf("Cy Cole")));
    tasks::waitFor(list().edits().setHidden(true, idOf("Cy Cole")));
    QCoreApplication::processEvents();
    // Closer circles count in the wider ones; hidden people count in circles
    // but not in All Contacts or the accounts.
    EXPECT_EQ(countOf(sidebar::circleKey(ContactCircle::closest)), "1/5");
    // Bea and Cy are set to this circle and Ann comes in from the closer one: 3 of 15. Cy is
    // hidden and still counted.
    EXPECT_EQ(countOf(sidebar::circleKey(ContactCircle::goodFriends)), "3/15");
    EXPECT_EQ(countOf(sidebar::circleKey(ContactCircle::known)), "3/500");
    // Six people less the hidden Cy. Cy's card is in Work, so that count drops from 2 to 1 below.
    EXPECT_EQ(countOf(sidebar::allKey), "5");
    EXPECT_EQ(countOf(accountID("Work")), "1");
    EXPECT_EQ(countOf(sidebar::hiddenKey), "1");
}

TEST_F(SidebarTest, ChoicesSetTheFiltersAndTheSelectionFollows)
{
    const QString work = accountID("Work");
    struct Case
    {
        const char* name;
        QString key;
        bool trash, hidden;
        std::optional<ContactCircle> circle;
        std::optional<QString> account;
        // Whether the search text "Brook" is still there after the choice. Choosing All Contacts
        // or a circle clears it; an account, the Trash and the archive keep it.
        bool keepsSearch;
    };
    const std::vector<Case> cases = {
        {"all", sidebar::allKey, false, false, std::nullopt, std::nullopt, false},
        {"circle", sidebar::circleKey(ContactCircle::friends), false, false, ContactCircle::friends, std::nullopt,
         false},
        {"account", work, false, false, std::nullopt, work, true},
        {"trash", sidebar::trashKey, true, false, std::nullopt, std::nullopt, true},
        {"archive", sidebar::hiddenKey, false, true, std::nullopt, std::nullopt, true},
        {"circle out of range", "circle:9", false, false, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with an account, a heading and a search set, so a choice that failed
        // to clear one of them would show.
        list().showAll();
        list().setAccountFilter(work);
        list().setHeadingFilter(SectionKey::initial("B"));
        list().setSearchText("Brook");
        const int before = picks;
        // Only a change of this token matters, not its value: each choice must ask the table to
        // scroll to the top.
        const int top = list().scrollToTopToken();
        sidebar.choose(c.key);
        EXPECT_EQ(list().showingTrash(), c.trash);
        EXPECT_EQ(list().showingHidden(), c.hidden);
        EXPECT_EQ(list().circleFilter(), c.circle);
        EXPECT_EQ(list().accountFilter(), c.account);
        EXPECT_EQ(list().headingFilter(), std::nullopt);
        EXPECT_EQ(list().searchText(), c.keepsSearch ? "Brook" : "");
        EXPECT_NE(list().scrollToTopToken(), top);
        EXPECT_EQ(picks, before + 1);
        const QModelIndex current = sidebar.view()->currentIndex();
        // Compared with the key derived from the list's state rather than with c.key, because
        // "circle:9" isn't a row the selection could land on.
        EXPECT_EQ(current.data(SidebarModel::keyRole).toString(), sidebar::selectionKey(list()));
    }
    list().setShowingTrash(false);
    list().setShowingHidden(false);

    // "circle:" without a number is taken like an account's key: no circle,
    // and the search stays.
    list().setCircleFilter(ContactCircle::known);
    list().setSearchText("Brook");
    sidebar.choose("circle:x");
    EXPECT_EQ(list().circleFilter(), std::nullopt);
    EXPECT_EQ(list().searchText(), "Brook");
}

TEST_F(SidebarTest, AccountSymbols)
{
    using S = sidebar::AccountSymbol;
    // "Gmail" is found in any case and inside a longer name, while "iCloud" and "Google" count
    // only as written: "GMAIL" gets the Google symbol, "google" the generic one.
    const std::vector<std::pair<QString, S>> cases = {
        {"iCloud", S::cloud},  {"icloud", S::generic}, {"Work Gmail", S::google}, {"GMAIL", S::google},
        {"Google", S::google}, {"google", S::generic}, {"Home", S::generic},
    };
    for (const auto& [name, symbol] : cases)
        EXPECT_EQ(sidebar::symbol(name), symbol) << name.toStdString();
}

TEST_F(SidebarTest, TheChosenRowsSymbolStandsOutOnTheAccentInBothAppearances)
{
    sidebar.show();
    // The accent is read from the palette's Active group, which applies only while the window is
    // active; the clicks need it for focus too.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    SidebarView* view = sidebar.view();
    const QStringList keys = {sidebar::allKey, accountID("Home"), sidebar::trashKey, sidebar::hiddenKey};
    const AppearanceGuard restore;
    for (const bool dark : {false, true}) {
        AppearanceGuard::use(dark);
        // Read again after each switch, since the palette can differ between light and dark.
        const QColor accent = view->palette().color(QPalette::Active, QPalette::Highlight);
        for (const QString& key : keys) {
            SCOPED_TRACE((dark ? "dark " : "light ") + key.toStdString());
            ASSERT_GE(sidebar.model()->rowOfKey(key), 0);
            const QRect row = view->visualRect(sidebar.model()->index(sidebar.model()->rowOfKey(key)));
            // The click makes this the chosen row, so the picture below shows it painted on the
            // accent.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
            ASSERT_TRUE(view->hasFocus());
            const QImage shot = view->viewport()->grab().toImage();
            // The symbol's square, left of the title.
            int standsOut = 0;
            // Looks at 18 by 18 pixels, 324 in all, around the row's middle height.
            for (int x = row.left() + 12; x < row.left() + 30; ++x)
                for (int y = row.center().y() - 9; y < row.center().y() + 9; ++y) {
                    const QColor c(shot.pixel(x, y));
                    // Lightness runs from 0 to 255. With an accent of 120, a pixel counts from 181
                    // up or from 59 down. More than 12 such pixels mean the symbol is not drawn in
                    // a tone close to the accent.
                    standsOut += std::abs(c.lightness() - accent.lightness()) > 60;
                }
            EXPECT_GT(standsOut, 12);
        }
    }
}

TEST_F(SidebarTest, UpAndDownStepOverTheHeadings)
{
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    SidebarView* view = sidebar.view();
    SidebarModel* rows = sidebar.model();
    // Starts the walk at All Contacts and gives the view the keyboard focus.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(rows->index(rows->rowOfKey(sidebar::allKey))).center());
    ASSERT_TRUE(view->hasFocus());
    // Asks for the current index at each call, so it follows the key presses.
    auto currentKind = [&] { return rows->rows()[view->currentIndex().row()].kind; };
    // Down the whole column and back up: never on a heading, every row that can be chosen visited.
    QList<int> down;
    // As many presses as there are rows is enough to reach the bottom, because headings take no
    // step. The presses left over stay on the last row, which is why a row is noted only when it
    // differs from the one before.
    for (int i = 0; i < rows->rowCount(); ++i) {
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_NE(currentKind(), SidebarModel::Kind::header) << "row " << view->currentIndex().row();
        if (down.isEmpty() || down.last() != view->currentIndex().row())
            down.append(view->currentIndex().row());
    }
    ASSERT_GE(down.size(), 2);
    EXPECT_EQ(rows->rows()[down.first()].kind, SidebarModel::Kind::account) << "All Contacts, then the first account";
    for (int i = 0; i < rows->rowCount(); ++i) {
        QTest::keyClick(view, Qt::Key_Up);
        EXPECT_NE(currentKind(), SidebarModel::Kind::header) << "row " << view->currentIndex().row();
    }
    EXPECT_EQ(rows->rows()[view->currentIndex().row()].key, sidebar::allKey);
    // The walk passed over account and circle rows; back on All Contacts, none of their filters
    // may remain.
    EXPECT_EQ(list().accountFilter(), std::nullopt);
    EXPECT_EQ(list().circleFilter(), std::nullopt);
}

TEST_F(SidebarTest, DropOnAnAccountAsksAndCancelChangesNothing)
{
    useTrash();
    // A snapshot of the card files, compared after the answer to prove that nothing was written.
    const QMap<QString, QByteArray> before = files();
    const QStringList ids = {idOf("Ann Abbot"), idOf("Bea Brook"), idOf("Bob Brook")};
    ASSERT_TRUE(drop(accountID("Work"), payload(ids)));
    QMessageBox* question = sidebar.moveQuestion();
    ASSERT_NE(question, nullptr);
    // U+2068 and U+2069 isolate the account's name, so a name written right to left can't reorder
    // the sentence around it.
    EXPECT_EQ(question->text(), "Move 3 people to \u2068Work\u2069?");
    EXPECT_TRUE(question->informativeText().startsWith("They'll be only in \u2068Work\u2069,"));
    // Move would show its progress as soon as the question is answered; the
    // question goes once its answer has been handled.
    QSignalSpy progress(&list(), &PeopleList::bulkProgressChanged);
    question->button(QMessageBox::Cancel)->click();
    ASSERT_TRUE(waitFor([&] { return sidebar.moveQuestion() == nullptr; }));
    EXPECT_EQ(progress.count(), 0);
    // Lets work that may have been started come to its end first; otherwise a late write would
    // slip past the comparison.
    finishStartedWork();
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(list().trashItems().isEmpty());

    // A single person gets a wording of its own, without a number.
    ASSERT_TRUE(drop(accountID("Work"), payload({ids.first()})));
    ASSERT_NE(sidebar.moveQuestion(), nullptr);
    EXPECT_EQ(sidebar.moveQuestion()->text(), "Move this person to \u2068Work\u2069?");
    sidebar.moveQuestion()->button(QMessageBox::Cancel)->click();
}

TEST_F(SidebarTest, ReturnInTheMoveQuestionMovesNobody)
{
    useTrash();
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    const QMap<QString, QByteArray> before = files();
    ASSERT_TRUE(drop(accountID("Work"), payload({idOf("Ann Abbot"), idOf("Bea Brook")})));
    QMessageBox* question = sidebar.moveQuestion();
    ASSERT_NE(question, nullptr);
    // A fatal failure inside the helper leaves only the helper; the macro makes it end this test
    // as well.
    ASSERT_NO_FATAL_FAILURE(pressReturnOnCancel(question));
    ASSERT_TRUE(waitFor([&] { return sidebar.moveQuestion() == nullptr; }));
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(list().trashItems().isEmpty());
}

TEST_F(SidebarTest, DropOnAnAccountWithMoveMovesThePeople)
{
    useTrash();
    const QString ann = idOf("Ann Abbot");
    ASSERT_TRUE(drop(accountID("Work"), payload({ann})));
    ASSERT_NE(sidebar.moveQuestion(), nullptr);
    QAbstractButton* move = nullptr;
    // Move is found by its label; the loop leaves null if there is no such button, and the check
    // below stops the test before the click.
    for (QAbstractButton* b : sidebar.moveQuestion()->buttons())
        if (b->text() == "Move")
            move = b;
    ASSERT_NE(move, nullptr);
    move->click();
    // The move goes on after the click, so the counts are polled: Work goes from 2 to 3 and Home
    // from 4 to 3.
    ASSERT_TRUE(waitFor([&] { return countOf(accountID("Work")) == "3" && countOf(accountID("Home")) == "3"; }));
    EXPECT_TRUE(waitFor([&] { return !list().bulkProgress().has_value(); }));
}

TEST_F(SidebarTest, CopyModifierCopiesWithoutAsking)
{
    useTrash();
    // Control held during the drop asks for a copy. Nobody leaves an account, so there is no
    // question and the work starts at once.
    ASSERT_TRUE(drop(accountID("Work"), payload({idOf("Ann Abbot")}), Qt::ControlModifier));
    EXPECT_EQ(sidebar.moveQuestion(), nullptr);
    ASSERT_TRUE(waitFor([&] { return countOf(accountID("Work")) == "3"; }));
    EXPECT_EQ(countOf(accountID("Home")), "4") << "a copy leaves the person where they were";
}

TEST_F(SidebarTest, DropsOnTrashAndArchive)
{
    useTrash();
    const QString ann = idOf("Ann Abbot"), cy = idOf("Cy Cole");
    // The copy modifier means nothing here.
    ASSERT_TRUE(drop(sidebar::trashKey, payload({ann}), Qt::ControlModifier));
    ASSERT_TRUE(waitFor([&] { return list().trashItems().size() == 1; }));
    // Someone in the Trash can no longer be looked up by id, while a person in the archive can, as
    // the last check shows.
    EXPECT_FALSE(list().person(ann).has_value());

    ASSERT_TRUE(drop(sidebar::hiddenKey, payload({cy})));
    ASSERT_TRUE(waitFor([&] { return list().hiddenCount() == 1; }));
    EXPECT_TRUE(list().person(cy)->hidden());
}

TEST_F(SidebarTest, DropWithoutPeopleIsRefusedAndDoesNothing)
{
    useTrash();
    const QMap<QString, QByteArray> before = files();
    // Set up before the first drop, so it would catch a signal sent from inside the drop handler.
    QSignalSpy leaving(&sidebar, &Sidebar::peopleLeaving);
    // The second text has the prefix but no id after it, so the reader finds nobody in it, just as
    // in plain text.
    for (const QString& text : {QStringLiteral("just some text"), QStringLiteral("solcontacts-person:")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(drop(sidebar::trashKey, text));
        EXPECT_FALSE(drop(accountID("Work"), text));
        EXPECT_EQ(sidebar.moveQuestion(), nullptr);
    }
    // Circle rows and All Contacts are no drop targets.
    EXPECT_FALSE(drop(sidebar::circleKey(ContactCircle::closest), payload({idOf("Ann Abbot")})));
    EXPECT_FALSE(drop(sidebar::allKey, payload({idOf("Ann Abbot")})));
    // A drop that was taken would have sent its people away, or asked, before
    // returning; whatever work the drops did start is let finish.
    EXPECT_EQ(leaving.count(), 0);
    finishStartedWork();
    EXPECT_EQ(files(), before);
    // A refused drop must not leave a row marked as the target.
    EXPECT_FALSE(sidebar.view()->dropTarget().has_value());
}

} // namespace
