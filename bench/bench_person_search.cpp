// Search over 100,000 people: builds Person values from generated cards (the
// names, cities, companies, mail domains and phone forms of the vdir
// generator in the shared tools, with a fixed seed), then runs ten typed
// queries over all of them on one thread and prints, for each, the matches,
// the milliseconds of one full pass and the nanoseconds per person (median of
// several passes). Goal: every query under 10 ms over 100,000 people.
// It also times the snapshot file's coding of the same people (encode and
// decode in memory). Under callgrind each phase (build, encode, decode)
// ends with a dump of its own, so instruction counts per phase can be read
// from the dump files; passes 0 skips the queries.
//
// usage: bench_person_search [people] [passes]
#include "SolContactsKit/AddressBook/SnapshotCache.h"
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/Model/SearchQuery.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
// Without the valgrind header both macros expand to nothing, and the calls in main become empty
// statements.
#define CALLGRIND_DUMP_STATS_AT(label)
#endif

using namespace sol;

namespace {

// Split at spaces, so a name of two words would become two entries; fromUtf8 decodes the accented
// ones.
const QStringList kGiven =
    QString::fromUtf8(
        "Ada Alma Anouk Bela Cato Dario Edda Elio Fenna Gaspar Hedda Ilse Joris Kaia Lenn Mira Nadia Oskar Pia Quirin "
        "Rosa Sven Tilda Ugo Vemi Wendel Xenia Yara Zeno Émile Søren Zoë")
        .split(QLatin1Char(' '));
const QStringList kFamily =
    QString::fromUtf8(
        "Abernethy Brevell Castagna Dunmore Eklund Fairweather Gorrin Halloran Ivers Jarrow Kettering Lindqvist "
        "Marchetti Novak Orsay Pellham Quist Rowntree Sallow Thorne Underhill Valdane Wexford Yelland Zellner Øster "
        "Núñez")
        .split(QLatin1Char(' '));
// These names hold spaces, so a bar separates them. "tandrill" also stands in kDomains, so that
// word can turn up in a card's company and in its mail addresses.
const QStringList kOrgs = QStringLiteral("Tandrill Corp|Northwind Labs|Acme Widgets|Bluefield Partners|Cedar Health|"
                                         "Orbit Freight|Lumen Studio|Harbor Bank")
                              .split(QLatin1Char('|'));
const QStringList kTitles = {"Engineer", "Manager", "Designer", "Director", "Analyst"};
const QStringList kStreets = {"Main St", "Ocean Ave", "Sunset Blvd", "Elm St"};
const QStringList kDomains = {"gmail.com", "example.org", "mail.example.net", "tandrill.com"};

// The values of one row belong together: fields() takes the area code, the place and the postal
// code from the same pick, so a card's phones and address agree.
struct City
{
    const char* name;
    const char* state;
    const char* zip;
    const char* areaCode;
};
const City kCities[] = {
    {"Los Angeles", "CA", "90012", "213"},   {"Santa Monica", "CA", "90401", "310"},
    {"Beverly Hills", "CA", "90210", "310"}, {"Burbank", "CA", "91502", "818"},
    {"New York", "NY", "10001", "212"},      {"Chicago", "IL", "60601", "312"},
    {"Austin", "TX", "78701", "512"},        {"Seattle", "WA", "98101", "206"},
};

// The draws come from one engine in a fixed order, so the same seed gives the same cards with the
// same standard library. Adding, dropping or moving a draw shifts the ones after it, and the match
// counts with them.
class Generator
{
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}

    // Both ends can be drawn, and lo must not exceed hi.
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    // The upper end is left out, so a test such as unit() < 0.6 holds for about 60 cards in 100.
    double unit() { return std::uniform_real_distribution<double>(0, 1)(m_rng); }
    template<typename List>
    const auto& pick(const List& list)
    {
        // The last index is the size minus one because between() includes its upper end. An empty
        // list would ask for the range 0 to -1, which the distribution does not allow. The result
        // refers into the list and is valid only as long as the list is.
        return list[between(0, int(std::size(list)) - 1)];
    }

    Person::Fields fields(int index)
    {
        const QString given = pick(kGiven);
        const QString family = pick(kFamily);
        // Drawn for cards without an address too, since the phone numbers need its area code.
        const City& city = pick(kCities);
        Person::Fields f;
        f.id = QStringLiteral("card-%1").arg(index);
        f.givenName = given;
        f.familyName = family;
        if (unit() < 0.6) {
            f.organization = pick(kOrgs);
            f.jobTitle = pick(kTitles);
        }
        // The initializer draws the count once. The last part is padded to four digits: 42 in Los
        // Angeles becomes "+1 (213) 555-0042".
        for (int i = between(1, 3); i > 0; --i)
            f.phoneNumbers << QStringLiteral("+1 (%1) 555-%2")
                                  .arg(QLatin1String(city.areaCode))
                                  .arg(between(0, 9999), 4, 10, QLatin1Char('0'));
        for (int i = between(0, 2); i > 0; --i)
            f.emailAddresses << QStringLiteral("%1.%2%3@%4")
                                    .arg(given.toLower(), family.toLower())
                                    .arg(between(1, 99))
                                    .arg(pick(kDomains));
        if (unit() < 0.7) {
            const QString street = QStringLiteral("%1 %2").arg(between(1, 9999)).arg(pick(kStreets));
            f.places << QStringList{street, QLatin1String(city.name), QLatin1String(city.state)}.join(QLatin1Char(' '));
            f.postalCodes << QLatin1String(city.zip);
        }
        // The same two ids name the accounts of the snapshot in main.
        f.accountIDs << (index % 2 ? QStringLiteral("gmail") : QStringLiteral("icloud"));
        // Two phones, one mail address and one place give 4 + 2 + 1 + 1 = 8.
        f.filledCount = 4 + f.phoneNumbers.size() + f.emailAddresses.size() + f.places.size();
        f.detailed = true;
        return f;
    }

private:
    std::mt19937 m_rng;
};

// Sorts its own copy, so the caller's order stays. With 21 values it takes the one at index 10,
// with 4 the mean of those at 1 and 2. There must be at least one value.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Text that is not a number reads as 0, which is refused for the people but accepted for the
    // passes.
    const int count = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int passes = args.size() > 2 ? args.at(2).toInt() : 21;
    if (count <= 0 || passes < 0) {
        std::fprintf(stderr, "usage: bench_person_search [people] [passes]\n");
        return 2;
    }
#ifndef __OPTIMIZE__
    std::printf("warning: built without optimization; configure with -DCMAKE_BUILD_TYPE=Release for real figures\n");
#endif

    using Clock = std::chrono::steady_clock;
    Generator gen(20240601);
    // The cards are drawn before the clock starts, so random numbers and string formatting stay
    // out of the build time.
    std::vector<Person::Fields> cards;
    cards.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        cards.push_back(gen.fields(i));
    // Building is timed on its own: it is what a full read of the address book pays per card.
    CALLGRIND_ZERO_STATS;
    const auto buildStart = Clock::now();
    QList<Person> people;
    // Reserving keeps reallocation out of the timed loop.
    people.reserve(count);
    for (const Person::Fields& card : cards)
        people.append(Person(card));
    const double buildMs = std::chrono::duration<double, std::milli>(Clock::now() - buildStart).count();
    CALLGRIND_DUMP_STATS_AT("build");
    std::printf("built %d people in %.1f ms (%.0f ns per person)\n", count, buildMs, buildMs * 1e6 / count);

    AddressBookSnapshot snapshot;
    // QList shares its data, so this copies no Person.
    snapshot.people = people;
    snapshot.accounts = {Account{QStringLiteral("icloud"), QStringLiteral("iCloud")},
                         Account{QStringLiteral("gmail"), QStringLiteral("Gmail")}};
    snapshot.historyToken = QByteArray("token");
    CALLGRIND_ZERO_STATS;
    const auto encodeStart = Clock::now();
    const QByteArray coded = SnapshotCache::encode(snapshot);
    const double encodeMs = std::chrono::duration<double, std::milli>(Clock::now() - encodeStart).count();
    CALLGRIND_DUMP_STATS_AT("encode");
    // The dump above has set the counters back to zero, so decoding needs no reset of its own.
    const auto decodeStart = Clock::now();
    const std::optional<AddressBookSnapshot> decoded = SnapshotCache::decode(coded);
    const double decodeMs = std::chrono::duration<double, std::milli>(Clock::now() - decodeStart).count();
    CALLGRIND_DUMP_STATS_AT("decode");
    std::printf("snapshot of %.1f MB: encoded in %.1f ms, decoded in %.1f ms%s\n", double(coded.size()) / 1e6, encodeMs,
                decodeMs, decoded && decoded->people == people ? "" : " !! decoded people differ");
    // Must come before the queries, as medianOf cannot take an empty list.
    if (passes == 0)
        return 0;
    std::printf("%-14s %8s %10s %12s %10s\n", "query", "matches", "ms/pass", "ns/person", "goal<10ms");

    const char* const queries[] = {"vemi",        "brevell",      "brevell vemi", "818",       "90210",
                                   "los angeles", "santa monica", "tandrill",     "gmail.com", "310 555"};
    bool allUnderGoal = true;
    for (const char* text : queries) {
        // Built outside the clock: a pass times the matching alone.
        const SearchQuery query{QString::fromUtf8(text)};
        std::vector<double> times;
        int matches = 0;
        for (int pass = 0; pass < passes; ++pass) {
            const auto start = Clock::now();
            // The count is printed in the end, which keeps the optimizer from dropping the loop.
            int found = 0;
            for (const Person& p : std::as_const(people))
                found += p.matches(query) ? 1 : 0;
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            matches = found;
        }
        const double ms = medianOf(times);
        // The limit stays at 10 ms whatever the number of people. At 100,000 people it comes to
        // 100 ns per person.
        allUnderGoal = allUnderGoal && ms < 10.0;
        std::printf("%-14s %8d %10.3f %12.1f %10s\n", text, matches, ms, ms * 1e6 / count, ms < 10.0 ? "yes" : "NO");
    }
    std::printf("%s\n", allUnderGoal ? "every query under 10 ms" : "some query over 10 ms");
    return 0;
}
