#pragma once
// Where the shell hands over to the self-checks, the stall watchdog and the
// scroll bench. They are a library of their own built over the app, so the
// shell only offers these hooks and the program fills them in before it makes
// its app object; no view names a check. Left empty, as in the tests and
// benches of the views, the app runs no check table, watches no stall and
// starts no scroll bench.
#include <QObject>
#include <functional>
#include <memory>

class QTableView;

namespace sol {

class ContactPhotos;
class PeopleList;

// The launch-argument checks of one app object; each table is run once.
class AppChecks
{
public:
    virtual ~AppChecks() = default;

    virtual void runLaunchTable(PeopleList& list) = 0;
    virtual void runSidecarTable(PeopleList& list, std::function<std::shared_ptr<ContactPhotos>()> photos) = 0;
};

struct CheckHooks
{
    // The checks of an app object, owned by that object (the parent).
    std::function<AppChecks*(QObject* parent)> makeChecks;
    // The app on the real address book watches its GUI thread for stalls
    // from its start to its end.
    std::function<void()> startStallWatch;
    std::function<void()> stopStallWatch;
    // With "-SolScrollBench", the first time the people table has rows.
    std::function<void(QTableView* table)> scrollBench;
};

// The hooks of this process: filled in once, before the first app object.
CheckHooks& checkHooks();

} // namespace sol
