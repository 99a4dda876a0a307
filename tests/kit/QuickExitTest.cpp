// Quitting right after a load, while the list still sorts in the background:
// every exit must be clean. The program runs many times because the fault
// it guards against (background work reading tables that exit has already
// destroyed) shows in some runs only.
#include "tests/common/TempDir.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// A book whose people reach every sort order: area codes, postal codes,
// companies, names with accents.
void writeBook(const QString& account, int count)
{
    const QStringList given{"Ann", "Bob", "Émile", "Zoë", "Ingrid", "Kai", "Łukasz", "Nora"};
    const QStringList family{"Brevell", "Vemi", "Åberg", "Östlund", "Nakamura", "O'Dell", "Quist", "Ruiz"};
    const QStringList areas{"212", "818", "415", "617", "303", "+44 20", "+49 30", "+33 1"};
    QRandomGenerator rng(42);
    QDir().mkpath(account);
    for (int i = 0; i < count; ++i) {
        const QString g = given.at(rng.bounded(given.size()));
        const QString f = family.at(rng.bounded(family.size())) + QString::number(i % 97);
        const QString area = areas.at(rng.bounded(areas.size()));
        const QString tel = area.startsWith('+')
                                ? QStringLiteral("%1 %2").arg(area).arg(1000000 + i)
                                : QStringLiteral("(%1) 555-%2").arg(area).arg(i % 10000, 4, 10, QChar('0'));
        const QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p%1\r\nN:%2;%3;;;\r\nFN:%3 %2\r\n"
                                            "ORG:Firm %4\r\nTEL;TYPE=CELL:%5\r\nEMAIL:p%1@example.org\r\n"
                                            "ADR;TYPE=HOME:;;%1 Main St;Town;;%6;\r\nEND:VCARD\r\n")
                                 .arg(i)
                                 .arg(f, g)
                                 .arg(i % 50)
                                 .arg(tel)
                                 .arg(10000 + rng.bounded(80000));
        QFile file(QStringLiteral("%1/p%2.vcf").arg(account).arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(card.toUtf8());
    }
}

TEST(QuickExit, ExitsCleanlyWhileTheBackgroundSortRuns)
{
    const sol::test::TempDir dir;
    const QString root = dir.filePath("contacts");
    writeBook(root + "/local", 3000);

    constexpr int runs = 20;
    for (int run = 0; run < runs; ++run) {
        QProcess program;
        program.start(QStringLiteral(SOL_QUICK_EXIT_PROGRAM), {root});
        ASSERT_TRUE(program.waitForFinished(60'000)) << "run " << run << " did not end";
        const QByteArray out = program.readAllStandardOutput();
        ASSERT_EQ(program.exitStatus(), QProcess::NormalExit)
            << "run " << run << " crashed: " << program.readAllStandardError().toStdString();
        ASSERT_EQ(program.exitCode(), 0) << "run " << run << ": " << program.readAllStandardError().toStdString();
        ASSERT_EQ(out.trimmed(), "3000 people");
    }
}

} // namespace
