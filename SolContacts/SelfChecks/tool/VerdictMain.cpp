// sol_selfcheck_verdict: the self-checks' side of CI.
//   --list             one line per built check: its last line, then the
//                      launch arguments that start it, separated by tabs
//   LOGFILE LASTLINE   judges the check log of one launch: prints every
//                      problem and "<n> passed, <n> failed"; exit status 1
//                      when the launch failed
#include "SolContacts/SelfChecks/LaunchTables.h"
#include "SolContacts/SelfChecks/VerdictReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    if (args.size() == 2 && args.at(1) == QLatin1String("--list")) {
        for (const sol::checks::CheckLaunch& launch : sol::checks::checkLaunches())
            out << launch.lastLine << '\t' << launch.arguments.join(QLatin1Char('\t')) << '\n';
        return 0;
    }
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: sol_selfcheck_verdict --list | LOGFILE LASTLINE\n";
        return 2;
    }
    QFile file(args.at(1));
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    const sol::checks::Verdict verdict = sol::checks::readVerdict(text, args.at(2));
    for (const QString& problem : verdict.problems)
        out << "  " << problem << '\n';
    out << verdict.passed << " passed, " << verdict.failed << " failed\n";
    return verdict.ok() ? 0 : 1;
}
