#pragma once
// The check log: every self-check, bench, the clean-up and the inspect dump
// report through TestLog::log(). Each call goes to the Qt log under
// "com.tirnakel.solcontacts.<category>" and, always, becomes one line of
// "tests.log" beside the app log ($XDG_STATE_HOME/SolContacts/):
//
//     hh:mm:ss <category> <message>
//
// The time is the time of day in UTC; the message is written unchanged (a
// line break in it starts a line without a time). The file only grows; runs
// are told apart by their times and by each check's first and last lines.
// The app log (app.log) never receives these lines.
//
// Each line is one open, append and close of the file, on the caller's
// thread; no failure of the log ever reaches a check.
#include <QString>
#include <QTime>

namespace sol::TestLog {

enum class Level { standard, error };

// Writes the message to the Qt log and appends "<category> <message>".
void log(const QString& message, const QString& category, Level level = Level::standard);

// Appends one line: the time, a blank, the text and a line feed. Never
// truncates the file: a line that cannot be appended is lost.
void append(const QString& text);

// The file, worked out once per process (or as set for tests).
QString path();
// Points the log at another file (tests); empty goes back to the default.
void setPathForTesting(const QString& path);

// One line of the file as written at that time of day.
QByteArray line(const QTime& utc, const QString& text);

} // namespace sol::TestLog
