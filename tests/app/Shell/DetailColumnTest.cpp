// The detail column follows the table's selection when picked people leave
// the list, rather than going on naming them, and builds the person page
// only when somebody is first shown.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/KeyboardNavigation.h"

#include <QKeyEvent>

using namespace sol;
using namespace sol::test;

namespace {

class DetailColumnTest : public ShellFixture
{
};

TEST_F(DetailColumnTest, PickedPeopleMovedToTheTrashLeaveThePanelToThePersonAfterThem)
{
    useTrash();
    auto w = window();
    QCoreApplication::processEvents();
    PeopleTable* table = w->peopleList();
    table->selectionModel()->clearSelection();
    for (const char* name : {"Ann Abbot", "Bea Brook", "Cy Cole"})
        table->selectionModel()->select(table->rowsModel().index(table->rowsModel().rowOf(idOf(name)), 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(w->detailColumn()->shows(), DetailColumn::Shows::picked);
    const QStringList rows = table->rowIDs();
    const QString after = rows.at(rows.indexOf(idOf("Cy Cole")) + 1);

    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &del);
    ASSERT_TRUE(waitFor([&] { return list().trashItems().size() == 3; }));
    // The person after the last one trashed takes the panel's place.
    ASSERT_TRUE(waitFor([&] { return w->navigation().selection() == after; }));
    EXPECT_EQ(w->detailColumn()->shows(), DetailColumn::Shows::person);
    EXPECT_TRUE(w->navigation().picked().isEmpty());
}

TEST_F(DetailColumnTest, APickNeedsTwoPeopleTheListStillHolds)
{
    auto w = window();
    Navigation& nav = w->navigation();
    nav.setSelection(idOf("Cy Cole"));
    nav.setPicked({idOf("Ann Abbot"), QStringLiteral("gone-card")});
    EXPECT_EQ(w->detailColumn()->shows(), DetailColumn::Shows::person);
    EXPECT_EQ(w->detailColumn()->shownPersonID(), idOf("Cy Cole"));
    nav.setPicked({idOf("Ann Abbot"), QStringLiteral("gone-card"), idOf("Bea Brook")});
    EXPECT_EQ(w->detailColumn()->shows(), DetailColumn::Shows::picked);
}

// A launch shows nobody, so the window has no page to build; the first
// person chosen builds it, shows them and lets the right arrow into it.
TEST_F(DetailColumnTest, ThePageIsBuiltWhenTheFirstPersonIsShown)
{
    auto w = window();
    w->resize(1500, 800);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->navigation().setSelection(std::nullopt);
    EXPECT_EQ(w->detailColumn()->shows(), DetailColumn::Shows::notice);
    EXPECT_TRUE(w->findChildren<PersonPane*>().isEmpty());

    PeopleTable* table = w->peopleList();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_TRUE(w->navigation().selection());
    const QString shown = *w->navigation().selection();
    EXPECT_EQ(w->detailColumn()->shows(), DetailColumn::Shows::person);
    ASSERT_EQ(w->findChildren<PersonPane*>().size(), 1);
    PersonPane* pane = w->detailColumn()->builtPersonPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->page()->personID(), shown);
    EXPECT_EQ(w->detailColumn()->currentWidget(), pane);

    ASSERT_TRUE(waitFor([&] { return !pane->page()->visibleRows().isEmpty(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(KeyNav::shared().area(QApplication::focusWidget()), KeyNav::Area::page);

    // Nobody again, then somebody else: the same page serves them.
    w->navigation().setSelection(std::nullopt);
    w->navigation().setSelection(idOf("Cy Cole"));
    EXPECT_EQ(w->findChildren<PersonPane*>().size(), 1);
    EXPECT_EQ(pane->page()->personID(), idOf("Cy Cole"));
}

} // namespace
