#pragma once
// What the GUI thread is busy with, for the stall watch's lines ("main
// thread stalled 240 ms during: sort"). An ActivityScope opened on the GUI
// thread names the work it covers until it closes: put one at the top of an
// entry point (the launch's load, a sort, a page shown, a save...). Scopes
// nest, and a coroutine may keep one open across its co_awaits, so that its
// turns on the GUI thread carry its name; when scopes close out of order
// each takes only its own name away. Scopes opened on other threads name
// nothing: only the GUI thread is watched.
//
// Opening and closing a scope takes one uncontended lock and no
// allocation beyond the list's; the watch reads the names from its own
// thread.
#include <QString>

namespace sol {

class ActivityScope
{
public:
    // The name should be a literal: it is what the log line says.
    explicit ActivityScope(QString name);
    ~ActivityScope();
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

    // The open scopes' names, oldest first, each name once, joined by
    // " > "; "idle" when none is open. Safe from any thread.
    static QString current();

private:
    bool m_open = false;
};

} // namespace sol
