#pragma once
// The one logging facility of the system. A SolLog is a cheap value holding
// a Qt logging category named "<subsystem>.<category>" and the bare category.
// Every call goes to that Qt category on the caller's thread; every level but
// debug also becomes one line of the app's own log file, "app.log" in
// $XDG_STATE_HOME/SolContacts/ (~/.local/state/SolContacts/ by default).
//
// The file side (AppLog) never makes a caller wait for the disk: the time is
// taken at the call, and the line is formatted and appended later on one
// serial, low-priority writer thread. A file above 5,000,000 bytes is moved
// to "app.log.1" before the next line. Line breaks inside a message are
// written as the two characters "\n" (or "\r"), so text taken from a card can
// never start a line of its own that looks like a real entry.
#include <QString>
#include <QUrl>

class QLoggingCategory;

namespace sol {

class SolLog
{
public:
    // The subsystem every logger of the system passes.
    static constexpr const char* subsystem = "com.tirnakel.solcontacts";

    SolLog(const QString& subsystem, const QString& category);

    // Default level: Qt info message plus one app.log line.
    void log(const QString& message) const;
    // Error level: Qt critical message with the message alone, plus one
    // app.log line whose message part is "ERROR " and the message.
    void error(const QString& message) const;
    // Info level: Qt info message plus one app.log line.
    void info(const QString& message) const;
    // Debug level: Qt debug message only (off unless enabled by the logging
    // rules); no app.log line.
    void debug(const QString& message) const;

    const QLoggingCategory& logger() const { return *m_logger; }
    const QString& category() const { return m_category; }

private:
    const QLoggingCategory* m_logger;
    QString m_category;
};

namespace AppLog {

// The file URL of app.log, for "Show App Log". The default location is
// resolved once, on first use; asking for the URL creates the folder (a
// failure to create it is ignored).
QUrl fileURL();

// Takes the current time at once, then queues the append of one line
// (time, category, message) and returns without waiting.
void write(const QString& category, const QString& message);

// Waits until every line queued so far has been written. Lines still queued
// when the application object goes away (or the process ends) are written
// then, so nothing is lost at exit.
void flush();

// Points the log at another folder (tests). Lines queued before the call are
// written to the old file first.
void setFolder(const QString& folder);

} // namespace AppLog
} // namespace sol
