#pragma once
// The clock and the waits of the benches. Durations are read on the steady
// clock and written as floating-point milliseconds. A bench never wakes
// before its due time, and a coarse timer's slack never shows up in its
// figures as lateness.
#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace sol::bench {

using Clock = std::chrono::steady_clock;

inline double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Resumes on the event loop once the clock has reached the instant; after
// one turn of the event loop when it already has. The timer covers the
// whole milliseconds; the last fraction is waited out in turns of the event
// loop, so the wait ends on time rather than up to a millisecond late.
inline QCoro::Task<void> sleepUntil(Clock::time_point when)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    const auto whole = std::chrono::floor<std::chrono::milliseconds>(when - Clock::now());
    timer.start(std::max(whole, std::chrono::milliseconds(0)));
    co_await timer;
    while (Clock::now() < when) {
        timer.start(0);
        co_await timer;
    }
}

inline QCoro::Task<void> sleepFor(Clock::duration d)
{
    return sleepUntil(Clock::now() + d);
}

} // namespace sol::bench
