#pragma once
// The self-checks on the app fixture's address book ("Home" and "Work"):
// the check log in the test's folder, the checks' own store reads on the
// same root, and pauses that end at once (each recorded).
#include "SolContacts/SelfChecks/Fixtures.h"
#include "SolContacts/SelfChecks/TestLog.h"
#include "SolContacts/SelfChecks/VerdictReader.h"
#include "tests/app/AppFixture.h"

#include <QFile>
#include <chrono>

namespace sol::test {

class SelfCheckFixture : public AppFixture
{
protected:
    SelfCheckFixture()
    {
        logPath = dir.filePath(QStringLiteral("state/tests.log"));
        TestLog::setPathForTesting(logPath);
        checks::setStoreRoot(root);
        checks::setPauseForTesting([this](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            pauses.append(duration);
            co_return;
        });
    }

    ~SelfCheckFixture() override
    {
        checks::setPauseForTesting({});
        checks::setStoreRoot({});
        TestLog::setPathForTesting({});
    }

    // The messages of the check log, without times and categories.
    QStringList messages() const
    {
        QFile file(logPath);
        QStringList out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (const std::optional<checks::LogLine> parsed = checks::parseLogLine(line))
                out.append(parsed->message);
        return out;
    }

    QString logPath;
    QList<std::chrono::milliseconds> pauses;
};

} // namespace sol::test
