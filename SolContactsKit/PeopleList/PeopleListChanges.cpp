// The refresh from the change history, and the reconcile that compares the
// ids of all contacts with the records to catch what the history missed.
#include "SolContactsKit/PeopleList/PeopleListLoader.h"

#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"

#include <QPointer>

#include <algorithm>

namespace sol {

namespace {

constexpr qint64 fullReadLifetimeSeconds = 86'400;

} // namespace

QCoro::Task<bool> PeopleListLoader::refreshFromChanges()
{
    if (!m_list.historyToken())
        co_return false;
    if (!m_services.fullReadAt())
        co_return false;
    // A full read dated in the future (the clock was set back) counts as
    // stale: otherwise the daily full read would stay off until that date.
    const qint64 age = m_services.fullReadAt()->secsTo(QDateTime::currentDateTimeUtc());
    if (age < 0 || age >= fullReadLifetimeSeconds)
        co_return false;
    if (m_list.people().isEmpty() || m_list.holdsNamesOnly())
        co_return false;

    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const PeopleList::Clock::time_point started = PeopleList::Clock::now();
    const AddressBookChanges changes = co_await book->changes(*m_list.historyToken());
    if (!self)
        co_return false;
    if (changes.startOver) {
        m_services.log().log(QStringLiteral("changes: start over"));
        co_return false;
    }

    // The history names accounts by id only; an account the list has not
    // read yet needs a full read to get its name and show in the sidebar.
    QSet<QString> known;
    for (const Account& a : m_list.accounts())
        known.insert(a.id);
    auto unknownAccount = [&](const QStringList& ids) {
        return std::any_of(ids.cbegin(), ids.cend(), [&](const QString& id) { return !known.contains(id); });
    };
    bool newAccount = false;
    for (auto it = changes.membership.cbegin(); it != changes.membership.cend() && !newAccount; ++it)
        newAccount = unknownAccount(it.value());
    for (const Person& p : changes.changed) {
        if (newAccount)
            break;
        newAccount = unknownAccount(p.accountIDs());
    }
    if (newAccount) {
        m_services.log().log(QStringLiteral("changes: new account, reading in full"));
        co_return false;
    }

    if (!changes.changed.isEmpty() || !changes.deleted.isEmpty()) {
        QSet<QString> touched;
        const QList<Person> merged = mergeChanges(changes, m_services.records(), &touched);
        QStringList dropped;
        dropped.reserve(changes.changed.size() + changes.deleted.size());
        for (const Person& p : changes.changed)
            dropped.append(p.id());
        for (const QString& id : changes.deleted)
            dropped.append(id);
        m_list.invalidateCards(dropped);
        m_services.applyChanged(AddressBookSnapshot{merged, m_list.accounts(),
                                                    changes.token ? changes.token : m_list.historyToken(),
                                                    m_services.fullReadAt()},
                                touched);
    } else if (changes.token) {
        m_services.setHistoryToken(changes.token);
    }

    co_await reconcile();
    if (!self)
        co_return false;

    LoadTimings t = m_list.timings();
    t.fetchMs = PeopleList::millisSince(started);
    t.refreshedAt = QDateTime::currentDateTimeUtc();
    t.refreshKind = QStringLiteral("changes");
    m_services.setTimings(t);
    m_services.setErrorMessage(std::nullopt);
    m_services.log().log(QStringLiteral("refresh from changes: %1 changed, %2 deleted in %3 ms")
                             .arg(changes.changed.size())
                             .arg(changes.deleted.size())
                             .arg(PeopleList::millisSince(started)));
    m_list.saveSnapshot();
    co_return true;
}

QList<Person> PeopleListLoader::mergeChanges(const AddressBookChanges& changes, const QList<Person>& records,
                                             QSet<QString>* touched)
{
    // One set of the ids whose records go: one lookup per record.
    QSet<QString> dropped = changes.deleted;
    for (const Person& p : changes.changed)
        dropped.insert(p.id());

    QList<Person> result;
    result.reserve(records.size() + changes.changed.size());
    for (const Person& p : records) {
        if (!dropped.contains(p.id()))
            result.append(p);
    }
    result.append(changes.changed);
    if (touched)
        *touched = dropped;
    if (changes.membership.isEmpty())
        return result;

    for (Person& p : result) {
        const QStringList accounts = changes.membership.value(p.id());
        if (p.accountIDs() != accounts) {
            p = p.with({.accountIDs = accounts});
            if (touched)
                touched->insert(p.id());
        }
    }
    return result;
}

QCoro::Task<void> PeopleListLoader::reconcile()
{
    QPointer<PeopleList> self(&m_list);
    std::shared_ptr<AddressBook> book = m_services.addressBook();
    const PeopleList::Clock::time_point started = PeopleList::Clock::now();
    m_services.log().log(QStringLiteral("reconcile: start"));

    QSet<QString> ids;
    bool readFailed = false;
    try {
        ids = co_await book->allIDs();
    } catch (const std::exception&) {
        readFailed = true;
    }
    if (!self)
        co_return;
    if (readFailed || ids.isEmpty()) {
        m_services.log().log(QStringLiteral("reconcile: no IDs read"));
        co_return;
    }
    m_services.log().log(
        QStringLiteral("reconcile: %1 IDs in %2 ms").arg(ids.size()).arg(PeopleList::millisSince(started)));

    // The comparison walks the whole book: it runs on another thread, over
    // the records as they are now, and the id set is released there too.
    // Records that change meanwhile are handled below as they are then.
    auto compare = [](const QSet<QString>& all, const QList<Person>& raw) {
        std::pair<QSet<QString>, QStringList> result;
        QSet<QString> present;
        present.reserve(raw.size());
        for (const Person& p : raw) {
            present.insert(p.id());
            if (!all.contains(p.id()))
                result.first.insert(p.id());
        }
        for (const QString& id : all) {
            if (!present.contains(id))
                result.second.append(id);
        }
        return result;
    };
    std::pair<QSet<QString>, QStringList> difference;
    if (m_list.raw().size() < 2000) {
        difference = compare(ids, m_list.raw());
    } else {
        auto task = tasks::run(tasks::userInitiated(), [ids = std::exchange(ids, {}), raw = m_list.raw(), compare] {
            return compare(ids, raw);
        });
        difference = co_await std::move(task);
        if (!self)
            co_return;
    }
    const QSet<QString> gone = std::move(difference.first);
    const QStringList fresh = std::move(difference.second);
    if (gone.isEmpty() && fresh.isEmpty())
        co_return;

    QList<Person> added;
    if (!fresh.isEmpty()) {
        try {
            added = co_await book->people(fresh);
        } catch (const std::exception&) {
            added.clear();
        }
        if (!self)
            co_return;
    }

    // A record that reached raw meanwhile (a refetch) is replaced, not doubled.
    QSet<QString> addedIDs;
    for (const Person& p : std::as_const(added))
        addedIDs.insert(p.id());
    QList<Person> kept;
    kept.reserve(m_list.raw().size() + added.size());
    for (const Person& p : m_list.raw()) {
        if (!gone.contains(p.id()) && !addedIDs.contains(p.id()))
            kept.append(p);
    }
    kept.append(added);
    m_services.records() = kept;
    m_list.applyRaw(QSet<QString>(gone).unite(addedIDs));
    m_services.log().log(QStringLiteral("reconcile: %1 gone, %2 new").arg(gone.size()).arg(added.size()));
}

} // namespace sol
