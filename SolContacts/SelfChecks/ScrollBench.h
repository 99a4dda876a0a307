#pragma once
// The scroll bench, started by the people table when "-SolScrollBench" is
// given: it moves the table's selection one selectable row at a time on a
// fixed schedule, first 30 and then 60 steps a second, and writes to the
// check log how late the steps were seen against their schedule (a step's
// lateness runs from its due time to the end of the paint of the rows that
// shows its selection) and how many steps a second it achieved. While it
// runs the stall watchdog names "scroll bench" as the activity. It gives no
// verdicts.
#include <QCoroTask>
#include <QString>

class QAbstractItemView;
class QTableView;

namespace sol {

// count: the steps asked at each rate.
QCoro::Task<void> runScrollBench(QTableView* table, QString category, int count);

namespace scrollbench {

// The first row after the given one (which may be -1) that the table lets
// be selected, reading the row count afresh for every row; -1 when none is
// left. Heading rows are not selectable.
int nextSelectableRow(const QAbstractItemView& table, int after);

// The figures of one rate. Averages divide by the steps actually done, so
// a table that ran out of rows reports what it did, not a lateness diluted
// (or, with no step at all, hidden) by steps that never happened.
struct RateRun
{
    double rate = 0;
    int asked = 0;
    int done = 0;
    double latenessSum = 0;
    double worst = 0;
    double elapsedSeconds = 0;

    void step(double latenessMs);
};

QString startLine(int count, double rate);
QString resultLine(const RateRun& run);

} // namespace scrollbench
} // namespace sol
