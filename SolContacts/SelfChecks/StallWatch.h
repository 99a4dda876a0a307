#pragma once
// The stall watchdog: a thread of its own that, over and over, posts a
// trivial call to the GUI thread and times how long it takes to run. A probe
// of 100 ms or more logs "main thread stalled <ms> ms during: <activity>"
// to the app log (category "stall"), where the activity is a shared label
// the benches set ("idle" otherwise). 0.05 s pass between probes.
#include <QString>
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

    static QString activity();
    static void setActivity(const QString& activity);

    // The line logged for a stall of that many nanoseconds; nothing below the threshold.
    static std::optional<QString> stallLine(qint64 nanoseconds, const QString& activity);
};

} // namespace sol
