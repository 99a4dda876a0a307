// Duplicate detection over a large synthetic address book: prints the time
// of one Duplicates::groups call for growing lists, to show that the work
// grows with the number of people, not with its square.
#include "SolContactsKit/Model/Duplicates.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>

using namespace sol;

namespace {

QList<Person> makePeople(int count)
{
    static const QStringList given{"Anna",   "Bo",  "Cleo",  "David", "Eva",  "Filip", "Greta",
                                   "Hugo",   "Ida", "Jonas", "Karin", "Lars", "Maja",  "Nils",
                                   "Olivia", "Per", "Rut",   "Sven",  "Tove", "Ulf"};
    QRandomGenerator random(42);
    QList<Person> people;
    people.reserve(count);
    for (int i = 0; i < count; ++i) {
        // About one person in fifty shares a number or an address with an
        // earlier one; names repeat through the small tables.
        const int phone = random.bounded(50) == 0 ? random.bounded(i + 1) : i;
        const int mail = random.bounded(50) == 0 ? random.bounded(i + 1) : i;
        people << Person({.id = QStringLiteral("card-%1").arg(i),
                          .givenName = given[random.bounded(given.size())],
                          .familyName = QStringLiteral("Family%1").arg(random.bounded(count / 4 + 1)),
                          .phoneNumbers = {QStringLiteral("+46 70 %1").arg(1000000 + phone)},
                          .emailAddresses = {QStringLiteral("person%1@example.org").arg(mail)}});
    }
    return people;
}

} // namespace

int main()
{
    std::printf("%10s %10s %10s\n", "people", "groups", "ms");
    for (int count : {10000, 50000, 100000, 200000}) {
        const QList<Person> people = makePeople(count);
        QElapsedTimer timer;
        timer.start();
        const QList<DuplicateGroup> groups = Duplicates::groups(people);
        std::printf("%10d %10lld %10lld\n", count, qlonglong(groups.size()), timer.elapsed());
    }
    return 0;
}
