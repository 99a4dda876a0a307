#pragma once
// The stall watchdog: a thread of its own that, over and over, posts a
// trivial call to the GUI thread and times how long it takes to run. A probe
// of 100 ms or more logs "main thread stalled <ms> ms during: <activity>"
// to the app log (category "stall"), where the activity is what the GUI
// thread's activity scopes named while the probe waited (see
// SolContactsKit/Activity.h; "idle" when none was open), each name once, in
// the order seen. 0.05 s pass between probes.
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace sol {

class StallWatch
{
public:
    StallWatch() = delete;

    static constexpr std::chrono::milliseconds threshold{100};
    static constexpr std::chrono::milliseconds interval{50};

    // Starts the thread unless it runs; needs the application object.
    static void start();
    // Stops it and waits for it (the app's end, and -SolQuitWhenDone).
    static void stop();
    static bool isRunning();

    // The line logged for a stall of that many nanoseconds; nothing below the threshold.
    static std::optional<QString> stallLine(qint64 nanoseconds, const QString& activity);
    // The activity of a stall from what was seen while its probe waited.
    static QString activityOf(const QStringList& seen);
};

} // namespace sol
