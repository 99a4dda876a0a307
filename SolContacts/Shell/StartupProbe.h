#pragma once
// Two helpers for people who look at the app from outside:
//  - SOLCONTACTS_STARTUP_REPORT=1 prints "painted" when the first window
//    first shows people, with the milliseconds from the program's start (its
//    libraries loaded) to the window built and shown and to that paint;
//    then, once the first load has finished, the longest time the GUI thread
//    was busy and the resident memory (now and its peak so far); and quits
//    once this launch's snapshot file is written, printing the peak of the
//    whole launch (the start-up benchmark reads these lines);
//    SOLCONTACTS_STARTUP_REPORT=quit
//    prints "closing" and closes the window as soon as it first shows people,
//    so that the benchmark can time the quit while the load still runs;
//  - "-SolGrab <file.png>" saves a picture of the first window once the
//    people are loaded and the launch hooks have settled, and
//    "-SolGrabCircles <file.png>" one of the Circles window, and
//    "-SolGrabSheet <file.png>" one of the sheet open last; the app quits
//    after the last picture.
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>

class QTimer;

namespace sol {

class MainWindow;
class SolContactsApp;

class StartupProbe : public QObject
{
    Q_OBJECT

public:
    StartupProbe(SolContactsApp& app, MainWindow* window);

    // Installs whatever the environment and the arguments ask for; nothing otherwise.
    static void install(SolContactsApp& app, MainWindow* window);

private:
    void tick();
    void report();
    void grab();

    SolContactsApp& m_app;
    MainWindow* m_window;
    QTimer* m_probe = nullptr;
    QElapsedTimer m_sinceTick;
    qint64 m_longestBusy = 0;
    QDateTime m_startedAt;
};

} // namespace sol
