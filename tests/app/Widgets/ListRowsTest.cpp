// Every list model of the app answers an index of no row it holds with
// nothing, on a real store: an invalid index (a view with no current row
// asks with one), one kept from before its rows were set again fewer, and
// another model's, in range or not.
#include "tests/common/Wait.h"
#include "tests/kit/PeopleList/EditsFixture.h"

#include "SolContacts/Merge/DuplicatesView.h"
#include "SolContacts/Merge/PickedView.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/People/SidebarModel.h"

#include <QCheckBox>
#include <QListView>
#include <QStringListModel>
#include <functional>

using namespace sol;
using namespace sol::test;

namespace {

class ListRowsTest : public EditsFixture
{
};

TEST_F(ListRowsTest, AnIndexOfNoRowTheModelHoldsGetsNothing)
{
    // Two groups of duplicates: one by a shared phone, one by name only.
    const QString cy = addPerson("home", "Cy", "Cole", std::nullopt, {"TEL:5550199"});
    addPerson("work", "Dee", "Cole", std::nullopt, {"TEL:5550199"});
    const QString bo = addPerson("home", "Bo", "Brook");
    addPerson("work", "Bo", "Brook");
    load();

    DuplicatesView finder(*list, {});
    run(finder.search());
    PickedView picked(*list, {}, [](const QString&) {});
    picked.setIDs({cy, bo});
    PeopleTableModel people(*list);
    people.sync();
    SidebarModel sidebar(*list);
    QStringListModel other(QStringList(1000, QStringLiteral("other")));

    struct Case
    {
        const char* name;
        const QAbstractItemModel* model;
        // Sets the rows again, fewer of them; none where that takes more
        // than the model's own API.
        std::function<void()> shrink;
    };
    const Case cases[] = {
        {"duplicates", finder.rows()->model(), [&] { finder.strongToggle()->click(); }},
        {"picked", picked.namesArea()->model(), [&] { picked.setIDs({cy}); }},
        {"people", &people,
         [&] {
             const int all = people.rowCount();
             list->setSearchText(QStringLiteral("Cy"));
             EXPECT_TRUE(waitUntil([&] {
                 people.sync();
                 return people.rowCount() < all;
             }));
         }},
        {"sidebar", &sidebar, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QAbstractItemModel* model = c.model;
        const int before = model->rowCount();
        ASSERT_GE(before, 2);
        // Its own rows answer.
        EXPECT_FALSE(model->data(model->index(0, 0), Qt::DisplayRole).toString().isEmpty());
        EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsEnabled);

        QList<std::pair<const char*, QModelIndex>> strays{
            {"invalid", QModelIndex()},
            {"another model's, in range", other.index(0, 0)},
            {"another model's, out of range", other.index(999, 0)},
        };
        if (c.shrink) {
            const QModelIndex last = model->index(before - 1, 0);
            c.shrink();
            ASSERT_LT(model->rowCount(), before);
            strays.append({"kept from before the rows were set again", last});
        }
        for (const auto& [what, index] : std::as_const(strays)) {
            SCOPED_TRACE(what);
            for (const int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole), int(Qt::ToolTipRole)})
                EXPECT_FALSE(model->data(index, role).isValid()) << role;
            EXPECT_EQ(model->flags(index), Qt::NoItemFlags);
        }
    }
}

} // namespace
