#pragma once
// How a people list loads: the snapshot file at launch, then one refresh at
// a time (from the change history when a recent full read allows it, else a
// quick pass of names and the detailed read), and the store watcher that
// asks for a load once the store's notices pause.
//
// One PeopleListLoader belongs to one PeopleList and holds what only loading
// uses: the refresh under way and the callers waiting for the next one, the
// detailed read under way with the cards changed meanwhile and its batches
// not yet in place, and the watcher. It reads the list through the list's
// public functions and changes it through PeopleListLoadServices, which the
// list implements privately and lends to its loader alone. Callers start
// and reload through the list (list.start(), list.load()).
//
// GUI thread only, like the list. After each suspension the loader checks
// that the list still exists before it touches the list or itself again. A
// failed read keeps the people the list holds and shows its message in the
// list's errorMessage. Callers waiting for a refresh go on when it ends,
// however it ends: with the list's end they go on once the list is gone,
// and find it gone.
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/AddressBook/SnapshotStore.h"
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/SolLog.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace sol {

class PeopleList;

// Timings of the reads, for the status line (whole milliseconds).
struct LoadTimings
{
    std::optional<qint64> cacheMs;
    std::optional<qint64> fetchMs;
    std::optional<QDateTime> refreshedAt;
    std::optional<QString> refreshKind; // "full" or "changes"
    bool operator==(const LoadTimings&) const = default;
};

// What a people list lends its loader beyond its public face. Every setter
// emits the list's signal when the value changed.
class PeopleListLoadServices
{
public:
    // Where the list reads, its log and its snapshot file (absent: none).
    virtual const std::shared_ptr<AddressBook>& addressBook() const = 0;
    virtual const SolLog& log() const = 0;
    virtual const std::shared_ptr<SnapshotStore>& snapshotStore() const = 0;
    // Every card's record; the change history and the reconcile patch them
    // and then apply them with applyRaw().
    virtual QList<Person>& records() = 0;
    virtual const std::optional<QDateTime>& fullReadAt() const = 0;

    virtual void setAccess(AddressBookAccess access) = 0;
    virtual void setIsLoading(bool loading) = 0;
    virtual void setTimings(const LoadTimings& timings) = 0;
    virtual void setErrorMessage(const std::optional<QString>& message) = 0;
    virtual void setHistoryToken(const std::optional<QByteArray>& token) = 0;

    // apply() of a snapshot whose records differ from the list's only in the
    // given cards (absent: in any way).
    virtual void applyChanged(const AddressBookSnapshot& snapshot,
                              const std::optional<QSet<QString>>& changedCards) = 0;
    // apply() with the grouping done off the GUI thread for a large book.
    // endOfRead, when given, is called once the grouping is back: it ends the
    // detailed read the snapshot is, and names the cards whose records
    // changed since it began, which keep the records the list holds.
    virtual QCoro::Task<void> applyOffThread(AddressBookSnapshot snapshot,
                                             std::function<QSet<QString>()> endOfRead) = 0;
    // Puts one batch of the detailed read in the places of the names pass's
    // records, off the GUI thread, and takes it over if stillWanted() then
    // holds and nothing else changed the list meanwhile.
    virtual QCoro::Task<void> placeDetails(QList<Person> part, std::function<bool()> stillWanted) = 0;
    // The snapshot file read at launch holds what the list holds now, its
    // head in the given order; forgetOnDisk() lets that go (on a worker), as
    // a full read will write the file again.
    virtual void rememberOnDisk(const QString& order, bool descending) = 0;
    virtual void forgetOnDisk() = 0;

protected:
    ~PeopleListLoadServices() = default;
};

class PeopleListLoader
{
public:
    PeopleListLoader(PeopleList& list, PeopleListLoadServices& services);
    PeopleListLoader(const PeopleListLoader&) = delete;
    PeopleListLoader& operator=(const PeopleListLoader&) = delete;
    ~PeopleListLoader();

    // Shows the snapshot file, then loads, then watches the store.
    QCoro::Task<void> start();
    // Runs a refresh or waits for one that starts after this call: callers
    // that arrive during a refresh wait for one more.
    QCoro::Task<void> load();
    // Asks for a load after each pause of the store's notices; once only.
    void startWatching();
    // True from the launch's snapshot read to the end of its first load:
    // sorting the other orders waits for it.
    bool starting() const { return m_starting; }
    // Writers of the records outside a read name the cards they changed, so
    // that a detailed read already under way does not put older records back.
    void noteRecordsChanged(const QStringList& cardIDs);

    // The records after a change history: the changed ones replaced or
    // added, the deleted ones gone, the accounts of the membership set.
    // touched, when given, names the cards whose records changed.
    static QList<Person> mergeChanges(const AddressBookChanges& changes, const QList<Person>& records,
                                      QSet<QString>* touched = nullptr);

private:
    // A caller of load() waiting for the running refresh.
    struct Waiter
    {
        PeopleListLoader* loader;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { loader->m_waiters.append(h); }
        void await_resume() const noexcept {}
    };

    // Ends the refreshes under way: the waiting callers go on.
    void endRefreshes();
    QCoro::Task<void> refresh();
    // The quick pass of names for an empty list, its first people shown as they come.
    QCoro::Task<void> readNames();
    // Follows the change history from the list's token: false when a full
    // read is needed instead (no recent full read, no token, names only, a
    // new account, or the store asks to start over).
    QCoro::Task<bool> refreshFromChanges();
    // Compares the ids of all contacts with the records, to catch what the
    // history missed.
    QCoro::Task<void> reconcile();
    // Takes one batch of the detailed read as it arrives (read: the read it
    // belongs to): each card still holding its names-pass record, alone in
    // its person and keeping its place in the list, gets its detailed record
    // soon, so that the names pass's record is let go before the whole book
    // is read. Cards that join others or changed since the read began, and a
    // batch that meets a list changed meanwhile, wait for the end of the
    // read, which groups everything again.
    void takeDetailedPart(quint64 read, const QList<Person>& part);
    // Puts the waiting batches of the given read in place, one after another.
    QCoro::Task<void> placeDetails(quint64 read);
    // True while batches of the given read are still wanted.
    bool readWanted(quint64 read) const;
    // Ends the detailed read: the cards changed while it was under way.
    QSet<QString> endRead();
    void setLoadingOff();
    void onStoreNotice();
    void onStoreQuiet();

    PeopleList& m_list;
    PeopleListLoadServices& m_services;

    // The refresh under way: load() runs refreshes until none is requested; later calls wait.
    bool m_refreshRunning = false;
    bool m_reloadRequested = false;
    QList<std::coroutine_handle<>> m_waiters;
    bool m_starting = false;

    // The detailed read under way, naming itself by the count of those begun.
    bool m_fullReadInFlight = false;
    quint64 m_fullReads = 0;
    QSet<QString> m_changedDuringRead;
    QList<Person> m_detailsWaiting; // batches not yet put in place
    bool m_detailsUnderWay = false;

    // The store watcher: its notices, and the quiet period that ends in a load.
    bool m_watching = false;
    std::unique_ptr<StoreNotices> m_notices;
    QTimer m_noticeTimer;
    int m_noticeCount = 0;
};

} // namespace sol
