/*
 * Takes the log apart line by line, counts the verdicts and collects a reason for each sign of
 * failure. Lines without the log's form are skipped, so the rest of a broken message cannot count
 * as a verdict.
 */
#include "SolContacts/SelfChecks/VerdictReader.h"

#include <QRegularExpression>

namespace sol::checks {

std::optional<LogLine> parseLogLine(const QString& line)
{
    // "12:30:05 trashtest PASS phone restored" gives the time, "trashtest" and "PASS phone
    // restored"; the category ends at the first blank.
    static const QRegularExpression form(QStringLiteral(R"(^(\d\d:\d\d:\d\d) (\S+) (.*)$)"));
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return LogLine{match.captured(1), match.captured(2), match.captured(3)};
}

Verdict readVerdict(const QString& logText, const QString& lastLine)
{
    static const QRegularExpression doneCount(QStringLiteral(R"(: done, (\d+) failures$)"));
    Verdict verdict;
    // With no last line to wait for, the log counts as ended from the start.
    bool ended = lastLine.isEmpty();
    for (const QString& text : logText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const std::optional<LogLine> line = parseLogLine(text);
        if (!line)
            continue;
        const QString& message = line->message;
        if (message.startsWith(QLatin1String("PASS "))) {
            ++verdict.passed;
        } else if (message.startsWith(QLatin1String("FAIL "))) {
            ++verdict.failed;
            verdict.problems.append(line->category + QLatin1Char(' ') + message);
        } else if (message.startsWith(QLatin1String("cleanup: delete failed"))
                   || message.startsWith(QLatin1String("cleanup: could not remove"))) {
            verdict.problems.append(message);
        } else if (const QRegularExpressionMatch m = doneCount.match(message);
                   m.hasMatch() && m.captured(1).toInt() > 0) {
            // A count of 0 is no problem. A count above 0 adds a reason beside those of the FAIL
            // lines but leaves the failed count alone.
            verdict.problems.append(message);
        }
        // Stands outside the chain above, so a line already counted there can also be the last
        // line.
        if (!lastLine.isEmpty() && message.startsWith(lastLine))
            ended = true;
    }
    if (!ended)
        verdict.problems.append(QStringLiteral("no line beginning \"%1\"").arg(lastLine));
    return verdict;
}

} // namespace sol::checks
