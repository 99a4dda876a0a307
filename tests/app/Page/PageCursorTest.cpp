// The page's keyboard cursor in a real main window: the arrows bring focus
// to the page and mark its first row, up and down move the mark and stop at
// the ends, Return edits the marked row, and the mark goes when focus leaves
// for anything but a text field.
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/KeyboardNavigation.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace sol::test {
namespace {

class PageCursorTest : public AppFixture
{
protected:
    PageCursorTest()
    {
        writeFile("home/pat.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Park;Pat;;;\r\nFN:Pat Park\r\n"
                                  "TEL;TYPE=CELL:+1 (555) 010-1234\r\nTEL;TYPE=WORK:+1 (555) 010-9999\r\n"
                                  "EMAIL;TYPE=HOME:pat@example.org\r\nEND:VCARD\r\n");
        tasks::waitFor(list().load());
        w = window();
        w->resize(1500, 800);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        page = w->detailColumn()->personPane()->page();
    }

    void choose(const QString& name, int rows)
    {
        w->navigation().setSelection(idOf(name));
        // Entries are editable once the card is read. The bound only ends a
        // failing wait: a busy machine may take seconds to read one card.
        PersonPane* pane = w->detailColumn()->personPane();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return page->visibleRows().size() == rows && pane->shownCard() && page->personID() == idOf(name); },
            readBound))
            << name.toStdString();
    }

    void press(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &event);
    }

    QString markedValue() const
    {
        FieldRow* row = page->markedRow();
        return row ? row->valueView()->text() : QString();
    }

    QByteArray cardBytes() const
    {
        QFile f(root + QStringLiteral("/home/pat.vcf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void settle() { test::finishStartedWork(); }

    static constexpr int readBound = 30000;
    std::unique_ptr<MainWindow> w;
    ContactPageView* page = nullptr;
};

TEST_F(PageCursorTest, ArrowsMarkAndMoveAlongTheRows)
{
    choose("Pat Park", 3);
    KeyNav::shared().focus(KeyNav::Area::list, w.get());
    press(Qt::Key_Right);
    ASSERT_EQ(QApplication::focusWidget(), page);
    EXPECT_EQ(page->rowCursor(), 0);
    EXPECT_EQ(page->markedRow(), page->visibleRows().first());

    const std::vector<std::pair<Qt::Key, int>> steps = {
        {Qt::Key_Up, 0},   // the first row is the top
        {Qt::Key_Down, 1}, // the second phone
        {Qt::Key_Down, 2}, // the e-mail, in the next panel
        {Qt::Key_Down, 2}, // the last row is the bottom
        {Qt::Key_Up, 1},
    };
    for (const auto& [key, at] : steps) {
        press(key);
        EXPECT_EQ(page->rowCursor(), at);
        EXPECT_EQ(page->markedRow(), page->visibleRows().value(at));
    }
    EXPECT_EQ(w->navigation().selection(), idOf("Pat Park")) << "up and down stay on the page";

    // Return opens the marked row's editor; Escape drops the typing, writes
    // nothing and gives the keys back to the page with the mark in place.
    const QByteArray onDisk = cardBytes();
    FieldRow* second = page->visibleRows().value(1);
    QList<FieldRow*> edits;
    QObject::connect(page, &ContactPageView::rowEditRequested, page, [&](FieldRow* row) { edits.append(row); });
    press(Qt::Key_Return);
    EXPECT_EQ(edits, QList<FieldRow*>{second});
    ASSERT_NE(second->editor(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), second->editor());
    EXPECT_EQ(second->editor()->text(), "+1 (555) 010-9999");
    EXPECT_EQ(page->rowCursor(), 1) << "the editor keeps the mark";
    second->editor()->setText(QStringLiteral("+1 (555) 010-0000"));
    press(Qt::Key_Escape);
    EXPECT_EQ(second->editor(), nullptr);
    EXPECT_EQ(second->valueView()->text(), "\u2066\u202D+1 (555) 010-9999\u202C\u2069");
    EXPECT_EQ(QApplication::focusWidget(), page);
    EXPECT_EQ(page->markedRow(), second);
    settle();
    EXPECT_EQ(cardBytes(), onDisk);

    // Back to the list: the mark goes.
    press(Qt::Key_Left);
    EXPECT_NE(QApplication::focusWidget(), page);
    EXPECT_FALSE(page->rowCursor().has_value());
    EXPECT_EQ(page->markedRow(), nullptr);
}

TEST_F(PageCursorTest, TextFieldsKeepTheMarkAndReturnWithoutOneEditsTheFirstRow)
{
    choose("Pat Park", 3);
    page->setFocus();
    EXPECT_EQ(page->rowCursor(), 0) << "taking focus marks the first row";
    press(Qt::Key_Down);
    QLineEdit field(w.get());
    field.show();
    field.setFocus();
    EXPECT_EQ(page->rowCursor(), 1) << "editing in a field keeps the mark";

    page->setFocus();
    page->setRowCursor(std::nullopt);
    QList<FieldRow*> edits;
    QObject::connect(page, &ContactPageView::rowEditRequested, page, [&](FieldRow* row) { edits.append(row); });
    press(Qt::Key_Return);
    EXPECT_EQ(edits, QList<FieldRow*>{page->visibleRows().first()});
    EXPECT_EQ(page->rowCursor(), 0);
}

TEST_F(PageCursorTest, AnotherPersonMovesTheMarkToTheTopAndRowsGoneClampIt)
{
    choose("Pat Park", 3);
    page->setFocus();
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(page->rowCursor(), 2);

    // The fixture's people have one phone each.
    w->navigation().setSelection(idOf("Cy Cole"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->personID() == idOf("Cy Cole"); }, readBound));
    EXPECT_EQ(page->rowCursor(), 0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->markedRow() == page->visibleRows().value(0); }, sol::test::patienceMs));

    // A cursor past the rows marks nothing; the next arrow clamps it.
    page->setRowCursor(7);
    page->showCursor();
    EXPECT_EQ(page->markedRow(), nullptr);
    press(Qt::Key_Down);
    EXPECT_EQ(page->rowCursor(), int(page->visibleRows().size()) - 1);
}

} // namespace
} // namespace sol::test
