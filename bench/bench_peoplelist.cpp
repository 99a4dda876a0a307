// The people list with 10,000 and 100,000 generated people: from a snapshot
// to the first sections, applying a full read, the rebuild after one
// keystroke of typical queries, switching the sort order with the index
// ready, and the resident size; then a launch without a snapshot and outside
// edits through the change history, with the longest GUI-thread block.
//
// Usage: bench_peoplelist [count...]   (default: 10000 100000)
// BENCH_SKIP_LIST=1 runs the launch and outside-edit figures only.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/AddressBook/CardWrite.h"
#include "SolContactsKit/AddressBook/SnapshotCache.h"
#include "SolContactsKit/FreedMemory.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/SearchQuery.h"
#include "SolContactsKit/SolLog.h"
#include "bench/BenchList.h"
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace sol;

namespace {

using benchtools::ms;
using benchtools::residentKiB;

// The bench never reads the address book: every operation it times works on
// records it hands to the list itself.
class NoAddressBook : public AddressBook
{
public:
    // Each override finishes at once with an empty or fixed answer and never suspends, so no time
    // spent in a store can leak into the figures. GivenBook below overrides just the three reads
    // it needs and inherits the rest.
    AddressBookAccess access() const override { return AddressBookAccess::granted; }
    QCoro::Task<AddressBookAccess> requestAccess() override { co_return AddressBookAccess::granted; }
    QCoro::Task<AddressBookSnapshot> readAll(bool) override { co_return AddressBookSnapshot{}; }
    QCoro::Task<std::optional<ContactCard>> card(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<ContactDraft>> draft(QString) override { co_return std::nullopt; }
    QCoro::Task<QString> save(ContactDraft) override { co_return QString(); }
    QCoro::Task<ChangeOutcome> saveChange(ContactDraft, ContactDraft, EntryPairing::SharedReading) override
    {
        co_return ChangeOutcome{};
    }
    QCoro::Task<void> deleteContact(QString) override { co_return; }
    QCoro::Task<QString> ensureSolID(QString) override { co_return QString(); }
    QCoro::Task<void> setHidden(bool, QString) override { co_return; }
    QCoro::Task<void> setCircle(std::optional<ContactCircle>, QString) override { co_return; }
    QCoro::Task<void> setContactPhoto(QByteArray, QString) override { co_return; }
    QCoro::Task<QList<Person>> people(QStringList) override { co_return {}; }
    QCoro::Task<QList<CardRef>> cards(QStringList) override { co_return {}; }
    QCoro::Task<void> deleteCard(QString) override { co_return; }
    QCoro::Task<std::optional<QByteArray>> deleteCardAsKept(QString, QByteArray) override { co_return std::nullopt; }
    QCoro::Task<QSet<QString>> allIDs() override { co_return {}; }
    QCoro::Task<QList<QByteArray>> vCards(QStringList) override { co_return {}; }
    QCoro::Task<QString> restore(QByteArray, std::optional<QString>) override { co_return QString(); }
    QCoro::Task<std::optional<QString>> unifiedID(QString) override { co_return std::nullopt; }
    QCoro::Task<void> writeAnchor(SolID::Anchor, QString) override { co_return; }
    QCoro::Task<void> copyPhoto(QString, QString) override { co_return; }
    QCoro::Task<QList<QByteArray>> photos(QStringList) override { co_return {}; }
    QCoro::Task<std::optional<QStringList>> notes(QStringList) override { co_return std::nullopt; }
    QCoro::Task<void> setNote(QString, QStringList) override { co_return; }
    QCoro::Task<int> restoreHeldNotes() override { co_return 0; }
    QCoro::Task<AddressBookChanges> changes(QByteArray) override { co_return AddressBookChanges{}; }
    QCoro::Task<QHash<QString, QStringList>> membership() override { co_return {}; }
    QCoro::Task<std::optional<QByteArray>> thumbnail(QString) override { co_return std::nullopt; }
    std::unique_ptr<StoreNotices> storeChanges() override { return nullptr; }
};

const char* const givenNames[] = {"Ann",   "Bob",    "Cara", "Dmitri", "Elena",   "Farid",  "Grace", "Hiro",  "Inés",
                                  "Jamal", "Kira",   "Luis", "Mara",   "Nikolai", "Olga",   "Priya", "Quinn", "Rosa",
                                  "Sven",  "Tamsin", "Umar", "Vera",   "Wen",     "Ximena", "Yusuf", "Zoë"};
// "Vemi" and "Vemira" both begin with "vemi", and "Brevell" is here too, so the name queries in
// run() find people at every realistic count. Renaming these entries changes what the search
// figures measure.
const char* const familyNames[] = {"Brevell",    "Vemi",    "Okafor",     "Lindqvist", "Moreau",  "Castellano",
                                   "Nakamura",   "Schmidt", "Haddad",     "Kowalski",  "Novak",   "Abernathy",
                                   "Østergaard", "Duarte",  "Fitzgerald", "Yilmaz",    "Brennan", "Vemira"};
const char* const companies[] = {"Tandrill", "Acme Rockets", "Globex", "Initech",     "Umbrella Health",
                                 "",         "Northwind",    "",       "Blue Harbor", ""};
// This table, places and zips hold eight entries each, and generate() indexes all three with one
// slot drawn by bounded(8). Shortening one of them without changing that bound would read past its
// end.
const char* const areaCodes[] = {"818", "310", "212", "415", "646", "323", "617", "206"};
const char* const places[] = {"Los Angeles", "Santa Monica", "New York", "San Francisco",
                              "Boston",      "Seattle",      "Pasadena", "Burbank"};
const char* const zips[] = {"90210", "90401", "10001", "94103", "02134", "98101", "91101", "91502"};
const char* const domains[] = {"gmail.com", "example.org", "mail.net", "work.co"};

QString pick(const char* const* table, size_t n, quint32 r)
{
    // The remainder brings any 32-bit draw into the table, so n must not be zero. The tables hold
    // UTF-8 such as "Zoë", hence fromUtf8.
    return QString::fromUtf8(table[r % n]);
}
// std::size needs the real array, so this works on the tables themselves and not on a pointer to
// one. r is expanded once, which matters because callers pass rng.generate() and a second
// expansion would draw twice.
#define PICK(table, r) pick(table, std::size(table), r)

// Per-card records: one person in ten has a second card in another account.
QList<Person> generate(int count)
{
    // The fixed seed makes every call with the same count return equal records. run() relies on
    // this: the snapshot, the full read and the size comparison all describe the same people.
    // Adding, removing or reordering a draw in the loop changes everyone generated after it.
    QRandomGenerator rng(20261214);
    QList<Person> records;
    // Room for the second cards as well: 10,000 people give 11,000 records, so the list does not
    // have to grow while it is filled.
    records.reserve(count + count / 10);
    for (int i = 0; i < count; ++i) {
        const QString given = PICK(givenNames, rng.generate());
        // Every third person gets a number after the family name, which spreads a short table over
        // many distinct names. For i = 99 the remainder by 97 is 2, so "Novak" becomes "Novak2".
        const QString family = PICK(familyNames, rng.generate()) + (i % 3 ? QString() : QString::number(i % 97));
        const int slot = int(rng.bounded(8));
        Person::Fields f;
        f.id = QStringLiteral("card-%1").arg(i);
        f.givenName = given;
        f.familyName = family;
        f.organization = PICK(companies, rng.generate());
        f.jobTitle = i % 4 ? QString() : QStringLiteral("Engineer");
        // The last part stays at four digits, from 1000 to 9999: i = 12 gives 1012, and i = 9000
        // starts again at 1000. Numbers therefore repeat between people in larger books.
        f.phoneNumbers = {QStringLiteral("(%1) 555-%2").arg(QString::fromUtf8(areaCodes[slot])).arg(1000 + i % 9000)};
        if (i % 5 == 0)
            f.phoneNumbers.append(QStringLiteral("+44 20 7946 %1").arg(1000 + i % 9000));
        f.emailAddresses = {
            QStringLiteral("%1.%2@%3").arg(given.toLower(), family.toLower(), PICK(domains, rng.generate()))};
        f.accountIDs = {QStringLiteral("a%1").arg(i % 3)};
        f.hasImage = i % 7 == 0;
        f.postalCodes = {QString::fromUtf8(zips[slot])};
        f.places = {QString::fromUtf8(places[slot])};
        f.filledCount = 3 + i % 9;
        f.detailed = true;
        // The number is padded to seven digits, so i = 20 gives "S0000020". Having an ID is also
        // what triggers the second card below.
        if (i % 10 == 0)
            f.solID = QStringLiteral("S%1").arg(i, 7, 10, QLatin1Char('0'));
        f.hidden = i % 50 == 0;
        if (i % 6 == 0)
            f.circle = contactCircleFromRawValue(1 + i % 6);
        records.append(Person(f));
        if (f.solID) {
            // The second card copies everything, the shared solID included, and differs in its ID
            // and account alone. The account is the next one round: person 20 has "card-20" in a2
            // and "card-20-b" in a0, so the two cards never share an account.
            Person::Fields second = f;
            second.id = QStringLiteral("card-%1-b").arg(i);
            second.accountIDs = {QStringLiteral("a%1").arg((i + 1) % 3)};
            records.append(Person(second));
        }
    }
    return records;
}

void waitForIndex(PeopleList& list)
{
    // The index fills one sort order at a time while events are processed, so this loop has to
    // keep the event loop turning. The short sleep keeps it from spinning on a core. There is no
    // time limit: it returns only when every sort order has an entry.
    while (list.index().size() < qsizetype(allSortOrders().size())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

void run(int count)
{
    std::printf("\n== %d people\n", count);
    // Memory freed by an earlier count is handed back first, so that it does not count towards the
    // starting size of this one.
    sol::handBackAllNow();
    const long rssStart = residentKiB();
    {
        // What the per-card records alone take, for comparison with the list.
        const QList<Person> records = generate(count);
        // Called while the records are still alive, so what remains above rssStart is the records
        // and not the generator's temporaries. The figure is divided by cards, not people: 11,000
        // for 10,000 people.
        sol::handBackAllNow();
        std::printf("per-card records alone: %.1f MB (%.2f KB a card)\n", double(residentKiB() - rssStart) / 1024.0,
                    double(residentKiB() - rssStart) / double(records.size()));
    }
    QByteArray file;
    qsizetype cards = 0;
    const QList<Account> accounts{{"a0", "Home"}, {"a1", "Work"}, {"a2", "Club"}};
    {
        // The snapshot file as the cache writes it; the records are dropped
        // before the list is built, so the resident size below is the list's.
        const QList<Person> records = generate(count);
        cards = records.size();
        const AddressBookSnapshot written{records, accounts, QByteArray("token"), QDateTime::currentDateTimeUtc()};
        file = SnapshotCache::encode(written);
    }

    PeopleList list(std::make_shared<NoAddressBook>());
    QElapsedTimer t;
    double decodeMs = 0;
    double firstSectionsMs = 0;
    {
        // Decoding and applying are timed apart because the decode belongs off the GUI thread, and
        // only the apply counts towards the wait for the first sections. The decoded snapshot goes
        // out of scope with this block.
        t.start();
        const AddressBookSnapshot snapshot = *SnapshotCache::decode(file);
        decodeMs = ms(t);
        t.restart();
        list.apply(snapshot);
        firstSectionsMs = ms(t);
    }
    std::printf("snapshot: %lld cards, %.1f MB file; decode by the snapshot cache (off the GUI thread) %.1f ms; "
                "apply to first sections %.1f ms (%lld sections, %lld people)\n",
                qlonglong(cards), double(file.size()) / 1e6, decodeMs, firstSectionsMs,
                qlonglong(list.sections().size()), qlonglong(list.people().size()));
    // The encoded bytes are no longer needed, and left in place they would be counted in the
    // resident size printed at the end.
    file.clear();
    file.squeeze();
    waitForIndex(list);

    {
        // A full read: the same address book as fresh records.
        const AddressBookSnapshot read{generate(count), accounts, QByteArray("token2"),
                                       QDateTime::currentDateTimeUtc()};
        // The clock restarts after the new records are built, so generating them is not part of
        // the figure.
        t.restart();
        list.apply(read);
        std::printf("apply a full read: %.1f ms\n", ms(t));
    }
    // Index work started by the second apply must be done before the searches, or it would compete
    // with them for the processor.
    waitForIndex(list);

    // One keystroke: the query one character short is committed first, so
    // the timed rebuild is the one the last keystroke causes.
    const char* const queries[] = {"vemi",        "brevell",      "brevell vemi", "818",       "90210",
                                   "los angeles", "santa monica", "tandrill",     "gmail.com", "310 555"};
    // Each figure is the median of five runs: the machine may be busy.
    auto median = [](std::vector<double> v) {
        // v is a copy, so the caller's runs keep their order. Runs of 9, 2, 3, 2 and 40 ms sort to
        // 2, 2, 3, 9, 40 and give 3: a single stall does not move the result. v must not be empty.
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double worst = 0;
    for (const char* q : queries) {
        const QString query = QString::fromUtf8(q);
        std::vector<double> narrowedRuns;
        std::vector<double> wholeRuns;
        for (int run = 0; run < 5; ++run) {
            // Clearing first gives every run the same start. For "vemi" the untimed steps are ""
            // and then "vem", and the timed one is "vem" to "vemi".
            list.setSearchText(QString());
            list.setSearchText(query.left(query.size() - 1));
            t.restart();
            list.setSearchText(query);
            narrowedRuns.push_back(ms(t));
            // Cleared again, since the full query is still set from the timing above. This second
            // timing goes from no search straight to the whole query, with no shorter query before
            // it.
            list.setSearchText(QString());
            t.restart();
            list.setSearchText(query);
            wholeRuns.push_back(ms(t));
        }
        const double narrowed = median(narrowedRuns);
        worst = std::max(worst, narrowed);
        // The last call in the loop set the whole query, so matchCount() belongs to it and not to
        // the shortened one.
        std::printf("search %-14s last keystroke %6.2f ms (whole query at once %6.2f ms), %lld matches\n",
                    qPrintable(QStringLiteral("\"%1\"").arg(query)), narrowed, median(wholeRuns),
                    qlonglong(list.matchCount()));
    }
    {
        // The match test alone over every person, for comparison.
        const SearchQuery query(QStringLiteral("vemi"));
        std::vector<double> runs;
        qsizetype n = 0;
        for (int run = 0; run < 5; ++run) {
            // Reset for each run, so that the printed count is that of one pass and not the sum of
            // five.
            n = 0;
            t.restart();
            for (const Person& p : list.people())
                n += p.matches(query) ? 1 : 0;
            runs.push_back(ms(t));
        }
        std::printf("Person::matches alone over everyone (\"vemi\"): %.2f ms, %lld matches\n", median(runs),
                    qlonglong(n));
    }
    std::printf("search: worst last keystroke %.2f ms\n", worst);
    // Without this the sort switches below would run with the last query still active and time a
    // filtered list.
    list.setSearchText(QString());

    double worstSort = 0;
    for (PeopleList::SortOrder order : allSortOrders()) {
        // Last name is the starting point of every timed switch, so a switch to it would measure
        // no change at all.
        if (order == PeopleList::SortOrder::lastName)
            continue;
        std::vector<double> runs;
        for (int run = 0; run < 5; ++run) {
            // Going back is left out of the timing, so each figure is the switch from last name to
            // the order named.
            list.setSortOrder(PeopleList::SortOrder::lastName);
            t.restart();
            list.setSortOrder(order);
            runs.push_back(ms(t));
        }
        const double switchMs = median(runs);
        worstSort = std::max(worstSort, switchMs);
        std::printf("sort switch to %-12s %6.2f ms\n", qPrintable(rawValue(order)), switchMs);
    }
    t.restart();
    // Passing the order already in use flips the direction instead of changing the order. This is
    // a single run, not a median.
    list.sort(list.sortOrder());
    std::printf("sort direction flip %.2f ms\n", ms(t));
    std::printf("sort: worst switch %.2f ms\n", worstSort);

    sol::handBackAllNow(); // give back what the generator and the decoder left free
    std::printf("resident with the list loaded and indexed: %.1f MB (%.1f MB before this run); "
                "heap in use %.1f MB\n",
                double(residentKiB()) / 1024.0, double(rssStart) / 1024.0, double(sol::heapInUseBytes()) / 1048576.0);
}

using benchtools::BlockProbe;
using benchtools::timedListTask;

// An address book that answers at once from records it was given: the names
// pass, the membership, the detailed read and one change-history answer.
class GivenBook : public NoAddressBook
{
public:
    AddressBookSnapshot names;
    AddressBookSnapshot detailed;
    QHash<QString, QStringList> members;
    std::optional<AddressBookChanges> next;

    QCoro::Task<AddressBookSnapshot> readAll(bool details) override { co_return details ? detailed : names; }
    QCoro::Task<QHash<QString, QStringList>> membership() override { co_return members; }
    QCoro::Task<AddressBookChanges> changes(QByteArray) override
    {
        // The answer is copied out before next is cleared, so each prepared edit is delivered
        // once. A further call gets empty changes rather than the same edit again. The token
        // passed in is ignored.
        AddressBookChanges answer = next.value_or(AddressBookChanges{});
        next.reset();
        co_return answer;
    }
};

// A launch without a snapshot (names pass, membership, detailed read), then
// outside edits arriving through the change history, with the longest time
// the GUI thread stays busy in each.
void runLaunchAndEdits(int count)
{
    std::printf("\n== %d people: launch and outside edits\n", count);
    sol::handBackAllNow();
    // The pointer is shared with the list and kept here too, because the loop below puts each new
    // edit into the book while the list is using it.
    auto book = std::make_shared<GivenBook>();
    const QList<Account> accounts{{"a0", "Home"}, {"a1", "Work"}, {"a2", "Club"}};
    book->detailed = AddressBookSnapshot{generate(count), accounts, QByteArray("t1"), QDateTime::currentDateTimeUtc()};
    book->names.accounts = accounts;
    for (const Person& p : std::as_const(book->detailed.people)) {
        // The names pass carries only the ID and the two names. Accounts come separately through
        // members, keyed by card ID, so second cards have entries of their own.
        Person::Fields f;
        f.id = p.id();
        f.givenName = p.givenName();
        f.familyName = p.familyName();
        book->names.people.append(Person(f));
        book->members.insert(p.id(), p.accountIDs());
    }
    BlockProbe probe;
    {
        PeopleList list(book);
        // The lambda keeps start() from being called before timedListTask asks for it, so no part
        // of the launch escapes the measurement.
        const auto [launchMs, launchBlock] = timedListTask(list, probe, [&] { return list.start(); });
        std::printf("cold launch without snapshot to sorted index: %.1f ms; longest GUI-thread block %.1f ms "
                    "(goal <= 50 ms at 100,000)\n",
                    launchMs, launchBlock);

        // One card renamed by a sync tool, then the history refresh.
        std::vector<double> walls;
        std::vector<double> blocks;
        // A fixed seed again, so repeated benches with the same count draw the same positions in
        // the list.
        QRandomGenerator rng(7);
        for (int run = 0; run < 5; ++run) {
            const Person& card = list.raw().at(rng.bounded(int(list.raw().size())));
            // A full copy of the card's fields, so the edit differs from the stored card in the
            // family name alone. Later steps use this copy and not the reference into the list,
            // which load() may replace.
            Person::Fields f = card.fields();
            // The name differs per run, so even a card drawn twice arrives with a real change.
            f.familyName = QStringLiteral("Renamed%1").arg(run);
            AddressBookChanges changes;
            changes.changed = {Person(f)};
            // The detailed read carried "t1", so the five edits continue with "t2" to "t6".
            changes.token = QByteArray("t") + QByteArray::number(run + 2);
            // This has to be set before load(), since changes() answers from it.
            book->next = changes;
            const auto [wall, block] = timedListTask(list, probe, [&] { return list.load(); });
            walls.push_back(wall);
            blocks.push_back(block);
        }
        // The two lists are sorted separately, so the printed figures may come from different
        // runs: the wall time is the middle one, while the block is the longest of all five. The
        // index 2 holds only for five runs.
        std::sort(walls.begin(), walls.end());
        std::sort(blocks.begin(), blocks.end());
        std::printf("one outside edit to the list current: %.2f ms (median of 5); longest GUI-thread block %.2f ms "
                    "(goal < 10 ms at 10,000, < 50 ms at 100,000)\n",
                    walls[2], blocks.back());
        // The list and the book are both still alive here, so the size includes the records the
        // book keeps.
        sol::handBackAllNow();
        std::printf("resident after launch and edits: %.1f MB (goal < 400 MB at 100,000)\n",
                    double(residentKiB()) / 1024.0);
    }
}

// The list's own lines go to stderr with BENCH_LOG set (and QT_LOGGING_RULES letting them through).
void quiet(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (qEnvironmentVariableIsSet("BENCH_LOG"))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir state;
    // The log goes into a temporary folder that is removed when main returns, so a bench run
    // leaves no log behind.
    AppLog::setFolder(state.path());
    qInstallMessageHandler(quiet);

    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {10000, 100000};
    for (int count : counts) {
        // Only the presence of the variable is checked, so BENCH_SKIP_LIST=0 skips the list
        // figures as well.
        if (!qEnvironmentVariableIsSet("BENCH_SKIP_LIST"))
            run(count);
        runLaunchAndEdits(count);
    }
    // Pending log lines are written while the temporary folder still exists.
    AppLog::flush();
    return 0;
}
