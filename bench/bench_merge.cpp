// Merging 100 pairs of duplicates on a generated store of 10,000 people in
// two accounts, through the people list as the merge sheet drives it: half
// of the pairs have both cards in one account (one card goes to the Trash),
// half have one card in each account (both cards stay). Prints the time per
// pair and per person, and the longest time the GUI thread stayed busy,
// measured by a probe timer on the GUI thread while the merges run.
//
// Goal: under 10 ms per person; no busy stretch over 50 ms.
//
// Usage: bench_merge [people] [pairs]   (default: 10000 100)
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "SolContactsKit/Tasks.h"
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace sol;

int main(int argc, char** argv)
{
    // Nothing here may touch the user's own address book, logs or cloud folder.
    QTemporaryDir work;
    sol::benchtools::keepStateIn(work);
    const QString root = work.filePath(QStringLiteral("contacts"));
    const QString cloud = work.filePath(QStringLiteral("cloud"));
    qputenv("SOLCONTACTS_ADDRESSBOOK", root.toLocal8Bit());
    qputenv("SOLCONTACTS_CLOUD", cloud.toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "com.tirnakel.solcontacts.*=false");
    QCoreApplication app(argc, argv);
    const int people = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int pairs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100;

    std::printf("merging %d pairs of duplicates among %d people in 2 accounts\n", pairs, people);
    if (!benchtools::generateBook(root, people) || !benchtools::addDuplicates(root, pairs)) {
        std::printf("  could not generate the store (python3 and gen_vdir.py needed)\n");
        return 1;
    }
    ContactsApp::setRootPath(root);

    auto book = std::make_shared<SystemAddressBook>(root);
    PeopleList list(book);
    list.edits().setTrash(std::make_shared<ContactTrash>(cloud + QStringLiteral("/Documents/Trash")));
    tasks::waitFor(list.load());
    if (list.errorMessage()) {
        std::printf("  load failed: %s\n", qPrintable(*list.errorMessage()));
        return 1;
    }

    // Each pair's two people, found by the nickname both cards carry.
    QHash<QString, QStringList> byPair;
    for (const Person& p : list.people())
        if (p.nickname().startsWith(QStringLiteral("pair-")))
            byPair[p.nickname()].append(p.id());

    benchtools::BlockProbe probe;
    std::vector<double> same;
    std::vector<double> across;
    double longestGap = 0;
    int merged = 0;
    for (int i = 0; i < pairs; ++i) {
        const QStringList ids = byPair.value(QStringLiteral("pair-%1").arg(i));
        if (ids.size() != 2)
            continue;
        probe.start();
        QElapsedTimer t;
        t.start();
        try {
            tasks::waitFor(list.edits().merge(ids, ids.first()));
        } catch (const std::exception& e) {
            std::printf("  pair %d failed: %s\n", i, e.what());
            probe.stopWorstMs();
            continue;
        }
        (i % 2 == 0 ? same : across).push_back(benchtools::ms(t));
        longestGap = std::max(longestGap, probe.stopWorstMs());
        ++merged;
    }

    // What the list itself costs: re-reading two cards of a person and
    // regrouping the whole list, as every merge ends.
    std::vector<double> refetches;
    double longestRefetchGap = 0;
    for (int i = 0; i < std::min(pairs, 20); ++i) {
        const QStringList ids = list.cardIDs(byPair.value(QStringLiteral("pair-%1").arg(i)).value(0));
        probe.start();
        QElapsedTimer t;
        t.start();
        tasks::waitFor(list.refetch(ids));
        refetches.push_back(benchtools::ms(t));
        longestRefetchGap = std::max(longestRefetchGap, probe.stopWorstMs());
    }

    const auto report = [](const char* what, std::vector<double> times) {
        if (times.empty())
            return;
        std::sort(times.begin(), times.end());
        double sum = 0;
        for (double v : times)
            sum += v;
        const double mean = sum / double(times.size());
        std::printf("  %-34s %7.1f ms per pair (median %.1f, max %.1f), %6.1f ms per person (goal < 10)\n", what, mean,
                    times[times.size() / 2], times.back(), mean / 2);
    };
    report("one account (one card to the Trash)", same);
    report("two accounts (both cards kept)", across);
    std::printf("  %d of %d pairs merged; people now %lld, Trash entries %lld\n", merged, pairs,
                qlonglong(list.people().size()), qlonglong(list.trashItems().size()));
    std::printf("  longest GUI-thread busy stretch during a merge: %.1f ms (goal < 50)\n", longestGap);
    if (!refetches.empty()) {
        std::sort(refetches.begin(), refetches.end());
        std::printf("  of which the list's own re-read and regroup of one person: median %.1f ms, longest busy "
                    "stretch %.1f ms\n",
                    refetches[refetches.size() / 2], longestRefetchGap);
    }
    return 0;
}
