#pragma once
// The main window on a real address book behind one that can be told to
// fail, with the ways a user leaves what they were typing: a click on
// another row, a sidebar row, the window's Close keys and Quit chosen from
// the menu bar; and what reached the disk and the store afterwards.
#include "tests/app/Shell/ShellFixture.h"
#include "tests/common/Wait.h"

#include "SolContacts/Editor/ContactEditorForm.h"
#include "SolContacts/Editor/InlineContactEditor.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Widgets/ValueLineEdit.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>

namespace sol::test {

// How the user asks the app to go: Quit in the window with the work, Quit in
// another window, or the close of the last window.
enum class Way { quitHere, quitElsewhere, closeLast };

inline const char* nameOf(Way way)
{
    switch (way) {
    case Way::quitHere: return "QuitFromItsWindow";
    case Way::quitElsewhere: return "QuitFromAnotherWindow";
    case Way::closeLast: return "TheLastWindowClosed";
    }
    return "";
}

class LeavingFixture : public ShellFixture
{
protected:
    LeavingFixture()
    {
        writeFile("home/solo.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;Solo;;;\r\nFN:Solo\r\nEND:VCARD\r\n");
        book = reopenBehindFaultyBook();
    }

    ~LeavingFixture() override
    {
        for (const QPointer<MainWindow>& w : std::as_const(windows))
            delete w.data();
        book->beforeCall = nullptr;
        finishStartedWork();
    }

    // Only the windows of this test are shown: another test's window left
    // shown would keep the app from quitting on its last close.
    static void hideOtherWindows()
    {
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other->isVisible() && !other->parentWidget())
                other->hide();
    }

    // A main window as the app makes them: shown, and gone once closed.
    MainWindow* openWindow()
    {
        MainWindow* w = shown().release();
        w->setAttribute(Qt::WA_DeleteOnClose);
        windows << w;
        // Quit's keys, as a desktop gives them.
        w->quitAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        return w;
    }

    void clickRow(MainWindow& w, const QString& name)
    {
        PeopleTable* table = w.peopleList();
        // The rows follow a change of the list a moment later.
        ASSERT_TRUE(waitFor([&] { return table->rowsModel().rowOf(idOf(name)) >= 0; })) << name.toStdString();
        const QModelIndex row = table->rowsModel().index(table->rowsModel().rowOf(idOf(name)), 0);
        table->scrollTo(row);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(row).center());
    }

    static PersonPane* pane(MainWindow& w) { return w.detailColumn()->builtPersonPane(); }
    static InlineContactEditor* editor(MainWindow& w) { return pane(w) ? pane(w)->inlineEditor() : nullptr; }

    // The phone row of the page on show, once it has one.
    static FieldRow* phoneRow(MainWindow& w)
    {
        if (!pane(w))
            return nullptr;
        for (FieldRow* row : pane(w)->page()->visibleRows())
            if (row->row() && row->row()->type == PanelRow::Type::phone && row->isVisible())
                return row;
        return nullptr;
    }

    // The person chosen by a click, the phone on their page double-clicked
    // and the number typed over; the row being edited.
    FieldRow* typeIntoPhone(MainWindow& w, const QString& name, const QString& number)
    {
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        clickRow(w, name);
        EXPECT_TRUE(waitFor([&] {
            return pane(w) && pane(w)->shownCard() && pane(w)->shownCard()->id() == idOf(name) && phoneRow(w);
        }));
        FieldRow* row = phoneRow(w);
        if (!row)
            return nullptr;
        EXPECT_TRUE(typeOver(w, row, number));
        return row->editor() ? row : nullptr;
    }

    // The row's value double-clicked in the active window and typed over;
    // the row's editor, or null when it did not open with the keys.
    static ValueLineEdit* typeOver(MainWindow& w, FieldRow* row, const QString& text)
    {
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            return nullptr;
        QTest::mouseDClick(row->valueView(), Qt::LeftButton, {}, row->valueView()->rect().center());
        if (!waitFor([&] { return row->editor() && row->editor()->hasFocus(); }))
            return nullptr;
        QTest::keySequence(row->editor(), QKeySequence::SelectAll);
        QTest::keyClicks(row->editor(), text);
        return row->editor();
    }

    // The person chosen by a click, their editor opened by Edit's keys and
    // the field of that title typed in (after the keys given first).
    QLineEdit* typeInto(MainWindow& w, const QString& name, const QString& field, const QString& text,
                        const QList<QKeySequence>& first = {})
    {
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        clickRow(w, name);
        EXPECT_TRUE(
            waitFor([&] { return pane(w) && pane(w)->shownCard() && pane(w)->shownCard()->id() == idOf(name); }));
        QTest::keySequence(w.peopleList(), w.editAction()->shortcut());
        EXPECT_TRUE(waitFor([&] { return editor(w) && editor(w)->form() && editor(w)->isVisible(); }));
        if (!editor(w))
            return nullptr;
        QLineEdit* edit = editor(w)->form()->textField(field);
        EXPECT_TRUE(edit) << field.toStdString();
        if (!edit)
            return nullptr;
        QTest::mouseClick(edit, Qt::LeftButton);
        for (const QKeySequence& keys : first)
            QTest::keySequence(edit, keys);
        QTest::keyClicks(edit, text);
        return edit;
    }

    // The person chosen by a click and the note on their page typed in.
    QPlainTextEdit* typeIntoNote(MainWindow& w, const QString& name, const QString& text)
    {
        clickRow(w, name);
        NotePanel* notes = nullptr;
        EXPECT_TRUE(waitFor([&] {
            notes = pane(w) ? pane(w)->notePanel() : nullptr;
            return notes && notes->personID() == idOf(name) && notes->saved() && notes->editor()->isVisible();
        }));
        if (!notes)
            return nullptr;
        clickInto(w, notes->editor());
        QTest::keyClicks(notes->editor(), text);
        return notes->editor();
    }

    // Whether the number is on the person's card file, and on no other.
    bool onlyOn(const QString& file, const QString& number)
    {
        const QMap<QString, QByteArray> all = files();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (it.value().contains(number.toUtf8()) != (it.key() == file))
                return false;
        return true;
    }

    // A field clicked in the active window, as the user goes back to it.
    static void clickInto(MainWindow& w, QWidget* field)
    {
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::mouseClick(field, Qt::LeftButton);
    }

    // The window's Close Window keys, pressed where the user is.
    static void pressClose(QWidget* at) { QTest::keySequence(at, QKeySequence(QKeySequence::Close)); }

    // The menu of the menu bar clicked open, then its item clicked.
    static void chooseFromMenu(MainWindow& w, const QString& title, const QString& item)
    {
        QMenuBar* bar = w.menuBar();
        QAction* opens = nullptr;
        for (QAction* a : bar->actions())
            if (a->text().remove(QLatin1Char('&')) == title)
                opens = a;
        ASSERT_TRUE(opens && opens->menu()) << title.toStdString();
        QMenu* menu = opens->menu();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(opens).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, patienceMs));
        clickMenuItem(menu, item);
    }

    // The item of an open menu clicked.
    static void clickMenuItem(QMenu* menu, const QString& item)
    {
        ASSERT_TRUE(menu && menu->isVisible());
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == item)
                chosen = a;
        ASSERT_TRUE(chosen) << item.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    }

    // The window's Quit menu item.
    static QAction* quitAction(MainWindow& w)
    {
        for (QAction* opens : w.menuBar()->actions())
            if (opens->menu())
                for (QAction* a : opens->menu()->actions())
                    if (a->text() == "Quit")
                        return a;
        return nullptr;
    }

    // What a test's own look returns when it, not the app, ended the loop.
    static constexpr int stayed = 7;

    // Quit asked for inside the app's own event loop, as a real quit ends
    // it: chosen from the window's menu, or by `ask` when given. `look` runs
    // a few times a second while the loop runs and may end it with a code
    // of its own. Returns the loop's code: 0 when the app quit.
    static int quitInLoop(MainWindow& w, const std::function<void()>& look, std::function<void()> ask = {})
    {
        if (!ask)
            ask = [&w] { chooseFromMenu(w, "File", "Quit"); };
        QTimer::singleShot(0, &w, ask);
        QTimer looking;
        QObject::connect(&looking, &QTimer::timeout, look);
        looking.start(10);
        // The test's own way out, should neither come.
        QTimer::singleShot(patienceMs, &looking, [] { QCoreApplication::exit(-1); });
        const int ended = QApplication::exec();
        looking.stop();
        // Closing the last window asks to quit once more, after the loop
        // ended: that request would close the windows of the next steps and
        // end the waits they run.
        QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
        return ended;
    }

    QByteArray onDisk(const QString& file) { return files().value(file); }

    // The saves of the person's card that reached the store, failed ones too.
    qsizetype savesOf(const QString& name)
    {
        const QString save = QStringLiteral("save ") + idOf(name);
        return std::count_if(book->writes.cbegin(), book->writes.cend(),
                             [&](const QString& write) { return write == save || write.startsWith(save + ' '); });
    }

    // Sets the list's filters back to everybody.
    void chooseEverybody(MainWindow& w)
    {
        w.searchField()->clear();
        list().setSearchText(QString());
        choose(w, sidebar::allKey);
    }

    std::shared_ptr<FaultyAddressBook> book;
    // The windows openWindow() made, deleted with the test unless closed.
    QList<QPointer<MainWindow>> windows;
};

} // namespace sol::test
