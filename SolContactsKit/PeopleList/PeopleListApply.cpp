// What the loader's reads hand the list: a snapshot applied (grouped off
// the GUI thread for a large book), a batch of the detailed read put in
// place, and the snapshot file written back with the head of its first
// screen.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/Tasks.h"

#include <QPointer>

#include <algorithm>

namespace sol {

namespace {

// From this many records on, a snapshot is grouped and sorted off the GUI
// thread; below it the work takes less than the trip to another thread.
constexpr qsizetype offThreadRecords = 2000;

} // namespace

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

QCoro::Task<void> PeopleList::placeDetails(QList<Person> part, std::function<bool()> stillWanted)
{
    QPointer<PeopleList> self(this);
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
        || !stillWanted())
        co_return;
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

QCoro::Task<void> PeopleList::applyOffThread(AddressBookSnapshot snapshot, std::function<QSet<QString>()> endOfRead)
{
    // Records changed meanwhile by a re-read or an edit keep their newer
    // value (or stay gone); otherwise the edit would seem undone until the
    // next refresh.
    auto keptRecords = [this](const QSet<QString>& changed) {
        QList<Person> kept;
        for (const Person& p : std::as_const(m_records)) {
            if (changed.contains(p.id()))
                kept.append(p);
        }
        m_log.log(QStringLiteral("fetch: kept %1 cards changed during the read").arg(changed.size()));
        return kept;
    };
    auto withKept = [](QList<Person> records, const QList<Person>& kept, const QSet<QString>& changed) {
        records.removeIf([&](const Person& p) { return changed.contains(p.id()); });
        records.append(kept);
        return records;
    };

    // A small book groups in less time than a trip to another thread takes.
    if (snapshot.people.size() < offThreadRecords) {
        if (endOfRead) {
            if (const QSet<QString> changed = endOfRead(); !changed.isEmpty())
                snapshot.people = withKept(snapshot.people, keptRecords(changed), changed);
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
    if (endOfRead) {
        changed = endOfRead();
        if (!changed.isEmpty())
            kept = keptRecords(changed);
    }
    applyHeader(snapshot);
    m_detailsPartial = false;
    handOver(std::move(grouping), version);
    if (!changed.isEmpty()) {
        m_records = withKept(m_records, kept, changed);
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

void PeopleList::rememberOnDisk(const QString& order, bool descending)
{
    m_onDisk = OnDisk{m_records, m_accounts, m_historyToken, m_fullReadAt, order, descending};
}

void PeopleList::forgetOnDisk()
{
    if (m_onDisk)
        tasks::utility().start([gone = std::exchange(m_onDisk, std::nullopt)] {});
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
    m_loader.noteRecordsChanged(cardIDs);
}

} // namespace sol
