#pragma once
// Waiting for a condition in tests that have no QtTest: runs the event loop
// until the condition holds or the time is up, and says which. A test waits
// for what it needs this way, never for a fixed time.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace sol::test {

// How long a test waits for what must come. A sanitizer build on a loaded
// machine can be twenty times slower than a plain one, so this is no measure
// of speed: a fault still fails, only later. Shorter waits are for what must
// not happen.
inline constexpr int patienceMs = 120'000;

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = patienceMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Work finishing on other threads gets the processor between looks.
        QThread::msleep(1);
    }
    return true;
}

} // namespace sol::test
