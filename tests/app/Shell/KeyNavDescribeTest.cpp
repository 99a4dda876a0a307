// The keyboard check's view of a window: the sidebar's and the headings
// column's frames, every list view with its visible rectangle (the people
// table marked) and the focused widget, in one line.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/Sidebar.h"
#include "SolContacts/Shell/KeyboardNavigation.h"

#include <QAbstractItemView>
#include <QRegularExpression>
#include <algorithm>

using namespace sol;
using namespace sol::test;
using Area = KeyNav::Area;

namespace {

class KeyNavDescribeTest : public ShellFixture
{
};

QString rect(const QWidget* w, const QRect& r)
{
    const QPoint at = w->mapTo(w->window(), r.topLeft());
    return QStringLiteral("(%1.0, %2.0, %3.0, %4.0)").arg(at.x()).arg(at.y()).arg(r.width()).arg(r.height());
}

TEST_F(KeyNavDescribeTest, NamesTheProbesTablesAndResponderInTheirOrder)
{
    auto w = window();
    w->resize(1500, 800);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    KeyNav::shared().focus(Area::list, w.get());
    ASSERT_TRUE(waitFor([&] { return w->peopleList()->hasFocus(); }));

    const QString line = KeyNav::shared().describe(w.get());
    const QStringList parts = line.split(QStringLiteral(" | "));
    ASSERT_GE(parts.size(), 4) << line.toStdString();
    QWidget* sidebar = w->sidebar()->view();
    EXPECT_EQ(parts[0], QStringLiteral("sidebar probe ") + rect(sidebar, sidebar->rect()));
    EXPECT_EQ(parts[1], QStringLiteral("headings probe ") + rect(w->headingsColumn(), w->headingsColumn()->rect()));

    // Every list view of the window, the people table among them and marked.
    const QString people = QStringLiteral("table PeopleTable ")
                           + rect(w->peopleList(), w->peopleList()->visibleRegion().boundingRect())
                           + QStringLiteral(" (people)");
    const QStringList tables = parts.filter(QRegularExpression(QStringLiteral("^table ")));
    EXPECT_EQ(tables.filter(QStringLiteral("(people)")), QStringList{people}) << line.toStdString();
    EXPECT_TRUE(std::ranges::all_of(tables, [](const QString& t) { return !t.contains(QLatin1Char(':')); }))
        << "class names are unqualified: " << line.toStdString();
    EXPECT_EQ(parts.last(), QStringLiteral("responder PeopleTable ") + rect(w->peopleList(), w->peopleList()->rect()));

    // A hidden headings column has no frame.
    app->setShowHeadings(false);
    ASSERT_TRUE(waitFor([&] { return !w->headingsColumn()->isVisible(); }));
    EXPECT_EQ(KeyNav::shared().describe(w.get()).split(QStringLiteral(" | ")).value(1),
              QStringLiteral("headings probe nil"));
}

} // namespace
