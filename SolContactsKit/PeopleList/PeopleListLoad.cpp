// Start-up, loading and the full read: the snapshot at launch, one refresh
// at a time, the quick pass of names, the detailed read, and the store
// watcher that asks for a load after a quiet 500 ms.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "Platform/Parallel.h"
#include "SolContactsKit/Activity.h"
#include "SolContactsKit/Tasks.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSysInfo>
#include <QVariant>

#include <algorithm>

namespace sol {

namespace {

// From this many records on, a snapshot is grouped and sorted off the GUI
// thread; below it the work takes less than the trip to another thread.
constexpr qsizetype offThreadRecords = 2000;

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

} // namespace

QCoro::Task<void> PeopleList::start()
{
    const ActivityScope launching(QStringLiteral("launch load"));
    QPointer<PeopleList> self(this);
    m_log.log(QStringLiteral("—— launch: version %1 build %2, %3")
                  .arg(appText("applicationVersion"), appText("applicationBuild"), QSysInfo::prettyProductName()));
    m_log.log(QStringLiteral("start: access=") + accessName(m_access));

    if (m_access == AddressBookAccess::granted) {
        // Whether the launch goes on from the snapshot or from the book, the book is opened: it is
        // opened while the window is built and the snapshot is looked for.
        m_addressBook->prepare();
        // Runs beside the first load; its count is not needed here.
        auto restore = [](std::shared_ptr<AddressBook> book) -> QCoro::Task<void> {
            co_await book->restoreHeldNotes();
        };
        restore(m_addressBook);
    }

    if (m_people.isEmpty() && m_cache) {
        m_starting = true;
        const Clock::time_point started = Clock::now();
        std::shared_ptr<SnapshotStore> cache = m_cache;
        // The first screen from the head of the file, while the rest is
        // read and decoded.
        const std::optional<SnapshotHead> head = co_await cache->loadHead();
        if (!self)
            co_return;
        const bool headShown = head && m_people.isEmpty() && showFirstScreen(*head);
        if (headShown)
            m_log.log(QStringLiteral("cache: first screen of %1 people in %2 ms")
                          .arg(head->visible)
                          .arg(millisSince(started)));
        const std::optional<AddressBookSnapshot> snapshot = co_await cache->load();
        if (!self)
            co_return;
        if (!snapshot && headShown && m_preview) {
            // The rest of the file did not decode: the launch goes on as a
            // first one, from the address book.
            apply(AddressBookSnapshot{});
        }
        if (snapshot) {
            const qsizetype records = snapshot->people.size();
            co_await applyOffThread(std::move(*snapshot), false);
            if (!self)
                co_return;
            // A file without a head is written again, so that the next
            // launch paints from one.
            if (head)
                m_onDisk = OnDisk{m_records, m_accounts, m_historyToken, m_fullReadAt, head->order, head->descending};
            Timings t = m_timings;
            t.cacheMs = millisSince(started);
            m_timings = t;
            emit timingsChanged();
            m_log.log(QStringLiteral("cache: %1 people in %2 ms").arg(records).arg(*t.cacheMs));
        }
    }

    co_await load();
    if (!self)
        co_return;
    startWatching();
}

QCoro::Task<void> PeopleList::load()
{
    if (m_refreshRunning) {
        m_reloadRequested = true;
        m_log.log(QStringLiteral("load: queued behind a running refresh (%1 waiting)").arg(m_waiters.size() + 1));
        co_await LoadWaiter{this};
        co_return;
    }
    m_refreshRunning = true;
    m_reloadRequested = false;
    QPointer<PeopleList> self(this);
    do {
        m_reloadRequested = false;
        co_await refresh();
        if (!self)
            co_return;
    } while (m_reloadRequested);
    m_refreshRunning = false;
    const QList<std::coroutine_handle<>> waiting = std::exchange(m_waiters, {});
    for (std::coroutine_handle<> h : waiting)
        h.resume();
}

QCoro::Task<void> PeopleList::refresh()
{
    QPointer<PeopleList> self(this);
    std::shared_ptr<AddressBook> book = m_addressBook;
    setIsLoading(true);
    std::optional<QString> failure;
    try {
        if (m_access == AddressBookAccess::notDetermined) {
            const AddressBookAccess answer = co_await book->requestAccess();
            if (!self)
                co_return;
            setAccess(answer);
        }
        if (m_access != AddressBookAccess::granted && m_access != AddressBookAccess::limited) {
            apply(AddressBookSnapshot{});
            setIsLoading(false);
            co_return;
        }

        const bool fromChanges = co_await refreshFromChanges();
        if (!self)
            co_return;
        if (fromChanges) {
            setIsLoading(false);
            co_return;
        }

        if (m_people.isEmpty()) {
            const Clock::time_point started = Clock::now();
            // The first people read are shown while the rest of the names are read; they arrive
            // before the names pass ends, and never once it has.
            auto namesIn = std::make_shared<bool>(false);
            auto firstPart = [self, namesIn, started](AddressBookSnapshot part) {
                QCoreApplication* app = QCoreApplication::instance();
                if (!app)
                    return;
                QMetaObject::invokeMethod(
                    app,
                    [self, namesIn, started, part = std::move(part)] {
                        if (!self || *namesIn || !self->m_people.isEmpty())
                            return;
                        self->apply(part);
                        self->m_log.log(QStringLiteral("names pass: first %1 in %2 ms")
                                            .arg(part.people.size())
                                            .arg(millisSince(started)));
                    },
                    Qt::QueuedConnection);
            };
            // The names come with their accounts: one apply, and no walk of the accounts after it.
            AddressBookSnapshot names = co_await book->readNames(std::move(firstPart));
            *namesIn = true;
            if (!self)
                co_return;
            const qsizetype named = names.people.size();
            co_await applyOffThread(std::move(names), false);
            if (!self)
                co_return;
            m_log.log(QStringLiteral("names pass: %1 in %2 ms").arg(named).arg(millisSince(started)));
        }

        const Clock::time_point started = Clock::now();
        m_fullReadInFlight = true;
        m_changedDuringRead.clear();
        const quint64 read = ++m_fullReads;
        // A full read gives a new read time, so the file read at launch will be written again:
        // its records go now, on a worker, rather than with the next save on this thread.
        if (m_onDisk)
            tasks::utility().start([gone = std::exchange(m_onDisk, std::nullopt)] {});
        // The batches come as they are read, on the reading thread; only names have a
        // detailed record to take their place.
        std::function<void(QList<Person>)> eachPart;
        if (holdsNamesOnly()) {
            eachPart = [self, read](QList<Person> part) {
                QCoreApplication* app = QCoreApplication::instance();
                if (!app)
                    return;
                QMetaObject::invokeMethod(
                    app,
                    [self, read, part = std::move(part)] {
                        if (self)
                            self->takeDetailedPart(read, part);
                    },
                    Qt::QueuedConnection);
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

        Timings t = m_timings;
        t.fetchMs = millisSince(started);
        t.refreshedAt = QDateTime::currentDateTimeUtc();
        t.refreshKind = QStringLiteral("full");
        setTimings(t);
        clearCards(true);

        // A card that was re-read or changed while this read was under way,
        // or while its records are grouped, keeps its newer record.
        co_await applyOffThread(std::move(snapshot), true);
        if (!self)
            co_return;
        setErrorMessage(std::nullopt);
        m_log.log(QStringLiteral("fetch: %1 people, %2 accounts in %3 ms")
                      .arg(m_records.size())
                      .arg(m_accounts.size())
                      .arg(*m_timings.fetchMs));
        saveSnapshot();
        setIsLoading(false);
        co_return;
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    if (!self)
        co_return;
    setErrorMessage(failure);
    m_log.error(QStringLiteral("fetch failed: ") + *failure);
    setIsLoading(false);
}

void PeopleList::takeDetailedPart(quint64 read, const QList<Person>& part)
{
    if (read != m_fullReads || !m_fullReadInFlight || m_preview)
        return;
    // One batch is put in place at a time; those that come meanwhile go together next.
    m_detailsWaiting.append(part);
    if (!m_detailsUnderWay)
        tasks::detach(placeDetails(read), m_log, QStringLiteral("details"));
}

PeopleList::DetailsPlaced PeopleList::detailsInPlace(DetailsPlaced list, const QList<Person>& part,
                                                     const QHash<QString, QString>& groupOf)
{
    DetailsPlaced out;
    QHash<QString, Person> incoming;
    incoming.reserve(part.size());
    for (const Person& p : part) {
        // An anchor groups the card with others, and a hidden or circled card
        // counts elsewhere: the regroup at the end takes those.
        if (!p.solID())
            incoming.insert(p.id(), p);
    }
    // A card stands alone in its person when the person is its record itself.
    QList<qsizetype> at;
    QList<std::pair<Person, Person>> swaps;
    for (qsizetype i = 0; i < list.records.size(); ++i) {
        const Person& old = list.records.at(i);
        const auto now = incoming.constFind(old.id());
        if (now == incoming.cend() || old.detailed() || groupOf.contains(old.id()))
            continue;
        const auto shown = list.byID.constFind(old.id());
        if (shown == list.byID.cend() || !(shown->memberIDs().isEmpty() && *shown == old))
            continue;
        at.append(i);
        swaps.append({old, *now});
    }
    if (swaps.isEmpty())
        return out;

    // Every place is found before anything changes; an order that needs
    // details is sorted again once the read is in.
    QList<qsizetype> places;
    places.reserve(swaps.size());
    for (const auto& [old, now] : std::as_const(swaps)) {
        const auto it = std::lower_bound(list.people.cbegin(), list.people.cend(), old, peoplePrecede);
        if (it == list.people.cend() || it->id() != old.id() || peoplePrecede(old, now) || peoplePrecede(now, old))
            return out;
        places.append(it - list.people.cbegin());
    }
    for (auto it = list.index.begin(); it != list.index.end();) {
        if (needsDetails(it.key()))
            it = list.index.erase(it);
        else if (!replaceInSections(it.value(), it.key(), swaps))
            it = list.index.erase(it); // sorted again when next shown, as after any other change
        else
            ++it;
    }
    for (qsizetype i = 0; i < swaps.size(); ++i) {
        const Person& now = swaps.at(i).second;
        list.records[at.at(i)] = now;
        list.people[places.at(i)] = now;
        list.byID.insert(now.id(), now);
    }
    list.placed = swaps.size();
    return list;
}

QCoro::Task<void> PeopleList::placeDetails(quint64 read)
{
    QPointer<PeopleList> self(this);
    m_detailsUnderWay = true;
    while (!m_detailsWaiting.isEmpty() && read == m_fullReads && m_fullReadInFlight && !m_preview) {
        QList<Person> part = std::exchange(m_detailsWaiting, {});
        // A card re-read or edited since the read began keeps its newer record.
        part.removeIf([this](const Person& p) { return m_changedDuringRead.contains(p.id()); });
        const Clock::time_point started = Clock::now();
        const int version = m_peopleVersion;
        // The list's lookups go with the work and come back with the batch in
        // place; they are the list's own again only if nothing changed them meanwhile.
        DetailsPlaced now{m_records, m_people, m_index, m_byID, 0};
        const QList<Person> recordsBefore = m_records;
        const qsizetype taken = part.size();
        auto task = tasks::run(tasks::userInitiated(), [now, part = std::move(part), groupOf = m_groupOf]() mutable {
            return detailsInPlace(std::move(now), part, groupOf);
        });
        DetailsPlaced placed = co_await std::move(task);
        if (!self)
            co_return;
        if (placed.placed == 0 || version != m_peopleVersion || recordsBefore.constData() != m_records.constData()
            || read != m_fullReads || !m_fullReadInFlight || m_preview)
            continue;
        const Clock::time_point onMain = Clock::now();
        // What the list held goes on another thread: the names pass's records
        // of the batch are released there.
        auto earlier = std::make_shared<DetailsPlaced>(DetailsPlaced{m_records, m_people, m_index, m_byID, 0});
        m_records = std::move(placed.records);
        m_detailsPartial = true;
        setPeople(placed.people, false);
        m_byID = std::move(placed.byID);
        emit byIDChanged();
        m_index = std::move(placed.index);
        emit indexChanged();
        rebuild();
        tasks::utility().start([earlier = std::move(earlier)]() mutable { earlier.reset(); });
        m_log.log(QStringLiteral("details: %1 of %2 cards in place in %3 ms, %4 ms on main")
                      .arg(placed.placed)
                      .arg(taken)
                      .arg(millisSince(started))
                      .arg(millisSince(onMain)));
    }
    if (self) {
        m_detailsUnderWay = false;
        m_detailsWaiting.clear();
    }
}

void PeopleList::apply(const AddressBookSnapshot& snapshot)
{
    applyChanged(snapshot, std::nullopt);
}

void PeopleList::applyHeader(const AddressBookSnapshot& snapshot)
{
    if (snapshot.historyToken)
        setHistoryToken(snapshot.historyToken);
    if (snapshot.fullReadAt)
        setFullReadAt(snapshot.fullReadAt);
    setAccounts(snapshot.accounts);
    if (m_accountFilter) {
        const QString filter = *m_accountFilter;
        const bool known = std::any_of(m_accounts.cbegin(), m_accounts.cend(),
                                       [&](const Account& a) { return a.id == filter; });
        if (!known)
            setAccountFilter(std::nullopt);
    }
}

QCoro::Task<void> PeopleList::applyOffThread(AddressBookSnapshot snapshot, bool keepChangedDuringRead)
{
    // Records changed meanwhile by a re-read or an edit keep their newer
    // value (or stay gone); otherwise the edit would seem undone until the
    // next refresh.
    auto keptRecords = [this] {
        QList<Person> kept;
        for (const Person& p : std::as_const(m_records)) {
            if (m_changedDuringRead.contains(p.id()))
                kept.append(p);
        }
        m_log.log(QStringLiteral("fetch: kept %1 cards changed during the read").arg(m_changedDuringRead.size()));
        return kept;
    };
    auto withKept = [this](QList<Person> records, const QList<Person>& kept) {
        records.removeIf([this](const Person& p) { return m_changedDuringRead.contains(p.id()); });
        records.append(kept);
        return records;
    };

    // A small book groups in less time than a trip to another thread takes.
    if (snapshot.people.size() < offThreadRecords) {
        if (keepChangedDuringRead) {
            m_fullReadInFlight = false;
            if (!m_changedDuringRead.isEmpty())
                snapshot.people = withKept(snapshot.people, keptRecords());
            m_changedDuringRead.clear();
        }
        apply(snapshot);
        co_return;
    }

    QPointer<PeopleList> self(this);
    const int version = m_peopleVersion;
    // The records go with the work: those that equal the list's are dropped
    // there, not here.
    auto task = tasks::run(tasks::userInitiated(),
                           [raw = std::exchange(snapshot.people, {}), byID = m_byID, people = m_people,
                            order = m_sortOrder]() mutable { return group(std::move(raw), byID, people, order); });
    Grouping grouping = co_await std::move(task);
    if (!self)
        co_return;

    const Clock::time_point started = Clock::now();
    QList<Person> kept;
    QSet<QString> changed;
    if (keepChangedDuringRead) {
        m_fullReadInFlight = false;
        if (!m_changedDuringRead.isEmpty())
            kept = keptRecords();
        changed = std::exchange(m_changedDuringRead, {});
    }
    applyHeader(snapshot);
    m_detailsPartial = false;
    handOver(std::move(grouping), version);
    if (!changed.isEmpty()) {
        m_changedDuringRead = changed;
        QList<Person> merged = withKept(m_records, kept);
        m_changedDuringRead.clear();
        m_records = std::move(merged);
        applyRaw(changed);
    }
    m_log.log(QStringLiteral("apply: %1 people, %2 ms on main").arg(m_records.size()).arg(millisSince(started)));
}

void PeopleList::applyChanged(const AddressBookSnapshot& snapshot, const std::optional<QSet<QString>>& changedCards)
{
    const Clock::time_point started = Clock::now();
    applyHeader(snapshot);
    m_records = snapshot.people;
    m_detailsPartial = false;
    if (changedCards)
        applyRaw(*changedCards);
    else
        applyRaw();
    m_log.log(QStringLiteral("apply: %1 people, %2 ms on main").arg(snapshot.people.size()).arg(millisSince(started)));
}

void PeopleList::saveSnapshot()
{
    // A head's rows stand for people this list does not hold.
    if (!m_cache || m_preview)
        return;
    // The file read at launch is written again only when something in it
    // would change: encoding a large book costs a second copy of it in
    // memory, for a file equal to the one on disk. The records still share
    // the list the file gave while nobody changed them. The history token
    // moves on at every launch, as it names the process that handed it out,
    // while the file's token stays good to follow: this launch has just
    // followed it, and the store keeps that history longer than a full read
    // is trusted.
    const std::optional<OnDisk> onDisk = std::exchange(m_onDisk, std::nullopt);
    if (onDisk && onDisk->historyToken && m_historyToken && onDisk->records.constData() == m_records.constData()
        && onDisk->records.size() == m_records.size() && onDisk->accounts == m_accounts
        && onDisk->fullReadAt == m_fullReadAt && onDisk->order == rawValue(m_sortOrder)
        && onDisk->descending == m_descending) {
        m_log.log(QStringLiteral("cache: unchanged, not written"));
        m_snapshotCurrent = true;
        return;
    }
    AddressBookSnapshot snapshot{m_records, m_accounts, m_historyToken, m_fullReadAt};
    // Not awaited: the store writes in the background and reports nothing.
    if (std::optional<SnapshotHead> head = firstScreen())
        m_cache->saveWithHead(std::move(snapshot), std::move(*head));
    else
        m_cache->save(std::move(snapshot));
}

std::optional<SnapshotHead> PeopleList::firstScreen()
{
    // More rows than the tallest window shows.
    constexpr qsizetype rowsKept = 120;
    const auto sorted = m_index.constFind(m_sortOrder);
    if (sorted == m_index.cend() || sortAwaitsFullRead())
        return std::nullopt;
    const QList<Section> ordered = m_descending ? reversedSections(*sorted) : *sorted;
    SnapshotHead head;
    head.order = rawValue(m_sortOrder);
    head.descending = m_descending;
    head.accounts = m_accounts;
    head.visible = visibleCount();
    head.hidden = m_hiddenCount;
    for (ContactCircle circle : allContactCircles()) {
        if (const qint64 n = m_circleCounts.value(circle))
            head.circles.append({rawValue(circle), n});
    }
    for (const Account& account : std::as_const(m_accounts))
        head.accountCounts.append({account.id, count(account.id)});
    for (const Section& section : ordered) {
        qint64 shown = 0;
        for (const Person& p : section.people) {
            if (p.hidden())
                continue;
            ++shown;
            if (head.rows.size() < rowsKept)
                head.rows.append(p);
        }
        if (shown > 0) {
            head.headings.append({section.key.title(), shown});
            head.headingKeys.append(section.key.stored());
        }
    }
    return head;
}

bool PeopleList::showFirstScreen(const SnapshotHead& head)
{
    if (head.order != rawValue(m_sortOrder) || head.descending != m_descending || m_accountFilter || m_circleFilter
        || m_showingHidden || m_headingFilter || !m_searchText.isEmpty())
        return false;
    Preview preview{head.order, head.descending, head.visible, {}};
    // A head written before sections had keys holds only their English titles.
    const bool keyed = head.headingKeys.size() == head.headings.size();
    for (qsizetype i = 0; i < head.headings.size(); ++i) {
        const auto& [title, n] = head.headings.at(i);
        const std::optional<SectionKey> key = keyed ? SectionKey::fromStored(head.headingKeys.at(i))
                                                    : SectionKey::fromEnglishTitle(m_sortOrder, title);
        if (!key)
            return false;
        preview.headings.append(Heading{*key, n});
    }
    // The rows are people already grouped: grouping them again gives each back.
    apply(AddressBookSnapshot{head.rows, head.accounts, std::nullopt, std::nullopt});
    QHash<ContactCircle, qint64> circles;
    for (const auto& [raw, n] : head.circles) {
        if (const std::optional<ContactCircle> circle = contactCircleFromRawValue(raw))
            circles.insert(*circle, n);
    }
    m_preview = std::move(preview);
    setHiddenCount(head.hidden);
    setCircleCounts(circles);
    for (const auto& [account, n] : head.accountCounts)
        m_accountCounts.insert(account, n);
    rebuild();
    return true;
}

void PeopleList::noteRecordsChanged(const QStringList& cardIDs)
{
    if (!m_fullReadInFlight)
        return;
    for (const QString& id : cardIDs)
        m_changedDuringRead.insert(id);
}

void PeopleList::startWatching()
{
    if (m_watching)
        return;
    m_watching = true;
    m_notices = m_addressBook->storeChanges();
    if (!m_notices)
        return;
    connect(m_notices.get(), &StoreNotices::changed, this, &PeopleList::onStoreNotice);
    connect(m_notices.get(), &StoreNotices::ended, this, [this] {
        // The stream is over; a quiet period already begun still ends in a load.
        if (m_notices)
            m_notices->disconnect(this);
    });
}

void PeopleList::onStoreNotice()
{
    ++m_noticeCount;
    m_noticeTimer.start(); // restarts the 500 ms wait
}

void PeopleList::onStoreQuiet()
{
    m_log.log(QStringLiteral("store changed: %1 notices").arg(m_noticeCount));
    m_noticeCount = 0;
    load();
}

} // namespace sol
