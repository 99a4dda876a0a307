// Write figures on a generated store: saving one edited card, writing an
// anchor, and reading the notes of 10 cards through the Contacts scripting
// peer. The saves and anchor writes run on both routes: directly, and with
// the store's note refusal on so a noted card goes through the peer.
// Each figure is the median of the runs, with the slowest run beside it.
//
// usage: bench_writes [N]     (default: 10000; 2 accounts, generated with
// ../shared/tools/gen_vdir.py into a temporary folder)
#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/Model/ContactDraft.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "SolContactsKit/Tasks.h"
#include "bench/BenchSupport.h"

using namespace sol;

namespace {

template<typename T>
T wait(QCoro::Task<T>&& task)
{
    return tasks::waitFor(std::move(task));
}

void waitVoid(QCoro::Task<void>&& task)
{
    tasks::waitFor(std::move(task));
}

struct Figure
{
    double median;
    double worst;
};

template<typename F>
Figure measure(int runs, F work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work(i);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

void print(const char* what, Figure f)
{
    std::printf("  %-52s %8.2f ms  (slowest %.2f ms)\n", what, f.median, f.worst);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    sol::benchtools::keepStateIn(home);
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.tirnakel.solcontacts.*=false"));
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int runs = 25;

    const QString root = home.filePath(QStringLiteral("contacts"));
    if (!benchtools::generateBook(root, n)) {
        std::fprintf(stderr, "could not generate the store\n");
        return 1;
    }
    ContactsApp::setRootPath(root);
    SystemAddressBook book(root);
    ContactStore store(root);

    // The index is built by the first read; the figures are for a running app.
    QStringList ids;
    store.enumerateContacts(ContactFetchRequest{ContactKeys{ContactKey::identifier}, std::nullopt, true},
                            [&ids](const Contact& c, bool&) { ids << c.identifier(); });
    std::printf("store of %lld cards\n", qlonglong(ids.size()));
    if (ids.size() < 20)
        return 1;

    // Ten cards with notes, for the peer's route and the note read.
    const QStringList noted = ids.mid(ids.size() / 2, 10);
    for (const QString& id : noted) {
        Contact c = store.unifiedContact(id, ContactKeys{ContactKey::note});
        c.setNote(QStringLiteral("A note of a few words,\nwith a second line."));
        SaveRequest r;
        r.updateContact(c);
        store.execute(r);
    }

    try {
        for (bool refusal : {false, true}) {
            store.setRefusesNotedCardChanges(refusal);
            std::printf(refusal ? "note refusal on: noted cards through the scripting peer\n" : "direct writes\n");
            const QString id = noted.first();
            // Each save is a change from the card as the one before left it.
            ContactDraft base = wait(book.draft(id)).value();
            print("save one edited card", measure(runs, [&](int i) {
                      ContactDraft d = base;
                      d.jobTitle = QStringLiteral("Title %1").arg(i);
                      wait(book.saveChange(base, d));
                      base = d;
                  }));
            const QString anchorCard = noted.at(1);
            print("write an anchor", measure(runs, [&](int i) {
                      SolID::Anchor a(QStringLiteral("BENCH000"), i % 2 == 1, std::nullopt);
                      waitVoid(book.writeAnchor(a, anchorCard));
                  }));
        }
        print("(the cards of one contact, read by the save's peer route)",
              measure(runs, [&](int) { wait(book.cards({noted.first()})); }));
        print("read the notes of 10 cards through the peer", measure(runs, [&](int) {
                  const auto notes = wait(book.notes(noted));
                  if (!notes || notes->size() != 10)
                      throw std::runtime_error("notes missing");
              }));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
