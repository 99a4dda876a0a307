// A card of thousands of e-mail addresses chosen in the main window's list:
// the page is given the person before the detail column shows it, then
// scrolled to its end with the wheel. The last row, made only then, works as
// any other: a click opens its address, its context menu copies it, its
// label menu relabels it and a double click edits it, each reaching the
// desktop, the clipboard or the card on disk.
#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Widgets/CardText.h"
#include "tests/app/Page/LongCard.h"
#include "tests/app/Page/OpenedAddresses.h"
#include "tests/app/Shell/ShellFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace sol::test {
namespace {

using longcard::address;

constexpr int written = 3000;

class LongCardWindowTest : public ShellFixture
{
protected:
    LongCardWindowTest()
    {
        writeFile("home/manny.vcf", longcard::vcard(written));
        tasks::waitFor(list().load());
        id = idOf(longcard::name);
    }

    // The person's e-mail entries as the card on disk holds them.
    QList<ContactDraft::Field> emailsOnDisk() { return tasks::waitFor(list().edits().draft(id))->emails; }

    // A click on the person's row in the list.
    void choose(MainWindow& w)
    {
        PeopleTable* table = w.peopleList();
        ASSERT_TRUE(waitFor([&] { return table->rowIDs().contains(id); }));
        const QRect row = table->visualRect(table->rowsModel().index(table->rowsModel().rowOf(id), 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
    }

    // The wheel turned down over the page, ten notches at a time, until the
    // page is at its end; false when it never gets there.
    static bool wheelToTheEnd(ContactPageView* page)
    {
        QWidget* viewport = page->scrollArea()->viewport();
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        const QPoint at = viewport->rect().center();
        for (int turns = 0; turns < 10 * written && bar->value() < bar->maximum(); ++turns) {
            QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -1200), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &e);
        }
        return bar->maximum() > 0 && bar->value() == bar->maximum();
    }

    static FieldRow* rowShowing(ContactPageView* page, const QString& value)
    {
        for (FieldRow* row : page->visibleRows())
            if (cardtext::valueOf(row->valueView()) == value)
                return row;
        return nullptr;
    }

    // The rows made stand one below another across their panel, as the
    // entries' measured heights place them, each as wide as the panel's box.
    static void expectRowsInPlace(ContactPageView* page)
    {
        for (FieldPanel* panel : page->panels()) {
            const QList<FieldRow*> rows = panel->rows();
            for (qsizetype i = 0; i < rows.size(); ++i) {
                SCOPED_TRACE(cardtext::valueOf(rows[i]->valueView()).toStdString());
                EXPECT_EQ(rows[i]->width(), panel->width() - 2 * pagemetrics::boxPadding);
                EXPECT_EQ(rows[i]->height(), rows[i]->heightFor(rows[i]->width()));
                if (i > 0 && panel->entryOf(rows[i]) == *panel->entryOf(rows[i - 1]) + 1) {
                    EXPECT_EQ(rows[i]->y(), rows[i - 1]->y() + rows[i - 1]->height() + pagemetrics::rowSpacing);
                }
            }
        }
    }

    static bool onScreen(ContactPageView* page, const QWidget* widget)
    {
        const QRect shown(widget->mapTo(page->scrollArea()->viewport(), QPoint(0, 0)), widget->size());
        return page->scrollArea()->viewport()->rect().contains(shown);
    }

    // The action of that text in the menu open now, its mnemonics aside.
    static QAction* action(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text().remove(QLatin1Char('&')) == text)
                return a;
        return nullptr;
    }

    static QMenu* openMenu()
    {
        waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; });
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    QString id;
};

TEST_F(LongCardWindowTest, TheLastRowReachedWithTheWheelOpensCopiesRelabelsAndEditsItsEntry)
{
    const auto w = shown();
    choose(*w);
    PersonPane* pane = w->detailColumn()->personPane();
    ContactPageView* page = pane->page();
    ASSERT_TRUE(waitFor([&] { return pane->shownCard() && page->isVisible() && page->rowCount() == written; }));
    const QString last = address(written - 1);
    ASSERT_FALSE(rowShowing(page, last)) << "the last row is not made before it is near";
    expectRowsInPlace(page);

    ASSERT_TRUE(wheelToTheEnd(page));
    FieldRow* row = rowShowing(page, last);
    ASSERT_TRUE(row);
    EXPECT_TRUE(onScreen(page, row->valueView()));
    ASSERT_TRUE(rowShowing(page, address(written - 2)));
    expectRowsInPlace(page);

    // A click on its address opens it.
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    const int scrolled = bar->value();
    OpenedAddresses opened;
    QTest::mouseClick(row->valueView(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !opened.urls.isEmpty(); }));
    EXPECT_EQ(opened.urls, QList<QUrl>({QUrl(QStringLiteral("mailto:") + last)}));

    // Copy, from the context menu a right click opens.
    const QPoint inValue = row->valueView()->rect().center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, inValue, row->valueView()->mapToGlobal(inValue));
    QApplication::sendEvent(row->valueView(), &rightClick);
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(action(menu, QStringLiteral("Copy")));
    action(menu, QStringLiteral("Copy"))->trigger();
    menu->close();
    EXPECT_EQ(QApplication::clipboard()->text(), last);

    // A click on its label opens the label menu; Work relabels the entry.
    // The click also gives the page the keys, where the page stands.
    ASSERT_FALSE(page->hasFocus());
    QTest::mouseClick(row->labelView(), Qt::LeftButton);
    EXPECT_TRUE(page->hasFocus());
    EXPECT_EQ(bar->value(), scrolled);
    menu = openMenu();
    ASSERT_TRUE(menu);
    QAction* labelItem = action(menu, QStringLiteral("Label"));
    ASSERT_TRUE(labelItem && labelItem->menu());
    QAction* work = action(labelItem->menu(), ContactDraft::labelName(labels::work));
    ASSERT_TRUE(work);
    work->trigger();
    menu->close();
    ASSERT_TRUE(waitFor([&] { return emailsOnDisk().last().label == labels::work; }));
    EXPECT_EQ(emailsOnDisk().last().value, last);

    // A double click edits it in place; Return writes the new address. The
    // page shows the new label first: the edit starts from what it shows.
    ASSERT_TRUE(waitFor([&] {
        FieldRow* shown = rowShowing(page, last);
        return shown && shown->labelView()->text().contains(ContactDraft::labelName(labels::work));
    }));
    row = rowShowing(page, last);
    EXPECT_TRUE(onScreen(page, row->valueView()));
    QTest::mouseDClick(row->valueView(), Qt::LeftButton, {}, row->valueView()->rect().center());
    ASSERT_TRUE(row->editor());
    EXPECT_EQ(row->editor()->text(), last);
    QTest::keyClicks(row->editor(), QStringLiteral("last@example.org"));
    QTest::keyClick(row->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return emailsOnDisk().last().value == QStringLiteral("last@example.org"); }));
    const QList<ContactDraft::Field> emails = emailsOnDisk();
    EXPECT_EQ(emails.size(), written);
    EXPECT_EQ(emails.last().label, labels::work);
    EXPECT_EQ(emails[written - 2].value, address(written - 2));
}

} // namespace
} // namespace sol::test
