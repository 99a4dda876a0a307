// What the user typed or chose where only their own Save, Merge or Cancel
// may end it holds Quit and the close of the window: a merge sheet with
// another primary card chosen, a quick-edit popover with a number typed.
// Quit's keys pressed in the sheet or the popover itself (or, beside a
// sheet, in another window) and the window system's close each leave the
// app running with what was chosen or typed, bring it to the front and say
// why; nothing is written. A sheet or popover left as it opened holds
// nothing: the app quits. Every case runs on the app's own loop.
#include "tests/app/Shell/LeavingFixture.h"

#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Merge/PickedView.h"
#include "SolContacts/Page/QuickEditView.h"
#include "SolContacts/Shell/AppLeaving.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QMenu>
#include <QPushButton>

namespace sol::test {
namespace {

enum class Holder { mergeSheet, popover };

struct Case
{
    Holder holder;
    Way way;
    // The user chose or typed something there; else it is left as it opened.
    bool edited;
};

const char* nameOf(Holder holder)
{
    return holder == Holder::mergeSheet ? "AMergeSheet" : "AQuickEdit";
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << nameOf(c.holder) << (c.edited ? "Edited_" : "AsItOpened_") << nameOf(c.way);
}

const char* const typedNumber = "555-0177";

class LeavingHeldTest : public LeavingFixture, public ::testing::WithParamInterface<Case>
{
protected:
    LeavingHeldTest() { hideOtherWindows(); }

    ~LeavingHeldTest() override
    {
        if (QuickEditView* view = QuickEditView::current())
            view->close();
    }

    // The Danas found by the search, both picked, and the merge sheet opened
    // over them from the picked view, loaded; when `edited`, the other Dana
    // chosen as the primary card, and that load ended too.
    MergeSheet* openMergeSheet(MainWindow& w, bool edited)
    {
        QTest::mouseClick(w.searchField(), Qt::LeftButton);
        QTest::keyClicks(w.searchField(), "Dunn");
        PeopleTable* table = w.peopleList();
        EXPECT_TRUE(waitFor([&] { return table->rowIDs().size() == 2; }));
        const QModelIndex first = table->rowsModel().index(table->rowsModel().rowOf(table->rowIDs().first()), 0);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
        QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
        auto* picked = w.detailColumn()->findChild<PickedView*>();
        EXPECT_TRUE(picked && waitFor([&] { return picked->isVisible(); }));
        if (!picked)
            return nullptr;
        QTest::mouseClick(picked->mergeButton(), Qt::LeftButton);
        MergeSheet* sheet = picked->mergeSheet();
        const auto ready = [&] {
            return sheet->model() && !sheet->model()->loading() && sheet->settled()
                   && sheet->mergeButton()->isEnabled();
        };
        EXPECT_TRUE(sheet && waitFor(ready));
        if (!sheet)
            return nullptr;
        if (edited) {
            QAbstractButton* other = nullptr;
            for (QAbstractButton* choice : sheet->primaryChoices()->buttons())
                if (!choice->isChecked())
                    other = choice;
            EXPECT_TRUE(other);
            if (!other)
                return nullptr;
            // On its round mark: the button takes clicks on its mark and text only.
            QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(other->height() / 2, other->height() / 2));
            EXPECT_TRUE(waitFor([&] { return other->isChecked() && ready(); }));
        }
        return sheet;
    }

    // Ann's page, its Add Field menu clicked open and Phone chosen; the
    // popover loaded, and the number typed when `edited`.
    QuickEditView* openPopover(MainWindow& w, bool edited)
    {
        clickRow(w, "Ann Abbot");
        EXPECT_TRUE(waitFor(
            [&] { return pane(w) && pane(w)->shownCard() && pane(w)->shownCard()->id() == idOf("Ann Abbot"); }));
        QPushButton* addField = nullptr;
        for (QPushButton* button : pane(w)->page()->findChildren<QPushButton*>())
            if (button->text() == "Add Field")
                addField = button;
        EXPECT_TRUE(addField);
        if (!addField)
            return nullptr;
        QTest::mouseClick(addField, Qt::LeftButton);
        QMenu* menu = nullptr;
        EXPECT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
        if (!menu)
            return nullptr;
        QAction* phone = nullptr;
        for (QAction* item : menu->actions())
            if (item->text() == "Phone")
                phone = item;
        EXPECT_TRUE(phone);
        if (!phone)
            return nullptr;
        // The pointer goes to the item first: a menu takes no click where
        // the pointer has not moved since it opened.
        QTest::mouseMove(menu, menu->actionGeometry(phone).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(phone).center());
        QPointer<QuickEditView> view;
        EXPECT_TRUE(waitFor([&] { return (view = QuickEditView::current()) && view->loaded() && view->isVisible(); }));
        if (!view)
            return nullptr;
        if (edited)
            QTest::keyClicks(view->valueField(), typedNumber);
        return view;
    }

    // What the holder's line says.
    static QString said(QWidget* holder)
    {
        if (auto* sheet = qobject_cast<MergeSheet*>(holder))
            return sheet->goingNote()->isVisibleTo(sheet) ? sheet->goingNote()->text() : QString();
        auto* view = qobject_cast<QuickEditView*>(holder);
        return view && view->errorLabel()->isVisibleTo(view) ? view->errorLabel()->text() : QString();
    }

    // Whether the holder is in front, where the keys go.
    static bool inFront(QWidget* holder)
    {
        return holder->windowType() == Qt::Popup ? QApplication::activePopupWidget() == holder
                                                 : QApplication::activeWindow() == holder;
    }
};

TEST_P(LeavingHeldTest, WhatTheUserChoseOrTypedHoldsTheGoingAndSaysWhy)
{
    const Case c = GetParam();
    MainWindow* w = openWindow();
    MainWindow* other = c.way == Way::quitElsewhere ? openWindow() : nullptr;
    const QPointer<MainWindow> here = w;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));

    QPointer<QWidget> holder;
    QString primary;
    if (c.holder == Holder::mergeSheet) {
        MergeSheet* sheet = openMergeSheet(*w, c.edited);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        primary = sheet->model()->primary().value_or(QString());
        holder = sheet;
    } else {
        holder = openPopover(*w, c.edited);
        ASSERT_TRUE(holder);
    }
    const QStringList writes = book->writes;

    const QString going = c.way == Way::closeLast ? "closing the window" : "quitting";
    const QString why =
        QStringLiteral("Choose %1 or Cancel before %2.").arg(c.holder == Holder::mergeSheet ? "Merge" : "Save", going);
    const int code = quitInLoop(
        *w,
        [&] {
            // Held: the holder is in front, and says why.
            if (holder && inFront(holder) && said(holder) == why)
                QCoreApplication::exit(stayed);
        },
        [&] {
            switch (c.way) {
            case Way::quitHere: {
                QWidget* keys = holder->focusWidget() ? holder->focusWidget() : holder.data();
                QTest::keySequence(keys, QKeySequence(Qt::CTRL | Qt::Key_Q));
                break;
            }
            case Way::quitElsewhere:
                other->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(other));
                QTest::keySequence(other->peopleList(), QKeySequence(Qt::CTRL | Qt::Key_Q));
                break;
            case Way::closeLast:
                // The window system's close: the sheet and the popover
                // have the window's keys.
                w->close();
                break;
            }
        });

    if (!c.edited) {
        EXPECT_EQ(code, 0);
        return;
    }
    EXPECT_EQ(code, stayed);
    EXPECT_FALSE(app->leaving().waiting());
    ASSERT_TRUE(here && here->isVisible());
    ASSERT_TRUE(holder && holder->isVisible());
    if (c.holder == Holder::mergeSheet)
        EXPECT_EQ(static_cast<MergeSheet*>(holder.data())->model()->primary().value_or(QString()), primary);
    else
        EXPECT_EQ(static_cast<QuickEditView*>(holder.data())->valueField()->text(), typedNumber);
    EXPECT_EQ(book->writes, writes);
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const Holder holder : {Holder::mergeSheet, Holder::popover}) {
        for (const Way way : {Way::quitHere, Way::quitElsewhere, Way::closeLast})
            // A popover takes every key while it is open, and a click in
            // another window closes it: Quit's keys come from it alone.
            if (holder != Holder::popover || way != Way::quitElsewhere)
                cases.push_back({holder, way, true});
        cases.push_back({holder, Way::quitHere, false});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Leaving, LeavingHeldTest, ::testing::ValuesIn(allCases()), [](const auto& info) {
    return std::string(nameOf(info.param.holder)) + (info.param.edited ? "Edited_" : "AsItOpened_")
           + nameOf(info.param.way);
});

} // namespace
} // namespace sol::test
