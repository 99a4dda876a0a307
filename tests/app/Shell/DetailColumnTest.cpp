// The detail column follows the table's selection when picked people leave
// the list, rather than going on naming them.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/Navigation.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"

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

} // namespace
