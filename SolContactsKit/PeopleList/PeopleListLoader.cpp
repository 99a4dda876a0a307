// Start-up, one refresh at a time, the quick pass of names, the detailed
// read with its batches put in place as they come, and the store watcher
// that asks for a load after a quiet 500 ms.
#include "SolContactsKit/PeopleList/PeopleListLoader.h"

#include "SolContactsKit/Activity.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSysInfo>
#include <QVariant>

namespace sol {

namespace {

QString accessName(AddressBookAccess access)
{
    switch (access) {
    case AddressBookAccess::notDetermined: return QStringLiteral("notDetermined");
    case AddressBookAccess::granted: return QStringLiteral("granted");
    case AddressBookAccess::limited: return QStringLiteral("limited");
    case AddressBookAccess::denied: return QStringLiteral("denied");
    }
    return {};
}

// The application's version texts: the version is the application version,
// the build the "applicationBuild" property of the application object.
QString appText(const char* property)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return QStringLiteral("?");
    if (qstrcmp(property, "applicationVersion") == 0) {
        const QString version = QCoreApplication::applicationVersion();
        return version.isEmpty() ? QStringLiteral("?") : version;
    }
    const QVariant value = app->property(property);
    if (value.typeId() != QMetaType::QString)
        return QStringLiteral("?");
    return value.toString();
}

// Runs f on the GUI thread, from the thread a read hands its parts on.
template<typename F>
void onGuiThread(F&& f)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::QueuedConnection);
}

using Clock = PeopleList::Clock;

} // namespace

PeopleListLoader::PeopleListLoader(PeopleList& list, PeopleListLoadServices& services)
    : m_list(list), m_services(services)
{
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setTimerType(Qt::PreciseTimer);
    m_noticeTimer.setInterval(500);
    QObject::connect(&m_noticeTimer, &QTimer::timeout, &m_noticeTimer, [this] { onStoreQuiet(); });
}

PeopleListLoader::~PeopleListLoader()
{
    if (m_waiters.isEmpty())
        return;
    // The list ends with a refresh under way. Its waiting callers go on once
    // the list is gone, when their look at it finds it gone: now its members
    // are ending, but it would still be found. Kept waiting, they would never
    // end, nor free what they hold.
    QObject::connect(&m_list, &QObject::destroyed, [waiting = std::exchange(m_waiters, {})] {
        for (std::coroutine_handle<> h : waiting)
            h.resume();
    });
}

QCoro::Task<void> PeopleListLoader::start()
{
    const ActivityScope launching(QStringLiteral("launch load"));
    QPointer<PeopleList> self(&m_list);
    const SolLog& log = m_services.log();
    log.log(QStringLiteral("—— launch: version %1 build %2, %3")
                .arg(appText("applicationVersion"), appText("applicationBuild"), QSysInfo::prettyProductName()));
    log.log(QStringLiteral("start: access=") + accessName(m_list.access()));

    if (m_list.access() == AddressBookAccess::granted) {
        // Whether the launch goes on from the snapshot or from the book, the book is opened: it is
        // opened while the window is built and the snapshot is looked for.
        m_services.addressBook()->prepare();
        // Runs beside the first load; its count is not needed here.
        auto restore = [](std::shared_ptr<AddressBook> book) -> QCoro::Task<void> {
            co_await book->restoreHeldNotes();
        };
        restore(m_services.addressBook());
    }

    if (m_list.people().isEmpty() && m_services.snapshotStore()) {
        m_starting = true;
        const Clock::time_point started = Clock::now();
        std::shared_ptr<SnapshotStore> cache = m_services.snapshotStore();
        // The first screen from the head of the file, while the rest is
        // read and decoded.
        const std::optional<SnapshotHead> head = co_await cache->loadHead();
        if (!self)
            co_return;
        const bool headShown = head && m_list.people().isEmpty() && m_list.showFirstScreen(*head);
        if (headShown)
            log.log(QStringLiteral("cache: first screen of %1 people in %2 ms")
                        .arg(head->visible)
                        .arg(PeopleList::millisSince(started)));
        const std::optional<AddressBookSnapshot> snapshot = co_await cache->load();
        if (!self)
            co_return;
        if (!snapshot && headShown && m_list.showsFirstScreenOnly()) {
            // The rest of the file did not decode: the launch goes on as a
            // first one, from the address book.
            m_list.apply(AddressBookSnapshot{});
        }
        if (snapshot) {
            const qsizetype records = snapshot->people.size();
            co_await m_services.applyOffThread(std::move(*snapshot), {});
            if (!self)
                co_return;
            // A file without a head is written again, so that the next
            // launch paints from one.
            if (head)
                m_services.rememberOnDisk(head->order, head->descending);
            LoadTimings t = m_list.timings();
            t.cacheMs = PeopleList::millisSince(started);
            m_services.setTimings(t);
            log.log(QStringLiteral("cache: %1 people in %2 ms").arg(records).arg(*t.cacheMs));
        }
    }

    co_await load();
    if (!self)
        co_return;
    startWatching();
}

QCoro::Task<void> PeopleListLoader::load()
{
    if (m_refreshRunning) {
        m_reloadRequested = true;
        m_services.log().log(
            QStringLiteral("load: queued behind a running refresh (%1 waiting)").arg(m_waiters.size() + 1));
        co_await Waiter{this};
        // The list may be gone: nothing here is touched again.
        co_return;
    }
    m_refreshRunning = true;
    QPointer<PeopleList> self(&m_list);
    try {
        do {
            m_reloadRequested = false;
            co_await refresh();
            // A list gone has let its waiting callers go on.
            if (!self)
                co_return;
        } while (m_reloadRequested);
    } catch (...) {
        // A failure refresh() does not report itself ends the refreshes too:
        // the list no longer shows a load, and later calls start one of
        // their own instead of waiting.
        if (self) {
            setLoadingOff();
            endRefreshes();
        }
        throw;
    }
    endRefreshes();
}

void PeopleListLoader::endRefreshes()
{
    m_refreshRunning = false;
    m_reloadRequested = false;
    const QList<std::coroutine_handle<>> waiting = std::exchange(m_waiters, {});
    for (std::coroutine_handle<> h : waiting)
        h.resume();
}

void PeopleListLoader::setLoadingOff()
{
    // Sorting the other orders, held back while loading, may start now.
    m_starting = false;
    m_services.setIsLoading(false);
}

QCoro::Task<void> PeopleListLoader::refresh()
{
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const SolLog& log = m_services.log();
    m_services.setIsLoading(true);
    std::optional<QString> failure;
    try {
        if (m_list.access() == AddressBookAccess::notDetermined) {
            const AddressBookAccess answer = co_await book->requestAccess();
            if (!self)
                co_return;
            m_services.setAccess(answer);
        }
        if (m_list.access() != AddressBookAccess::granted && m_list.access() != AddressBookAccess::limited) {
            m_list.apply(AddressBookSnapshot{});
            setLoadingOff();
            co_return;
        }

        const bool fromChanges = co_await refreshFromChanges();
        if (!self)
            co_return;
        if (fromChanges) {
            setLoadingOff();
            co_return;
        }

        if (m_list.people().isEmpty()) {
            co_await readNames();
            if (!self)
                co_return;
        }

        const Clock::time_point started = Clock::now();
        m_fullReadInFlight = true;
        m_changedDuringRead.clear();
        const quint64 read = ++m_fullReads;
        // A full read gives a new read time, so the file read at launch will be written again:
        // its records go now, on a worker, rather than with the next save on this thread.
        m_services.forgetOnDisk();
        // The batches come as they are read, on the reading thread; only names have a
        // detailed record to take their place.
        std::function<void(QList<Person>)> eachPart;
        if (m_list.holdsNamesOnly()) {
            eachPart = [self, read](QList<Person> part) {
                onGuiThread([self, read, part = std::move(part)] {
                    if (self)
                        self->loader().takeDetailedPart(read, part);
                });
            };
        }
        AddressBookSnapshot snapshot;
        try {
            snapshot = co_await book->readDetails(std::move(eachPart));
        } catch (...) {
            if (self)
                m_fullReadInFlight = false;
            throw;
        }
        if (!self)
            co_return;
        // The whole read is in and is grouped next: batches still on their way would be
        // placed only to be replaced.
        ++m_fullReads;
        m_detailsWaiting.clear();

        LoadTimings t = m_list.timings();
        t.fetchMs = PeopleList::millisSince(started);
        t.refreshedAt = QDateTime::currentDateTimeUtc();
        t.refreshKind = QStringLiteral("full");
        m_services.setTimings(t);
        m_list.clearCards(true);

        // A card that was re-read or changed while this read was under way,
        // or while its records are grouped, keeps its newer record.
        co_await m_services.applyOffThread(std::move(snapshot), [this] { return endRead(); });
        if (!self)
            co_return;
        m_services.setErrorMessage(std::nullopt);
        log.log(QStringLiteral("fetch: %1 people, %2 accounts in %3 ms")
                    .arg(m_list.raw().size())
                    .arg(m_list.accounts().size())
                    .arg(*m_list.timings().fetchMs));
        m_list.saveSnapshot();
        setLoadingOff();
        co_return;
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    if (!self)
        co_return;
    m_services.setErrorMessage(failure);
    log.error(QStringLiteral("fetch failed: ") + *failure);
    setLoadingOff();
}

QCoro::Task<void> PeopleListLoader::readNames()
{
    QPointer<PeopleList> self(&m_list);
    const Clock::time_point started = Clock::now();
    // The first people read are shown while the rest of the names are read; they arrive
    // before the names pass ends, and never once it has.
    auto namesIn = std::make_shared<bool>(false);
    const SolLog* log = &m_services.log(); // the list's, used while the list exists
    auto firstPart = [self, namesIn, started, log](AddressBookSnapshot part) {
        onGuiThread([self, namesIn, started, log, part = std::move(part)] {
            if (!self || *namesIn || !self->people().isEmpty())
                return;
            self->apply(part);
            log->log(QStringLiteral("names pass: first %1 in %2 ms")
                         .arg(part.people.size())
                         .arg(PeopleList::millisSince(started)));
        });
    };
    // The names come with their accounts: one apply, and no walk of the accounts after it.
    AddressBookSnapshot names = co_await m_services.addressBook()->readNames(std::move(firstPart));
    *namesIn = true;
    if (!self)
        co_return;
    const qsizetype named = names.people.size();
    co_await m_services.applyOffThread(std::move(names), {});
    if (!self)
        co_return;
    m_services.log().log(QStringLiteral("names pass: %1 in %2 ms").arg(named).arg(PeopleList::millisSince(started)));
}

QSet<QString> PeopleListLoader::endRead()
{
    m_fullReadInFlight = false;
    return std::exchange(m_changedDuringRead, {});
}

void PeopleListLoader::noteRecordsChanged(const QStringList& cardIDs)
{
    if (!m_fullReadInFlight)
        return;
    for (const QString& id : cardIDs)
        m_changedDuringRead.insert(id);
}

bool PeopleListLoader::readWanted(quint64 read) const
{
    return read == m_fullReads && m_fullReadInFlight && !m_list.showsFirstScreenOnly();
}

void PeopleListLoader::takeDetailedPart(quint64 read, const QList<Person>& part)
{
    if (!readWanted(read))
        return;
    // One batch is put in place at a time; those that come meanwhile go together next.
    m_detailsWaiting.append(part);
    if (!m_detailsUnderWay)
        tasks::detach(placeDetails(read), m_services.log(), QStringLiteral("details"));
}

QCoro::Task<void> PeopleListLoader::placeDetails(quint64 read)
{
    QPointer<PeopleList> self(&m_list);
    m_detailsUnderWay = true;
    while (!m_detailsWaiting.isEmpty() && readWanted(read)) {
        QList<Person> part = std::exchange(m_detailsWaiting, {});
        // A card re-read or edited since the read began keeps its newer record.
        part.removeIf([this](const Person& p) { return m_changedDuringRead.contains(p.id()); });
        co_await m_services.placeDetails(std::move(part), [this, read] { return readWanted(read); });
        if (!self)
            co_return;
    }
    m_detailsUnderWay = false;
    m_detailsWaiting.clear();
}

void PeopleListLoader::startWatching()
{
    if (m_watching)
        return;
    m_watching = true;
    m_notices = m_services.addressBook()->storeChanges();
    if (!m_notices)
        return;
    // The timer is the connections' context: they end with the loader.
    QObject::connect(m_notices.get(), &StoreNotices::changed, &m_noticeTimer, [this] { onStoreNotice(); });
    QObject::connect(m_notices.get(), &StoreNotices::ended, &m_noticeTimer, [this] {
        // The stream is over; a quiet period already begun still ends in a load.
        if (m_notices)
            m_notices->disconnect(&m_noticeTimer);
    });
}

void PeopleListLoader::onStoreNotice()
{
    ++m_noticeCount;
    m_noticeTimer.start(); // restarts the 500 ms wait
}

void PeopleListLoader::onStoreQuiet()
{
    m_services.log().log(QStringLiteral("store changed: %1 notices").arg(m_noticeCount));
    m_noticeCount = 0;
    load();
}

} // namespace sol
