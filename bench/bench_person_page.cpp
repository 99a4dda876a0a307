// The person pane offscreen at 10,000 people: from showing a person to the
// page painted, with the card cached and not; and a step through 100 people
// one after another, with the longest time the GUI thread stayed busy
// (a 5 ms probe timer that fires late). Goals: under 30 ms cached, under
// 100 ms uncached, no stall over 50 ms.
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailActions.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace sol;

namespace {

bool generate(const QString& root, int n)
{
    // SOL_SHARED_DIR in the environment names another shared folder.
    const QString shared = qEnvironmentVariable("SOL_SHARED_DIR", QStringLiteral(SOL_SHARED_DIR));
    QProcess p;
    p.start(QStringLiteral("python3"), {shared + QStringLiteral("/tools/gen_vdir.py"), root,
                                        QString::number(n), QStringLiteral("--accounts"), QStringLiteral("2")});
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "com.tirnakel.*=false");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("contacts"));
    if (!generate(root, n)) {
        std::fprintf(stderr, "bench_person_page: could not generate %d people\n", n);
        return 1;
    }
    PeopleList list(std::make_shared<SystemAddressBook>(root));
    tasks::waitFor(list.load());
    const QList<Person> people = list.people();
    DetailActions actions;
    PersonPane pane(list, actions);
    pane.resize(700, 1000);
    pane.show();

    // The probe: how late a 5 ms timer fires is how long the GUI thread was busy.
    qint64 worstStall = 0;
    QElapsedTimer probeClock;
    probeClock.start();
    qint64 lastTick = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.elapsed();
        worstStall = std::max(worstStall, now - lastTick - 5);
        lastTick = now;
    });

    auto paintedAfterShow = [&](const Person& p, bool waitForCard) {
        QElapsedTimer t;
        t.start();
        pane.showPerson(p);
        if (waitForCard)
            while (!(pane.shownCard() && pane.shownCard()->id() == p.id()) && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        pane.repaint();
        pane.page()->document()->repaint();
        return double(t.nsecsElapsed()) / 1e6;
    };

    QList<double> cached;
    QList<double> uncached;
    for (int i = 0; i < 20; ++i) {
        const Person& a = people[(i * 397) % people.size()];
        auto load = list.card(a.id());
        tasks::waitFor(std::move(load));
        cached.append(paintedAfterShow(a, true));
        const Person& b = people[(i * 631 + 5000) % people.size()];
        if (!list.cachedCard(b.id()))
            uncached.append(paintedAfterShow(b, true));
        pump(150);
    }

    lastTick = probeClock.elapsed();
    probe.start(5);
    worstStall = 0;
    QElapsedTimer steps;
    steps.start();
    const int start = people.size() / 3;
    for (int i = 0; i < 100; ++i) {
        pane.showPerson(people[start + i]);
        pump(30); // about the pace of a held arrow key
    }
    const double stepMs = double(steps.nsecsElapsed()) / 1e6;
    probe.stop();

    std::printf("person page at %d people\n", int(people.size()));
    std::printf("  show to painted, card cached:   median %.1f ms (goal < 30)\n", median(cached));
    std::printf("  show to painted, card uncached: median %.1f ms over %d (goal < 100)\n", median(uncached),
                int(uncached.size()));
    std::printf("  100 steps at 30 ms each: %.0f ms in all, longest GUI stall %lld ms (goal < 50)\n", stepMs,
                static_cast<long long>(worstStall));
    return 0;
}
