#pragma once
// The two tables of launch arguments that start the self-checks, each in
// its fixed order. Table A runs once the list has started, table B once the
// cloud folder has been looked for (whether or not it was found). Within a
// table every argument present on the command line runs once, in the
// table's order, each routine awaited before the next row is looked at;
// the argument list is read afresh for every row. After table A's rows the
// inspect dump runs for "-SolInspect <query>", on a pool thread.
//
// The two tables run side by side on the GUI thread, so their checks
// interleave at every await on the same list; a check that counts the
// list's test cards while the other table's clean-up deletes them can go
// wrong. Run one check per launch where the verdicts matter (CI does).
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace sol {

class ContactPhotos;
class PeopleList;

namespace checks {

struct CheckContext
{
    PeopleList& list;
    // Table B only; absent without the cloud folder.
    std::shared_ptr<ContactPhotos> photos;
};

using Routine = QCoro::Task<void> (*)(const CheckContext&);

struct CheckEntry
{
    const char* argument;
    // The start of the check's last line in the check log; "" when it
    // writes none there. CI fails a launch that lacks it.
    const char* lastLine;
    // Absent while the check is not built.
    Routine run;
};

using Arguments = std::function<QStringList()>;
using Photos = std::function<std::shared_ptr<ContactPhotos>()>;

QList<CheckEntry> launchTable();
QList<CheckEntry> sidecarTable();

inline const QString inspectArgument = QStringLiteral("-SolInspect");
inline const QString inspectLastLine = QStringLiteral("inspect: done");
// The element after the first "-SolInspect", when there is one.
std::optional<QString> inspectQuery(const QStringList& arguments);

// Runs the rows whose argument is present, in order; photos are read anew
// for every row.
QCoro::Task<void> runTable(QList<CheckEntry> table, PeopleList& list, Photos photos, Arguments arguments);
// Table A with the inspect dump after it.
QCoro::Task<void> runLaunchTable(PeopleList& list, Arguments arguments);
// Table B.
QCoro::Task<void> runSidecarTable(PeopleList& list, Photos photos, Arguments arguments);

// One launch of CI: the arguments that start one built check, and the
// start of the line it must end with.
struct CheckLaunch
{
    QStringList arguments;
    QString lastLine;
};
// Every built check of both tables and the inspect dump (with a query that
// finds the test cards), one launch each.
QList<CheckLaunch> checkLaunches();

// The process's arguments.
QStringList processArguments();

} // namespace checks
} // namespace sol
