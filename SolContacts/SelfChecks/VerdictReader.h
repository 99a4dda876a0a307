#pragma once
// Reads the check log of one launch and judges it, for CI: the launch fails
// on any FAIL line, on a "done, <n> failures" line with n above 0, on a
// failed clean-up, and when the check's last line never came.
#include <QString>
#include <QStringList>
#include <optional>

namespace sol::checks {

struct LogLine
{
    QString time;
    QString category;
    QString message;
};

// One line of the check log; a line that does not begin with a time (the
// rest of a message with a line break) gives nothing.
std::optional<LogLine> parseLogLine(const QString& line);

struct Verdict
{
    int passed = 0;
    int failed = 0;
    // Why the launch failed, one text per reason; empty when it passed.
    QStringList problems;

    bool ok() const { return problems.isEmpty(); }
};

// Judges the log text of one launch; lastLine is the start of the message
// the check must end with ("" when it writes none).
Verdict readVerdict(const QString& logText, const QString& lastLine);

} // namespace sol::checks
