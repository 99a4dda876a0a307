#pragma once
// What the benchmarks share: their state kept out of the user's folders, the
// book generator of the shared tools and a book made with it, milliseconds of
// a clock, the median of timings, the memory the process holds, waits on the
// event loop, and the probe of the longest time the GUI thread stays busy.
//
// The shared folder is where $SOL_SHARED_DIR says, else the one beside the
// source tree (a checkout, or a worktree one level further down).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <functional>

namespace sol::benchtools {

// Points the state, cache, data and config folders into `home`, so that a
// benchmark never reads or writes the user's own logs, settings or caches.
// Before the application object is made.
inline void keepStateIn(const QTemporaryDir& home)
{
    for (const char* var : {"XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        qputenv(var, home.filePath(QString::fromLatin1(var)).toLocal8Bit());
}

inline double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The middle value (of an even count, the upper of the two); 0 when there is none.
inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// The resident memory of this process in KiB; -1 when it cannot be read.
inline long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The generator's path; empty when it is nowhere to be found.
inline QString bookGenerator()
{
    const QString fromEnvironment = qEnvironmentVariable("SOL_SHARED_DIR");
    const QString built = QStringLiteral(SOL_SHARED_DIR);
    for (const QString& shared : {fromEnvironment, built, built + QStringLiteral("/../../shared")}) {
        if (shared.isEmpty())
            continue;
        const QString path = QDir::cleanPath(shared + QStringLiteral("/tools/gen_vdir.py"));
        if (QFile::exists(path))
            return path;
    }
    return {};
}

// Writes a book of n people in two accounts below root; false when the
// generator is missing or failed.
inline bool generateBook(const QString& root, int n)
{
    const QString tool = bookGenerator();
    if (tool.isEmpty())
        return false;
    QProcess python;
    python.setStandardOutputFile(QProcess::nullDevice());
    python.start(QStringLiteral("python3"),
                 {tool, root, QString::number(n), QStringLiteral("--accounts"), QStringLiteral("2")});
    return python.waitForFinished(-1) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// Marks `pairs` cards of the first account with a nickname naming their pair
// and writes a duplicate of each (a new UID and one more phone number): in
// the same account for even pairs, in the other account for odd ones.
inline bool addDuplicates(const QString& root, int pairs)
{
    const QStringList accounts = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (accounts.size() < 2)
        return false;
    const QString first = root + QLatin1Char('/') + accounts[0];
    const QString second = root + QLatin1Char('/') + accounts[1];
    const QStringList files = QDir(first).entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
    if (files.size() < pairs)
        return false;
    for (int i = 0; i < pairs; ++i) {
        QFile in(first + QLatin1Char('/') + files[i]);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QByteArray card = in.readAll();
        in.close();
        card.replace("END:VCARD", "NICKNAME:pair-" + QByteArray::number(i) + "\r\nEND:VCARD");
        QFile out(in.fileName());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        out.write(card);
        out.close();

        QByteArray dup = card;
        const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const qsizetype at = dup.indexOf("UID:");
        dup.replace(at + 4, dup.indexOf("\r\n", at) - at - 4, uid.toUtf8());
        dup.replace("END:VCARD", "TEL;TYPE=CELL:+1 (555) 010-" + QByteArray::number(1000 + i) + "\r\nEND:VCARD");
        QFile copy((i % 2 == 0 ? first : second) + QLatin1Char('/') + uid + QStringLiteral(".vcf"));
        if (!copy.open(QIODevice::WriteOnly))
            return false;
        copy.write(dup);
    }
    return true;
}

// Runs the event loop until done() holds; false when the time ran out first.
// Objects given to deleteLater go as they would in the app's loop: events
// pumped from main, outside any loop, would otherwise keep them for good.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Runs the event loop for that long, deleting what was given to deleteLater
// as the app's loop would.
inline void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The longest time the GUI thread stays busy: a timer that should fire every
// millisecond notes the longest gap between two of its firings.
class BlockProbe
{
public:
    BlockProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_worst = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stopWorstMs()
    {
        tick();
        m_timer.stop();
        return double(m_worst) / 1e6;
    }
    // The longest gap since start() or the last take; the probe runs on and
    // counts afresh from here.
    double takeWorstMs()
    {
        tick();
        const qint64 worst = m_worst;
        m_worst = 0;
        return double(worst) / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_worst = std::max(m_worst, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

} // namespace sol::benchtools
