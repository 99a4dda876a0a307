// Drives the app's main window, built as a launch builds it, with seeded
// random input: keys (letters with and without Shift, digits, punctuation,
// Tab, arrows, Page Up/Down, Home/End, Return, Escape, Delete, BackSpace, Ctrl
// shortcuts), typed words, clicks and double clicks at random points of the
// active window (its menus, popups and dialogs included), context menus and
// one of their items, drags from the list to the sidebar, pastes of an empty
// and a full clipboard, turns of the mouse wheel (with and without Ctrl, Shift
// or Alt) over random widgets, and files dragged in from outside (a picture,
// a vCard, a broken vCard, a vCard named as a picture, now and then a picture
// carried by the drag itself) and dropped on random widgets, most often on
// those that take drops. Keys, clicks and moves go through the window
// system's entry point, as the platform delivers them; a wheel turn and each
// step of a drag go to the widget under the point, as the window hands them
// on. One event per turn of the event loop, so that menus and dialogs running
// their own loop are driven from inside it. Each key event goes to the window
// that takes keys when it is sent: a popup that the key's press or release
// closed is never sent the rest of the stroke.
//
// Each event is written as one line to the events file before it is sent, so
// that whoever started this program can show the last ones after a crash.
// The seed fixes the random draws, not the events: each draw picks among the
// windows, widgets and points there are when it is made, and the program
// sends events for a time, so the app's background work and the machine's
// load steer a run, and two runs of one seed soon differ. The events file
// is the record of what a run sent.
// A fatal signal prints the stack and ends the program by that signal; the
// GUI thread working or blocked for over 2 s on one turn of its event loop
// (time a loaded machine kept it waiting for a CPU does not count) prints its
// stack and exits with 3; an uncaught exception prints what it was and
// aborts. Time up, it waits for the writes under way as the program's exit
// does and exits with 0: at once, as the app does, or in the sanitizer build
// through main's return, every object destroyed, so that the leak check runs
// and a fault of the teardown shows.
//
// The book, the cloud folder, the home folder and the temporary folder (where
// the dragged files are made) are taken from the environment: whoever starts
// this program points them at a temporary folder. Given a folder for them,
// the files the app removes from its Trash are copied there as they go, one
// folder per file, so that whoever started the program can tell which cards
// a Trash file held after it was deleted for good or restored
// (tests/random/BookCheck.h).
//
// SOL_RANDOM_INPUT_LEAVE_OUT lists keys never pressed ("Ctrl+A,F2") and
// kinds of input never sent (paste, typing, wheel, drop), so that a run can
// explore past a fault already known; tests/random/LeaveOut.h says what each
// name leaves out. A name it does not know ends the program with 2 before it
// starts.
//
// Usage: sol_random_input <seed> <seconds> <events file> [<folder for the files removed from the Trash>]
#include "SolContacts/Page/DropTargets.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/Sidebar.h"
#include "SolContacts/SelfChecks/ShellHooks.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Shell/Resources.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContacts/Widgets/Appearance.h"

#include "Platform/Parallel.h"
#include "SolContactsKit/FreedMemory.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "SolContactsKit/SolLog.h"
#include "SolContactsKit/Tasks.h"
#include "tests/random/KeyStrokes.h"
#include "tests/random/LeaveOut.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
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
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using sol::MainWindow;

// The longest the window may go without a turn of its event loop. The
// sanitizers' allocator slows Qt's own work on a long text many times over (a
// paste cut to a line edit's greatest length takes over a second there, and a
// few milliseconds here), so their build allows more.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto stallLimit = 6000ms;
#else
constexpr auto stallLimit = 2000ms;
#endif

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
    printStack("the GUI thread made no turn of its event loop in time; its stack:\n");
    ::_exit(3);
}

// Whether a handler is already in place for the signal: in the sanitizer
// build, the sanitizer's own, set up before main.
bool handled(int signal)
{
    struct sigaction current
    {
    };
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
}

// The handlers run on a stack of their own, so that a stack overflow is
// reported too. In the sanitizer build a fault is the sanitizer's to report:
// its report says which address was read or written and where it lies, which
// a stack alone cannot. So its handlers stay, and this program's only take
// the signals it leaves alone (by default an abort and an illegal
// instruction), on the sanitizer's own alternate stack.
void installSignalHandlers()
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool sanitized = true;
#else
    constexpr bool sanitized = false;
    static char alternate[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    ::sigaltstack(&stack, nullptr);
#endif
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
        if (!sanitized || !handled(signal))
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

// The GUI thread's own time so far, in nanoseconds: what it spent on a CPU
// and, where the kernel tells, what it spent waiting for one (its run queue).
// A stall is the time the thread spent working or blocked, never the time a
// busy machine kept it from running.
struct ThreadTimes
{
    qint64 onCpu = 0;
    qint64 waitingForCpu = 0;
};

class GuiThreadClock
{
public:
    GuiThreadClock() : m_stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(::gettid()).toStdString())
    {
        ::pthread_getcpuclockid(::pthread_self(), &m_cpuClock);
        m_runQueue = read().has_value();
    }
    // Whether the kernel tells the run queue's wait; without it only the CPU
    // time is known, and a blocked thread is caught by the wall-clock limit.
    bool knowsRunQueue() const { return m_runQueue; }
    // Read from any thread.
    ThreadTimes now() const
    {
        if (m_runQueue)
            if (const std::optional<ThreadTimes> t = read())
                return *t;
        timespec ts{};
        ::clock_gettime(m_cpuClock, &ts);
        return ThreadTimes{qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec, 0};
    }

private:
    std::optional<ThreadTimes> read() const
    {
        FILE* f = std::fopen(m_stat.c_str(), "r");
        if (!f)
            return std::nullopt;
        long long run = 0;
        long long wait = 0;
        const bool ok = std::fscanf(f, "%lld %lld", &run, &wait) == 2;
        std::fclose(f);
        if (!ok)
            return std::nullopt;
        return ThreadTimes{run, wait};
    }

    std::string m_stat;
    clockid_t m_cpuClock{};
    bool m_runQueue = false;
};

// A timer on the GUI thread notes each turn of its event loop; a thread of
// its own stops the program with the GUI thread's stack once the GUI thread
// has spent longer than the limit on one turn: working or blocked, not
// waiting for a CPU on a loaded machine. A thread that makes no turn for
// far longer than the limit in all is stopped too, whatever the reason.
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
            qint64 seenBeat = -1;
            ThreadTimes atBeat;
            while (m_watching) {
                std::this_thread::sleep_for(50ms);
                if (!m_watching)
                    break;
                const qint64 beat = m_lastBeat;
                const ThreadTimes times = m_clock.now();
                if (beat != seenBeat) {
                    seenBeat = beat;
                    atBeat = times;
                    continue;
                }
                const qint64 wall = nowMs() - beat;
                const qint64 waited = (times.waitingForCpu - atBeat.waitingForCpu) / 1'000'000;
                const qint64 own = m_clock.knowsRunQueue() ? wall - waited
                                                           : (times.onCpu - atBeat.onCpu) / 1'000'000;
                if (own > stallLimit.count() || wall > wallLimit.count()) {
                    std::fprintf(stderr,
                                 "GUI stall: no turn of the event loop for %lld ms, %lld ms of them the GUI "
                                 "thread's own (working or blocked), %lld ms waiting for a CPU\n",
                                 static_cast<long long>(wall), static_cast<long long>(own),
                                 static_cast<long long>(waited));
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
    // However busy the machine, a GUI thread that turns no event for this
    // long is stuck.
    static constexpr auto wallLimit = 60000ms;

    pthread_t m_gui;
    GuiThreadClock m_clock;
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
        for (const char* scheme : schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlSink() override
    {
        for (const char* scheme : schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    Q_INVOKABLE void open(const QUrl& url) { m_note(url); }

private:
    static constexpr const char* schemes[] = {"http", "https", "mailto",   "tel", "sms",       "facetime",
                                              "file", "sgnl",  "whatsapp", "tg",  "instagram", "twitter"};
    std::function<void(const QUrl&)> m_note;
};

// Where the files the app removes from its Trash are kept, one folder to a
// file; empty: nowhere. Set before the app starts, read from any thread, and
// never destroyed: a file removed while the statics go is still looked at.
struct TrashKeep
{
    QString from;
    QString to;
    std::atomic<int> kept{0};
};

TrashKeep& trashKeep()
{
    static auto* keep = new TrashKeep;
    return *keep;
}

void keepRemovedTrashFiles(const QString& trash, const QString& keepIn)
{
    trashKeep().from = QDir::cleanPath(trash);
    trashKeep().to = keepIn;
}

} // namespace

// Every file the Qt library removes goes through unlink(); this program's own
// unlink() comes first (the program exports its symbols) and copies a file of
// the Trash before it goes, so that whoever started the program can tell
// which cards a Trash file held once it was deleted for good or restored
// (tests/random/BookCheck.h). A file of the Trash is never written over, so
// this sees each one leave.
extern "C" int unlink(const char* path) noexcept
{
    using Unlink = int (*)(const char*);
    static const auto next = reinterpret_cast<Unlink>(::dlsym(RTLD_NEXT, "unlink"));
    if (TrashKeep& keep = trashKeep(); !keep.to.isEmpty()) {
        const QFileInfo file(QFile::decodeName(path));
        if (QDir::cleanPath(file.absolutePath()) == keep.from
            && file.fileName().endsWith(sol::ContactTrash::fileExtension)) {
            const QString folder = keep.to + QLatin1Char('/') + QString::number(++keep.kept);
            QDir().mkpath(folder);
            QFile::copy(file.filePath(), folder + QLatin1Char('/') + file.fileName());
        }
    }
    return next(path);
}

namespace {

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

// The files a drag from outside carries, made once in the temporary folder.
struct DraggedFiles
{
    QString picture;        // a small PNG
    QString vCard;          // a whole card
    QString brokenVCard;    // a card cut short, with a value that does not decode
    QString namedAsPicture; // a card under a picture's name
    QImage image;           // the picture, for a drag that carries it itself

    static DraggedFiles make()
    {
        DraggedFiles files;
        const QDir folder(QDir::tempPath() + QStringLiteral("/dragged"));
        folder.mkpath(QStringLiteral("."));
        files.image = QImage(96, 72, QImage::Format_RGB32);
        files.image.fill(QColor(0x4a, 0x7c, 0xb0));
        {
            QPainter p(&files.image);
            p.setBrush(QColor(0xf2, 0xc0, 0x9a));
            p.drawEllipse(QRect(30, 12, 36, 44));
        }
        files.picture = folder.filePath(QStringLiteral("picture.png"));
        files.image.save(files.picture, "PNG");
        const QByteArray card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:dragged-card\r\n"
                                               "N:Novak;\u00C9mile;;;\r\nFN:\u00C9mile Novak\r\n"
                                               "TEL;TYPE=CELL:+1 213 555 0100\r\nEMAIL:emile@example.org\r\n"
                                               "END:VCARD\r\n")
                                    .toUtf8();
        const auto write = [&folder](const QString& name, const QByteArray& bytes) {
            const QString path = folder.filePath(name);
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
            return path;
        };
        files.vCard = write(QStringLiteral("\u00C9mile Novak.vcf"), card);
        files.brokenVCard = write(
            QStringLiteral("broken.vcf"),
            QByteArrayLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Half a card\r\n"
                              "PHOTO;ENCODING=b;TYPE=JPEG:not*base64\r\nTEL;TYPE=\r\n\xff\xfe\x00\x01"));
        files.namedAsPicture = write(QStringLiteral("not a picture.png"), card);
        return files;
    }
};

class Driver : public QObject
{
public:
    Driver(sol::SolContactsApp& app, quint32 seed, int seconds, FILE* events, sol::test::LeftOut leftOut)
        : m_app(app), m_rng(seed), m_seconds(seconds), m_events(events), m_leftOut(std::move(leftOut)),
          m_dragged(DraggedFiles::make())
    {
        m_clock.start();
    }

    void start()
    {
        QTimer::singleShot(0, this, [this] { tick(); });
    }
    bool finished() const { return m_finished; }
    qint64 count() const { return m_count; }
    // What the run sent of the inputs that are easy to miss, for its last line.
    QString tally() const
    {
        return QStringLiteral("%1 wheel turns, %2 drags in, %3 drops taken").arg(m_wheels).arg(m_drags).arg(m_drops);
    }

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
        if (roll < 35)
            key();
        else if (roll < 40)
            typeWords();
        else if (roll < 54)
            click(Qt::LeftButton, false);
        else if (roll < 59)
            click(Qt::LeftButton, true);
        else if (roll < 65)
            click(Qt::RightButton, false);
        else if (roll < 68)
            hover();
        else if (roll < 72)
            planDrag();
        else if (roll < 79)
            paste();
        else if (roll < 85)
            wheel();
        else if (roll < 89)
            planDrop();
        else if (roll < 98)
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

    // Whether a key that types one character is left out, alone or as typing.
    bool typingLeftOut(QKeyCombination key) const { return m_leftOut.typing || m_leftOut.key(key); }

    void key()
    {
        using sol::test::drivenPunctuation;
        using sol::test::drivenSpecialKeys;
        if (!keyWindow())
            return;
        const QString to = QStringLiteral(" to ") + nameOf(QApplication::focusWidget());
        const int kind = int(m_rng.bounded(100));
        if (kind < 30) {
            const char letter = char('a' + m_rng.bounded(26));
            const bool shift = m_rng.bounded(10) < 3;
            if (typingLeftOut(
                    QKeyCombination(shift ? Qt::ShiftModifier : Qt::NoModifier, Qt::Key(Qt::Key_A + (letter - 'a')))))
                return;
            note(QStringLiteral("key %1%2")
                     .arg(shift ? QStringLiteral("Shift+") : QString())
                     .arg(QChar::fromLatin1(letter))
                 + to);
            const char typed = shift ? char(letter - 'a' + 'A') : letter;
            stroke(Qt::Key(Qt::Key_A + (letter - 'a')), QString(QChar::fromLatin1(typed)),
                   shift ? Qt::ShiftModifier : Qt::NoModifier);
        } else if (kind < 38) {
            const char digit = char('0' + m_rng.bounded(10));
            if (typingLeftOut(QKeyCombination(QTest::asciiToKey(digit))))
                return;
            note(QStringLiteral("key %1").arg(QChar::fromLatin1(digit)) + to);
            stroke(digit);
        } else if (kind < 46) {
            const char mark = drivenPunctuation[m_rng.bounded(int(sizeof drivenPunctuation - 1))];
            if (typingLeftOut(QKeyCombination(QTest::asciiToKey(mark))))
                return;
            note(QStringLiteral("key %1").arg(QChar::fromLatin1(mark)) + to);
            stroke(mark);
        } else if (kind < 88) {
            const Qt::Key special = drivenSpecialKeys[m_rng.bounded(int(std::size(drivenSpecialKeys)))];
            Qt::KeyboardModifiers modifiers = Qt::NoModifier;
            if (m_rng.bounded(10) == 0)
                modifiers = Qt::ShiftModifier;
            if (m_leftOut.key(QKeyCombination(modifiers, special)))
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
            if (m_leftOut.key(QKeyCombination(modifiers, key)))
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
        if (m_leftOut.typing)
            return;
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
        if (m_leftOut.paste)
            return;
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

    // A point of the window: half the time anywhere in it, else on one of
    // the widgets it shows, so that a small one (a spin box, a combo box, a
    // row's button) is met as often as a large one.
    QPoint pointOnAWidget(QWidget* top)
    {
        if (m_rng.bounded(2) == 0)
            return randomPoint(top);
        QList<QWidget*> shown;
        for (QWidget* w : top->findChildren<QWidget*>())
            if (w->isVisible() && !w->isWindow() && !w->size().isEmpty())
                shown.append(w);
        if (shown.isEmpty())
            return randomPoint(top);
        QWidget* w = shown.at(m_rng.bounded(int(shown.size())));
        const QPoint at = w->mapTo(top, randomPoint(w));
        // A widget scrolled out of sight is not under any point of the window.
        return top->rect().contains(at) ? at : randomPoint(top);
    }

    // An event as the window hands one on that the platform gave it.
    static void deliver(QWidget* widget, QEvent* event)
    {
        QSpontaneKeyEvent::setSpontaneous(event);
        QApplication::sendEvent(widget, event);
    }

    // A turn of the wheel (one to three notches, now and then sideways, with
    // a touchpad's pixels now and then) with or without Ctrl, Shift or Alt,
    // over a point of the window input goes to: it goes to the widget under
    // the point, and on to its parents while they ignore it, as the window
    // hands a wheel event on; with a popup open, to the popup.
    void wheel()
    {
        QWidget* top = activeTop();
        if (m_leftOut.wheel || !top || !top->isVisible())
            return;
        const QPoint at = pointOnAWidget(top);
        const int notches = int(1 + m_rng.bounded(3)) * (m_rng.bounded(2) ? 1 : -1);
        const bool sideways = m_rng.bounded(8) == 0;
        const QPoint angle = sideways ? QPoint(120 * notches, 0) : QPoint(0, 120 * notches);
        const QPoint pixels = m_rng.bounded(4) == 0 ? angle / 4 : QPoint();
        static const Qt::KeyboardModifiers chords[] = {Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier,
                                                       Qt::ControlModifier | Qt::ShiftModifier};
        const Qt::KeyboardModifiers modifiers = m_rng.bounded(10) < 6 ? Qt::NoModifier
                                                                      : chords[m_rng.bounded(int(std::size(chords)))];
        QWidget* under = top->childAt(at);
        if (!under)
            under = top;
        QStringList held;
        for (const auto& [flag, name] : {std::pair{Qt::ControlModifier, "Ctrl"}, std::pair{Qt::ShiftModifier, "Shift"},
                                         std::pair{Qt::AltModifier, "Alt"}})
            if (modifiers & flag)
                held.append(QLatin1String(name));
        const char* toward = sideways ? (notches > 0 ? "left" : "right") : (notches > 0 ? "up" : "down");
        note(QStringLiteral("wheel %1 %2%3%4 at ")
                 .arg(std::abs(notches))
                 .arg(QLatin1String(toward), pixels.isNull() ? QString() : QStringLiteral(" in pixels too"),
                      held.isEmpty() ? QString() : QStringLiteral(" with ") + held.join(QLatin1Char('+')))
             + where(top, at));
        const QPoint local = under->mapFrom(top, at);
        QWheelEvent event(local, under->mapToGlobal(local), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        deliver(under, &event);
        ++m_wheels;
        QCoreApplication::processEvents();
    }

    // One drag of files from outside, as the window hands a platform drag on
    // to its widgets: the widget under the point that takes drops is entered
    // (and moved over at once), a move onto another such widget leaves the
    // first and enters the next, and the drop goes to the last one entered
    // when it took the drag; when it did not, the drag is taken back out.
    struct DragIn
    {
        QPointer<QWidget> top;
        QPointer<QWidget> target;
        std::shared_ptr<QMimeData> mime;
        Qt::KeyboardModifiers modifiers;
        bool accepted = false;
        Qt::DropAction action = Qt::IgnoreAction;
        QPoint at;
    };
    static constexpr Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

    // The widget that takes drops at a point of the window: the one under it
    // or its nearest parent that takes drops.
    static QWidget* dropTaker(QWidget* top, const QPoint& at)
    {
        QWidget* w = top->childAt(at);
        if (!w)
            w = top;
        while (w && !w->isWindow() && !w->acceptDrops())
            w = w->parentWidget();
        return w && w->acceptDrops() ? w : nullptr;
    }

    static void leave(DragIn& drag)
    {
        if (drag.target) {
            QDragLeaveEvent event;
            deliver(drag.target, &event);
        }
        drag.target = nullptr;
        drag.accepted = false;
    }

    static void dragOver(DragIn& drag, const QPoint& at)
    {
        drag.at = at;
        QPointer<QWidget> widget = dropTaker(drag.top, at);
        if (!widget && !drag.target)
            return;
        if (widget != drag.target) {
            leave(drag);
            // The leave may have closed what was under the point.
            if (!widget)
                return;
            drag.target = widget;
            QDragEnterEvent enter(widget->mapFrom(drag.top, at), offered, drag.mime.get(), Qt::LeftButton,
                                  drag.modifiers);
            deliver(widget, &enter);
            drag.accepted = enter.isAccepted();
            drag.action = enter.dropAction();
            if (!drag.target)
                return;
        }
        QDragMoveEvent move(drag.target->mapFrom(drag.top, at), offered, drag.mime.get(), Qt::LeftButton,
                            drag.modifiers);
        move.setDropAction(drag.action);
        move.setAccepted(drag.accepted);
        deliver(drag.target, &move);
        drag.accepted = move.isAccepted();
        drag.action = move.dropAction();
    }

    // A point to drag over: half the time on a widget that takes drops (on
    // the drop targets of a person now and then), else on any widget.
    QPoint dragPoint(QWidget* top)
    {
        if (m_rng.bounded(2) == 0)
            return pointOnAWidget(top);
        QList<QWidget*> takers;
        for (QWidget* w : top->findChildren<QWidget*>())
            if (w->isVisible() && !w->isWindow() && w->acceptDrops() && !w->size().isEmpty())
                takers.append(w);
        if (takers.isEmpty())
            return pointOnAWidget(top);
        QWidget* w = takers.at(m_rng.bounded(int(takers.size())));
        QPoint at = randomPoint(w);
        if (auto* targets = qobject_cast<sol::DropTargets*>(w); targets && m_rng.bounded(3) != 0)
            at = (m_rng.bounded(2) ? targets->circleRect() : targets->rectRect()).center().toPoint();
        at = w->mapTo(top, at);
        return top->rect().contains(at) ? at : randomPoint(top);
    }

    std::shared_ptr<QMimeData> draggedData()
    {
        const QString files[] = {m_dragged.picture, m_dragged.picture, m_dragged.vCard, m_dragged.brokenVCard,
                                 m_dragged.namedAsPicture};
        QList<QUrl> urls;
        QStringList paths;
        for (int n = m_rng.bounded(5) == 0 ? 2 : 1; n > 0; --n) {
            paths.append(files[m_rng.bounded(int(std::size(files)))]);
            urls.append(QUrl::fromLocalFile(paths.last()));
        }
        auto mime = std::make_shared<QMimeData>();
        mime->setUrls(urls);
        // File managers also offer the paths as text, and some a picture's own data.
        if (m_rng.bounded(3) == 0)
            mime->setText(paths.join(QLatin1Char('\n')));
        if (m_rng.bounded(6) == 0)
            mime->setImageData(m_dragged.image);
        return mime;
    }

    // Files dragged in from outside onto the window input goes to, one step
    // per turn: in at a point, over one or two more, then dropped or taken
    // back out. A window that is no longer the one input goes to is left.
    void planDrop()
    {
        QWidget* top = activeTop();
        if (m_leftOut.drop || !top || !top->isVisible() || QApplication::activePopupWidget())
            return;
        auto drag = std::make_shared<DragIn>();
        drag->top = top;
        drag->mime = draggedData();
        if (m_rng.bounded(6) == 0)
            drag->modifiers = m_rng.bounded(2) ? Qt::ControlModifier : Qt::ShiftModifier;
        QStringList names;
        for (const QUrl& url : drag->mime->urls())
            names.append(url.fileName());
        note(QStringLiteral("drag in %1%2%3")
                 .arg(names.join(QStringLiteral(" and ")),
                      drag->mime->hasImage() ? QStringLiteral(" with the picture itself") : QString(),
                      drag->modifiers ? QStringLiteral(" with a modifier") : QString()));
        ++m_drags;
        const auto stillThere = [this, drag] {
            if (drag->top && drag->top->isVisible() && drag->top == activeTop())
                return true;
            note(QStringLiteral("drag: the window went; taken back out"));
            leave(*drag);
            return false;
        };
        const int moves = int(1 + m_rng.bounded(2));
        for (int i = 0; i <= moves; ++i)
            m_plan.push_back([this, drag, stillThere, i] {
                if (!stillThere())
                    return;
                const QPoint at = dragPoint(drag->top);
                note(QStringLiteral("drag: %1 ").arg(i == 0 ? QStringLiteral("in at") : QStringLiteral("over"))
                     + where(drag->top, at));
                dragOver(*drag, at);
                QCoreApplication::processEvents();
            });
        const bool drop = m_rng.bounded(5) != 0;
        m_plan.push_back([this, drag, stillThere, drop] {
            if (!stillThere())
                return;
            if (!drop || !drag->target || !drag->accepted) {
                note(QStringLiteral("drag: taken back out"));
                leave(*drag);
            } else {
                note(QStringLiteral("drag: dropped on ") + nameOf(drag->target));
                QDropEvent event(drag->target->mapFrom(drag->top, drag->at), offered, drag->mime.get(), Qt::LeftButton,
                                 drag->modifiers);
                QPointer<QWidget> target = drag->target;
                drag->target = nullptr;
                deliver(target, &event);
                m_drops += event.isAccepted() ? 1 : 0;
            }
            QCoreApplication::processEvents();
        });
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
    const sol::test::LeftOut m_leftOut;
    const DraggedFiles m_dragged;
    std::deque<std::function<void()>> m_plan;
    // The loop level of each turn acting, outermost first.
    std::vector<int> m_acting;
    int m_depth = 0;
    qint64 m_count = 0;
    int m_wheels = 0;
    int m_drags = 0;
    int m_drops = 0;
    bool m_finished = false;
};

} // namespace

int main(int argc, char** argv)
{
    // The allocator as the app sets it, so that freed memory goes back as
    // it does there.
    sol::setUpAllocator();
    if (argc != 4 && argc != 5) {
        std::fprintf(
            stderr,
            "usage: sol_random_input <seed> <seconds> <events file> [<folder for the files removed from the Trash>]\n");
        return 2;
    }
    const quint32 seed = quint32(std::strtoul(argv[1], nullptr, 10));
    const int seconds = std::atoi(argv[2]);
    FILE* events = std::fopen(argv[3], "w");
    if (!events) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 2;
    }
    const sol::test::LeaveOutList leaveOut = sol::test::parseLeaveOut(
        qEnvironmentVariable("SOL_RANDOM_INPUT_LEAVE_OUT"));
    if (!leaveOut.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(leaveOut.error));
        return 2;
    }
    if (argc == 5)
        keepRemovedTrashFiles(qEnvironmentVariable("SOLCONTACTS_CLOUD") + QStringLiteral("/Documents/Trash"),
                              QString::fromLocal8Bit(argv[4]));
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
    Driver driver(solApp, seed, seconds, events, leaveOut.leftOut);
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
    std::fprintf(stdout, "seed %u: %lld events (%s), no fault\n", seed, static_cast<long long>(driver.count()),
                 qPrintable(driver.tally()));
    std::fclose(events);
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    return 0;
#else
    std::_Exit(0);
#endif
}

#include "RandomInput.moc"
