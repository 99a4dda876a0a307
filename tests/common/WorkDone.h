#pragma once
// Waits for the event a page test needs instead of for a while: every piece
// of work already handed to the two pools ends, and what it answered reaches
// the GUI thread, a few rounds over, since an answer may start more work.
#include "SolContactsKit/Tasks.h"

#include <QCoreApplication>

namespace sol::test {

inline void finishStartedWork()
{
    for (int i = 0; i < 4; ++i) {
        tasks::userInitiated().waitForDone();
        tasks::utility().waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace sol::test
