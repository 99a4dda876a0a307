// The person pane's pictures offscreen: three 12-megapixel JPEG files
// dropped on a person ("Add to Photos", then "Contact Photo"), with the
// longest time the GUI thread stayed busy (the benchmarks' block probe) and the time until the last thumbnail of the
// strip is shown; and the viewer paging to the next photo, after a look at each picture (its neighbours decoded ahead)
// and as fast as the keys go (each picture decoded as it is asked for). Goals: no stall over 50 ms, paging under 100
// ms. Figures depend on the machine's load: decoding threads compete with the GUI thread for the cores. With --grab
// FOLDER it instead saves pictures of the photos strip, the grid, the viewer, the drop targets and the page scrolled to
// the photos for scripts/screenshots.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/DropTargets.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/PhotosSection.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"
#include "bench/BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace sol;

namespace {

using benchtools::median;
using benchtools::pump;

// Runs the event loop in short turns until done() holds or ms have passed. A condition that
// already holds handles no events, and the last check counts one that came true in the final turn.
// The time is looked at between turns, so one long event can overrun it.
template<typename F>
bool pumpUntil(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

// A photo-like picture: a sky and sea gradient with a sun and some grain.
QImage scene(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, h);
    // The hue moves 47 degrees per seed and wraps at 360: seed 8 gives 376, so 16. Seeds must not
    // be negative, or the remainder could be too.
    sky.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 120, 230));
    sky.setColorAt(0.6, QColor::fromHsv((seed * 47 + 30) % 360, 90, 250));
    sky.setColorAt(1, QColor::fromHsv((seed * 47 + 180) % 360, 160, 120));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 160));
    // The sun moves right by a tenth of the width per seed: in a picture 4000 wide it is centred
    // at 1200 for seed 0 and at 1600 for seed 1.
    p.drawEllipse(QPointF(w * (0.3 + 0.1 * seed), h * 0.3), h * 0.08, h * 0.08);
    // Seeded from the argument, so the grain is the same in every run and differs between seeds.
    QRandomGenerator rng(quint32(seed + 1));
    for (int i = 0; i < 4000; ++i) {
        p.setBrush(QColor(rng.bounded(256), rng.bounded(256), rng.bounded(256), 60));
        p.drawEllipse(QPointF(rng.bounded(w), rng.bounded(h)), 6, 6);
    }
    return image;
}

// Writes a card without a picture, which the wait after the Contact Photo drop relies on. N puts
// the family name first, FN the given name.
void writeCard(const QString& root, const QString& file, const QString& given, const QString& family)
{
    QDir().mkpath(root + QStringLiteral("/home"));
    QFile f(root + QStringLiteral("/home/") + file);
    f.open(QIODevice::WriteOnly);
    f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + family.toUtf8() + ";" + given.toUtf8() + ";;;\r\nFN:" + given.toUtf8()
            + " " + family.toUtf8() + "\r\nTEL;TYPE=CELL:+1 (555) 010-2233\r\nEMAIL:" + given.toLower().toUtf8()
            + "@example.org\r\nEND:VCARD\r\n");
}

// True once the strip has at least n cells and all of them, not just the first n, hold a decoded
// picture. A cell that is decoded but has a null image counts as not shown, so a file that cannot
// be read makes the caller wait until its time is up.
bool allThumbsShown(PhotosSection* section, int n)
{
    const QList<PhotoThumb*> cells = section->strip()->cells();
    if (cells.size() < n)
        return false;
    for (PhotoThumb* c : cells)
        if (!c->decoded() || c->image().isNull())
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the QApplication is made, because its constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "com.tirnakel.*=false");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype grabAt = args.indexOf(QStringLiteral("--grab"));
    // Stays empty without --grab, and also when no folder follows it; an empty folder selects the
    // timed run.
    const QString grabDir = grabAt >= 0 ? args.value(grabAt + 1) : QString();

    // Declared before the list, the store and the pane, so the folder is deleted only after they
    // are gone.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("contacts"));
    writeCard(root, QStringLiteral("iris.vcf"), QStringLiteral("Iris"), QStringLiteral("Vale"));
    writeCard(root, QStringLiteral("otto.vcf"), QStringLiteral("Otto"), QStringLiteral("Brandt"));
    PeopleList list(std::make_shared<SystemAddressBook>(root));
    tasks::waitFor(list.load());
    auto store = std::make_shared<ContactPhotos>(dir.filePath(QStringLiteral("cloud/People")));
    DetailActions actions;
    PersonPane pane(list, actions);
    pane.setPhotoStore([store] { return store; });
    pane.resize(720, 1500);
    pane.show();
    // Whichever of the two cards the list puts first; the code below goes by this id, not by the
    // name.
    const Person iris = *list.person(list.people().first().id());
    pane.showPerson(iris);
    pumpUntil([&] { return pane.shownCard().has_value(); }, 5000);
    pump(400);

    // 4000 by 3000 is the 12 megapixels of the timed run; the saved pictures make do with smaller
    // files.
    const int side = grabDir.isEmpty() ? 4000 : 1600;
    const int height = grabDir.isEmpty() ? 3000 : 1200;
    QStringList files;
    for (int i = 0; i < (grabDir.isEmpty() ? 3 : 8); ++i) {
        const QString path = dir.filePath(QStringLiteral("drop%1.jpg").arg(i));
        scene(side, height, i).save(path, "JPEG", 90);
        files.append(path);
    }
    // Reads the paths when called, and mid() stops at the end of the list if n asks for more.
    auto items = [&](qsizetype from, qsizetype n) {
        QList<PhotoDrop::Item> out;
        for (const QString& f : files.mid(from, n))
            out.append(PhotoDrop::Item{f, std::nullopt, std::nullopt, std::nullopt});
        return out;
    };
    PhotosSection* section = pane.photosSection();

    if (!grabDir.isEmpty()) {
        QDir().mkpath(grabDir);
        tasks::waitFor(pane.handleDrop(items(0, files.size()), true));
        // Decoding can go on after the drop is done, so the strip is watched until its cells are
        // filled.
        pumpUntil([&] { return allThumbsShown(section, PhotosSection::preview); }, 10000);
        pump(300);
        section->grab().save(grabDir + QStringLiteral("/photos-strip.png"));
        // The panel in its place on the page, scrolled to the end.
        pane.resize(720, 900);
        pump(200);
        QScrollBar* bar = pane.page()->scrollArea()->verticalScrollBar();
        // The events handled since the resize let the layout settle, so maximum() is that of the
        // new height.
        bar->setValue(bar->maximum());
        pump(300);
        pane.grab().save(grabDir + QStringLiteral("/page-photos.png"));
        pane.resize(720, 1500);
        section->openGrid();
        section->grid()->resize(600, 480);
        // Gives the grid time to make its cells: with none, the check below would hold at once.
        pump(200);
        pumpUntil(
            [&] {
                // Unlike allThumbsShown, this takes a null image as finished, so an unreadable
                // picture does not hold up the grab.
                for (PhotoThumb* c : section->grid()->thumbs()->cells())
                    if (!c->decoded())
                        return false;
                return true;
            },
            10000);
        section->grid()->grab().save(grabDir + QStringLiteral("/photos-grid.png"));
        section->grid()->close();
        // The third picture; setViewing comes before viewer() is asked for, here and in the timed
        // run.
        section->setViewing(section->items().value(2));
        PhotoViewer* viewer = section->viewer();
        viewer->resize(760, 600);
        pumpUntil([&] { return !viewer->photo()->image().isNull(); }, 10000);
        pump(200);
        viewer->grab().save(grabDir + QStringLiteral("/photo-viewer.png"));
        viewer->close();
        // The drag events keep only a pointer to this data, so it must outlive both of them.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(files.first())});
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The pane gets the drag first, and only then are its targets fetched and sent an event of
        // their own, with a position in their coordinates.
        QCoreApplication::sendEvent(&pane, &enter);
        DropTargets* targets = pane.dropTargets();
        QDragEnterEvent overCircle(targets->circleRect().center().toPoint(), Qt::CopyAction, &mime, Qt::LeftButton,
                                   Qt::NoModifier);
        QCoreApplication::sendEvent(targets, &overCircle);
        pump(100);
        pane.resize(720, 900);
        pump(100);
        pane.grab().save(grabDir + QStringLiteral("/drop-targets.png"));
        std::printf("saved the photos strip, grid, viewer and drop targets in %s\n", qPrintable(grabDir));
        return 0;
    }

    benchtools::BlockProbe probe;
    std::printf("pictures on the person pane, three %dx%d JPEG files\n", side, height);
    for (const bool contactPhoto : {false, true}) {
        probe.start();
        QElapsedTimer t;
        t.start();
        // Taken before the drop starts, so the wait below counts only what this drop adds.
        const int before = int(section->items().size());
        // Started without waiting, so that the loop below can watch the thumbnails arrive while
        // the drop is still running.
        tasks::detach(pane.handleDrop(items(0, 3), contactPhoto), PersonPane::pageLog(), QStringLiteral("drop"));
        // Starting from 0 items it waits for three items and three cells, from 3 for six of both.
        // With more items the cells asked for stay at six.
        const bool shown = pumpUntil(
            [&] { return section->items().size() >= before + 3 && allThumbsShown(section, std::min(6, before + 3)); },
            60000);
        const double lastThumb = double(t.nsecsElapsed()) / 1e6;
        // Only this drop changes the card, which had no picture before, so a list that is no
        // longer empty marks its end.
        if (contactPhoto)
            pumpUntil([&] { return !tasks::waitFor(list.edits().cardPhotos(iris.id())).isEmpty(); }, 60000);
        const double all = double(t.nsecsElapsed()) / 1e6;
        // Stopped before the next files are drawn and saved, since that work on this thread would
        // count as a stall.
        const double stall = probe.stopWorstMs();
        std::printf(
            "  drop on %s: last thumbnail shown after %.0f ms%s, all done after %.0f ms, longest GUI stall %lld "
            "ms (goal < 50)\n",
            contactPhoto ? "Contact Photo" : "Add to Photos", lastThumb, shown ? "" : " (not all shown)", all,
            static_cast<long long>(stall));
        // The same files again are found identical and not stored twice: use new ones.
        for (int i = 0; i < 3; ++i)
            scene(side, height, 10 + i + (contactPhoto ? 10 : 0)).save(files[i], "JPEG", 90);
    }

    // Paging in the viewer: after a look at each picture, and as fast as the keys go.
    section->setViewing(section->items().value(0));
    PhotoViewer* viewer = section->viewer();
    viewer->resize(900, 700);
    // The first picture has to be up before the probe starts, or its decoding would be part of the
    // figures.
    pumpUntil([&] { return !viewer->photo()->shownFor().isEmpty(); }, 10000);
    QList<double> paced;
    QList<double> rapid;
    QList<double> paints;
    probe.start();
    // Round 0 pauses 600 ms before each step, round 1 does not. Six pictures make five steps a
    // round, so ten paints in all.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i + 1 < int(section->items().size()); ++i) {
            // The pause comes before the timer starts and is not part of the step.
            pump(round == 0 ? 600 : 0);
            QElapsedTimer t;
            t.start();
            viewer->next();
            // Read after next(), so it names the picture being waited for and not the one just
            // left.
            const QString want = viewer->current()->id();
            pumpUntil([&] { return viewer->photo()->shownFor() == want; }, 10000);
            QElapsedTimer paint;
            paint.start();
            // repaint() paints at once instead of queueing, so the inner timer covers the paint.
            // The outer timer is still running, so the step's figure includes it.
            viewer->photo()->repaint();
            paints.append(double(paint.nsecsElapsed()) / 1e6);
            (round == 0 ? paced : rapid).append(double(t.nsecsElapsed()) / 1e6);
        }
        // Back to the first picture, untimed, and waited for so that the next round starts with it
        // shown. The probe still runs, so a stall on the way back counts.
        while (viewer->index() > 0)
            viewer->previous();
        pumpUntil([&] { return viewer->photo()->shownFor() == viewer->current()->id(); }, 10000);
    }
    const double stall = probe.stopWorstMs();
    std::printf("  viewer, next photo shown: median %.1f ms after a look, median %.1f ms paging at once (goal < 100); "
                "longest GUI stall %lld ms\n",
                median(paced), median(rapid), static_cast<long long>(stall));
    // With fewer than two pictures there is no paint, and max_element would return the end, which
    // must not be read.
    std::printf("  viewer, one paint of the picture: median %.1f ms, longest %.1f ms\n", median(paints),
                paints.isEmpty() ? 0.0 : *std::max_element(paints.begin(), paints.end()));
    return 0;
}
