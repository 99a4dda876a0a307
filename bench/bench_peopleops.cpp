// The list's bulk writes on a generated store: moving people between
// accounts, moving them to the Trash, and restoring them from it. For each,
// the time per person and the longest time the GUI thread stayed busy, seen
// by a probe timer on the GUI thread that should fire every millisecond.
//
// usage: bench_peopleops [N] [PEOPLE]   (defaults: 10000 and 500; 2 accounts,
// generated with ../shared/tools/gen_vdir.py into a temporary folder; set
// SOL_SHARED_DIR when the shared folder is elsewhere)
#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "SolContactsKit/Tasks.h"
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <exception>

using namespace sol;

namespace {

struct Result
{
    double msPerPerson;
    double longestBusyMs;
};

template<typename F>
Result measure(int people, F work)
{
    benchtools::BlockProbe probe;
    QElapsedTimer t;
    probe.start();
    t.start();
    work();
    const double total = double(t.nsecsElapsed()) / 1e6;
    return {total / people, probe.stopWorstMs()};
}

void print(const char* what, Result r)
{
    std::printf("  %-40s %8.2f ms per person   longest GUI-thread busy gap %7.1f ms\n", what, r.msPerPerson,
                r.longestBusyMs);
}

// People with one card, in the given account, in list order.
QStringList singleCardPeople(const PeopleList& list, const QString& account, int count, const QSet<QString>& skip = {})
{
    QStringList ids;
    for (const Person& p : list.people()) {
        if (ids.size() == count)
            break;
        if (p.memberIDs().isEmpty() && p.accountIDs() == QStringList{account} && !skip.contains(p.id()))
            ids.append(p.id());
    }
    return ids;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    sol::benchtools::keepStateIn(home);
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.tirnakel.solcontacts.*=false"));
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 500;

    const QString root = home.filePath(QStringLiteral("contacts"));
    if (!benchtools::generateBook(root, n)) {
        std::fprintf(stderr, "could not generate the store\n");
        return 1;
    }
    ContactsApp::setRootPath(root);
    ContactsApp::setRunningForTesting(true);
    ContactsApp::setAutomationPermissionForTesting(0);

    try {
        PeopleList list(std::make_shared<SystemAddressBook>(root));
        tasks::waitFor(list.load());
        if (list.errorMessage()) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(*list.errorMessage()));
            return 1;
        }
        list.edits().setTrash(std::make_shared<ContactTrash>(home.filePath(QStringLiteral("cloud/Documents/Trash"))));
        tasks::waitFor(list.edits().loadTrash());
        std::printf("%lld people, %d moved, trashed and restored\n", qint64(list.people().size()), count);

        const QStringList moving = singleCardPeople(list, QStringLiteral("icloud"), count);
        print("move to another account", measure(int(moving.size()), [&] {
                  tasks::waitFor(list.edits().move(moving, QStringLiteral("gmail"), false));
              }));

        const QSet<QString> moved(moving.cbegin(), moving.cend());
        const QStringList trashing = singleCardPeople(list, QStringLiteral("icloud"), count, moved);
        print("move to the Trash",
              measure(int(trashing.size()), [&] { tasks::waitFor(list.edits().moveToTrash(trashing)); }));

        const QList<TrashItem> items = list.trashItems();
        print("restore from the Trash", measure(int(items.size()), [&] {
                  for (const TrashItem& item : items)
                      tasks::waitFor(list.edits().restore(item));
              }));
        std::printf("  after: %lld people, %lld Trash entries\n", qint64(list.people().size()),
                    qint64(list.trashItems().size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
