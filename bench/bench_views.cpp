// The people list views as a person feels them, driving the real widgets of a
// main window on a generated address book: one keystroke in the search field
// to the repainted table (the list's 30 ms wait left out), a sort switch to
// the repainted table, and stepping the selection through 120 rows at 60 per
// second (how late each step's repaint comes), with the memory the window's
// views take beyond the list's own.
//
// usage: bench_views [N ...]                (default: 10000 100000)
//        bench_views --pick-all [N ...]     Ctrl+A in the list of N people
//                                           (default 3000 10000): the longest
//                                           turn of the event loop until the
//                                           picked-people panel has painted
//        bench_views --grab FOLDER [N]      pictures of the list, the sidebar,
//                                           the Trash screen and a drag, a
//                                           search, the focused areas, the
//                                           floating heading, the notices and
//                                           the empty lists, on N people
//                                           (default 500)
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/People/PeopleListPane.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/People/PersonDrag.h"
#include "SolContacts/People/Sidebar.h"
#include "SolContacts/People/SidebarModel.h"
#include "SolContacts/People/TrashScreen.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/KeyboardNavigation.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Shell/Resources.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContacts/Widgets/Appearance.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "SolContactsKit/Tasks.h"
#include "bench/BenchSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace sol;

namespace {

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Counts paints of a widget.
struct PaintWatch : QObject
{
    int paints = 0;
    // Called as a paint begins, before it is counted.
    std::function<void()> beforePaint;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            if (beforePaint)
                beforePaint();
            ++paints;
        }
        return false;
    }
};

// When the list's new rows were ready, before the views took them.
double listReadyMs = 0;

// Runs the event loop until the table has painted after `changed` turned true.
double untilRepainted(PaintWatch& watch, const std::function<bool()>& changed, QElapsedTimer& clock)
{
    bool seen = false;
    int paintsAtChange = 0;
    // The change and the paint after it may come within one turn of the
    // loop; a paint that starts with the change made counts.
    watch.beforePaint = [&] {
        if (!seen && changed()) {
            seen = true;
            paintsAtChange = watch.paints;
            listReadyMs = clock.nsecsElapsed() / 1e6;
        }
    };
    auto disarm = qScopeGuard([&] { watch.beforePaint = nullptr; });
    while (clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!seen && changed()) {
            seen = true;
            paintsAtChange = watch.paints;
            listReadyMs = clock.nsecsElapsed() / 1e6;
        }
        if (seen && watch.paints > paintsAtChange)
            return clock.nsecsElapsed() / 1e6;
    }
    return -1;
}

// The app on a generated book of count people in `dir`, loaded; null (and
// a line saying so) when the generator failed.
std::unique_ptr<SolContactsApp> loadedApp(const QTemporaryDir& dir, int count)
{
    const QString root = dir.filePath(QStringLiteral("contacts"));
    if (!sol::benchtools::generateBook(root, count)) {
        std::printf("%d: the generator failed\n", count);
        return nullptr;
    }
    auto app = std::make_unique<SolContactsApp>(std::make_shared<SystemAddressBook>(root));
    tasks::waitFor(app->list().load());
    return app;
}

// The main window at the size the figures are taken at, shown and settled.
void showMeasured(MainWindow& window)
{
    window.resize(1400, 820);
    window.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

void bench(int count)
{
    QTemporaryDir dir;
    const std::unique_ptr<SolContactsApp> app = loadedApp(dir, count);
    if (!app)
        return;
    PeopleList& list = app->list();
    const qint64 before = residentKiB();
    MainWindow window(*app);
    showMeasured(window);
    const qint64 after = residentKiB();
    PeopleTable* table = window.peopleList();
    PaintWatch watch;
    table->viewport()->installEventFilter(&watch);

    // One keystroke: "m" typed into an empty search field.
    std::vector<double> keys;
    std::vector<double> keyLists;
    for (const QString& text : {QStringLiteral("m"), QStringLiteral("ma"), QStringLiteral("mar")}) {
        QElapsedTimer clock;
        const int id = list.listID();
        clock.start();
        window.searchField()->setText(text);
        const double ms = untilRepainted(
            watch, [&] { return list.listID() != id; }, clock);
        keys.push_back(std::max(0.0, ms - 30));
        keyLists.push_back(std::max(0.0, listReadyMs - 30));
    }
    window.searchField()->clear();
    QElapsedTimer settle;
    settle.start();
    untilRepainted(
        watch, [&] { return list.searchText().isEmpty(); }, settle);

    std::vector<double> sorts;
    std::vector<double> sortLists;
    for (const PeopleList::SortOrder order : {PeopleList::SortOrder::firstName, PeopleList::SortOrder::lastName}) {
        QElapsedTimer clock;
        const int id = list.listID();
        clock.start();
        list.sort(order);
        sorts.push_back(untilRepainted(
            watch, [&] { return list.listID() != id; }, clock));
        sortLists.push_back(listReadyMs);
    }

    // 120 Down presses at 60 per second; lateness of each step's repaint.
    table->setFocus();
    table->selectFirstIfNone();
    double worst = 0;
    QElapsedTimer run;
    run.start();
    for (int step = 0; step < 120; ++step) {
        const double due = step * 1000.0 / 60;
        while (run.nsecsElapsed() / 1e6 < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const int paints = watch.paints;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(table, &down);
        while (watch.paints == paints && run.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        worst = std::max(worst, run.nsecsElapsed() / 1e6 - due);
    }
    std::sort(keys.begin(), keys.end());
    std::sort(keyLists.begin(), keyLists.end());
    std::printf("%d people: keystroke to repaint %.1f ms (median of 3, worst %.1f; the list's own part %.1f) | "
                "sort switch %.1f / %.1f ms (the list's own part %.1f / %.1f) | "
                "selection steps: latest %.1f ms after due | views memory %lld KiB\n",
                count, keys[1], keys.back(), keyLists[1], sorts[0], sorts[1], sortLists[0], sortLists[1], worst,
                static_cast<long long>(after - before));
    std::fflush(stdout);
}

// Ctrl+A in the people list: the longest single turn of the event loop from
// the key to the painted picked-people panel, and the whole wait.
void pickAll(int count)
{
    QTemporaryDir dir;
    const std::unique_ptr<SolContactsApp> app = loadedApp(dir, count);
    if (!app)
        return;
    MainWindow window(*app);
    showMeasured(window);
    PeopleTable* table = window.peopleList();
    table->setFocus();
    std::vector<double> stalls;
    std::vector<double> waits;
    for (int round = 0; round < 3; ++round) {
        // Back to one person, then everyone.
        table->selectionModel()->clearSelection();
        table->selectFirstIfNone();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        PaintWatch watch;
        QWidget* column = window.detailColumn();
        column->installEventFilter(&watch);
        for (QWidget* child : column->findChildren<QWidget*>())
            child->installEventFilter(&watch);
        QElapsedTimer clock;
        clock.start();
        double longest = 0;
        {
            QElapsedTimer turn;
            turn.start();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
            QCoreApplication::sendEvent(table, &key);
            QCoreApplication::processEvents();
            longest = turn.nsecsElapsed() / 1e6;
        }
        while (watch.paints == 0 && clock.elapsed() < 60000) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        }
        waits.push_back(clock.nsecsElapsed() / 1e6);
        stalls.push_back(longest);
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(waits.begin(), waits.end());
    std::printf("%d people: Ctrl+A longest GUI stall %.1f ms (median of 3, worst %.1f), to the painted panel %.1f ms\n",
                count, stalls[1], stalls.back(), waits[1]);
    std::fflush(stdout);
}

QByteArray jpegOf(const QColor& color, const QString& letter)
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(color);
    {
        QPainter p(&image);
        p.setPen(Qt::white);
        QFont f;
        f.setPixelSize(120);
        p.setFont(f);
        p.drawText(image.rect(), Qt::AlignCenter, letter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

void save(QWidget& widget, const QString& file)
{
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    if (file.isEmpty())
        return;
    if (!widget.grab().save(file))
        std::fprintf(stderr, "could not save %s\n", qPrintable(file));
    else
        std::printf("saved %s\n", qPrintable(file));
}

QApplication& qapp()
{
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

int grab(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("contacts"));
    if (!sol::benchtools::generateBook(root, count)) {
        std::fprintf(stderr, "bench_views: the generator failed\n");
        return 1;
    }
    SolContactsApp app(std::make_shared<SystemAddressBook>(root));
    PeopleList& list = app.list();
    tasks::waitFor(list.load());
    list.edits().setTrash(std::make_shared<ContactTrash>(dir.filePath(QStringLiteral("cloud/Trash"))));

    // A few circles and photos, so the rows show badges and pictures.
    const QList<ContactCircle> circles = allContactCircles();
    const QList<QColor> colors = {QColor(70, 120, 180), QColor(180, 90, 70), QColor(90, 150, 90)};
    QList<Person> people;
    for (const PeopleList::Section& section : list.sections())
        people.append(section.people);
    for (int i = 0; i < std::min<qsizetype>(people.size(), 24); ++i) {
        const Person& person = people[i];
        if (i % 2 == 0)
            tasks::waitFor(list.edits().setCircle(circles[(i / 2) % circles.size()], person.id()));
        if (i % 3 == 0)
            tasks::waitFor(list.edits().setContactPhoto(
                jpegOf(colors[(i / 3) % colors.size()], person.displayName().left(1)), person.id()));
    }
    tasks::waitFor(list.load());

    MainWindow window(app);
    window.resize(1400, 820);
    window.show();
    window.navigation().setSelection(list.sections().value(0).people.value(1).id());
    save(window, folder + QStringLiteral("/list-sidebar.png"));

    // A drag of three people held over the second account.
    PeopleTable* table = window.peopleList();
    table->selectionModel()->clearSelection();
    QStringList ids;
    for (const QString& id : table->rowIDs().mid(2, 3)) {
        ids.append(id);
        table->selectionModel()->select(table->rowsModel().index(table->rowsModel().rowOf(id), 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    SidebarView* view = window.sidebar()->view();
    const QString account = list.accounts().value(1).id;
    const QPoint at =
        view->visualRect(window.sidebar()->model()->index(window.sidebar()->model()->rowOfKey(account))).center();
    std::unique_ptr<QMimeData> data(personDragData(ids));
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    save(window, folder + QStringLiteral("/drag.png"));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view->viewport(), &leave);

    tasks::waitFor(list.edits().moveToTrash(ids));
    window.sidebar()->choose(sidebar::trashKey);
    save(window, folder + QStringLiteral("/trash.png"));
    if (TrashScreen* trash = window.listPane()->trashScreen()) {
        const QList<TrashRow*> rows = trash->rows()->findChildren<TrashRow*>();
        if (!rows.isEmpty()) {
            rows.first()->swipeBy(-150);
            rows.first()->settle();
        }
        save(window, folder + QStringLiteral("/trash-swipe.png"));
        if (!rows.isEmpty())
            rows.first()->cover();
    }

    list.setShowingTrash(false);
    window.sidebar()->choose(sidebar::circleKey(ContactCircle::friends));
    save(window, folder + QStringLiteral("/circle.png"));

    // The page's keyboard cursor on the second row of a person with a few.
    list.setShowingTrash(false);
    window.sidebar()->choose(sidebar::allKey);
    for (const Person& person : list.people())
        if (person.phoneNumbers().size() + person.emailAddresses().size() >= 3) {
            window.navigation().setSelection(person.id());
            break;
        }
    save(window, QString()); // lets the card load
    // Without a window manager the window may not be active, so the keys go
    // straight to the page rather than through the focus.
    KeyNav::shared().focus(KeyNav::Area::page, &window);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(window.detailColumn()->personPane()->page(), &down);
    save(window, folder + QStringLiteral("/page-cursor.png"));

    // The list as a search leaves it, flat, with the first result chosen
    // from the search field.
    window.activateWindow();
    window.sidebar()->choose(sidebar::allKey);
    window.searchField()->setFocus();
    window.searchField()->setText(QStringLiteral("an"));
    save(window, QString());
    QKeyEvent firstResult(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    KeyNav::shared().handle(&firstResult, &window);
    save(window, folder + QStringLiteral("/search.png"));
    window.searchField()->clear();

    // Where the keyboard is: the list, the headings column, the sidebar.
    window.navigation().setSelection(list.sections().value(1).people.value(0).id());
    for (const auto& [area, name] :
         {std::pair{KeyNav::Area::list, "focus-list"}, std::pair{KeyNav::Area::headings, "focus-headings"},
          std::pair{KeyNav::Area::sidebar, "focus-sidebar"}}) {
        KeyNav::shared().focus(area, &window);
        save(window, folder + QStringLiteral("/%1.png").arg(QString::fromLatin1(name)));
    }

    // Scrolled into a section: its heading stays on top, and the next one
    // pushing it out.
    KeyNav::shared().focus(KeyNav::Area::list, &window);
    table->scrollToTop();
    save(window, QString());
    {
        const auto& rows = table->rowsModel().rows();
        int second = -1, third = -1;
        for (int row = 1; row < rows.size() && third < 0; ++row)
            if (rows[row].isHeader())
                (second < 0 ? second : third) = row;
        if (second >= 0 && third >= 0) {
            QScrollBar* bar = table->verticalScrollBar();
            const int top = table->rowViewportPosition(second) + bar->value();
            const int next = table->rowViewportPosition(third) + bar->value();
            bar->setValue(top + (next - top) / 2);
            save(window, folder + QStringLiteral("/floating-heading.png"));
            bar->setValue(next - 12);
            save(window, folder + QStringLiteral("/floating-heading-pushed.png"));
        }
    }

    // The notices with their symbols, light and dark, and the empty lists;
    // the closest circle emptied for them.
    const QList<Person> everyone = list.people();
    for (const Person& person : everyone)
        if (person.circle() == ContactCircle::closest)
            tasks::waitFor(list.edits().setCircle(std::nullopt, person.id()));
    for (const bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        dark ? appearance::applyDark(qapp()) : appearance::applyLight(qapp());
        window.sidebar()->choose(sidebar::allKey);
        window.searchField()->setText(QStringLiteral("zzqx"));
        save(window, folder + QStringLiteral("/notice-no-results%1.png").arg(suffix));
        window.searchField()->clear();
        tasks::waitFor(list.edits().emptyTrash());
        window.sidebar()->choose(sidebar::trashKey);
        save(window, folder + QStringLiteral("/notice-trash-empty%1.png").arg(suffix));
        window.sidebar()->choose(sidebar::hiddenKey);
        save(window, folder + QStringLiteral("/empty-archive%1.png").arg(suffix));
        window.sidebar()->choose(sidebar::circleKey(ContactCircle::closest));
        save(window, folder + QStringLiteral("/empty-circle%1.png").arg(suffix));
    }
    appearance::applyLight(qapp());
    list.edits().setTrash(nullptr);
    window.sidebar()->choose(sidebar::trashKey);
    save(window, folder + QStringLiteral("/notice-no-trash.png"));
    list.edits().setTrash(std::make_shared<ContactTrash>(dir.filePath(QStringLiteral("cloud/Trash"))));

    // No cloud folder: the notice over the list column.
    window.sidebar()->choose(sidebar::allKey);
    app.setSidecar(Sidecar::Status::noICloud());
    save(window, folder + QStringLiteral("/cloud-banner.png"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    sol::benchtools::keepStateIn(home);
    qputenv("SOLCONTACTS_CLOUD", home.filePath(QStringLiteral("cloud")).toLocal8Bit());
    QApplication qapp(argc, argv);
    loadResources();
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QStringLiteral("--grab"))
        return grab(args.value(1, QStringLiteral("shots")), args.size() > 2 ? args[2].toInt() : 500);
    const bool picking = args.value(0) == QStringLiteral("--pick-all");
    QList<int> counts;
    for (const QString& arg : args.mid(picking ? 1 : 0))
        counts.append(arg.toInt());
    if (picking) {
        for (const int count : counts.isEmpty() ? QList<int>{3000, 10000} : counts)
            pickAll(count);
        return 0;
    }
    if (counts.isEmpty())
        counts = {10000, 100000};
    for (const int count : counts)
        bench(count);
    return 0;
}
