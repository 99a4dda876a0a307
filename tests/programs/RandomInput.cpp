// Drives the app's main window, built as a launch builds it, with seeded
// random input: keys (letters with and without Shift, digits, punctuation,
// Tab, arrows, Page Up/Down, Home/End, Return, Escape, Delete, BackSpace, Ctrl
// shortcuts), clicks and double clicks at random points of the active window
// (its menus, popups and dialogs included), context menus and one of their
// items, drags from the list to the sidebar, and pastes of an empty and a full
// clipboard. Every event goes through the window system's entry point, as the
// platform delivers it, one event per turn of the event loop, so that menus
// and dialogs running their own loop are driven from inside it. Each key
// event goes to the window that takes keys when it is sent: a popup that the
// key's press or release closed is never sent the rest of the stroke.
//
// Each event is written as one line to the events file before it is sent, so
// that whoever started this program can show the last ones after a crash.
// A fatal signal prints the stack and ends the program by that signal; the
// GUI thread busy for over 2 s prints its stack and exits with 3; an uncaught
// exception prints what it was and aborts. Time up, it waits for the writes
// under way as the program's exit does and exits with 0.
//
// The book, the cloud folder and the home folder are taken from the
// environment: whoever starts this program points them at a temporary folder.
//
// SOL_RANDOM_INPUT_LEAVE_OUT lists keys never pressed ("Ctrl+A,F2"), so that
// a run can explore past a fault already known.
//
// Usage: sol_random_input <seed> <seconds> <events file>
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/Sidebar.h"
#include "SolContacts/SelfChecks/ShellHooks.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Shell/Resources.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContacts/Widgets/Appearance.h"

#include "Platform/Parallel.h"
#include "SolContactsKit/SolLog.h"
#include "SolContactsKit/Tasks.h"
#include "tests/random/KeyStrokes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using sol::MainWindow;

constexpr auto stallLimit = 2000ms;

void writeError(const char* text)
{
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
}

void printStack(const char* heading)
{
    writeError(heading);
    void* frames[128];
    const int n = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

void onFatalSignal(int signal)
{
    char heading[64];
    std::snprintf(heading, sizeof heading, "fatal signal %d; the stack:\n", signal);
    printStack(heading);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void onStall(int)
{
    printStack("the GUI thread was busy for over 2 s; its stack:\n");
    ::_exit(3);
}

// The handlers run on a stack of their own, so that a stack overflow is
// reported too.
void installSignalHandlers()
{
    static char alternate[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    ::sigaltstack(&stack, nullptr);
    // The first backtrace loads the unwinder; do it now, not in a handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);
    struct sigaction action
    {
    };
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    action.sa_handler = onFatalSignal;
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(signal, &action, nullptr);
    action.sa_handler = onStall;
    ::sigaction(SIGUSR1, &action, nullptr);
    std::set_terminate([] {
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "uncaught exception: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "uncaught exception of an unknown type\n");
            }
        }
        std::fflush(stderr);
        std::abort();
    });
}

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A timer on the GUI thread notes each turn of its event loop; a thread of
// its own stops the program with the GUI thread's stack once a turn takes
// longer than the limit.
class StallWatch
{
public:
    explicit StallWatch(QObject* owner) : m_gui(::pthread_self())
    {
        m_lastBeat = nowMs();
        auto* beat = new QTimer(owner);
        beat->setInterval(20);
        QObject::connect(beat, &QTimer::timeout, [this] { m_lastBeat = nowMs(); });
        beat->start();
        m_thread = std::thread([this] {
            while (m_watching) {
                std::this_thread::sleep_for(50ms);
                if (m_watching && nowMs() - m_lastBeat > stallLimit.count()) {
                    std::fprintf(stderr, "GUI stall: no turn of the event loop for %lld ms\n",
                                 static_cast<long long>(nowMs() - m_lastBeat));
                    std::fflush(stderr);
                    ::pthread_kill(m_gui, SIGUSR1);
                    std::this_thread::sleep_for(5s);
                    ::_exit(3);
                }
            }
        });
    }
    ~StallWatch() { stop(); }
    void stop()
    {
        m_watching = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    pthread_t m_gui;
    std::atomic<qint64> m_lastBeat{0};
    std::atomic<bool> m_watching{true};
    std::thread m_thread;
};

// Takes the addresses the app asks the system to open, so that no browser,
// mail program or file viewer starts.
class UrlSink : public QObject
{
    Q_OBJECT

public:
    explicit UrlSink(std::function<void(const QUrl&)> note) : m_note(std::move(note))
    {
        for (const char* scheme : {"http", "https", "mailto", "tel", "sms", "facetime", "file", "sgnl", "whatsapp",
                                   "tg", "instagram", "twitter"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    Q_INVOKABLE void open(const QUrl& url) { m_note(url); }

private:
    std::function<void(const QUrl&)> m_note;
};

// What a paste may find on the clipboard when it is not empty.
const QStringList clipboardTexts = {
    QStringLiteral("Ada Novak"),
    QStringLiteral("+1 (213) 555-0100"),
    QStringLiteral("ada.novak@example.org"),
    QStringLiteral("1 Main St\nLos Angeles, CA 90012"),
    QStringLiteral("https://example.com/photo.jpg"),
    QStringLiteral("\u202Emoc.elpmaxe@eve"),
    QStringLiteral("<b>bold</b> <a href=\"https://example.com\">link</a>"),
    QString(20000, QLatin1Char('x')),
    QStringLiteral("line one\nline two\n\nline four\ttab"),
    QString(),
};

class Driver : public QObject
{
public:
    Driver(sol::SolContactsApp& app, quint32 seed, int seconds, FILE* events)
        : m_app(app), m_rng(seed), m_seconds(seconds), m_events(events)
    {
        m_clock.start();
    }

    void start()
    {
        for (const QString& key :
             qEnvironmentVariable("SOL_RANDOM_INPUT_LEAVE_OUT").split(QLatin1Char(','), Qt::SkipEmptyParts))
            m_leftOut.append(QKeySequence::fromString(key.trimmed()));
        QTimer::singleShot(0, this, [this] { tick(); });
    }
    bool finished() const { return m_finished; }
    qint64 count() const { return m_count; }

    void note(const QString& line)
    {
        std::fprintf(m_events, "#%lld %6lld ms %s\n", static_cast<long long>(m_count),
                     static_cast<long long>(m_clock.elapsed()), qPrintable(line));
        std::fflush(m_events);
    }

private:
    // The next turn is queued before this one acts: an event that opens a menu
    // or a dialog with a loop of its own is driven on from inside that loop.
    // The test functions also let pending events through after each event
    // they send; a turn that comes up there, in the same loop as the one
    // acting, waits for it to finish.
    void tick()
    {
        if (m_finished)
            return;
        if (m_clock.elapsed() > m_seconds * 1000) {
            m_finished = true;
            note(QStringLiteral("time is up"));
            QCoreApplication::exit(0);
            return;
        }
        QTimer::singleShot(int(m_rng.bounded(4)), this, [this] { tick(); });
        const int level = QThread::currentThread()->loopLevel();
        if (!m_acting.empty() && m_acting.back() >= level)
            return;
        m_acting.push_back(level);
        m_depth = int(m_acting.size());
        ++m_count;
        act();
        m_acting.pop_back();
        m_depth = int(m_acting.size());
    }

    void act()
    {
        keepAWindow();
        if (dismissFileDialog() || closeWhenTooDeep())
            return;
        if (!m_plan.empty()) {
            const std::function<void()> step = std::move(m_plan.front());
            m_plan.pop_front();
            step();
            return;
        }
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && m_rng.bounded(10) < 6) {
            chooseFrom(menu);
            return;
        }
        const int roll = int(m_rng.bounded(100));
        if (roll < 38)
            key();
        else if (roll < 43)
            typeWords();
        else if (roll < 58)
            click(Qt::LeftButton, false);
        else if (roll < 63)
            click(Qt::LeftButton, true);
        else if (roll < 70)
            click(Qt::RightButton, false);
        else if (roll < 74)
            hover();
        else if (roll < 78)
            planDrag();
        else if (roll < 86)
            paste();
        else if (roll < 96)
            choosePerson();
        else
            resize();
    }

    MainWindow* mainWindow() const
    {
        const QList<sol::MainWindow*> windows = m_app.windows();
        for (sol::MainWindow* w : windows)
            if (w->isVisible())
                return w;
        return nullptr;
    }

    // A closed last window is opened again, as the app's dock icon would.
    void keepAWindow()
    {
        if (mainWindow())
            return;
        note(QStringLiteral("no window left: a new one"));
        m_app.newWindow();
    }

    // A file chooser could make folders anywhere the user can: it is closed
    // at once, which is also what its Cancel does.
    bool dismissFileDialog()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) {
                note(QStringLiteral("file chooser closed"));
                dialog->reject();
                return true;
            }
        return false;
    }

    // Menus and dialogs opened from inside each other's loops are closed once
    // they are many deep.
    bool closeWhenTooDeep()
    {
        if (m_depth <= 6)
            return false;
        if (QWidget* popup = QApplication::activePopupWidget()) {
            note(QStringLiteral("deep: popup closed"));
            popup->close();
            return true;
        }
        if (QWidget* modal = QApplication::activeModalWidget()) {
            note(QStringLiteral("deep: dialog closed"));
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            return true;
        }
        return false;
    }

    // The window input goes to: an open popup, else a dialog that blocks the
    // others, else the active window, else the main window.
    QWidget* activeTop() const
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup;
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        if (QWidget* active = QApplication::activeWindow())
            return active;
        return mainWindow();
    }

    // Mostly the active window; now and then any window shown.
    QWidget* mouseTarget()
    {
        if (m_rng.bounded(10) < 8)
            return activeTop();
        QList<QWidget*> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowType() != Qt::ToolTip && top->windowHandle())
                shown.append(top);
        return shown.isEmpty() ? activeTop() : shown.at(m_rng.bounded(int(shown.size())));
    }

    static QString nameOf(const QObject* object)
    {
        if (!object)
            return QStringLiteral("nothing");
        QString name = QString::fromLatin1(object->metaObject()->className());
        name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
        if (!object->objectName().isEmpty())
            name += QLatin1Char('/') + object->objectName();
        return name;
    }

    QPoint randomPoint(const QWidget* widget)
    {
        return {int(m_rng.bounded(qMax(1, widget->width()))), int(m_rng.bounded(qMax(1, widget->height())))};
    }

    QString where(QWidget* top, const QPoint& at) const
    {
        QWidget* under = top->childAt(at);
        return nameOf(top) + QLatin1Char('>') + nameOf(under ? under : top)
               + QStringLiteral(" (%1,%2)").arg(at.x()).arg(at.y());
    }

    void key()
    {
        static const char punctuation[] = ".,;:-_!?@#&()[]<>/\\'\"+*=%$~|{}";
        static const Qt::Key specials[] = {
            Qt::Key_Tab,    Qt::Key_Backtab,  Qt::Key_Up,        Qt::Key_Down,  Qt::Key_Left,   Qt::Key_Right,
            Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,      Qt::Key_End,   Qt::Key_Return, Qt::Key_Enter,
            Qt::Key_Escape, Qt::Key_Delete,   Qt::Key_Backspace, Qt::Key_Space, Qt::Key_F2,     Qt::Key_Menu,
        };
        if (!keyWindow())
            return;
        const QString to = QStringLiteral(" to ") + nameOf(QApplication::focusWidget());
        const int kind = int(m_rng.bounded(100));
        if (kind < 30) {
            const char letter = char('a' + m_rng.bounded(26));
            const bool shift = m_rng.bounded(10) < 3;
            note(QStringLiteral("key %1%2")
                     .arg(shift ? QStringLiteral("Shift+") : QString())
                     .arg(QChar::fromLatin1(letter))
                 + to);
            const char typed = shift ? char(letter - 'a' + 'A') : letter;
            stroke(Qt::Key(Qt::Key_A + (letter - 'a')), QString(QChar::fromLatin1(typed)),
                   shift ? Qt::ShiftModifier : Qt::NoModifier);
        } else if (kind < 38) {
            const char digit = char('0' + m_rng.bounded(10));
            note(QStringLiteral("key %1").arg(QChar::fromLatin1(digit)) + to);
            stroke(digit);
        } else if (kind < 46) {
            const char mark = punctuation[m_rng.bounded(int(sizeof punctuation - 1))];
            note(QStringLiteral("key %1").arg(QChar::fromLatin1(mark)) + to);
            stroke(mark);
        } else if (kind < 88) {
            const Qt::Key special = specials[m_rng.bounded(int(std::size(specials)))];
            Qt::KeyboardModifiers modifiers = Qt::NoModifier;
            if (m_rng.bounded(10) == 0)
                modifiers = Qt::ShiftModifier;
            if (m_leftOut.contains(QKeySequence(QKeyCombination(modifiers, special))))
                return;
            note(QStringLiteral("key %1").arg(QKeySequence(QKeyCombination(modifiers, special)).toString()) + to);
            stroke(special, modifiers);
        } else {
            // Ctrl shortcuts, Quit left out: the run ends when its time is up.
            char letter = char('a' + m_rng.bounded(26));
            if (letter == 'q')
                letter = 'e';
            Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
            if (m_rng.bounded(4) == 0)
                modifiers |= Qt::ShiftModifier;
            // A few windows at most: each is a whole list.
            if (letter == 'n' && (modifiers & Qt::ShiftModifier) && m_app.windows().size() >= 3)
                modifiers = Qt::ControlModifier;
            const auto key = Qt::Key(Qt::Key_A + (letter - 'a'));
            if (m_leftOut.contains(QKeySequence(QKeyCombination(modifiers, key))))
                return;
            note(QStringLiteral("key %1").arg(QKeySequence(QKeyCombination(modifiers, key)).toString()) + to);
            stroke(key, modifiers);
        }
    }

    QWindow* keyWindow() const
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup->windowHandle();
        if (QWindow* focused = QGuiApplication::focusWindow())
            return focused;
        QWidget* top = activeTop();
        return top ? top->windowHandle() : nullptr;
    }

    // A key stroke whose every event goes to the window that takes keys then.
    void stroke(Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        sol::test::strokeKey([this] { return keyWindow(); }, key, text, modifiers);
    }
    void stroke(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        stroke(key, sol::test::keyText(key), modifiers);
    }
    void stroke(char ascii) { stroke(QTest::asciiToKey(ascii), QString(QChar::fromLatin1(ascii))); }

    void typeWords()
    {
        static const QStringList words = {QStringLiteral("ada"), QStringLiteral("Novak"), QStringLiteral("555"),
                                          QStringLiteral("zz"),  QStringLiteral("Émile"), QStringLiteral("a b")};
        const QString word = words.at(m_rng.bounded(int(words.size())));
        note(QStringLiteral("type \"%1\" to ").arg(word) + nameOf(QApplication::focusWidget()));
        for (const QChar c : word) {
            if (c.unicode() < 128)
                stroke(char(c.unicode()));
            else
                stroke(Qt::Key_unknown, QString(c));
        }
    }

    void click(Qt::MouseButton button, bool twice)
    {
        QWidget* top = mouseTarget();
        if (!top || !top->windowHandle())
            return;
        const QPoint at = randomPoint(top);
        const Qt::KeyboardModifiers modifiers = m_rng.bounded(8) == 0
                                                    ? (m_rng.bounded(2) ? Qt::ShiftModifier : Qt::ControlModifier)
                                                    : Qt::KeyboardModifiers();
        note(QStringLiteral("%1 %2 click%3 at ")
                 .arg(button == Qt::RightButton ? QStringLiteral("right") : QStringLiteral("left"),
                      twice ? QStringLiteral("double") : QString(),
                      modifiers ? QStringLiteral(" with a modifier") : QString())
             + where(top, at));
        if (twice)
            QTest::mouseDClick(top->windowHandle(), button, modifiers, at);
        else
            QTest::mouseClick(top->windowHandle(), button, modifiers, at);
    }

    void hover()
    {
        QWidget* top = activeTop();
        if (!top || !top->windowHandle())
            return;
        const QPoint at = randomPoint(top);
        note(QStringLiteral("move to ") + where(top, at));
        QTest::mouseMove(top->windowHandle(), at);
    }

    void chooseFrom(QMenu* menu)
    {
        QList<QAction*> items;
        for (QAction* action : menu->actions())
            if (action->isVisible() && action->isEnabled() && !action->isSeparator()
                && action->shortcut() != QKeySequence(QKeySequence::Quit))
                items.append(action);
        if (items.isEmpty() || !menu->windowHandle()) {
            note(QStringLiteral("menu with nothing to choose: Escape"));
            stroke(Qt::Key_Escape);
            return;
        }
        QAction* item = items.at(m_rng.bounded(int(items.size())));
        const QPoint at = menu->actionGeometry(item).center();
        note(QStringLiteral("menu item \"%1\"").arg(item->text()));
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, at);
    }

    // Clicks a person in the list of the main window, so that the page and
    // its fields have someone to show.
    void choosePerson()
    {
        MainWindow* window = mainWindow();
        if (!window || window != activeTop())
            return click(Qt::LeftButton, false);
        sol::PeopleTable* table = window->peopleList();
        const QPoint at = randomPoint(table->viewport());
        const QPoint inWindow = table->viewport()->mapTo(window, at);
        note(QStringLiteral("choose in the list at ") + where(window, inWindow));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow);
    }

    // A drag from a row of the list to a point of the sidebar, one step per turn.
    void planDrag()
    {
        MainWindow* window = mainWindow();
        if (!window || window != activeTop() || !window->sidebar())
            return;
        QWidget* list = window->peopleList()->viewport();
        QWidget* sidebar = window->sidebar()->view()->viewport();
        const QPoint from = list->mapTo(window, randomPoint(list));
        const QPoint to = sidebar->mapTo(window, randomPoint(sidebar));
        note(QStringLiteral("drag from ") + where(window, from) + QStringLiteral(" to ") + where(window, to));
        QPointer<QWindow> handle = window->windowHandle();
        auto step = [this, handle](const QString& what, std::function<void(QWindow*)> send) {
            m_plan.push_back([this, handle, what, send] {
                note(QStringLiteral("drag: ") + what);
                if (handle)
                    send(handle);
            });
        };
        step(QStringLiteral("press"), [from](QWindow* w) { QTest::mousePress(w, Qt::LeftButton, {}, from); });
        for (const QPoint& by : {QPoint(3, 3), QPoint(12, 8), QPoint(30, 10)})
            step(QStringLiteral("move"), [from, by](QWindow* w) { QTest::mouseMove(w, from - by); });
        const QPoint middle = (from + to) / 2;
        step(QStringLiteral("move"), [middle](QWindow* w) { QTest::mouseMove(w, middle); });
        step(QStringLiteral("move"), [to](QWindow* w) { QTest::mouseMove(w, to); });
        step(QStringLiteral("release"), [to](QWindow* w) { QTest::mouseRelease(w, Qt::LeftButton, {}, to); });
    }

    // The clipboard empty (no format at all, as with no owner) or full, then
    // Ctrl+V, Shift+Insert or a middle click where the keyboard is.
    void paste()
    {
        auto* data = new QMimeData;
        const bool full = m_rng.bounded(2);
        if (full) {
            data->setText(clipboardTexts.at(m_rng.bounded(int(clipboardTexts.size()))));
            if (m_rng.bounded(4) == 0)
                data->setHtml(QStringLiteral("<p><b>pasted</b> <a href=\"https://example.com\">link</a></p>"));
        }
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection() && m_rng.bounded(2)) {
            auto* selection = new QMimeData;
            if (full)
                selection->setText(data->text());
            clipboard->setMimeData(selection, QClipboard::Selection);
        }
        clipboard->setMimeData(data);
        if (!keyWindow())
            return;
        QWidget* focused = QApplication::focusWidget();
        const QString what = (full ? QStringLiteral("full") : QStringLiteral("empty")) + QStringLiteral(" clipboard ");
        switch (m_rng.bounded(3)) {
        case 0:
            note(what + QStringLiteral("Ctrl+V to ") + nameOf(focused));
            stroke(Qt::Key_V, Qt::ControlModifier);
            break;
        case 1:
            note(what + QStringLiteral("Shift+Insert to ") + nameOf(focused));
            stroke(Qt::Key_Insert, Qt::ShiftModifier);
            break;
        default: {
            if (!focused || !focused->window()->windowHandle())
                return;
            QWidget* top = focused->window();
            const QPoint at = focused->mapTo(top, focused->rect().center());
            note(what + QStringLiteral("middle click at ") + where(top, at));
            QTest::mouseClick(top->windowHandle(), Qt::MiddleButton, {}, at);
        }
        }
    }

    void resize()
    {
        MainWindow* window = mainWindow();
        if (!window)
            return;
        const QSize size(int(400 + m_rng.bounded(1400)), int(300 + m_rng.bounded(800)));
        note(QStringLiteral("resize to %1x%2").arg(size.width()).arg(size.height()));
        window->resize(size);
    }

    sol::SolContactsApp& m_app;
    QRandomGenerator m_rng;
    const int m_seconds;
    FILE* m_events;
    QElapsedTimer m_clock;
    QList<QKeySequence> m_leftOut;
    std::deque<std::function<void()>> m_plan;
    // The loop level of each turn acting, outermost first.
    std::vector<int> m_acting;
    int m_depth = 0;
    qint64 m_count = 0;
    bool m_finished = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: sol_random_input <seed> <seconds> <events file>\n");
        return 2;
    }
    const quint32 seed = quint32(std::strtoul(argv[1], nullptr, 10));
    const int seconds = std::atoi(argv[2]);
    FILE* events = std::fopen(argv[3], "w");
    if (!events) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 2;
    }
    installSignalHandlers();

    // As the program itself starts.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("SolContacts"));
    QApplication::setOrganizationDomain(QStringLiteral("tirnakel.com"));
    QApplication::setApplicationName(QStringLiteral("SolContacts"));
    QApplication::setApplicationDisplayName(QStringLiteral("Solmira Contacts"));
    sol::loadResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/AppLogo.svg")));
    sol::appearance::applyLight(app);
    sol::checks::installShellHooks();
    // A closed last window is opened again; the run ends when its time is up.
    QApplication::setQuitOnLastWindowClosed(false);

    std::fprintf(stdout, "seed %u, %d s\n", seed, seconds);
    std::fflush(stdout);
    sol::SolContactsApp solApp;
    Driver driver(solApp, seed, seconds, events);
    UrlSink sink([&driver](const QUrl& url) { driver.note(QStringLiteral("asked to open ") + url.scheme() + ":…"); });
    solApp.newWindow();
    StallWatch stalls(&app);
    driver.start();
    while (!driver.finished()) {
        app.exec();
        if (!driver.finished())
            driver.note(QStringLiteral("told to quit: carrying on"));
    }
    stalls.stop();

    // As the program's exit: the work under way stops or lands, the log is written.
    sol::requestStop();
    sol::tasks::drainAll();
    sol::AppLog::flush();
    std::fprintf(stdout, "seed %u: %lld events, no fault\n", seed, static_cast<long long>(driver.count()));
    std::fclose(events);
    std::fflush(nullptr);
    std::_Exit(0);
}

#include "RandomInput.moc"
