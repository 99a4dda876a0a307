#pragma once
// Launch arguments that put one main window into a chosen state without
// anyone at the keyboard, for demonstrations and screenshots:
//   -SolDark                 the dark appearance, for the whole app
//   -SolWindowWidth <n>      after 1 s the window is n wide
//   -SolWindowHeight <n>     after 1 s the window is n tall (with the width, in
//                            the same step), so a picture can hold a whole page
//   -SolMergeOpen <name>     the merge sheet over everybody of that name (two or more)
//   -SolPick <prefix>        everybody whose name begins so is picked (two or more)
//   -SolFindDuplicates       the duplicates finder opens
//   -SolSelect <prefix>      the first person whose name begins so is selected
//   -SolEditOpen             with -SolSelect: 1 s later the editor is asked for
// The steps run in this order, each awaited. A window that closes ends its
// hooks: nothing is done for, or to, a window that is gone.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <functional>

namespace sol {

class MainWindow;
class Person;

class LaunchHooks : public QObject
{
    Q_OBJECT

public:
    using Pause = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    explicit LaunchHooks(MainWindow* window);

    // The arguments read (the process's unless set) and the way to wait
    // (a timer unless set); for tests.
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }
    void setPause(Pause pause) { m_pause = std::move(pause); }

    void start();
    QCoro::Task<void> run();
    // Returns once the list has people, or after the looks ShellMetrics.h allows (a minute).
    QCoro::Task<void> waitForPeople();

    // The value after the first occurrence of the flag, when there is one.
    static std::optional<QString> value(const QStringList& arguments, const QString& flag);
    // A width given as a whole, finite, positive number; nothing else.
    static std::optional<double> width(const QStringList& arguments);
    static std::optional<double> height(const QStringList& arguments);

    bool isFinished() const { return m_finished; }

signals:
    void finished();

private:
    // Waits for the list's people, then a second more for the window to
    // settle; false when the window or the hooks went meanwhile.
    QCoro::Task<bool> peopleSettled();
    // The window's people whose display name matches, in the list's order.
    QList<Person> peopleNamed(const std::function<bool(const QString&)>& matches) const;

    QPointer<MainWindow> m_window;
    QStringList m_arguments;
    Pause m_pause;
    bool m_finished = false;
};

} // namespace sol
