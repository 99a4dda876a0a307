// The quick-edit popover as the user meets it: opened by a double click on
// an address row, framed, pointing at that row from beside it (never over
// it, also at the bottom of the screen), and typing into the street first.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/QuickEditView.h"
#include "tests/app/Page/OneCardPaneFixture.h"
#include "tests/common/Wait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

namespace sol::test {
namespace {

class QuickEditPopoverTest : public OneCardPaneFixture
{
protected:
    QuickEditPopoverTest()
    {
        showCard("home/qi.vcf",
                 "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Quill;Qi;;;\r\nFN:Qi Quill\r\n"
                 "TEL;TYPE=CELL:555 0101\r\n"
                 "ADR;TYPE=HOME:;;1 Elm St;Accord;NY;12404;USA\r\nEND:VCARD\r\n",
                 "Qi Quill", {520, 420});
    }

    // Shows the pane so that the address row's top lands at the given height
    // on the screen, then opens the row's popover by a double click.
    QuickEditView* openAddressAt(int rowTop)
    {
        FieldRow* row = addressRow();
        if (!row)
            return nullptr;
        pane->show();
        if (!QTest::qWaitForWindowExposed(pane.get()))
            return nullptr;
        // Moved by what is still missing, whatever frame the window has.
        const auto rowLandsAt = [&] {
            const int missing = rowTop - row->mapToGlobal(QPoint(0, 0)).y();
            if (missing != 0)
                pane->move(20, pane->pos().y() + missing);
            return missing == 0;
        };
        if (!QTest::qWaitFor(rowLandsAt, sol::test::patienceMs)) {
            ADD_FAILURE() << "row at " << row->mapToGlobal(QPoint(0, 0)).y() << " not " << rowTop;
            return nullptr;
        }
        QTest::mouseDClick(row->valueView(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QPointer<QuickEditView> view;
        if (!QTest::qWaitFor([&] { return (view = QuickEditView::current()) && view->loaded() && view->isVisible(); },
                             sol::test::patienceMs)) {
            ADD_FAILURE() << "no popover after the double click";
            return nullptr;
        }
        return view;
    }

    FieldRow* addressRow()
    {
        for (FieldPanel* p : pane->page()->panels())
            if (p->title() == "Address" && !p->rows().isEmpty())
                return p->rows().first();
        return nullptr;
    }

    static QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
};

TEST_F(QuickEditPopoverTest, TheAddressPopoverSitsBesideItsRowAndOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        const char* name;
        int rowTop;
        bool above;
    };
    const Case cases[] = {
        {"row near the top: under it", screen.top() + 40, false},
        {"row near the bottom: above it", screen.bottom() - 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QuickEditView> view = openAddressAt(c.rowTop);
        ASSERT_TRUE(view);
        // The form arrives after the draft; the grown popover keeps its place.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->streetField() && view->streetField()->isVisible(); },
                                    sol::test::patienceMs));
        QCoreApplication::processEvents();
        const QRect row = globalRect(addressRow());
        const QRect popover = view->frameGeometry();
        const auto text = [](const QRect& r) {
            return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
        };
        EXPECT_EQ(view->above(), c.above) << "row " << text(row) << " popover " << text(popover) << " value "
                                          << text(globalRect(addressRow()->valueView()));
        EXPECT_FALSE(popover.intersects(row)) << "the popover covers the row it edits";
        if (c.above)
            EXPECT_LE(popover.bottom(), row.top());
        else
            EXPECT_GE(popover.top(), row.bottom());
        EXPECT_TRUE(screen.contains(popover));

        // Its outline's arrow stands on the edge that faces the row, within the row's width.
        const QRegion shape = view->mask();
        ASSERT_FALSE(shape.isEmpty());
        const int tipY = c.above ? view->height() - 3 : 2; // near the tip, well inside the arrow's depth
        int tipX = -1;
        for (int x = 0; x < view->width() && tipX < 0; ++x)
            if (shape.contains(QPoint(x, tipY)))
                tipX = x;
        ASSERT_GE(tipX, 0) << "no arrow on the edge facing the row";
        EXPECT_FALSE(shape.contains(QPoint(1, tipY))) << "the facing edge is straight, not an arrow";
        const int tipGlobal = view->mapToGlobal(QPoint(tipX, 0)).x();
        EXPECT_GT(tipGlobal, row.left());
        EXPECT_LT(tipGlobal, row.right());

        // A frame sets it off the page: its left edge is not the fill colour.
        const QImage picture = view->grab().toImage();
        const QColor fill = view->palette().color(QPalette::Window);
        const QColor edge = picture.pixelColor(0, view->height() / 2);
        EXPECT_GT(std::abs(edge.lightness() - fill.lightness()), 20) << "no frame: the popover melts into the page";
        view->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view; }, sol::test::patienceMs));
    }
}

TEST_F(QuickEditPopoverTest, AddAddressStartsTypingInTheStreet)
{
    FieldRow* row = addressRow();
    ASSERT_TRUE(row);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    // The panel's plus button asks for a new address of the person.
    QToolButton* plus = nullptr;
    for (FieldPanel* p : pane->page()->panels())
        if (p->title() == "Address")
            plus = p->plusButton();
    ASSERT_TRUE(plus);
    QTest::mouseClick(plus, Qt::LeftButton);
    QPointer<QuickEditView> view;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (view = QuickEditView::current()) && view->loaded(); }, sol::test::patienceMs));
    EXPECT_EQ(QuickEditView::title(view->mode()), "Add Address");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->focusWidget() == view->streetField(); }, sol::test::patienceMs))
        << "focus is on " << (view->focusWidget() ? view->focusWidget()->metaObject()->className() : "nothing");
    // Typed where the popover's focus is, as the keyboard delivers it.
    QTest::keyClicks(view->focusWidget(), "9 Birch Rd");
    EXPECT_EQ(view->newAddress().street, "9 Birch Rd");
    EXPECT_TRUE(view->field("City")->text().isEmpty());

    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view; }, sol::test::patienceMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<ContactDraft> d = tasks::waitFor(list().edits().draft(id));
            return d && d->addresses.size() == 2;
        },
        sol::test::patienceMs));
    EXPECT_EQ(tasks::waitFor(list().edits().draft(id))->addresses[1].street, "9 Birch Rd");
}

} // namespace
} // namespace sol::test
