// The three-way change on very long cards: prints the time of one
// CardChange::rebase where another device saved the whole card again (every
// entry under a new identifier, in reverse order, numbers written its own
// way) while the user changed a few entries, for growing cards, to show that
// the work grows with the card, not with its square. The targets: a card of
// 10,000 e-mail addresses and 2,000 phone numbers under 50 ms, one of 50,000
// entries under 250 ms. Each case also prints the share of that time one
// reading of the card's numbers takes (the rebase reads them once), and the
// run begins with the phone-number library's start-up, which the app does
// on a worker at launch.
#include "SolContactsKit/Model/CardChange.h"
#include "SolContactsKit/Model/EntryPairing.h"

#include "bench/BenchSupport.h"

#include <QElapsedTimer>
#include <cstdio>

using namespace sol;

namespace {

const QStringList labels = {QStringLiteral("home"), QStringLiteral("work"), QStringLiteral("other"),
                            QStringLiteral("mobile")};

struct Versions
{
    ContactDraft base;
    ContactDraft edited;
    ContactDraft current;
};

// A card of `emails` e-mail addresses and `phones` numbers; the user changes
// every hundredth entry's value, relabels every hundred-and-first and adds a
// few; the other device saves it again reversed under new identifiers, or
// only rewrites every number (`phonesOnly`).
Versions makeCard(int emails, int phones, bool phonesOnly)
{
    Versions v;
    v.base.id = QStringLiteral("card");
    for (int i = 0; i < emails; ++i)
        v.base.emails << ContactDraft::Field{QStringLiteral("e%1").arg(i), labels[i % labels.size()],
                                             QStringLiteral("person%1@mail%2.test").arg(i).arg(i % 7)};
    for (int i = 0; i < phones; ++i)
        v.base.phones << ContactDraft::Field{QStringLiteral("p%1").arg(i), labels[i % labels.size()],
                                             QStringLiteral("%1-555-%2").arg(200 + i % 700).arg(i % 10000, 4, 10,
                                                                                                 QLatin1Char('0'))};
    v.edited = v.base;
    for (QList<ContactDraft::Field>* list : {&v.edited.emails, &v.edited.phones}) {
        for (qsizetype i = 0; i < list->size(); i += 100)
            (*list)[i].value.prepend(QLatin1Char('9'));
        for (qsizetype i = 1; i < list->size(); i += 101)
            (*list)[i].label = QStringLiteral("ex-home");
    }
    for (int i = 0; i < 20; ++i)
        v.edited.emails << ContactDraft::Field{QStringLiteral("n%1").arg(i), labels[0],
                                               QStringLiteral("new%1@mail.test").arg(i)};

    v.current = v.base;
    int id = 0;
    for (QList<ContactDraft::Field>* list : {&v.current.emails, &v.current.phones}) {
        const bool phonesList = list == &v.current.phones;
        if (phonesOnly && !phonesList)
            continue;
        for (ContactDraft::Field& f : *list) {
            f.id = QStringLiteral("r%1").arg(++id);
            f.label = f.label.toUpper();
            if (phonesList)
                f.value = QStringLiteral("+1 (") + f.value.left(3) + QStringLiteral(") ") + f.value.mid(4);
        }
        std::reverse(list->begin(), list->end());
    }
    return v;
}

} // namespace

int main()
{
    struct Run
    {
        const char* what;
        int emails;
        int phones;
        bool phonesOnly;
    };
    const Run runs[] = {
        {"every number rewritten, reversed", 10000, 2000, true},
        {"re-identified, reversed", 1000, 200, false},
        {"re-identified, reversed", 10000, 2000, false},
        {"re-identified, reversed", 40000, 10000, false},
    };
    {
        QElapsedTimer timer;
        timer.start();
        PhoneReading::warmUp();
        std::printf("phone-number library start-up: %.1f ms\n", benchtools::ms(timer));
    }
    std::printf("%-36s %8s %8s %10s %10s %10s %9s\n", "the other device", "e-mails", "phones", "median ms", "min ms",
                "conflicts", "numbers");
    for (const Run& run : runs) {
        const Versions v = makeCard(run.emails, run.phones, run.phonesOnly);
        QList<double> times;
        QList<double> reading;
        qsizetype conflicts = 0;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer timer;
            timer.start();
            const CardChange::Rebased r = CardChange::rebase(v.base, v.edited, v.current);
            times << benchtools::ms(timer);
            conflicts = r.conflicts.size();
            timer.restart();
            const PhoneReading phones = EntryPairing::phonesOf({&v.base, &v.edited, &v.current});
            reading << benchtools::ms(timer);
        }
        const double median = benchtools::median(times);
        std::printf("%-36s %8d %8d %10.1f %10.1f %10lld %8.0f%%\n", run.what, run.emails, run.phones, median,
                    *std::min_element(times.cbegin(), times.cend()), qlonglong(conflicts),
                    median > 0 ? 100 * benchtools::median(reading) / median : 0.0);
    }
    // The page finds a row's entry again on the card another device wrote
    // again (on the GUI thread): 10,000 numbers against their rewrites.
    {
        const Versions v = makeCard(0, 10000, true);
        QList<double> times;
        QList<double> reading;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QList<qsizetype> pairs =
                EntryPairing::pairEntries(&ContactDraft::phones, v.base.phones, v.current.phones);
            times << benchtools::ms(timer);
            if (pairs.size() != v.base.phones.size())
                return 1;
            timer.restart();
            const PhoneReading phones = EntryPairing::phonesOf({&v.base, &v.current});
            reading << benchtools::ms(timer);
        }
        std::printf("a page's 10,000 numbers found on the rewritten card: median %.1f ms (reading the numbers "
                    "%.1f ms), min %.1f ms\n",
                    benchtools::median(times), benchtools::median(reading),
                    *std::min_element(times.cbegin(), times.cend()));
    }
    return 0;
}
