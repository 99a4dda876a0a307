// Throughput of the LZFSE codec on text: encode and decode speed in MB/s of
// uncompressed data, and the compression ratio. Build with optimisation
// (-DCMAKE_BUILD_TYPE=Release) for meaningful figures.
#include "Platform/Lzfse/Lzfse.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <random>

namespace {

// A file that cannot be opened gives an empty array, just as an empty file does, so callers test
// isEmpty() to report a missing vector.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString vectorPath(const QString& name)
{
    // SOL_SHARED_DIR has to be a string literal defined by the build, since it is joined to the
    // next literal at compile time.
    return QStringLiteral(SOL_SHARED_DIR "/testdata/lzfse/") + name;
}

// The fixed seed gives the same bytes on every run, so figures can be compared. Taking rng()
// modulo the count avoids the standard distributions, whose results differ between libraries.
QByteArray makeText(qsizetype size)
{
    static const char* words[] = {"the",     "contact",  "of",     "and",    "meeting", "address", "phone",  "note",
                                  "to",      "birthday", "street", "office", "family",  "friend",  "called", "about",
                                  "project", "Monday",   "email",  "sent",   "a",       "in",      "with",   "for"};
    std::mt19937 rng(42);
    QByteArray text;
    // The last pass can overshoot by at most 9 bytes: from size - 1, "birthday" and a two-byte
    // separator add 10.
    text.reserve(size + 64);
    while (text.size() < size) {
        text += words[rng() % std::size(words)];
        const uint32_t r = rng() % 16;
        text += r == 0 ? ".\n" : r == 1 ? ", " : " ";
    }
    text.truncate(size);
    return text;
}

QByteArray makeJson(qsizetype size)
{
    static const char* given[] = {"Anna", "Ben", "Clara", "David", "Eva", "Farid", "Greta", "Hugo", "Ines", "Jonas"};
    static const char* family[] = {"Berg", "Costa", "Dahl", "Engel", "Fischer", "Gruber", "Hansen", "Ivanova"};
    static const char* cities[] = {"Berlin", "Lisbon", "Oslo", "Vienna", "Zurich", "Porto"};
    std::mt19937 rng(7);
    QByteArray out = "[";
    while (out.size() < size) {
        const QString g = QString::fromLatin1(given[rng() % std::size(given)]);
        const QString f = QString::fromLatin1(family[rng() % std::size(family)]);
        // Braced initialisers are evaluated left to right, so the rng() draws have a fixed order;
        // moving a field that draws changes the generated data.
        QJsonObject o{{"id", QString::number(rng(), 16)},
                      {"givenName", g},
                      {"familyName", f},
                      {"emails", QJsonArray{QStringLiteral("%1.%2@example.org").arg(g.toLower(), f.toLower())}},
                      {"phones", QJsonArray{QStringLiteral("+49 30 %1").arg(rng() % 10000000)}},
                      {"city", QString::fromLatin1(cities[rng() % std::size(cities)])},
                      {"modified", 700000000.0 + double(rng() % 100000000)}};
        out += QJsonDocument(o).toJson(QJsonDocument::Indented);
        out += ",";
    }
    // The cut usually lands inside an object and the array is never closed, which is fine for
    // input that is only compressed as bytes.
    out.truncate(size);
    return out;
}

// Runs fn at least once and for at least 0.4 s; returns MB/s over bytes.
template<class Fn>
double throughput(qsizetype bytes, Fn fn)
{
    QElapsedTimer timer;
    timer.start();
    int runs = 0;
    do {
        fn();
        ++runs;
    } while (timer.nsecsElapsed() < 400'000'000);
    // Read after the last run has ended, so whole runs are divided by their full time: 10 runs
    // over 4,194,304 bytes in 0.5 s give about 83.9 MB/s.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return double(bytes) * runs / seconds / 1e6;
}

// The input must not be empty, because the ratio divides by its size.
void report(const char* name, const QByteArray& input)
{
    const QByteArray compressed = sol::lzfse::encode(input);
    if (sol::lzfse::decode(compressed) != input) {
        std::printf("%-24s ROUND TRIP FAILED\n", name);
        return;
    }
    // Adding each result's size to a volatile keeps the optimiser from dropping calls whose output
    // is otherwise unused.
    volatile qsizetype sink = 0;
    const double enc = throughput(input.size(), [&] { sink = sink + sol::lzfse::encode(input).size(); });
    // Decodes the stream made before timing began, and counts uncompressed bytes so that both
    // speeds share one scale.
    const double dec = throughput(input.size(), [&] { sink = sink + sol::lzfse::decode(compressed).size(); });
    std::printf("%-24s %10lld %10lld  %6.3f  %8.1f  %8.1f\n", name, (long long)input.size(),
                (long long)compressed.size(), double(compressed.size()) / double(input.size()), enc, dec);
}

void reportReference(const char* name)
{
    const QByteArray original = readFile(vectorPath(QString::fromLatin1(name) + ".bin"));
    const QByteArray compressed = readFile(vectorPath(QString::fromLatin1(name) + ".lzfse"));
    // The empty check also keeps the ratio below from dividing by zero.
    if (original.isEmpty() || sol::lzfse::decode(compressed) != original) {
        std::printf("%-24s missing or not decoded\n", name);
        return;
    }
    volatile qsizetype sink = 0;
    const double dec = throughput(original.size(), [&] { sink = sink + sol::lzfse::decode(compressed).size(); });
    std::printf("%-24s %10lld %10lld  %6.3f  %8s  %8.1f\n", name, (long long)original.size(),
                (long long)compressed.size(), double(compressed.size()) / double(original.size()), "-", dec);
}

} // namespace

int main()
{
#ifndef __OPTIMIZE__
    // GCC and Clang define __OPTIMIZE__ when optimising; a compiler that never defines it prints
    // this note in every build.
    std::printf("note: built without optimisation; configure with -DCMAKE_BUILD_TYPE=Release\n");
#endif
    std::printf("%-24s %10s %10s  %6s  %8s  %8s\n", "input", "bytes", "coded", "ratio", "enc MB/s", "dec MB/s");
    std::printf("Our encoder:\n");
    const char* vectors[] = {"contact-json", "lzvn-4095", "multiblock-literals", "repetitive-200k", "mixed-3m"};
    for (const char* name : vectors) {
        const QByteArray input = readFile(vectorPath(QString::fromLatin1(name) + ".bin"));
        if (input.isEmpty())
            std::printf("%-24s missing\n", name);
        else
            report(name, input);
    }
    // 4 << 20 is 4,194,304 bytes, while the speeds count a megabyte as 1,000,000.
    report("generated text 4 MB", makeText(4 << 20));
    report("generated JSON 4 MB", makeJson(4 << 20));
    std::printf("Streams from the reference encoder (decode only):\n");
    for (const char* name : vectors)
        reportReference(name);
    return 0;
}
