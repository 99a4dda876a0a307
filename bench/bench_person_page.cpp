// The person pane offscreen at 10,000 people: from showing a person to the
// page painted, with the card cached and not; and a step through 100 people
// one after another, with the longest time the GUI thread stayed busy
// (the longest gap between two ticks of a 1 ms probe timer). Goals: under
// 30 ms cached, under 100 ms uncached, no stall over 50 ms. Then cards with 1,000 and 10,000
// e-mail addresses: the longest stall from choosing one to its page shown
// and while scrolling to its end, the row views the page made and the memory
// it took; and the card of 10,000 given, cached, to a pane not shown yet,
// which is then shown, as the window does with the first person it shows.
// Goals: no stall over 100 ms, the same number of row views whatever the
// card holds.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"
#include "bench/BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace sol;

namespace {

using benchtools::median;
using benchtools::pump;
using benchtools::residentKiB;

// A card of one person with n e-mail addresses, in the first account.
QString writeBigCard(const QString& root, int n)
{
    QString account;
    for (const QString& dir : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!dir.startsWith(QLatin1Char('.'))) {
            account = dir;
            break;
        }
    const QString name = QStringLiteral("Many%1 Mails").arg(n);
    QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Mails;Many" + QByteArray::number(n)
                       + ";;;\r\nFN:" + name.toUtf8() + "\r\n";
    for (int i = 0; i < n; ++i)
        bytes += "EMAIL;TYPE=HOME:person" + QByteArray::number(i) + "@example.org\r\n";
    bytes += "END:VCARD\r\n";
    QFile f(root + QLatin1Char('/') + account + QStringLiteral("/many%1.vcf").arg(n));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return name;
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
    if (!benchtools::generateBook(root, n)) {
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

    benchtools::BlockProbe probe;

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

    probe.start();
    QElapsedTimer steps;
    steps.start();
    const int start = people.size() / 3;
    for (int i = 0; i < 100; ++i) {
        pane.showPerson(people[start + i]);
        pump(30); // about the pace of a held arrow key
    }
    const double stepMs = double(steps.nsecsElapsed()) / 1e6;
    const double stepStall = probe.stopWorstMs();

    // Cards with many entries.
    struct BigRun
    {
        int entries = 0;
        double showStall = 0;
        double scrollStall = 0;
        double showMs = 0;
        int rowViews = 0;
        long rssKiB = 0;
        bool reachedEnd = false;
        std::optional<Person> person;
    };
    QList<BigRun> big;
    for (const int n : {1000, 10000}) {
        const QString name = writeBigCard(root, n);
        tasks::waitFor(list.load());
        std::optional<Person> person;
        for (const Person& p : list.people())
            if (p.displayName() == name)
                person = p;
        if (!person)
            continue;
        pane.showPerson(people[0]);
        pump(300);
        const long rssBefore = residentKiB();
        BigRun run;
        probe.start();
        QElapsedTimer t;
        t.start();
        pane.showPerson(*person);
        while (!(pane.shownCard() && pane.shownCard()->id() == person->id()) && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        run.showMs = double(t.nsecsElapsed()) / 1e6;
        pump(300);
        run.showStall = probe.takeWorstMs();
        // Down the page a screen at a time, to its end.
        QScrollBar* bar = pane.page()->scrollArea()->verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            pump(10);
        }
        pump(100);
        run.scrollStall = probe.stopWorstMs();
        run.entries = pane.page()->rowCount();
        for (FieldPanel* panel : pane.page()->panels())
            run.rowViews += int(panel->pool().size());
        run.reachedEnd = !pane.page()->visibleRows().isEmpty()
                         && cardtext::valueOf(pane.page()->visibleRows().last()->valueView())
                                == QStringLiteral("person%1@example.org").arg(run.entries - 1);
        run.rssKiB = residentKiB() - rssBefore;
        run.person = person;
        big.append(run);
    }

    // The window gives the detail column's pane its person before showing
    // it: the page is configured while it has no real size yet.
    double firstShowMs = 0;
    double firstShowStall = 0;
    if (!big.isEmpty() && big.last().person) {
        const Person& person = *big.last().person;
        tasks::waitFor(list.card(person.id()));
        PersonPane fresh(list, actions);
        fresh.resize(700, 1000);
        pump(100);
        probe.start();
        QElapsedTimer t;
        t.start();
        fresh.showPerson(person);
        fresh.show();
        benchtools::waitUntil([&] { return !fresh.page()->visibleRows().isEmpty(); }, 30000);
        fresh.repaint();
        firstShowMs = benchtools::ms(t);
        pump(300);
        firstShowStall = probe.stopWorstMs();
    }

    std::printf("person page at %d people\n", int(people.size()));
    std::printf("  show to painted, card cached:   median %.1f ms (goal < 30)\n", median(cached));
    std::printf("  show to painted, card uncached: median %.1f ms over %d (goal < 100)\n", median(uncached),
                int(uncached.size()));
    std::printf("  100 steps at 30 ms each: %.0f ms in all, longest GUI stall %.0f ms (goal < 50)\n", stepMs,
                stepStall);
    for (const BigRun& run : big)
        std::printf("  a card of %d e-mails: shown in %.0f ms, longest GUI stall %.0f ms while shown and %.0f ms "
                    "scrolling to its end%s (goal < 100); %d row views (goal: as many for any card), +%.1f MB\n",
                    run.entries, run.showMs, run.showStall, run.scrollStall, run.reachedEnd ? "" : " (END NOT REACHED)",
                    run.rowViews, double(run.rssKiB) / 1024.0);
    if (!big.isEmpty())
        std::printf("  a card of %d e-mails, cached, on a pane shown after it is given the person: painted in %.0f ms, "
                    "longest GUI stall %.0f ms (goal < 100)\n",
                    big.last().entries, firstShowMs, firstShowStall);
    return 0;
}
