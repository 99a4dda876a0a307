// Sidecar figures: listing a Trash of 1,000 files; listing a Trash of large
// files (people with big photos, and small files that decompress to hundreds
// of megabytes) with the listing's time and peak memory; and the head crop
// and poster focus of a 12-megapixel picture (goal: a crop under 150 ms).
// Build with -DCMAKE_BUILD_TYPE=Release for meaningful numbers.
#include "Platform/Lzfse/Lzfse.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "SolContactsKit/Sidecar/HeadCrop.h"
#include "tests/common/DrawnFace.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace sol;

namespace {

// Each run is timed on its own, and the sorted times give the element at index size / 2: index 2
// of 5 runs, index 3 of 7. An even count would give the upper of the two middle times. At least
// one run is required, since an empty list has no element 0.
double medianMs(int runs, const std::function<void()>& work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A photoBytes of 0 leaves the PHOTO line out. Base64 turns every 3 bytes into 4 characters, so a
// 30,000-byte photo adds 40,000 characters to the card.
QByteArray vcard(int i, int photoBytes)
{
    QByteArray v = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    v += QStringLiteral("FN:Person Number %1\r\nN:Number;Person;;;\r\n").arg(i).toUtf8();
    v += QStringLiteral("EMAIL;TYPE=INTERNET,HOME:person%1@mail.example\r\n").arg(i).toUtf8();
    v += QStringLiteral("TEL;TYPE=CELL:+1 555 %1\r\n").arg(1000000 + i).toUtf8();
    v += "ADR;TYPE=HOME:;;12 Long Street;Springfield;IL;62701;USA\r\n";
    v += "ORG:Example Industries\r\nTITLE:Engineer\r\nURL:solcontacts://c/ABCD1234\r\n";
    if (photoBytes > 0) {
        // The loop below overwrites every byte, so the buffer needs no initial fill. Random bytes
        // keep the photo from compressing to almost nothing; they are not a decodable JPEG.
        QByteArray photo(photoBytes, Qt::Uninitialized);
        for (char& c : photo)
            c = char(QRandomGenerator::global()->bounded(256));
        v += "PHOTO;ENCODING=b;TYPE=JPEG:" + photo.toBase64() + "\r\n";
    }
    v += "END:VCARD\r\n";
    return v;
}

void benchTrash()
{
    QTemporaryDir dir;
    ContactTrash trash(dir.filePath("Trash"));
    const QDateTime start = QDateTime::currentDateTimeUtc();
    qint64 bytes = 0;
    QElapsedTimer fill;
    fill.start();
    for (int i = 0; i < 1000; ++i) {
        TrashFile f;
        f.name = QStringLiteral("Person Number %1").arg(i);
        f.deletedAt = start.addSecs(-i * 37);
        // Most people have two cards; every tenth carries a 30 KB photo.
        f.cards << TrashFile::Card{"local", "On This Computer", vcard(i, i % 10 == 0 ? 30'000 : 0),
                                   QStringLiteral("note %1").arg(i)};
        f.cards << TrashFile::Card{"carddav-1", "Work", vcard(i, 0), std::nullopt};
        // This encoding only supplies the size for the printed total. Its time, and that of
        // building the cards, counts in the fill figure along with add().
        const QByteArray encoded = ContactTrash::encode(f);
        bytes += encoded.size();
        QCoro::waitFor(trash.add(f));
    }
    std::printf("trash: wrote 1000 files, %.1f MB on disk, in %.0f ms\n", bytes / 1e6, fill.nsecsElapsed() / 1e6);
    int count = 0;
    // The count is replaced in each run, not added up, so the last run's value is printed.
    const double ms = medianMs(5, [&] { count = int(QCoro::waitFor(trash.items()).size()); });
    std::printf("trash: items() over %d files: %.1f ms (median of 5)\n", count, ms);
}

// A field of /proc/self/status in MB ("VmHWM", "VmRSS").
double statusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The value follows the field name in kB, so "VmRSS:" with 204800 kB gives 200. Skipping one
    // character past the name lets callers pass it with or without the colon; trimming removes the
    // remaining padding.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    // As with a file that can't be opened, -1 stands for a field that was not found.
    return -1;
}

// Starts a new peak: VmHWM falls back to the present resident size.
void resetPeak()
{
    // If the file can't be opened nothing is reset, and VmHWM keeps the highest value reached so
    // far.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed or short write is only reported; the benchmark carries on with whatever is on disk.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::printf("cannot write %s\n", qPrintable(path));
}

void benchLargeTrash()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("Trash");
    // The files below are written straight into this folder instead of through add(), and QFile
    // doesn't create missing folders.
    QDir().mkpath(root);
    ContactTrash trash(root);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    qint64 onDisk = 0;
    // 200 ordinary people.
    for (int i = 0; i < 200; ++i) {
        TrashFile f;
        f.name = QStringLiteral("Person Number %1").arg(i);
        f.deletedAt = start.addSecs(-i * 37);
        f.cards << TrashFile::Card{"local", "On This Computer", vcard(i, i % 10 == 0 ? 30'000 : 0), std::nullopt};
        const QByteArray encoded = ContactTrash::encode(f);
        onDisk += encoded.size();
        writeFile(root + QStringLiteral("/person %1.solcontact").arg(i), encoded);
    }
    // Four people with two cards, each carrying a 7 MB photo: about 25 MB of
    // JSON, as large as real Trash files get.
    for (int i = 0; i < 4; ++i) {
        TrashFile f;
        f.name = QStringLiteral("Big Photos %1").arg(i);
        // The ordinary people reach back at most 199 * 37 = 7,363 seconds, so these four have
        // older deletion dates than all of them.
        f.deletedAt = start.addSecs(-100'000 - i);
        f.cards << TrashFile::Card{"local", "On This Computer", vcard(i, 7'000'000), std::nullopt};
        f.cards << TrashFile::Card{"carddav-1", "Work", vcard(i, 7'000'000), std::nullopt};
        const QByteArray encoded = ContactTrash::encode(f);
        onDisk += encoded.size();
        writeFile(root + QStringLiteral("/big %1.solcontact").arg(i), encoded);
    }
    // Four small files that decompress to 250 MB of valid JSON each.
    {
        // The enclosing block frees the JSON and its encoded form before the measurements start,
        // so these buffers are not still held during the listing.
        QByteArray json =
            R"({"version":1,"name":"Blown Up","deletedAt":0,"cards":[{"accountID":"a","accountName":"A","vcard":")";
        json += QByteArray(250 * 1024 * 1024, 'A');
        json += R"("}]})";
        const QByteArray encoded = lzfse::encode(json);
        // One compressed result is written four times, so the costly encoding happens once.
        for (int i = 0; i < 4; ++i) {
            onDisk += encoded.size();
            writeFile(root + QStringLiteral("/blown %1.solcontact").arg(i), encoded);
        }
        // The decoded size prints as 262 MB, not 250, because 250 * 1024 * 1024 bytes are divided
        // by 1e6.
        std::printf("large trash: each blown-up file is %.0f KB on disk, %.0f MB decoded\n", encoded.size() / 1e3,
                    json.size() / 1e6);
    }
    std::printf("large trash: 208 files, %.1f MB on disk\n", onDisk / 1e6);
    for (int run = 0; run < 3; ++run) {
        // The reset must come before each listing, or a later run would report an earlier run's
        // peak. The printed peak is the growth over the resident size taken next: a VmHWM of 500
        // MB with 100 MB resident before gives 400 MB.
        resetPeak();
        const double before = statusMb("VmRSS:");
        QElapsedTimer t;
        t.start();
        const qsizetype count = QCoro::waitFor(trash.items()).size();
        // The time is taken before the status file is read, so that reading is not part of the
        // figure.
        const double ms = t.nsecsElapsed() / 1e6;
        std::printf("large trash: items() listed %lld of 208 files in %.0f ms, peak %.0f MB (VmHWM %.0f MB, "
                    "resident before %.0f MB)\n",
                    qlonglong(count), ms, statusMb("VmHWM:") - before, statusMb("VmHWM:"), before);
    }
}

QByteArray jpeg(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return out;
}

void benchHeadCrop()
{
    const QSize size(4000, 3000);
    // Grain over the drawn face gives the JPEG the size and decoding cost of a camera photo.
    QImage picture = test::drawnFace(size, QRectF(2300, 700, 700, 840));
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < picture.height(); ++y) {
        // The cast requires an image with 32 bits per pixel; with another format the loop would
        // misread the pixels.
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // The range is -12 to 12. The same offset goes to all three channels, so the grain
            // changes brightness rather than hue, and the clamping below stops a value such as 250
            // + 12 from spilling out of its byte.
            const int n = int(random->bounded(25u)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
    const QByteArray data = jpeg(picture);
    std::printf("head crop: 12-megapixel JPEG (%dx%d), %.1f MB\n", size.width(), size.height(), data.size() / 1e6);
    // The first call loads the cascade; the figures below leave it out.
    (void)HeadCrop::focus(data);
    for (int maxPixel : {1200, 2048}) {
        QSize cropSize;
        // When no crop comes back, the empty image makes the printed size 0x0.
        const double ms = medianMs(7, [&] { cropSize = HeadCrop::crop(data, maxPixel).value_or(QImage()).size(); });
        std::printf("head crop: crop(maxPixel %d) -> %dx%d: %.1f ms (median of 7; goal < 150 ms)\n", maxPixel,
                    cropSize.width(), cropSize.height(), ms);
    }
    // Declared outside the lambda so the last run's point can be printed; without a result both
    // coordinates print as -1.
    std::optional<QPointF> focus;
    const double ms = medianMs(7, [&] { focus = HeadCrop::focus(data); });
    std::printf("head crop: focus() -> (%.3f, %.3f): %.1f ms (median of 7)\n", focus ? focus->x() : -1,
                focus ? focus->y() : -1, ms);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this variable when the application object is constructed, so it has to be set
    // first. The offscreen platform needs no display, and a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Running this first keeps memory left over from the other two benchmarks out of its resident
    // and peak figures.
    benchLargeTrash();
    benchTrash();
    benchHeadCrop();
    return 0;
}
