// The merge screens as a person feels them, offscreen through the app's own
// widgets:
//   - grouping duplicates off the GUI thread, as the finder does, for
//     synthetic lists of 10,000 and 100,000 people (goals < 0.5 s and < 5 s);
//   - the finder over a generated store of 10,000 people, from its search to
//     its rows;
//   - the merge sheet loading a group of three (drafts, photos, notes) and
//     the merge of those three cards with their sidecar folders
//     (goal < 200 ms each);
//   - the merge sheet over many picked people (67, and 3,000 or the whole
//     store if smaller): opened, scrolled to its end, a row there ticked,
//     closed, and the list read again after it (goal < 100 ms of the GUI
//     thread each), with the resident memory before, open and closed; and
//     over the 3,000 again, closed as its check of the merged card's size
//     began, with the resident memory once that check had ended;
//   - a refresh (F5) of a main window's list of about 3,300 people, all
//     picked, before any sheet, and again after a merge sheet over them,
//     opened from the picked panel, was cancelled: as it opened, as its check
//     of the merged card's size began (that check may still run during the
//     refresh), and after it was scrolled to its end (goal < 100 ms of the
//     GUI thread), with what the stall watch would name the longest stretch.
//     The allocator is set up as the app sets it, and freed memory is handed
//     back after each step of a load as the app does.
// For each it prints the time and the longest stretch the GUI thread stayed
// busy, measured by a probe timer on the GUI thread (goal < 50 ms).
//
// Usage: bench_merge_sheet [people]   (default: 10000)
//        bench_merge_sheet --refresh   the refresh case alone
#include "SolContacts/Merge/DuplicatesView.h"
#include "SolContacts/Merge/MergeEntryRow.h"
#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Merge/MergeRows.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Merge/PickedView.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContacts/Widgets/CheckRow.h"

#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContactsKit/Activity.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/FreedMemory.h"
#include "SolContactsKit/Model/SolID.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "SolContactsKit/Tasks.h"
#include "bench/BenchSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>

using namespace sol;

namespace {

QList<Person> syntheticPeople(int count)
{
    static const QStringList given{"Anna", "Bo", "Cleo", "David", "Eva", "Filip", "Greta", "Hugo", "Ida", "Jonas"};
    QRandomGenerator random(7);
    QList<Person> people;
    people.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int phone = random.bounded(50) == 0 ? random.bounded(i + 1) : i;
        const int mail = random.bounded(50) == 0 ? random.bounded(i + 1) : i;
        people << Person({.id = QStringLiteral("card-%1").arg(i),
                          .givenName = given[random.bounded(given.size())],
                          .familyName = QStringLiteral("Family%1").arg(random.bounded(count / 4 + 1)),
                          .phoneNumbers = {QStringLiteral("+46 70 %1").arg(1000000 + phone)},
                          .emailAddresses = {QStringLiteral("person%1@example.org").arg(mail)},
                          .detailed = true});
    }
    return people;
}

QByteArray picture(QColor colour)
{
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

void writeCard(const QString& path, const QStringList& lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    for (const QString& l : lines)
        f.write(l.toUtf8() + "\r\n");
    f.write("END:VCARD\r\n");
}

// The heap in use, in MB: what the resident memory hides when freed memory
// is used again.
double heapMB()
{
    return double(sol::heapInUseBytes()) / (1024.0 * 1024.0);
}

void line(const char* what, double time, double busy, double goal)
{
    std::printf("  %-52s %8.1f ms (goal < %.0f)   GUI busy at most %6.1f ms (goal < 50)\n", what, time, goal, busy);
}

// The app's stall watch as a bench sees it: a thread that posts a trivial
// call to the GUI thread over and over and, while it waits, notes what the
// GUI thread's activity scopes name; it keeps the longest wait and those
// names ("idle" when none was open). Like the app's watch, it allocates for
// each call it posts.
class StallNames : public QThread
{
public:
    explicit StallNames(QObject* app) : m_app(app) {}
    ~StallNames() override { stop(); }

    void stop()
    {
        m_stopping = true;
        wait();
    }
    double worstMs() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_worstMs;
    }
    QString worstNames() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_worstNames;
    }

protected:
    void run() override
    {
        while (!m_stopping) {
            QElapsedTimer clock;
            clock.start();
            auto ran = std::make_shared<QSemaphore>(0);
            QMetaObject::invokeMethod(
                m_app, [ran] { ran->release(); }, Qt::QueuedConnection);
            QStringList seen;
            while (!ran->tryAcquire(1, 2)) {
                if (m_stopping)
                    return;
                seen << ActivityScope::current();
            }
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            seen.removeDuplicates();
            if (seen.size() > 1)
                seen.removeAll(QStringLiteral("idle"));
            const QMutexLocker lock(&m_mutex);
            if (ms > m_worstMs) {
                m_worstMs = ms;
                m_worstNames = seen.isEmpty() ? ActivityScope::current() : seen.join(QStringLiteral(", "));
            }
        }
    }

private:
    QObject* m_app;
    std::atomic_bool m_stopping{false};
    mutable QMutex m_mutex;
    double m_worstMs = 0;
    QString m_worstNames;
};

void click(QWidget* widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// F5 in the window, through its shortcuts as a key press comes, until
// the list has been read again and the window has settled; prints the time,
// the longest GUI block and what the stall watch would name it.
void refreshMeasured(const char* what, MainWindow& window, benchtools::BlockProbe& probe)
{
    PeopleList& list = window.list();
    bool began = false;
    const QMetaObject::Connection seen = QObject::connect(&list, &PeopleList::isLoadingChanged,
                                                          [&began] { began = true; });
    // The window has the keyboard again, as it does once a sheet over it closes.
    QApplication::setActiveWindow(&window);
    benchtools::waitUntil([&window] { return window.isActiveWindow(); }, 5000);
    StallNames names(QCoreApplication::instance());
    names.start();
    probe.start();
    QElapsedTimer t;
    t.start();
    QTest::keyClick(&window, Qt::Key_F5);
    if (!benchtools::waitUntil([&] { return began && !list.isLoading(); }, 60000))
        std::printf("  F5 did not refresh the list\n");
    const double time = benchtools::ms(t);
    benchtools::pump(300);
    const double busy = probe.stopWorstMs();
    names.stop();
    QObject::disconnect(seen);
    line(what, time, busy, 100);
    std::printf("    %-50s %8.1f ms, named \"%s\"\n", "longest stall the watch saw", names.worstMs(),
                qPrintable(names.worstNames()));
}

// Cancel on the sheet, until it is gone and half a second after, as the
// person waits before pressing a key again.
void cancelMeasured(QPointer<MergeSheet>& sheet, benchtools::BlockProbe& probe)
{
    StallNames names(QCoreApplication::instance());
    names.start();
    probe.start();
    QElapsedTimer t;
    t.start();
    click(sheet->cancelButton());
    benchtools::waitUntil([&sheet] { return !sheet; }, 60000);
    const double time = benchtools::ms(t);
    benchtools::pump(500);
    const double busy = probe.stopWorstMs();
    names.stop();
    line("  Cancel, and half a second after", time, busy, 100);
    std::printf("    %-50s %8.1f ms, named \"%s\"\n", "longest stall the watch saw", names.worstMs(),
                qPrintable(names.worstNames()));
}

// The refresh with everybody picked, before any sheet, then after a sheet
// over them, opened from the picked panel's button, was cancelled as it
// opened and after one was scrolled to its end.
int refreshAfterScrolledSheet(const QString& root, int generated, benchtools::BlockProbe& probe)
{
    if (!benchtools::generateBook(root, generated)) {
        std::printf("  could not generate the store (python3 and gen_vdir.py needed)\n");
        return 1;
    }
    ContactsApp::setRootPath(root);
    SolContactsApp app(std::make_shared<SystemAddressBook>(root));
    // Freed memory goes back to the system after each step of a load, as
    // the app's main has it.
    QObject::connect(&app.list(), &PeopleList::peopleChanged, &app.list(), [&app] {
        if (app.list().isLoading())
            sol::returnFreedMemory();
    });
    QObject::connect(&app.list(), &PeopleList::isLoadingChanged, &app.list(), [&app] {
        if (!app.list().isLoading())
            sol::returnFreedMemory();
    });
    tasks::waitFor(app.list().load());
    MainWindow window(app);
    window.resize(1400, 820);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    benchtools::pump(300);

    PeopleTable* table = window.peopleList();
    table->setFocus();
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(table, &all);
    auto* picked = window.detailColumn()->findChild<PickedView*>();
    benchtools::waitUntil([picked] { return picked && picked->isVisible() && picked->mergeButton()->isEnabled(); },
                          60000);
    if (!picked || !picked->mergeButton()->isEnabled()) {
        std::printf("  the picked panel did not come\n");
        return 1;
    }
    benchtools::pump(300);
    std::printf("refresh after a merge sheet was cancelled, in a window of %lld people, all picked\n",
                qlonglong(app.list().people().size()));
    refreshMeasured("F5 before any sheet", window, probe);

    // Cancelled as it opened, while its fit check ran, and once scrolled.
    enum class Cancelled { asItOpened, whileChecking, scrolled };
    for (const Cancelled when : {Cancelled::asItOpened, Cancelled::whileChecking, Cancelled::scrolled}) {
        click(picked->mergeButton());
        QPointer<MergeSheet> sheet = window.findChild<MergeSheet*>();
        if (!sheet) {
            std::printf("  no sheet opened\n");
            return 1;
        }
        MergeModel* model = sheet->model();
        benchtools::waitUntil(
            [model, &sheet] { return sheet && sheet->settled() && !model->loading() && model->note(); }, 120000);
        if (when == Cancelled::whileChecking)
            benchtools::waitUntil([model, &sheet] { return !sheet || model->fitChecking() || model->fitError(); },
                                  120000);
        // Down to its end a page at a time, as a drag of the scroll bar's
        // handle or the wheel takes it there: every row on the way is shown.
        QScrollBar* bar = sheet->scrollArea()->verticalScrollBar();
        int pages = 0;
        while (when == Cancelled::scrolled && sheet && bar->value() < bar->maximum()) {
            bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
            benchtools::waitUntil([&sheet] { return !sheet || sheet->settled(); }, 120000);
            QCoreApplication::processEvents();
            ++pages;
        }
        if (when != Cancelled::whileChecking)
            benchtools::pump(50);
        const qsizetype people = model->group().people.size();
        switch (when) {
        case Cancelled::asItOpened:
            std::printf("  a sheet over %lld picked people, cancelled as it opened\n", qlonglong(people));
            break;
        case Cancelled::whileChecking:
            std::printf("  a sheet over %lld picked people, cancelled as its check of the merged card's size began\n",
                        qlonglong(people));
            break;
        case Cancelled::scrolled:
            std::printf("  a sheet over %lld picked people, scrolled to its end (%d pages), cancelled\n",
                        qlonglong(people), pages);
            break;
        }
        cancelMeasured(sheet, probe);
        // The check runs on the pool of the work the user waits for, idle
        // otherwise here: busy still, it ends during the refresh.
        if (when == Cancelled::whileChecking)
            std::printf("    %s\n", tasks::userInitiated().activeThreadCount() > 0
                                        ? "the check still runs as F5 is pressed"
                                        : "the check has ended before F5 is pressed");
        refreshMeasured("  F5 after it", window, probe);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The allocator as the app sets it.
    sol::setUpAllocator();
    QTemporaryDir work;
    sol::benchtools::keepStateIn(work);
    const QString root = work.filePath(QStringLiteral("contacts"));
    const QString cloud = work.filePath(QStringLiteral("cloud"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "com.tirnakel.solcontacts.*=false");
    QApplication app(argc, argv);
    benchtools::BlockProbe probe;
    if (argc > 1 && qstrcmp(argv[1], "--refresh") == 0)
        return refreshAfterScrolledSheet(work.filePath(QStringLiteral("window")), 3000, probe);
    const int people = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    std::printf("grouping duplicates off the GUI thread, as the finder does\n");
    for (const int n : {10000, 100000}) {
        const QList<Person> list = syntheticPeople(n);
        probe.start();
        QElapsedTimer t;
        t.start();
        const QList<DuplicateGroup> groups = tasks::waitFor(
            tasks::run(tasks::userInitiated(), [list] { return Duplicates::groups(list); }));
        const double time = benchtools::ms(t);
        const double busy = probe.stopWorstMs();
        char what[96];
        std::snprintf(what, sizeof what, "%d people, %lld groups", n, qlonglong(groups.size()));
        line(what, time, busy, n > 10000 ? 5000 : 500);
    }

    if (!benchtools::generateBook(root, people)) {
        std::printf("  could not generate the store (python3 and gen_vdir.py needed)\n");
        return 1;
    }
    const QStringList accounts = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The group of three: two cards in one account, one in the other, each
    // with its own picture; two of them with sidecar folders of their own.
    const QString solA = SolID::generate();
    const QString solC = SolID::generate();
    auto photoStore = std::make_shared<ContactPhotos>(cloud + QStringLiteral("/Documents"),
                                                      ContactPhotos::Root::documents);
    const auto anchorLine = [](const QString& id) {
        return QStringLiteral("item90.URL:") + SolID::Anchor(id, false, std::nullopt).urlString();
    };
    writeCard(root + "/" + accounts[0] + "/zz-a.vcf",
              {"N:Quenby;Ann;;;", "FN:Ann Quenby", "TEL:+1 555 010 1111", "NOTE:Met at conf.", anchorLine(solA),
               "PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::red).toBase64()});
    writeCard(root + "/" + accounts[1] + "/zz-b.vcf",
              {"N:Quenby;Ann;;;", "FN:Ann Quenby", "TEL:+1 555 010 2222", "EMAIL:ann@work.example", "ORG:Tandrill",
               "NOTE:Likes tea", "PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::blue).toBase64()});
    writeCard(root + "/" + accounts[0] + "/zz-c.vcf",
              {"N:Quenby;Anna;;;", "FN:Anna Quenby", "TEL:+1 555 010 3333", anchorLine(solC),
               "PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::green).toBase64()});
    tasks::waitFor(photoStore->setPastJobs({PastJob("Tandrill", "Clerk", "2010")}, solA, "Ann Quenby"));
    tasks::waitFor(photoStore->setPastJobs({PastJob("Orrin", "Lead", "2020")}, solC, "Anna Quenby"));
    for (int i = 0; i < 5; ++i)
        tasks::waitFor(photoStore->addPhoto(picture(QColor(i * 40, 90, 200)), solC, "Anna Quenby",
                                            QDateTime::currentDateTime().addSecs(-i)));
    ContactsApp::setRootPath(root);

    auto book = std::make_shared<SystemAddressBook>(root);
    PeopleList list(book);
    list.edits().setTrash(std::make_shared<ContactTrash>(cloud + QStringLiteral("/Documents/Trash")));
    tasks::waitFor(list.load());
    if (list.errorMessage()) {
        std::printf("  load failed: %s\n", qPrintable(*list.errorMessage()));
        return 1;
    }
    std::printf("on a generated store of %lld people\n", qlonglong(list.people().size()));

    {
        DuplicatesView finder(list, [photoStore] { return photoStore; });
        finder.resize(700, 700);
        probe.start();
        QElapsedTimer t;
        t.start();
        finder.show();
        benchtools::waitUntil([&finder] { return !finder.loading(); }, 60000);
        QCoreApplication::processEvents();
        const double time = benchtools::ms(t);
        const double busy = probe.stopWorstMs();
        char what[96];
        std::snprintf(what, sizeof what, "finder: search to %d rows", finder.rowCount());
        line(what, time, busy, 500);
    }

    DuplicateGroup group;
    for (const Person& p : list.people())
        if (p.familyName() == QStringLiteral("Quenby"))
            group.people << p;
    group.reasons << Duplicates::sameName;
    if (group.people.size() != 3) {
        std::printf("  the group of three was not found\n");
        return 1;
    }
    // Many picked people at once, as Ctrl+A and the picked panel's button
    // give them: the sheet has a choice per person and a row per entry. It
    // is opened, scrolled to its end, a row there ticked, and closed; then
    // the list is read again, as F5 does, to show that nothing a closed
    // sheet left behind holds the window later.
    for (const qsizetype n : {qsizetype(67), std::min<qsizetype>(3000, list.people().size())}) {
        DuplicateGroup many{list.people().first(n), {QStringLiteral("picked")}};
        QObject owner;
        auto* model = new MergeModel(
            list, [photoStore] { return photoStore; }, many, {}, &owner);
        const long before = benchtools::residentKiB();
        const double heapBefore = heapMB();
        probe.start();
        QElapsedTimer t;
        t.start();
        QPointer<MergeSheet> sheet = MergeSheet::present(model, nullptr);
        sheet->resize(700, 800);
        benchtools::waitUntil([&sheet] { return sheet && !sheet->choiceRows()->shownViews().isEmpty(); }, 120000);
        char what[96];
        std::snprintf(what, sizeof what, "merge sheet: %lld picked people, on screen", qlonglong(n));
        line(what, benchtools::ms(t), probe.takeWorstMs(), 100);
        benchtools::waitUntil(
            [model, &sheet] { return sheet && sheet->settled() && !model->loading() && model->note(); }, 120000);
        QCoreApplication::processEvents();
        line("  and every card read into it", benchtools::ms(t), probe.stopWorstMs(), 100);
        const long opened = benchtools::residentKiB();
        const double heapOpened = heapMB();

        // To the end, as a drag of the scroll bar's handle takes it there.
        QScrollArea* scroll = sheet->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
        probe.start();
        t.restart();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        benchtools::waitUntil([&sheet] { return sheet && sheet->settled(); }, 120000);
        benchtools::pump(50);
        line("  scrolled to the end, until its rows stand", benchtools::ms(t), probe.stopWorstMs(), 100);

        // The lowest entry row in sight, ticked off with a click on its box.
        MergeEntryRow* last = nullptr;
        int lowest = -1;
        for (MergeEntryRow* row : sheet->findChildren<MergeEntryRow*>()) {
            if (!row->isVisible())
                continue;
            const QRect inView(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
            if (scroll->viewport()->rect().contains(inView) && inView.top() > lowest) {
                lowest = inView.top();
                last = row;
            }
        }
        if (last) {
            const qsizetype droppedBefore = model->dropped().size();
            QWidget* box = last->tick();
            const QPointF at(4, box->height() / 2.0);
            probe.start();
            t.restart();
            QMouseEvent press(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(box, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, box->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(box, &release);
            benchtools::waitUntil([&] { return sheet && model->dropped().size() > droppedBefore && sheet->settled(); },
                                  120000);
            benchtools::pump(50);
            line("  a row at the end ticked, until the rows stand again", benchtools::ms(t), probe.stopWorstMs(), 100);
        }
        const long scrolled = benchtools::residentKiB();
        const double heapScrolled = heapMB();

        probe.start();
        t.restart();
        sheet->reject();
        benchtools::waitUntil([&sheet] { return !sheet; }, 60000);
        line("  closed", benchtools::ms(t), probe.stopWorstMs(), 100);
        benchtools::pump(200);
        const long closed = benchtools::residentKiB();
        const double heapClosed = heapMB();

        probe.start();
        t.restart();
        benchtools::pump(1000);
        tasks::waitFor(list.load());
        benchtools::pump(200);
        line("  a second of quiet and the list read again after", benchtools::ms(t), probe.stopWorstMs(), 100);
        std::printf("  resident memory: %.0f MB before, %.0f MB open, %.0f MB at its end, %.0f MB closed\n",
                    before / 1024.0, opened / 1024.0, scrolled / 1024.0, closed / 1024.0);
        std::printf("  heap in use: %.0f MB before, %.0f MB open, %.0f MB at its end, %.0f MB closed\n", heapBefore,
                    heapOpened, heapScrolled, heapClosed);
    }
    // The same many, closed as the check of the merged card's size begins:
    // the check runs on to its end after the sheet, and then gives back what
    // it held.
    {
        const qsizetype n = std::min<qsizetype>(3000, list.people().size());
        QObject owner;
        auto* model = new MergeModel(
            list, [photoStore] { return photoStore; },
            DuplicateGroup{list.people().first(n), {QStringLiteral("picked")}}, {}, &owner);
        const long before = benchtools::residentKiB();
        const double heapBefore = heapMB();
        QPointer<MergeSheet> sheet = MergeSheet::present(model, nullptr);
        sheet->resize(700, 800);
        benchtools::waitUntil(
            [model, &sheet] {
                return !sheet || (!model->loading() && model->note() && (model->fitChecking() || model->fitError()));
            },
            120000);
        std::printf("  merge sheet: %lld picked people, closed as its check of the merged card's size began\n",
                    qlonglong(n));
        sheet->reject();
        benchtools::waitUntil([&sheet] { return !sheet; }, 60000);
        // The check runs on the pool of the work the user waits for, idle
        // otherwise here; then its memory goes back on a worker, the GUI
        // thread's activity naming it until that ends.
        benchtools::waitUntil([] { return tasks::userInitiated().activeThreadCount() == 0; }, 60000);
        benchtools::pump(200);
        benchtools::waitUntil([] { return ActivityScope::current() == QStringLiteral("idle"); }, 60000);
        std::printf("    resident memory: %.0f MB before, %.0f MB once its check had ended\n", before / 1024.0,
                    benchtools::residentKiB() / 1024.0);
        std::printf("    heap in use: %.0f MB before, %.0f MB once its check had ended\n", heapBefore, heapMB());
    }

    QObject owner;
    auto* model = new MergeModel(
        list, [photoStore] { return photoStore; }, group, {}, &owner);
    probe.start();
    QElapsedTimer t;
    t.start();
    MergeSheet::present(model, nullptr);
    benchtools::waitUntil([model] { return !model->loading() && model->note(); }, 60000);
    QCoreApplication::processEvents();
    line("merge sheet: shown and loaded, group of three", benchtools::ms(t), probe.stopWorstMs(), 200);

    probe.start();
    t.restart();
    model->merge();
    benchtools::waitUntil([model] { return !model->working(); }, 60000);
    const double time = benchtools::ms(t);
    const double busy = probe.stopWorstMs();
    line("merge of three cards with their sidecar folders", time, busy, 200);
    if (model->errorMessage())
        std::printf("  the merge failed: %s\n", qPrintable(*model->errorMessage()));
    std::printf("  photos in the merged folder: %lld\n", qlonglong(tasks::waitFor(photoStore->photos(solA)).size()));

    // About 3,300 people: 3,000 generated, a tenth with a second card.
    return refreshAfterScrolledSheet(work.filePath(QStringLiteral("window")), 3000, probe);
}
