#pragma once
// How the app goes away: Quit, and the close of its last main window. Both
// go only once nothing the user typed or asked for would be lost:
//
// 1. typing is finished in every window (a page field, the note, the inline
//    editor are saved as Return, Save and Done save them);
// 2. what the user typed or chose where only their own Save, Merge or
//    Cancel may end it, in any window, holds the going, comes to the front
//    and says so: a New Contact sheet with typed content, a merge sheet
//    with the user's choices, a quick-edit popover with typed text, a note
//    whose save was refused after its page was left (the window goes back
//    to its person);
// 3. the work under way (the list's account of it: moves, merges, the
//    Trash, every save) is waited for, and so is the answer to a question
//    the inline editor asks before its save, with the status line saying
//    what the app waits for while the windows stay usable;
// 4. then the app quits (or the last window closes). A write that failed on
//    the way keeps the app, with its alert.
//
// Quit's keys reach Quit from every window over a main window too (its
// sheets, popovers and questions), where the window's own keys can't.
//
// Quit pressed again while it waits asks before cutting anything: work with
// whole steps (a move, the Trash of many people) can be stopped after the
// step it is in; once nothing is left to stop, the question offers to quit
// at once, so that a write that never ends can't hold the app for ever.
// When the going waits only for the editor's question, that question comes
// to the front instead: nothing runs that could be cut.
//
// Closing a window other than the last goes at once, as before: the list's
// work goes on in the app and its failures show in the other windows.
#include <QObject>
#include <QPointer>

class QMessageBox;

namespace sol {

class MainWindow;
class SolContactsApp;

class AppLeaving : public QObject
{
    Q_OBJECT

public:
    explicit AppLeaving(SolContactsApp& app);

    // Quit: the menu and its shortcut, in any window.
    void quit();
    // The close of a main window, once its own typing was asked to finish
    // (`typing`: a save of it still runs; `failuresBefore`: the work's
    // failures counted before that): true when the close must wait. The
    // window then closes by itself once it may.
    bool holdsClose(MainWindow* window, bool typing, quint64 failuresBefore);

    // Whether a Quit or a last close is waiting.
    bool waiting() const { return m_goal != Goal::none; }
    // The question asked when Quit is pressed again while waiting.
    QMessageBox* question() const;

protected:
    // Quit's keys pressed in a window over a main window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Goal { none, quit, close };

    void start(Goal goal, MainWindow* window, quint64 failuresBefore);
    // Takes the next step towards going; each wait ends in another call.
    void advance();
    void giveUp();
    void go();
    void askWhileWaiting();
    void windowEditingEnded(bool closed);
    void workChanged();
    QList<MainWindow*> windows() const;
    // The main window of this app that the widget's window stands over (a
    // sheet, a popover, a question); null for a main window itself.
    MainWindow* ownerOf(QWidget* widget) const;

    SolContactsApp& m_app;
    Goal m_goal = Goal::none;
    QPointer<MainWindow> m_closing;
    quint64 m_failuresAtStart = 0;
    bool m_advanceQueued = false;
    // Quit Now was chosen: windows close whatever they wait for.
    bool m_forced = false;
    QPointer<QMessageBox> m_question;
};

} // namespace sol
