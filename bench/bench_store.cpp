// Contact store benchmark: full enumeration with the detailed keys (cold and warm) and a history
// fetch after one card was changed by another program, on generated address books of 1,000,
// 10,000 and 50,000 cards in two accounts; and, where khard is installed, `khard list` on the
// same folders for comparison.
//
// First, a book of 2,000 cards each carrying a 200 KB picture: the time of a names-only read and
// the process's peak memory after it, which stays near the size of the names when the pictures
// are read only on request.
//
// With --book, a launch's reads on a copy of an existing book instead (the store writes its own
// metadata into the book): the first opening, the names pass, the identifier pass, the detailed
// pass, and then what a second launch does from the first one's history token (the history, then
// every identifier), each with its time and the memory the process holds after it, the caches of
// the allocator given back first.
//
// usage: bench_store [sizes...]   (default: 1000 10000 50000; 0 skips the picture book)
//        bench_store --book <copy of a book> [--next]   (--next: the launch after the first)
#include "Platform/ContactStore/ContactStore.h"
#include "SolContactsKit/FreedMemory.h"
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <sys/resource.h>
#include <time.h>

using namespace sol;

namespace {

const ContactKeys detailedKeys = {
    ContactKey::identifier,      ContactKey::givenName,
    ContactKey::middleName,      ContactKey::familyName,
    ContactKey::nickname,        ContactKey::organizationName,
    ContactKey::jobTitle,        ContactKey::departmentName,
    ContactKey::phoneNumbers,    ContactKey::emailAddresses,
    ContactKey::postalAddresses, ContactKey::imageDataAvailable,
    ContactKey::namePrefix,      ContactKey::nameSuffix,
    ContactKey::urlAddresses,    ContactKey::birthday,
    ContactKey::dates,           ContactKey::contactRelations,
    ContactKey::socialProfiles,  ContactKey::instantMessageAddresses,
};

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// CPU time of the whole process (every thread), in milliseconds: on a busy machine the wall
// figures include waiting for a core.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int enumerate(ContactStore& store)
{
    int n = 0;
    store.enumerateContacts({detailedKeys, std::nullopt, true}, [&](const Contact& c, bool&) {
        n += c.phoneNumbers().isEmpty() ? 0 : 1;
        n += 0 * c.givenName().size();
    });
    return n;
}

double timeKhard(const QString& root, const QStringList& accounts, int* listed)
{
    const QString khard = QStandardPaths::findExecutable(QStringLiteral("khard"));
    if (khard.isEmpty())
        return -1;
    QTemporaryDir confDir;
    QFile conf(confDir.filePath(QStringLiteral("khard.conf")));
    conf.open(QIODevice::WriteOnly);
    QTextStream out(&conf);
    out << "[addressbooks]\n";
    for (const QString& a : accounts)
        out << "[[" << a << "]]\npath = " << root << "/" << a << "\n";
    out << "[general]\ndebug = no\ndefault_action = list\neditor = true\nmerge_editor = true\n"
        << "[contact table]\ndisplay = first_name\ngroup_by_addressbook = no\nreverse = no\nshow_nicknames = no\n"
        << "show_uids = yes\nsort = last_name\nlocalize_dates = yes\npreferred_phone_number_type = pref, cell, home\n"
        << "preferred_email_address_type = pref, work, home\n"
        << "[vcard]\npreferred_version = 3.0\nsearch_in_source_files = no\nskip_unparsable = yes\n";
    conf.close();
    QProcess p;
    p.setProgram(khard);
    p.setArguments({QStringLiteral("-c"), conf.fileName(), QStringLiteral("list")});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), confDir.path());
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start();
    if (!p.waitForFinished(900000))
        return -1;
    const double elapsed = ms(t);
    *listed = p.readAllStandardOutput().count('\n');
    if (p.exitCode() != 0)
        std::printf("    khard exited with %d: %s\n", p.exitCode(), p.readAllStandardError().left(300).constData());
    return elapsed;
}

// A status line of /proc/self/status ("VmHWM", "VmRSS") in MB.
double procStatusMb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// 2,000 cards with a 200 KB picture each, read with the names only. Run before anything else, so
// the peak memory printed is this read's.
void picturesBook()
{
    constexpr int cards = 2000;
    constexpr int pictureBytes = 200 * 1024;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("book/photos"));
    QDir().mkpath(folder);
    quint32 seed = 12345;
    QByteArray picture(pictureBytes, Qt::Uninitialized);
    for (int i = 0; i < cards; ++i) {
        // Pseudo-random bytes (not compressible), different for every card.
        for (char& b : picture) {
            seed = seed * 1664525u + 1013904223u;
            b = char(seed >> 24);
        }
        QFile f(folder + QStringLiteral("/p%1.vcf").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p" + QByteArray::number(i) + "\r\nN:Person" + QByteArray::number(i)
                + ";Pat;;;\r\nFN:Pat Person" + QByteArray::number(i) + "\r\nPHOTO;ENCODING=b;TYPE=JPEG:");
        const QByteArray b64 = picture.toBase64();
        for (qsizetype k = 0; k < b64.size(); k += 74)
            f.write((k ? " " : "") + b64.mid(k, 74) + "\r\n");
        f.write("END:VCARD\r\n");
    }
    const double before = procStatusMb("VmHWM:");
    const ContactKeys names = {ContactKey::identifier, ContactKey::givenName, ContactKey::familyName,
                               ContactKey::imageDataAvailable};
    QElapsedTimer t;
    const double cpu0 = cpuMs();
    t.start();
    ContactStore store(dir.filePath(QStringLiteral("book")));
    int pictured = 0;
    store.enumerateContacts({names, std::nullopt, true},
                            [&](const Contact& c, bool&) { pictured += c.imageDataAvailable() ? 1 : 0; });
    const double readMs = ms(t);
    const double readCpu = cpuMs() - cpu0;
    std::printf(
        "%6d cards with %d KB pictures (%d pictured): names-only read %.1f ms wall (%.1f ms cpu over all threads); "
        "peak memory %.0f MB before, %.0f MB after; resident after the read %.0f MB\n",
        cards, pictureBytes / 1024, pictured, readMs, readCpu, before, procStatusMb("VmHWM:"), procStatusMb("VmRSS:"));
    std::fflush(stdout);
}

const ContactKeys namesKeys = {
    ContactKey::identifier, ContactKey::givenName,        ContactKey::middleName, ContactKey::familyName,
    ContactKey::nickname,   ContactKey::organizationName, ContactKey::jobTitle,   ContactKey::departmentName,
};

// One line per step of a launch on an existing book.
int launchOnBook(const QString& root, bool next)
{
    QElapsedTimer t;
    const auto step = [&](const char* what, int cards) {
        const double wall = ms(t);
        sol::handBackAllNow();
        std::printf("  %-44s %8.1f ms  %7d cards  resident %6.1f MB  peak %6.1f MB\n", what, wall, cards,
                    procStatusMb("VmRSS:"), procStatusMb("VmHWM:"));
        std::fflush(stdout);
        t.restart();
    };
    const auto count = [](const ContactStore& store, const ContactKeys& keys) {
        int n = 0;
        store.enumerateContacts({keys, std::nullopt, true}, [&n](const Contact&, bool&) { ++n; });
        return n;
    };
    // The history token goes from the first launch to the next through a file beside the
    // accounts (a name starting with "." is no account).
    QFile tokenFile(root + QStringLiteral("/.bench-token"));
    std::printf("%s on %s (resident at start %.1f MB)\n", next ? "next launch" : "first launch", qPrintable(root),
                procStatusMb("VmRSS:"));
    t.start();
    ContactStore store(root);
    step("open the store", 0);
    if (!next) {
        step("names pass", count(store, namesKeys));
        step("identifiers (membership)", count(store, ContactKeys{ContactKey::identifier}));
        step("detailed pass", count(store, detailedKeys));
        tokenFile.open(QIODevice::WriteOnly);
        tokenFile.write(store.currentHistoryToken());
        step("history token", 0);
    } else {
        tokenFile.open(QIODevice::ReadOnly);
        const ChangeHistoryResult history = store.changeHistory({tokenFile.readAll(), true, false});
        step("history since the first launch", int(history.events.size()));
        step("identifiers (reconcile)", count(store, ContactKeys{ContactKey::identifier}));
        step("identifiers again", count(store, ContactKeys{ContactKey::identifier}));
        step("names pass", count(store, namesKeys));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--book") == 0)
        return launchOnBook(QString::fromLocal8Bit(argv[2]), argc > 3 && qstrcmp(argv[3], "--next") == 0);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {1000, 10000, 50000};
    if (!sizes.removeAll(0))
        picturesBook();
    if (benchtools::bookGenerator().isEmpty()) {
        std::fprintf(stderr, "gen_vdir.py not found\n");
        return 1;
    }

    for (int n : sizes) {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("book"));
        if (!benchtools::generateBook(root, n)) {
            std::fprintf(stderr, "generating %d cards failed\n", n);
            return 1;
        }
        QElapsedTimer t;
        const double cpu0 = cpuMs();
        const double thread0 = threadCpuMs();
        t.start();
        ContactStore store(root);
        const double scan = ms(t);
        const double scanCpu = threadCpuMs() - thread0;
        int cards = enumerate(store);
        const double cold = ms(t);
        const double coldCpu = cpuMs() - cpu0;
        std::printf("        cold: first scan of the folders %.1f ms wall (%.1f ms cpu); whole cold read %.1f ms cpu "
                    "over all threads\n",
                    scan, scanCpu, coldCpu);

        double warm = 1e9;
        double warmCpu = 1e9;
        for (int i = 0; i < 5; ++i) {
            const double c0 = threadCpuMs();
            t.restart();
            cards = enumerate(store);
            warm = std::min(warm, ms(t));
            warmCpu = std::min(warmCpu, threadCpuMs() - c0);
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("        warm: %.1f ms cpu; peak memory of the process so far %.0f MB\n", warmCpu,
                    usage.ru_maxrss / 1024.0);

        // Another program rewrites one card in place.
        const QList<Container> containers = store.containers();
        const QString folder = root + QLatin1Char('/') + containers.first().identifier;
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
        const QByteArray token = store.currentHistoryToken();
        {
            QFile f(folder + QLatin1Char('/') + files.first());
            f.open(QIODevice::ReadWrite);
            QByteArray bytes = f.readAll();
            bytes.replace("END:VCARD", "NICKNAME:Changed\r\nEND:VCARD");
            f.seek(0);
            f.write(bytes);
        }
        t.restart();
        ContactStore fresh(root);
        const ChangeHistoryResult history = fresh.changeHistory({token, true, false});
        const double historyMs = ms(t);
        QStringList changed;
        for (const ChangeHistoryEvent& e : history.events)
            changed << e.contactIdentifier;
        const QList<Contact> reread = fresh.unifiedContacts(ContactPredicate::withIdentifiers(changed), detailedKeys);
        const double historyAndReadMs = ms(t);

        std::printf("%6d generated people (%d cards with phones): enumerate detailed cold %.1f ms, warm %.1f ms; "
                    "history after one outside change %.2f ms (%lld events), with re-read %.2f ms\n",
                    n, cards, cold, warm, historyMs, qlonglong(history.events.size()), historyAndReadMs);
        Q_UNUSED(reread);

        QStringList accounts;
        for (const Container& c : containers)
            accounts << c.identifier;
        int listed = 0;
        const double khardMs = qEnvironmentVariableIsSet("BENCH_NO_KHARD") ? -1 : timeKhard(root, accounts, &listed);
        if (khardMs >= 0)
            std::printf(
                "        khard list: %.1f ms (%d lines); khard / store cold = %.1fx, khard / store warm = %.1fx\n",
                khardMs, listed, khardMs / cold, khardMs / warm);
        else
            std::printf("        khard not installed or did not finish\n");
        std::fflush(stdout);
    }
    return 0;
}
