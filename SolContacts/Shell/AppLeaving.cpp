#include "SolContacts/Shell/AppLeaving.h"

#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorSheet.h"
#include "SolContacts/Editor/InlineContactEditor.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/QuickEditView.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/QuestionBox.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/SolLog.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace sol {

namespace {

const SolLog& leavingLog()
{
    static const SolLog log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("app"));
    return log;
}

// The New Contact sheet of the window while it holds typed content.
ContactEditorSheet* typedAddSheet(const MainWindow& window)
{
    ContactEditorSheet* sheet = window.addSheet();
    return sheet && sheet->isVisible() && sheet->editor() && sheet->editor()->hasChanges() ? sheet : nullptr;
}

// What the user typed or chose in a window where only their own Save,
// Merge or Cancel may end it. Work already sent (a save, a merge) is waited
// for instead.
struct Holder
{
    QWidget* widget = nullptr;
    // For the log.
    QString what;
};

Holder holderIn(const MainWindow& window)
{
    if (ContactEditorSheet* sheet = typedAddSheet(window))
        return {sheet, QStringLiteral("a new contact's sheet")};
    // Also a sheet over the duplicates finder.
    for (MergeSheet* sheet : window.findChildren<MergeSheet*>())
        if (sheet->isVisible() && sheet->edited() && sheet->model() && !sheet->model()->working())
            return {sheet, QStringLiteral("the choices of a merge sheet")};
    for (QuickEditView* view : window.findChildren<QuickEditView*>())
        if (view->isVisible() && !view->saving() && view->edited())
            return {view, QStringLiteral("the typing of a quick edit")};
    // A note whose save was refused after its page was left.
    if (const PersonPane* pane = window.detailColumn()->builtPersonPane())
        if (!pane->notePanel()->heldPeople().isEmpty())
            return {pane->notePanel(), QStringLiteral("a note that could not be saved")};
    return {};
}

// The question the window's inline editor asks before its save (keep the
// old company as a previous job?) while it waits for the user's answer.
QMessageBox* openQuestion(const MainWindow& window)
{
    const PersonPane* pane = window.detailColumn()->builtPersonPane();
    const InlineContactEditor* editor = pane ? pane->inlineEditor() : nullptr;
    QMessageBox* question = editor ? editor->prompts()->jobQuestion() : nullptr;
    return question && question->isVisible() ? question : nullptr;
}

// The window comes to the front with the widget over it, and every window
// between the two (the duplicates finder under its merge sheet).
void bringToFront(MainWindow& window, QWidget& front)
{
    QList<QWidget*> over;
    for (QWidget* w = front.window(); w && w != &window; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        over.prepend(w);
    window.show();
    window.raise();
    // A popover is in front of its window while it is open; activating the
    // window again would close it.
    if (!QApplication::activePopupWidget())
        window.activateWindow();
    for (QWidget* w : std::as_const(over)) {
        w->raise();
        if (w->windowType() != Qt::Popup)
            w->activateWindow();
    }
}

// The holder says why the app stays (`going`: "quitting"). A held note is
// shown first: the window goes to the person it was typed for.
void tellHeld(MainWindow& window, QWidget& holder, const QString& going)
{
    if (auto* sheet = qobject_cast<MergeSheet*>(&holder))
        sheet->tellGoingHeld(going);
    else if (auto* view = qobject_cast<QuickEditView*>(&holder))
        view->tellGoingHeld(going);
    else if (auto* notes = qobject_cast<NotePanel*>(&holder)) {
        const QStringList held = notes->heldPeople();
        if (!held.isEmpty() && !held.contains(notes->personID())) {
            window.navigation().setPicked({});
            window.navigation().setSelection(held.first());
        }
        notes->tellGoingHeld(going);
    }
}

} // namespace

AppLeaving::AppLeaving(SolContactsApp& app) : QObject(&app), m_app(app)
{
    qApp->installEventFilter(this);
}

bool AppLeaving::eventFilter(QObject* watched, QEvent* event)
{
    // A sheet, a popover or a question has the keys, and the window's Quit
    // does not see them: its keys are taken here.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const MainWindow* owner = ownerOf(static_cast<QWidget*>(watched));
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!owner || !owner->quitAction()->shortcuts().contains(QKeySequence(key->keyCombination())))
        return false;
    if (!key->isAutoRepeat())
        quit();
    return true;
}

MainWindow* AppLeaving::ownerOf(QWidget* widget) const
{
    QWidget* top = widget->window();
    if (qobject_cast<MainWindow*>(top))
        return nullptr;
    for (QWidget* w = top->parentWidget(); w; w = w->parentWidget())
        if (auto* window = qobject_cast<MainWindow*>(w))
            return &window->app() == &m_app ? window : nullptr;
    return nullptr;
}

QMessageBox* AppLeaving::question() const
{
    return m_question;
}

QList<MainWindow*> AppLeaving::windows() const
{
    // Every main window of this app, also one not made by newWindow().
    QList<MainWindow*> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<MainWindow*>(top);
        if (window && &window->app() == &m_app)
            found.append(window);
    }
    return found;
}

void AppLeaving::quit()
{
    if (m_goal == Goal::quit) {
        askWhileWaiting();
        return;
    }
    start(Goal::quit, nullptr, m_app.list().work().failures());
}

bool AppLeaving::holdsClose(MainWindow* window, bool typing, quint64 failuresBefore)
{
    if (m_forced)
        return false;
    if (const Holder holder = holderIn(*window); holder.widget) {
        leavingLog().log(QStringLiteral("closing a window held by ") + holder.what);
        bringToFront(*window, *holder.widget);
        tellHeld(*window, *holder.widget, tr("closing the window"));
        return true;
    }
    // What failed as the window's typing was sent is told in its alert.
    if (m_app.list().work().failures() > failuresBefore)
        return true;
    // Another window goes on, and the app with it.
    for (MainWindow* other : windows())
        if (other != window && other->isVisible())
            return false;
    const bool underWay = typing || !m_app.list().work().idle();
    // A Quit under way closes every window once it may.
    if (m_goal == Goal::quit || !underWay)
        return underWay;
    start(Goal::close, window, failuresBefore);
    // Held, also when the going was given up at once: a failure's alert
    // or a kept editor says why the window stays.
    return true;
}

void AppLeaving::start(Goal goal, MainWindow* window, quint64 failuresBefore)
{
    // The list is made on first use; nothing needs its work before a going.
    connect(&m_app.list().work(), &WorkUnderWay::changed, this, &AppLeaving::workChanged, Qt::UniqueConnection);
    const bool wasWaiting = m_goal != Goal::none;
    // A Quit while the last window waits to close takes its place.
    m_goal = goal;
    m_closing = window;
    if (!wasWaiting)
        m_failuresAtStart = failuresBefore;
    advance();
}

void AppLeaving::advance()
{
    m_advanceQueued = false;
    if (m_goal == Goal::none)
        return;
    // A write that failed since the going was asked for (also one that
    // failed at once, as its typing was sent) is told in its alert; trying
    // the typing again would save behind the user's back.
    WorkUnderWay& work = m_app.list().work();
    if (work.failures() > m_failuresAtStart) {
        giveUp();
        return;
    }
    const QList<MainWindow*> all = m_goal == Goal::close && m_closing ? QList<MainWindow*>{m_closing} : windows();

    // Typing first, everywhere: what it sends joins the work under way.
    bool typing = false;
    for (MainWindow* window : all) {
        connect(window, &MainWindow::editingEnded, this, &AppLeaving::windowEditingEnded, Qt::UniqueConnection);
        const EditFinish finish = window->finishEditing();
        // A save can fail, or the wait be given up, before finishEditing returns.
        if (m_goal == Goal::none)
            return;
        if (finish == EditFinish::kept) {
            giveUp();
            return;
        }
        typing = typing || finish == EditFinish::underWay;
    }
    // What the user typed or chose into a sheet or popover, in any window,
    // is kept by their own Save, Merge or Cancel.
    for (MainWindow* window : windows())
        if (const Holder holder = holderIn(*window); holder.widget) {
            leavingLog().log(QStringLiteral("leaving held by ") + holder.what);
            const QString going = m_goal == Goal::quit ? tr("quitting") : tr("closing the window");
            giveUp();
            bringToFront(*window, *holder.widget);
            tellHeld(*window, *holder.widget, going);
            return;
        }
    if (work.failures() > m_failuresAtStart) {
        giveUp();
        return;
    }
    QMessageBox* asked = nullptr;
    for (MainWindow* window : all)
        if (!asked)
            asked = openQuestion(*window);
    if (typing || !work.idle()) {
        if (!work.leaving()) {
            QString waitsFor = asked ? QStringLiteral("the editor's question") : QStringLiteral("typing");
            if (!work.idle())
                waitsFor = work.entries().first().what;
            leavingLog().log(QStringLiteral("leaving waits for ") + waitsFor);
        }
        // Once no work is left, the status line names the answer awaited.
        work.setAwaiting(asked ? tr("the editor's question is answered") : QString());
        work.setLeaving(m_goal == Goal::quit ? tr("Quitting") : tr("Closing"));
        return;
    }
    go();
}

void AppLeaving::go()
{
    leavingLog().log(m_goal == Goal::quit ? QStringLiteral("quitting: nothing left under way")
                                          : QStringLiteral("closing the last window: nothing left under way"));
    const Goal goal = std::exchange(m_goal, Goal::none);
    m_app.list().work().setAwaiting(QString());
    m_app.list().work().setLeaving(std::nullopt);
    if (m_question)
        m_question->close();
    if (goal == Goal::quit) {
        QApplication::quit();
    } else if (goal == Goal::close) {
        // Out of whatever asked for this step (a close event among them).
        if (MainWindow* window = std::exchange(m_closing, nullptr))
            QTimer::singleShot(0, window, &QWidget::close);
    }
}

void AppLeaving::giveUp()
{
    leavingLog().log(QStringLiteral("leaving given up"));
    m_goal = Goal::none;
    m_closing = nullptr;
    m_app.list().work().setAwaiting(QString());
    m_app.list().work().setLeaving(std::nullopt);
    if (m_question)
        m_question->close();
}

void AppLeaving::windowEditingEnded(bool closed)
{
    if (m_goal == Goal::none)
        return;
    if (!closed) {
        giveUp();
        return;
    }
    advance();
}

void AppLeaving::workChanged()
{
    if (m_goal == Goal::none)
        return;
    WorkUnderWay& work = m_app.list().work();
    // A failed write is told in its alert; going away would hide it.
    if (work.failures() > m_failuresAtStart) {
        leavingLog().log(QStringLiteral("a write failed while leaving"));
        giveUp();
        return;
    }
    // Queued: work that ends inside another often starts its next write in
    // the same turn, and the account is idle only in between.
    if (work.idle() && !m_advanceQueued) {
        m_advanceQueued = true;
        QTimer::singleShot(0, this, &AppLeaving::advance);
    }
}

void AppLeaving::askWhileWaiting()
{
    WorkUnderWay& work = m_app.list().work();
    if (m_question && m_question->isVisible())
        return;
    if (work.idle()) {
        // Nothing runs that could be stopped or cut: the going waits for the
        // user's answer to the editor's question, which comes to the front.
        for (MainWindow* window : windows())
            if (QMessageBox* asked = openQuestion(*window)) {
                bringToFront(*window, *asked);
                return;
            }
        return;
    }
    const WorkUnderWay::Entry lead = work.entries().first();
    const bool canStop = work.canStop();
    // Over the window Quit was pressed in: a main window, or a sheet over one.
    QWidget* parent = QApplication::activeWindow();
    if (!parent || (!qobject_cast<MainWindow*>(parent) && !ownerOf(parent))) {
        const QList<MainWindow*> all = windows();
        parent = all.isEmpty() ? nullptr : all.first();
    }
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Work with whole steps may be stopped at its next one; other work can
    // only be cut where it stands, which the question says.
    const QString what = WorkUnderWay::describe(lead);
    box->setIcon(canStop ? QMessageBox::Question : QMessageBox::Warning);
    box->setText(canStop ? tr("Stop and quit?") : tr("Quit without waiting?"));
    box->setInformativeText(
        canStop ? tr("Solmira Contacts quits when %1 ends. Stopped now, it finishes the person it is on and "
                     "leaves the rest as they are.")
                      .arg(what)
                : tr("Solmira Contacts quits when %1 ends. If you quit now, it is cut where it stands: part of it "
                     "may be done and the rest not.")
                      .arg(what));
    QPushButton* keep = box->addButton(tr("Keep Waiting"), QMessageBox::RejectRole);
    QPushButton* leave = canStop ? box->addButton(tr("Stop and Quit"), QMessageBox::AcceptRole)
                                 : box->addButton(tr("Quit Now"), QMessageBox::DestructiveRole);
    cardtext::makePlain(box);
    questions::prepare(*box, keep);
    m_question = box;
    connect(box, &QDialog::finished, this, [this, box] {
        if (m_question == box)
            m_question = nullptr;
    });
    connect(box, &QMessageBox::buttonClicked, this, [this, leave, canStop](QAbstractButton* button) {
        if (button != leave || m_goal != Goal::quit)
            return;
        WorkUnderWay& work = m_app.list().work();
        if (canStop) {
            leavingLog().log(QStringLiteral("quit: the work under way was asked to stop"));
            work.askToStop();
            return;
        }
        leavingLog().log(QStringLiteral("quit without waiting for the work under way"));
        m_forced = true;
        m_goal = Goal::none;
        work.setLeaving(std::nullopt);
        QApplication::quit();
    });
    box->open();
}

} // namespace sol
