#pragma once
// What one run of a check writes: its lines under its category, one verdict
// per step ("PASS <label>", or "FAIL <label>" at error level, which counts),
// and its last line "<name> test: done, <n> failures" (the word stays
// "failures" for every count). The count belongs to the run, not to the log.
#include "SolContacts/SelfChecks/TestLog.h"

#include <QString>
#include <QStringList>
#include <exception>

namespace sol {

class CheckReport
{
public:
    explicit CheckReport(QString category) : m_category(std::move(category)) {}

    const QString& category() const { return m_category; }
    int failures() const { return m_failures; }

    // A line that is not a verdict (start, progress, reported values).
    void line(const QString& message) const;
    void pass(const QString& label) const;
    // Writes the FAIL line and counts it.
    void fail(const QString& label);
    // PASS or FAIL by the outcome; returns it.
    bool verdict(bool holds, const QString& label);
    // "FAIL error: <description>", counted.
    void error(const std::exception& error);
    // "<name> test: done, <n> failures".
    void done(const QString& name) const;

private:
    QString m_category;
    int m_failures = 0;
};

// A list of texts as a check line shows it: ["a", "b \"c\""]; [] when empty.
QString printedList(const QStringList& texts);

} // namespace sol
