/*
 * Turns the outcomes of a check into log lines under its category and keeps the failure count.
 * Every FAIL line goes through fail(), which raises the count that done() prints, so done() has to
 * be called after the last verdict.
 */
#include "SolContacts/SelfChecks/CheckReport.h"

#include "Platform/Error.h"

namespace sol {

void CheckReport::line(const QString& message) const
{
    TestLog::log(message, m_category);
}

void CheckReport::pass(const QString& label) const
{
    TestLog::log(QStringLiteral("PASS ") + label, m_category);
}

void CheckReport::fail(const QString& label)
{
    ++m_failures;
    TestLog::log(QStringLiteral("FAIL ") + label, m_category, TestLog::Level::error);
}

bool CheckReport::verdict(bool holds, const QString& label)
{
    if (holds)
        pass(label);
    else
        fail(label);
    return holds;
}

void CheckReport::error(const std::exception& error)
{
    fail(QStringLiteral("error: ") + describe(error));
}

void CheckReport::done(const QString& name) const
{
    line(QStringLiteral("%1 test: done, %2 failures").arg(name).arg(m_failures));
}

QString printedList(const QStringList& texts)
{
    QStringList quoted;
    quoted.reserve(texts.size());
    for (QString text : texts) {
        // Backslashes are doubled before quotes are escaped; the other order would double the
        // backslashes the quotes had just been given.
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        text.replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted.append(QLatin1Char('"') + text + QLatin1Char('"'));
    }
    return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}

} // namespace sol
