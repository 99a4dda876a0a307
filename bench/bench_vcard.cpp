// Throughput of the vCard codec: parse and serialize, one thread and all threads.
//
// Without FOLDER it generates N cards (default 10,000) shaped like those of gen_vdir.py (names, an
// organisation for most, one to three phones, up to two e-mails, an address, sometimes a birthday and
// a note). With FOLDER it reads every .vcf below it, e.g. a tree made by
// ../shared/tools/gen_vdir.py /tmp/ab 10000. It also times the 2 MB photo card of the test corpus,
// and shapes that once read in quadratic time, each at two sizes so the ratio shows the growth
// (about 2 for linear work, about 4 for quadratic), with the peak memory of the process after it.
//
// Last, four files of about 15 MB each that a synced account can bring, legal but shaped to cost
// the most per byte: 2.6 million short lines ending in a lone CR (all but the first 10,000 kept
// unread), 365,782 tiny cards in one file, a card of lines without a ':', and one long folded note.
// Each is written into a temporary folder and read the way the store reads a file (open, read,
// cut into cards, parse, map every card), once in a new process and at best of three; then only
// cut and parsed as the store does, without the contacts it makes of the cards; and parsed whole.
// The peak memory of the read in a new process is printed beside its time.
// Every card is then written back unchanged, which must give the file's bytes again.
//
// usage: bench_vcard [FOLDER] [--cards N] [--large [K]]   (--large: only the four large files, or the Kth)
#include "Platform/ContactStore/CardFile.h"
#include "Platform/ContactStore/StoreRoot.h"
#include "Platform/ContactStore/VCardMapping.h"
#include "Platform/VCard/VCard.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

using namespace sol::vcard;

namespace {

QList<QByteArray> generate(int n)
{
    const QStringList given = QStringLiteral(
                                  "Ada Alma Anouk Bela Cato Dario Edda Elio Fenna Gaspar Hedda Ilse Joris Kaia "
                                  "Lenn Mira Nadia Oskar Pia Quirin Rosa Sven Tilda Ugo Vemi Wendel Xenia "
                                  "Yara Zeno Émile Søren Zoë")
                                  .split(QLatin1Char(' '));
    const QStringList family = QStringLiteral(
                                   "Abernethy Brevell Castagna Dunmore Eklund Fairweather Gorrin Halloran "
                                   "Ivers Jarrow Kettering Lindqvist Marchetti Novak Orsay Pellham Quist "
                                   "Rowntree Sallow Thorne Underhill Valdane Wexford Yelland Zellner Øster Núñez")
                                   .split(QLatin1Char(' '));
    const QStringList orgs = {"Tandrill Corp", "Northwind Labs", "Acme Widgets", "Bluefield Partners",
                              "Cedar Health",  "Orbit Freight",  "Lumen Studio", "Harbor Bank"};
    const QStringList titles = {"Engineer", "Manager", "Designer", "Director", "Analyst"};
    const QStringList streets = {"Main St", "Ocean Ave", "Sunset Blvd", "Elm St"};
    const QStringList domains = {"gmail.com", "example.org", "mail.example.net", "tandrill.com"};
    const QStringList kinds = {"CELL", "HOME", "WORK"};
    QRandomGenerator rng(1);
    auto pick = [&](const QStringList& l) { return l.at(rng.bounded(int(l.size()))); };

    QList<QByteArray> files;
    files.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString g = pick(given), f = pick(family);
        QStringList lines = {"BEGIN:VCARD", "VERSION:3.0",
                             QStringLiteral("UID:%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)),
                             QStringLiteral("N:%1;%2;;;").arg(f, g), QStringLiteral("FN:%1 %2").arg(g, f)};
        if (rng.bounded(10) < 6)
            lines << QStringLiteral("ORG:") + pick(orgs) << QStringLiteral("TITLE:") + pick(titles);
        for (int t = 0, c = 1 + rng.bounded(3); t < c; ++t)
            lines << QStringLiteral("TEL;TYPE=%1:+1 (213) 555-%2")
                         .arg(pick(kinds))
                         .arg(rng.bounded(10000), 4, 10, QLatin1Char('0'));
        for (int e = 0, c = rng.bounded(3); e < c; ++e)
            lines << QStringLiteral("EMAIL;TYPE=%1:%2.%3%4@%5")
                         .arg(pick({"HOME", "WORK"}), g.toLower(), f.toLower())
                         .arg(1 + rng.bounded(99))
                         .arg(pick(domains));
        if (rng.bounded(10) < 7)
            lines << QStringLiteral("ADR;TYPE=HOME:;;%1 %2;Los Angeles;CA;90012;USA")
                         .arg(1 + rng.bounded(9999))
                         .arg(pick(streets));
        if (rng.bounded(10) < 2)
            lines << QStringLiteral("BDAY:%1-%2-%3")
                         .arg(1950 + rng.bounded(56))
                         .arg(1 + rng.bounded(12), 2, 10, QLatin1Char('0'))
                         .arg(1 + rng.bounded(28), 2, 10, QLatin1Char('0'));
        if (rng.bounded(10) < 1)
            lines << QStringLiteral("NOTE:Met at the spring meetup\\, likes hiking.");
        lines << QStringLiteral("END:VCARD");
        files << (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    }
    return files;
}

QList<QByteArray> readFolder(const QString& root)
{
    QList<QByteArray> files;
    QDirIterator it(root, {QStringLiteral("*.vcf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files << f.readAll();
    }
    return files;
}

void report(const char* what, qsizetype cards, qsizetype bytes, qint64 nanos)
{
    const double seconds = double(nanos) / 1e9;
    std::printf("%-34s %8lld cards %9.2f ms %12.0f cards/s %9.1f MB/s\n", what, static_cast<long long>(cards),
                seconds * 1e3, double(cards) / seconds, double(bytes) / 1e6 / seconds);
}

long peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Best of seven reads (parse and the mapping into contact fields) of the bytes.
double readMs(const QByteArray& bytes)
{
    QElapsedTimer timer;
    qint64 best = std::numeric_limits<qint64>::max();
    for (int r = 0; r < 7; ++r) {
        timer.start();
        const ParseResult result = parse(bytes, ParseLimits{64 * 1024 * 1024, 8 * 1024 * 1024, 10000, 1000});
        for (const Card& card : result.cards)
            (void)sol::vcardmapping::readFields(card, QStringLiteral("bench"));
        best = std::min(best, timer.nsecsElapsed());
    }
    return double(best) / 1e6;
}

void shape(const char* what, int n, const std::function<QByteArray(int)>& make)
{
    const QByteArray small = make(n);
    const QByteArray large = make(2 * n);
    const double a = readMs(small);
    const double b = readMs(large);
    std::printf("%-40s %7.2f MB %9.2f ms | %7.2f MB %9.2f ms | ratio %5.2f | peak %ld MB\n", what,
                double(small.size()) / 1e6, a, double(large.size()) / 1e6, b, b / std::max(a, 1e-3), peakRssMb());
}

void pathologicalShapes()
{
    std::printf("\nshapes that must read linearly (n, then 2n)\n");
    shape("grouped phone/label pairs, one group", 2000, [](int n) {
        QByteArray b = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Grouped\r\n";
        for (int i = 0; i < n; ++i)
            b += "item1.TEL:+1 555 " + QByteArray::number(i) + "\r\nitem1.X-ABLabel:Desk\r\n";
        return b + "END:VCARD\r\n";
    });
    shape("grouped phone/label pairs, own groups", 2000, [](int n) {
        QByteArray b = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Grouped\r\n";
        for (int i = 0; i < n; ++i) {
            const QByteArray g = "item" + QByteArray::number(i);
            b += g + ".TEL:+1 555 " + QByteArray::number(i) + "\r\n" + g + ".X-ABLabel:Desk\r\n";
        }
        return b + "END:VCARD\r\n";
    });
    shape("phones in one group", 4000, [](int n) {
        QByteArray b = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Grouped\r\n";
        for (int i = 0; i < n; ++i)
            b += "item1.TEL:+1 555 " + QByteArray::number(i) + "\r\n";
        return b + "END:VCARD\r\n";
    });
    // The same card with CR-only and with CRLF line ends should cost about the same.
    for (const char* eol : {"\r", "\r\n"}) {
        const QByteArray e(eol);
        shape(e == "\r" ? "CR-only line ends, folded note" : "CRLF line ends, folded note", 200000, [e](int n) {
            return "BEGIN:VCARD" + e + "VERSION:3.0" + e + "FN:Old Mac" + e
                   + "NOTE:" + (e + " a line of a long note").repeated(n) + e + "END:VCARD" + e;
        });
    }
    shape("TEL;TYPE=,,,... (one property)", 7'500'000, [](int n) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Commas\r\nTEL;TYPE=" + QByteArray(n, ',') + ":1\r\nEND:VCARD\r\n";
    });
    shape("N:;;;... (one structured value)", 7'500'000, [](int n) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Parts\r\nN:" + QByteArray(n, ';') + "\r\nEND:VCARD\r\n";
    });
}

struct LargeFile
{
    const char* what;
    QByteArray bytes;
};

// Each about 15 MB, under the store's limit of 16 MiB a file.
QList<LargeFile> largeFiles()
{
    QList<LargeFile> out;
    {
        QByteArray b = "BEGIN:VCARD\rVERSION:3.0\rFN:Lines\r";
        b.reserve(16'000'000);
        for (int i = 0; i < 2'600'000; ++i) {
            b += "X-L:";
            b += char('0' + i % 10);
            b += '\r';
        }
        out.append({"2.6 million lines, lone CR", b + "END:VCARD\r"});
    }
    {
        QByteArray b;
        b.reserve(16'000'000);
        for (int i = 0; i < 365'782; ++i)
            b += "BEGIN:VCARD\nVERSION:3.0\nFN:" + QByteArray::number(i, 36) + "\nEND:VCARD\n";
        out.append({"365,782 cards in one file", b});
    }
    {
        QByteArray b = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Words\r\n";
        b += QByteArray("no colon here\r\n").repeated(1'000'000);
        out.append({"1 million lines without ':'", b + "END:VCARD\r\n"});
    }
    {
        QByteArray note = "NOTE:" + QByteArray("a benign note that goes on and on. ").repeated(430'000);
        QByteArray b = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Note\r\n";
        b.reserve(16'000'000);
        for (qsizetype at = 0; at < note.size(); at += 74)
            b += (at > 0 ? " " : "") + note.mid(at, 74) + "\r\n";
        out.append({"one 15 MB folded note", b + "END:VCARD\r\n"});
    }
    return out;
}

// Best of three, in milliseconds.
double bestOf3(const std::function<void()>& work)
{
    QElapsedTimer timer;
    qint64 best = std::numeric_limits<qint64>::max();
    for (int r = 0; r < 3; ++r) {
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed());
    }
    return double(best) / 1e6;
}

struct OnceFigures
{
    double ms = -1;
    long peakMb = -1;
};

// kind: 1 to 4 reads only that file; 0 reads all four.
// One read of the file by the store, in milliseconds, and the peak memory of that read, in a
// process of its own: a fresh process has to fault in every page it touches, as an app does the
// first time it meets such a file, where a repeated read in one process reuses the pages the last
// read freed.
OnceFigures storeReadOnce(const QString& root, const QString& name)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-once"), root, name});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> figures = child.readAllStandardOutput().simplified().split(' ');
    return {figures.value(0).toDouble(), figures.value(1).toLong()};
}

// The peak memory of this process's own pages: unlike getrusage's, which a process started by
// another carries over from the one it was forked from.
long ownPeakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).simplified().split(' ').value(0).toLong() / 1024;
    return -1;
}

int readOnce(const QString& root, const QString& name)
{
    QElapsedTimer timer;
    timer.start();
    const auto parsed = sol::StoreRoot::readFile(root, root + QStringLiteral("/account"), name,
                                                 sol::StoreRoot::cardIdFor(QStringLiteral("account"), name), false, {},
                                                 true);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%.1f %ld\n", ms, ownPeakMb());
    return parsed->cards.isEmpty() ? 1 : 0;
}

void largeFilesRead(int kind = 0)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir(dir.path()).mkdir(QStringLiteral("account"))) {
        std::fprintf(stderr, "no temporary folder\n");
        return;
    }
    const QString folder = dir.path() + QStringLiteral("/account");
    std::printf(
        "\nlarge files: the store's read of the file once in a new process, and best of 3 | the store's cut"
        " into cards and parse of each (best of 3) | the parse of the whole (best of 3) | writing every card back\n");
    const QList<LargeFile> files = largeFiles();
    for (qsizetype k = 0; k < files.size(); ++k) {
        if (kind > 0 && kind != k + 1)
            continue;
        const LargeFile& f = files[k];
        const QString name = QStringLiteral("large.vcf");
        QFile out(folder + QLatin1Char('/') + name);
        if (!out.open(QIODevice::WriteOnly) || out.write(f.bytes) != f.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
            return;
        }
        out.close();
        const QString fileId = sol::StoreRoot::cardIdFor(QStringLiteral("account"), name);
        qsizetype storeCards = 0;
        QString skipped;
        const OnceFigures once = storeReadOnce(dir.path(), name);
        const double storeMs = bestOf3([&] {
            const auto parsed = sol::StoreRoot::readFile(dir.path(), folder, name, fileId, false, {}, true);
            storeCards = parsed->cards.size();
            skipped = parsed->skipReason;
        });
        // The store's read without the contacts it makes of the cards: the file cut into cards, each parsed.
        const double cutMs = bestOf3([&] { (void)sol::CardFile::read(f.bytes, fileId); });
        ParseResult result;
        const double parseMs = bestOf3([&] { result = parse(f.bytes); });
        QByteArray written;
        const double writeMs = bestOf3([&] {
            written.clear();
            written.reserve(f.bytes.size());
            for (const Card& c : std::as_const(result.cards))
                written += serialize(c);
        });
        qsizetype properties = 0;
        for (const Card& c : std::as_const(result.cards))
            properties += c.properties.size();
        std::printf("%-28s %6.2f MB %7lld cards %8lld props | store once %7.1f ms (peak %4ld MB), best %7.1f ms"
                    " | cut and parse %7.1f ms"
                    " | parse %7.1f ms"
                    " | write %6.1f ms %s"
                    " | peak %ld MB%s%s\n",
                    f.what, double(f.bytes.size()) / 1e6, static_cast<long long>(storeCards),
                    static_cast<long long>(properties), once.ms, once.peakMb, storeMs, cutMs, parseMs, writeMs,
                    written == f.bytes ? "same bytes" : "BYTES DIFFER", peakRssMb(),
                    skipped.isEmpty() ? "" : " skipped: ", qPrintable(skipped));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString folder;
    int count = 10000;
    std::optional<int> largeOnly;
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--read-once"))
        return readOnce(args[2], args[3]);
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cards") && i + 1 < args.size())
            count = args[++i].toInt();
        else if (args[i] == QLatin1String("--large"))
            largeOnly = i + 1 < args.size() && args[i + 1].toInt() > 0 ? args[++i].toInt() : 0;
        else
            folder = args[i];
    }
    if (largeOnly) {
        largeFilesRead(*largeOnly);
        return 0;
    }
    const QList<QByteArray> files = folder.isEmpty() ? generate(count) : readFolder(folder);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no .vcf files\n");
        return 1;
    }
    qsizetype totalBytes = 0;
    for (const QByteArray& f : files)
        totalBytes += f.size();
    std::printf("%lld files, %.2f MB, %d threads\n", static_cast<long long>(files.size()), double(totalBytes) / 1e6,
                QThreadPool::globalInstance()->maxThreadCount());

    constexpr int rounds = 5;
    QElapsedTimer timer;
    qint64 best = std::numeric_limits<qint64>::max();
    QList<Card> cards;
    for (int r = 0; r < rounds; ++r) {
        cards.clear();
        cards.reserve(files.size());
        timer.start();
        for (const QByteArray& f : files) {
            ParseResult result = parse(f);
            cards += std::move(result.cards);
        }
        best = std::min(best, timer.nsecsElapsed());
    }
    report("parse, one thread", cards.size(), totalBytes, best);

    best = std::numeric_limits<qint64>::max();
    for (int r = 0; r < rounds; ++r) {
        timer.start();
        // One chunk per thread, as the store splits its folders.
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        QList<QPair<qsizetype, qsizetype>> chunks;
        for (int t = 0; t < threads; ++t)
            chunks << qMakePair(files.size() * t / threads, files.size() * (t + 1) / threads);
        QtConcurrent::blockingMap(chunks, [&files](const QPair<qsizetype, qsizetype>& chunk) {
            QList<Card> local;
            for (qsizetype i = chunk.first; i < chunk.second; ++i)
                local += parse(files[i]).cards;
        });
        best = std::min(best, timer.nsecsElapsed());
    }
    report("parse, all threads", cards.size(), totalBytes, best);

    best = std::numeric_limits<qint64>::max();
    qsizetype written = 0;
    for (int r = 0; r < rounds; ++r) {
        written = 0;
        timer.start();
        for (const Card& c : std::as_const(cards))
            written += serialize(c).size();
        best = std::min(best, timer.nsecsElapsed());
    }
    report("serialize, one thread", cards.size(), written, best);

    QFile photo(QStringLiteral(SOL_SHARED_DIR "/testdata/vcard/bad-photo-2mb.vcf"));
    if (photo.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = photo.readAll();
        best = std::numeric_limits<qint64>::max();
        QByteArray decoded;
        for (int r = 0; r < rounds; ++r) {
            timer.start();
            const ParseResult result = parse(bytes);
            if (!result.cards.isEmpty() && result.cards.first().first(QStringLiteral("PHOTO")))
                decoded = decodeBinary(*result.cards.first().first(QStringLiteral("PHOTO")));
            best = std::min(best, timer.nsecsElapsed());
        }
        report("parse + decode 2 MB photo card", 1, bytes.size(), best);
        std::printf("%lld photo bytes\n", static_cast<long long>(decoded.size()));
    }
    pathologicalShapes();
    largeFilesRead();
    return 0;
}
