// Start-up of the app as a person feels it: from process start to the first
// paint of the window showing people, on generated address books of 10,000
// and 100,000 people, with and without the snapshot file, against an empty
// QMainWindow program started the same way in the same run. The app reports
// its own first paint, the longest time its GUI thread stayed busy until the
// first load ended, and its resident memory (SOLCONTACTS_STARTUP_REPORT=1):
// VmRSS when the first load ended, and the peak (VmHWM) of the whole launch,
// whose transient buffers are gone by the end of the load.
// A further launch closes its window at the first paint, while the rest of
// the book is still loading, and times the quit from there to the process's
// end (SOLCONTACTS_STARTUP_REPORT=quit).
//
// usage: bench_app_startup [N ...]          (default: 10000 100000)
//        SOL_BENCH_BOOKS=<folder> takes the book of N people from <folder>/<N>
//        when it is there (made by gen_vdir.py with --accounts 2), instead of
//        generating one for every run; SOL_APP=<program> starts that build of
//        the app instead of this tree's
//        bench_app_startup --empty          (the empty window, started by the benchmark)
#include "bench/BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

struct Run
{
    double paintMs = -1;
    long long busyMs = -1;
    long long rssKiB = -1;
    long long peakKiB = -1;
    double quitMs = -1;
};

int emptyWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1400, 820);
    struct Watch : QObject
    {
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                std::printf("painted\n");
                std::fflush(stdout);
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            }
            return false;
        }
    } watch;
    window.installEventFilter(&watch);
    window.show();
    return app.exec();
}

Run start(const QString& program, const QStringList& args, const QProcessEnvironment& env, qint64 timeoutMs = 300000)
{
    Run run;
    QProcess process;
    process.setProcessEnvironment(env);
    // The log lines on stderr are not wanted; left unread they would fill the
    // pipe and stop the app.
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    QByteArray out;
    double closingMs = -1;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
        while (out.contains('\n')) {
            const qsizetype end = out.indexOf('\n');
            const QByteArray line = out.left(end).trimmed();
            out.remove(0, end + 1);
            if (line == "painted" && run.paintMs < 0)
                run.paintMs = clock.nsecsElapsed() / 1e6;
            if (line == "closing" && closingMs < 0)
                closingMs = clock.nsecsElapsed() / 1e6;
            if (line.startsWith("loaded")) {
                const QList<QByteArray> parts = line.split(' ');
                run.busyMs = parts.value(2).toLongLong();
                run.rssKiB = parts.value(4).toLongLong();
                if (parts.value(5) == "peak-rss-kib")
                    run.peakKiB = parts.value(6).toLongLong();
            }
            // Printed as the app goes, once the snapshot is saved: the peak
            // of the whole launch.
            if (line.startsWith("quitting"))
                run.peakKiB = line.split(' ').value(2).toLongLong();
        }
        if (clock.elapsed() > timeoutMs) {
            process.kill();
            break;
        }
    }
    process.waitForFinished(10000);
    if (closingMs >= 0)
        run.quitMs = clock.nsecsElapsed() / 1e6 - closingMs;
    return run;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--empty") == 0)
        return emptyWindow(argc, argv);

    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(QByteArray(argv[i]).toInt());
    if (sizes.isEmpty())
        sizes = {10000, 100000};
    if (sol::benchtools::bookGenerator().isEmpty()) {
        std::fprintf(stderr, "the book generator gen_vdir.py is missing\n");
        return 1;
    }

    const QString appPath = qEnvironmentVariable("SOL_APP", QStringLiteral(SOL_APP_PATH));
    constexpr int repeats = 3;
    for (const int n : sizes) {
        QTemporaryDir dir;
        QString book = dir.filePath(QStringLiteral("contacts"));
        const QString kept = qEnvironmentVariable("SOL_BENCH_BOOKS") + QLatin1Char('/') + QString::number(n);
        if (qEnvironmentVariableIsSet("SOL_BENCH_BOOKS") && QFileInfo(kept).isDir())
            book = kept;
        else if (!sol::benchtools::generateBook(book, n)) {
            std::fprintf(stderr, "could not generate %d people\n", n);
            return 1;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SOLCONTACTS_ADDRESSBOOK"), book);
        env.insert(QStringLiteral("SOLCONTACTS_CLOUD"), dir.filePath(QStringLiteral("cloud")));
        for (const char* var : {"XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.insert(QString::fromLatin1(var), dir.filePath(QString::fromLatin1(var)));
        env.insert(QStringLiteral("SOLCONTACTS_STARTUP_REPORT"), QStringLiteral("1"));
        const QString snapshot = dir.filePath(QStringLiteral("XDG_CACHE_HOME/solcontacts-snapshot.json"));

        QList<double> empty, cold, warm, quit;
        Run coldRun, warmRun;
        for (int r = 0; r < repeats; ++r) {
            empty.append(start(QCoreApplication::applicationFilePath(), {QStringLiteral("--empty")}, env).paintMs);
            QFile::remove(snapshot);
            coldRun = start(appPath, {}, env);
            cold.append(coldRun.paintMs);
            if (!QFile::exists(snapshot))
                std::fprintf(stderr, "no snapshot was written\n");
            warmRun = start(appPath, {}, env);
            warm.append(warmRun.paintMs);
            QProcessEnvironment quitting = env;
            quitting.insert(QStringLiteral("SOLCONTACTS_STARTUP_REPORT"), QStringLiteral("quit"));
            QFile::remove(snapshot);
            // A build without the quit report never closes: given up after a minute.
            quit.append(start(appPath, {}, quitting, 60000).quitMs);
        }
        const double e = median(empty);
        std::printf("%d people (offscreen, median of %d)\n", n, repeats);
        std::printf("  empty QMainWindow      first paint %8.1f ms\n", e);
        std::printf("  app, no snapshot       first paint with people %8.1f ms  (%.2fx)  longest GUI busy %lld ms  RSS "
                    "%.1f MiB  peak RSS %.1f MiB\n",
                    median(cold), median(cold) / e, coldRun.busyMs, coldRun.rssKiB / 1024.0, coldRun.peakKiB / 1024.0);
        std::printf("  app, from the snapshot first paint with people %8.1f ms  (%.2fx)  longest GUI busy %lld ms  RSS "
                    "%.1f MiB  peak RSS %.1f MiB\n",
                    median(warm), median(warm) / e, warmRun.busyMs, warmRun.rssKiB / 1024.0, warmRun.peakKiB / 1024.0);
        std::printf("  quit while loading     window closed to process end %8.1f ms\n", median(quit));
        std::printf(
            "| %d | empty %.0f ms | snapshot %.0f ms (%.1fx) busy %lld ms RSS %.0f MiB peak %.0f MiB | no snapshot "
            "%.0f ms (%.1fx) busy %lld ms RSS %.0f MiB peak %.0f MiB | quit %.0f ms |\n",
            n, e, median(warm), median(warm) / e, warmRun.busyMs, warmRun.rssKiB / 1024.0, warmRun.peakKiB / 1024.0,
            median(cold), median(cold) / e, coldRun.busyMs, coldRun.rssKiB / 1024.0, coldRun.peakKiB / 1024.0,
            median(quit));
        std::fflush(stdout);
    }
    return 0;
}
