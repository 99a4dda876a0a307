// The list pane's status line, overlays and headings column on a real
// address book.
#include "tests/app/Shell/AppearanceGuard.h"
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/People/HeadingsColumn.h"
#include "SolContacts/People/PeopleListPane.h"
#include "SolContacts/People/Sidebar.h"
#include "SolContacts/People/SidebarModel.h"
#include "SolContacts/People/StatusLine.h"
#include "SolContacts/People/TrashScreen.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Widgets/Notice.h"
#include "tests/common/Translators.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

using namespace sol;
using namespace sol::test;

namespace {

using ListPaneTest = ShellFixture;

// Checks the text against whatever the list did last: the read itself, then searches matching two
// people, one and none, so that the plural, singular and zero forms are each seen.
TEST_F(ListPaneTest, StatusLineShowsCountAndTimingsAfterARead)
{
    const QString text = StatusLine::text(list());
    // Either timing may be missing, but their order is fixed: "6 contacts · full read in 12 ms ·
    // cache 3 ms" matches, and so does a bare "6 contacts". The anchors refuse any other tail,
    // such as the progress of a move to the Trash.
    EXPECT_TRUE(
        QRegularExpression("^6 contacts( · (full read|changes) in \\d+ ms)?( · cache \\d+ ms)?$").match(text).hasMatch())
        << text.toStdString();
    list().setSearchText("Brook");
    EXPECT_TRUE(StatusLine::text(list()).startsWith("2 contacts")) << StatusLine::text(list()).toStdString();
    list().setSearchText("Cole");
    // The space after "contact" matters: without it "1 contacts" would pass too.
    EXPECT_TRUE(StatusLine::text(list()).startsWith("1 contact ")) << StatusLine::text(list()).toStdString();
    list().setSearchText("nobody here");
    EXPECT_TRUE(StatusLine::text(list()).startsWith("0 contacts")) << StatusLine::text(list()).toStdString();
}

// Each count goes through the translator with its number, which the
// translation places; the English forms above read without one.
TEST_F(ListPaneTest, CountsGoThroughTheTranslatorWithTheirNumber)
{
    // The translation is the source text in angle brackets, so a text that bypasses the translator
    // shows up without them. It is installed before the column and the sidebar model are built, so
    // that the texts they make at that point are marked too.
    InstalledTranslator marks([](const QString& source) { return "<" + source + ">"; });
    EXPECT_TRUE(StatusLine::text(list()).startsWith("<6 contacts>")) << StatusLine::text(list()).toStdString();
    list().setSearchText("Cole");
    ASSERT_EQ(list().matchCount(), 1);
    EXPECT_TRUE(StatusLine::text(list()).startsWith("<1 contact>")) << StatusLine::text(list()).toStdString();
    // The counts below are of all six people, so the search has to go first.
    list().setSearchText("");

    HeadingsColumn column(list());
    // The count is kept as text under Qt::UserRole + 1, apart from the item's title. Item 0 is the
    // All row, which puts heading i of the list at item i + 1.
    EXPECT_EQ(column.item(0)->data(Qt::UserRole + 1).toString(), "<6>");
    EXPECT_EQ(column.item(1)->text(), list().headings().first().key.title());

    SidebarModel sidebar(list());
    EXPECT_EQ(sidebar.rows().first().count, "<6>");
    for (const SidebarModel::Row& row : sidebar.rows()) {
        // Rows without a circle are passed over before the circle is read, and circles without a
        // limit have no slash to look for.
        if (row.circle && limit(*row.circle)) {
            EXPECT_TRUE(row.count.startsWith("<") && row.count.contains("/")) << row.count.toStdString();
        }
    }
}

// The progress text exists only while the move runs, so the line is read at each progress signal
// and the collected texts are searched afterwards.
TEST_F(ListPaneTest, StatusLineFollowsAMoveToTheTrash)
{
    // These cards go straight to disk; the list knows Eve and Fay only after the load that
    // follows.
    writeCard("work", "e1.vcf", "Eve", "East");
    writeCard("work", "e2.vcf", "Fay", "Fern");
    tasks::waitFor(list().load());
    useTrash();
    QStringList seen;
    QObject::connect(&list(), &PeopleList::trashProgressChanged, &list(),
                     [&] { seen.append(StatusLine::text(list())); });
    const QStringList five = {idOf("Ann Abbot"), idOf("Bea Brook"), idOf("Bob Brook"), idOf("Cy Cole"),
                              idOf("Eve East")};
    tasks::waitFor(list().edits().moveToTrash(five));
    // One step from the middle is enough, and the check doesn't depend on how many signals a step
    // gives.
    bool third = false;
    for (const QString& line : seen)
        third = third || line.contains(QStringLiteral(" · moving 3 of 5 to Trash…"));
    EXPECT_TRUE(third) << seen.join('\n').toStdString();
    EXPECT_FALSE(StatusLine::text(list()).contains("moving"));
}

TEST_F(ListPaneTest, PaneShowsTrashScreenOrTableWithOverlays)
{
    Navigation nav;
    PeopleListPane pane(list(), nav);
    // shows() is the state of the pane itself, while overlayFor works out the overlay from the
    // list alone. That is why the overlay checks here need no events processed and the change to
    // the Trash does.
    EXPECT_EQ(pane.shows(), PeopleListPane::Shows::table);
    EXPECT_EQ(PeopleListPane::overlayFor(list()), PeopleListPane::Overlay::none);

    list().setSearchText("nobody by this name");
    EXPECT_EQ(PeopleListPane::overlayFor(list()), PeopleListPane::Overlay::noResults);
    // Typed but not committed yet: no notice.
    list().setSearchText("");
    // The committed search was emptied just before; otherwise the old text would still give
    // noResults and hide what the input alone does.
    list().setSearchInput("zzz");
    EXPECT_EQ(PeopleListPane::overlayFor(list()), PeopleListPane::Overlay::none);

    list().setShowingTrash(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.shows(), PeopleListPane::Shows::trash);
    list().setShowingTrash(false);
}

// Runs three notices in two appearances, six rounds in all. Each round brings its notice up,
// checks title, glyph and contrast, and then returns to the full list for the next.
TEST_F(ListPaneTest, NoticesCarryTheirSymbolsInBothAppearances)
{
    useTrash();
    auto w = shown();
    PeopleListPane* pane = w->listPane();
    struct Case
    {
        const char* name;
        std::function<void()> go;
        // A function and not a pointer, because the notice is looked up only after go has run, and
        // the Trash has a notice apart from the pane's overlay.
        std::function<Notice*()> notice;
        icons::Glyph glyph;
        QString title;
    };
    const std::vector<Case> cases = {
        {"a search that finds nobody", [&] { QTest::keyClicks(w->searchField(), "zzqq"); },
         [&] { return pane->overlayNotice(); }, icons::Glyph::magnifier, "No Results for \u201Czzqq\u201D"},
        {"an empty circle", [&] { choose(*w, sidebar::circleKey(ContactCircle::closest)); },
         [&] { return pane->overlayNotice(); }, icons::Glyph::person, "No Contacts"},
        {"an empty Trash", [&] { choose(*w, sidebar::trashKey); }, [&] { return pane->trashScreen()->notice(); },
         icons::Glyph::trash, "Trash Is Empty"},
    };
    const AppearanceGuard restore;
    for (const bool dark : {false, true}) {
        AppearanceGuard::use(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + c.name);
            c.go();
            Notice* notice = c.notice();
            // Visibility alone would not do: the search and the circle both use the overlay's
            // notice, which could still carry another title.
            ASSERT_TRUE(waitFor([&] { return notice->isVisible() && notice->title() == c.title; }))
                << notice->title().toStdString();
            EXPECT_EQ(notice->glyph(), c.glyph);
            const QList<QLabel*> labels = notice->findChildren<QLabel*>();
            ASSERT_FALSE(labels.isEmpty());
            const QImage symbol = labels.first()->pixmap().toImage();
            ASSERT_FALSE(symbol.isNull()) << "a symbol above the title";
            // Its ink stands off the notice's ground: dark on light, light on dark.
            const int ground = notice->palette().color(QPalette::Base).lightness();
            // Averages the lightness of the nearly opaque pixels only (alpha above 200 of 255), so
            // that the clear background and soft edges don't count. A hundred such pixels adding
            // up to 3000 give 30.
            int ink = 0, inkLightness = 0;
            for (int y = 0; y < symbol.height(); ++y)
                for (int x = 0; x < symbol.width(); ++x)
                    if (qAlpha(symbol.pixel(x, y)) > 200) {
                        ++ink;
                        inkLightness += QColor(symbol.pixel(x, y)).lightness();
                    }
            // Enough ink to judge by, and never a division by zero below.
            ASSERT_GT(ink, 30);
            const int lightness = inkLightness / ink;
            // Lightness runs from 0 to 255, and the absolute difference serves both appearances:
            // 30 on 255 differs by 225 and passes, while 100 on 50 differs by 50 and fails.
            EXPECT_GT(std::abs(lightness - ground), 60) << lightness << " on " << ground;
            w->searchField()->clear();
            choose(*w, sidebar::allKey);
            // Leaving the Trash or a circle has to be complete before the next round, which would
            // otherwise start from the wrong list.
            ASSERT_TRUE(waitFor([&] { return !list().showingTrash() && !list().circleFilter(); }));
        }
    }
}

TEST_F(ListPaneTest, AnEmptyListSaysWhatBringsPeopleThereAndClearsThePage)
{
    auto w = shown();
    PeopleListPane* pane = w->listPane();
    struct Case
    {
        const char* name;
        QString key;
        QString says;
    };
    const std::vector<Case> cases = {
        {"an empty circle", sidebar::circleKey(ContactCircle::goodFriends), "Good Friends circle"},
        {"an empty Archive", sidebar::hiddenKey, "archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Somebody has to be on the page first, or the cleared selection and the notice in the
        // detail column would prove nothing.
        w->navigation().setSelection(idOf("Bea Brook"));
        ASSERT_TRUE(waitFor([&] { return w->detailColumn()->shows() == DetailColumn::Shows::person; }));
        choose(*w, c.key);
        ASSERT_TRUE(waitFor([&] { return pane->overlay() == PeopleListPane::Overlay::empty; }));
        EXPECT_EQ(pane->overlayNotice()->title(), "No Contacts");
        // Both cases have the same title; only the description tells them apart.
        EXPECT_TRUE(pane->overlayNotice()->description().contains(c.says))
            << pane->overlayNotice()->description().toStdString();
        EXPECT_EQ(w->navigation().selection(), std::nullopt);
        EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shows() == DetailColumn::Shows::notice; }));
        choose(*w, sidebar::allKey);
        ASSERT_TRUE(waitFor([&] { return pane->overlay() == PeopleListPane::Overlay::none; }));
        EXPECT_FALSE(pane->overlayNotice()->isVisible());
    }
}

TEST_F(ListPaneTest, HeadingsColumnCountsAllAndSetsTheFilter)
{
    HeadingsColumn column(list());
    ASSERT_GE(column.count(), 2);
    qint64 sum = 0;
    for (const PeopleList::Heading& h : list().headings())
        sum += h.count;
    EXPECT_EQ(column.item(0)->text(), "All");
    EXPECT_EQ(column.item(0)->data(Qt::UserRole + 1).toString(), QString::number(sum));

    // Row 2 is the second heading, because All takes row 0.
    column.setCurrentRow(2);
    EXPECT_EQ(list().headingFilter(), list().headings().at(1).key);
    EXPECT_EQ(column.item(2)->text(), list().headings().at(1).title());
    QCoreApplication::processEvents();
    // All still counts every heading while one is shown.
    EXPECT_EQ(column.item(0)->data(Qt::UserRole + 1).toString(), QString::number(sum));
    column.setCurrentRow(0);
    EXPECT_EQ(list().headingFilter(), std::nullopt);
    // The other direction: a filter set on the list moves the column's current row, here from
    // heading 0 to row 1.
    list().setHeadingFilter(list().headings().at(0).key);
    EXPECT_EQ(column.currentRow(), 1);
}

} // namespace
