#pragma once
// The one list model of the whole address book.
//
// What a list is: the people (each person the cards of one contact grouped,
// read from the address book, with every card's record and the lookups by
// id), their order (a sort order and direction, the people in sections under
// headings, each order's sections kept sorted in the background), the
// filters (account, circle, heading, hidden people, the Trash, and the
// search text, which applies after a short pause) and the notices: those
// the store sends when its cards change, which end in a reload once they
// pause, and the list's own, one change signal per observable property.
// A signal fires only when the value really changed, except for changes in
// place (counters, toggles, one field of the timings), which always fire;
// views that redraw rows watch the tokens listID, scrollToTopToken and
// cardsVersion.
//
// Loading: start() shows the snapshot file, then reads the book (a quick
// pass of names, then the detailed read, later the change history). Only
// one refresh runs at a time: load() callers that arrive during one wait
// for one more refresh. The list's loader (PeopleListLoader) does this
// through what the list lends it (PeopleListLoadServices); the list takes
// what the reads hand it: a snapshot to apply, a batch of details to put in
// place, the file to write back.
//
// Threads: the list lives on the GUI thread and is used there only. Every
// AddressBook call is awaited and does its blocking work elsewhere; grouping
// and sorting a large book run off the GUI thread on copies and are handed
// back, a result that a newer one superseded being dropped.
//
// Ownership: the list shares the address book and the snapshot store with
// the app, and owns its card cache, its loader (with the store watcher)
// and its writing operations (PeopleListEdits, reached through edits():
// saving, circles, merging, accounts, Trash), which act on the state below.
//
// Failures: a failed read keeps the people the list holds and shows its
// message in errorMessage until a read succeeds; a failed write is passed on
// to its caller, which may show it in actionError.
#include "Platform/Error.h"
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/AddressBook/SnapshotStore.h"
#include "SolContactsKit/WorkUnderWay.h"
#include "SolContactsKit/Model/ContactCircle.h"
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/Duplicates.h"
#include "SolContactsKit/Model/PastJob.h"
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/PeopleList/CardCache.h"
#include "SolContactsKit/PeopleList/PeopleListEdits.h"
#include "SolContactsKit/PeopleList/PeopleListErrors.h"
#include "SolContactsKit/PeopleList/PeopleListLoader.h"
#include "SolContactsKit/PeopleList/PeopleListServices.h"
#include "SolContactsKit/PeopleList/SectionKey.h"
#include "SolContactsKit/PeopleList/SortOrder.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "SolContactsKit/SolLog.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace sol {

class ContactCard;
class PeopleListProbe;

// The list lends its writing operations and its loader the services they
// need of its own state (see PeopleListServices.h and PeopleListLoader.h),
// privately.
class PeopleList : public QObject, private PeopleListServices, private PeopleListLoadServices
{
    Q_OBJECT
    // Tests set the records and the Trash's pending set directly.
    friend class PeopleListProbe;

public:
    // One group of the visible list: what it stands for and its people.
    struct Section
    {
        SectionKey key;
        QList<Person> people;
        bool operator==(const Section&) const = default;
    };

    // One entry of the headings column.
    struct Heading
    {
        SectionKey key;
        qint64 count = 0;
        QString title() const { return key.title(); }
        bool operator==(const Heading&) const = default;
    };

    // Timings of the reads, for the status line (whole milliseconds).
    using Timings = LoadTimings;

    using SortOrder = sol::SortOrder;

    using BulkProgress = sol::BulkProgress;
    using TrashProgress = sol::TrashProgress;

    using CachedThumbnail = CardCache::CachedThumbnail;

    // The last filtered rebuild, from which a longer query is narrowed.
    struct LastSearch
    {
        QString key;
        QString query;
        QList<Section> sections;
    };

    // The list reads the permission once, here, and starts nothing.
    explicit PeopleList(std::shared_ptr<AddressBook> addressBook, std::shared_ptr<SnapshotStore> cache = {},
                        QObject* parent = nullptr);
    // The app's list: its snapshot file is the given cache (absent: none).
    PeopleList(std::shared_ptr<AddressBook> addressBook, SnapshotCache* cache, QObject* parent = nullptr);
    ~PeopleList() override;

    // ---- Observable properties -------------------------------------------
    AddressBookAccess access() const { return m_access; }
    const QList<Person>& people() const { return m_people; }
    const QList<Account>& accounts() const { return m_accounts; }
    const QList<Section>& sections() const { return m_sections; }
    int listID() const { return m_listID; }
    int scrollToTopToken() const { return m_scrollToTopToken; }
    qint64 matchCount() const { return m_matchCount; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<QString>& actionError() const { return m_actionError; }
    const Timings& timings() const { return m_timings; }
    const QString& searchText() const { return m_searchText; }
    const QString& searchInput() const { return m_searchInput; }
    const std::optional<QString>& accountFilter() const { return m_accountFilter; }
    bool showingHidden() const { return m_showingHidden; }
    qint64 hiddenCount() const { return m_hiddenCount; }
    const QHash<ContactCircle, qint64>& circleCounts() const { return m_circleCounts; }
    std::optional<ContactCircle> circleFilter() const { return m_circleFilter; }
    SortOrder sortOrder() const { return m_sortOrder; }
    bool descending() const { return m_descending; }
    const QList<Heading>& headings() const { return m_headings; }
    const std::optional<SectionKey>& headingFilter() const { return m_headingFilter; }
    const QHash<QString, Person>& byID() const { return m_byID; }
    const QHash<SortOrder, QList<Section>>& index() const { return m_index; }
    const std::optional<QByteArray>& historyToken() const { return m_historyToken; }
    int cardsVersion() const { return m_cards.version(); }
    const std::optional<BulkProgress>& bulkProgress() const { return m_bulkProgress; }
    bool showingTrash() const { return m_showingTrash; }
    const std::optional<TrashProgress>& trashProgress() const { return m_trashProgress; }
    // A short word for the status line about what a write did beside what was
    // asked (an earlier version of a card kept in the Trash). It tells of that
    // write of that person only: a write that leaves one replaces it, and any
    // write that begins after it was given (a save, a note, a merge, a move,
    // of anybody) clears it.
    const std::optional<QString>& statusNotice() const { return m_statusNotice; }

    // Setters for the views. Each runs its change hook.
    void setActionError(const std::optional<QString>& message);
    void setStatusNotice(const std::optional<QString>& notice);
    void setSearchText(const QString& text);
    void setSearchInput(const QString& text);
    void setAccountFilter(const std::optional<QString>& accountID);
    void setShowingHidden(bool showing);
    void setCircleFilter(std::optional<ContactCircle> circle);
    void setSortOrder(SortOrder order);
    void setDescending(bool descending);
    void setHeadingFilter(const std::optional<SectionKey>& key);
    void setShowingTrash(bool showing);

    // ---- Plain state (not observed) --------------------------------------
    const QList<Person>& raw() const { return m_records; }
    const QHash<QString, QString>& groupOf() const { return m_groupOf; }
    const QHash<QString, QString>& aliases() const { return m_aliases; }
    const QHash<QString, QString>& pastJobText() const { return m_pastJobText; }
    int peopleVersion() const { return m_peopleVersion; }
    const std::optional<LastSearch>& lastSearch() const { return m_lastSearch; }
    const QSet<QString>& pendingTrash() const { return m_pendingTrash; }
    bool searchTaskPending() const { return m_searchTaskPending; }
    const QStringList& cardOrder() const { return m_cards.cardOrder(); }

    // ---- Small operations for the views -----------------------------------
    qint64 visibleCount() const { return m_preview ? m_preview->visible : m_people.size() - m_hiddenCount; }
    // True while a non-name order waits for the detailed read.
    bool sortAwaitsFullRead() const;
    // True while the detailed read has not landed whole: the people are the
    // names pass's, all or some of them.
    bool holdsNamesOnly() const { return m_detailsPartial || (!m_people.isEmpty() && !m_people.first().detailed()); }
    QStringList accountNames(const Person& person) const;
    qint64 count(const QString& inAccount);
    // The duplicate groups among the people shown with details, hidden ones left out.
    QList<DuplicateGroup> duplicateGroups() const;
    void sort(SortOrder by);
    void showAll();
    void scrollToTop();
    // Whole milliseconds since a time on the list's clock, for logs and timings.
    using Clock = std::chrono::steady_clock;
    static qint64 millisSince(Clock::time_point start);

    // ---- Start-up and loading ----------------------------------------------
    // Shows the snapshot file, then loads, then watches the store.
    QCoro::Task<void> start() { return m_loader.start(); }
    // Runs a refresh or waits for one that starts after this call.
    QCoro::Task<void> load() { return m_loader.load(); }
    PeopleListLoader& loader() { return m_loader; }
    void apply(const AddressBookSnapshot& snapshot);
    // Writes the records to the snapshot file in the background, unless the
    // file read at launch already holds them and nothing else changed.
    void saveSnapshot();
    // True once a save found the file read at launch still current and left it.
    bool snapshotCurrent() const { return m_snapshotCurrent; }
    // The first screen as a snapshot's head keeps it: the first rows of the
    // order shown with nothing filtered, and the counts around them. Absent
    // while that order is not sorted yet.
    std::optional<SnapshotHead> firstScreen();
    // Shows a snapshot's head until the people it stands for are applied:
    // its rows, with the counts and headings of the whole list. False (and
    // nothing shown) when the list is sorted or filtered otherwise than the
    // head was.
    bool showFirstScreen(const SnapshotHead& head);
    // True while the people are a head's first rows only.
    bool showsFirstScreenOnly() const { return m_preview.has_value(); }

    // ---- Grouping ----------------------------------------------------------
    void applyRaw();
    // applyRaw() for a raw that differs from the one last applied only in the
    // records of the given cards (changed, added or removed): the people,
    // lookups, counts and sorted sections are patched where those cards
    // were and go, without regrouping or sorting the others. The result is
    // what applyRaw() gives.
    void applyRaw(const QSet<QString>& changedCards);
    std::optional<Person> person(const QString& id) const;
    QStringList cardIDs(const QString& of) const;
    QList<Person> cardRecords(const QString& of) const;
    static QList<Person> groupCards(const QList<Person>& records);

    // ---- Refetch and caches ------------------------------------------------
    // The card functions forward to the card cache; the list reads what it
    // lacks and tells cardsVersionChanged when cards are dropped.
    QCoro::Task<void> refetch(QStringList ids);
    void invalidateCards(const QStringList& ids);
    void clearCards(bool keepThumbnails);
    std::optional<ContactCard> cachedCard(const QString& id) const;
    QCoro::Task<std::optional<ContactCard>> card(QString id);
    void rememberCard(const ContactCard& card, const QString& id);
    void prefetchCards(const QStringList& ids);
    QStringList neighborIDs(const QString& of, int before, int after);
    CachedThumbnail cachedThumbnail(const QString& id) const;
    QCoro::Task<std::optional<QByteArray>> thumbnail(QString id);

    // ---- Sorting and sections (pure) ---------------------------------------
    static QList<Section> sections(const QList<Person>& people, SortOrder order);
    static QList<Section> grouped(const QList<Person>& people, const std::optional<SectionKey>& last,
                                  const std::function<SectionKey(const Person&)>& keyOf);
    static QList<Section> reversedSections(const QList<Section>& sections);
    static bool areaCodePrecedes(const Person& a, const Person& b);
    static std::optional<QString> zipKey(const Person& person);
    static bool zipPrecedes(const Person& a, const Person& b);
    // The order of people: sort key, then id (people never share an id).
    static bool peoplePrecede(const Person& a, const Person& b);
    // Takes the removed people out of one order's ascending sections and
    // puts the added ones in, giving what sections() gives for the changed
    // people. False when a removed person is not where the order puts it.
    static bool patchSections(QList<Section>& sections, SortOrder order, const QList<Person>& removed,
                              const QList<Person>& added);
    // Puts each new person in the place of the old one it replaces, in one
    // order's ascending sections, where the two sort alike in that order.
    // False, with nothing changed, when one of them would sort elsewhere or
    // the old one is not where the order puts it.
    static bool replaceInSections(QList<Section>& sections, SortOrder order,
                                  const QList<std::pair<Person, Person>>& swaps);

    // ---- The visible list --------------------------------------------------
    // Shows the people in the current order with the filters and the search
    // applied. A large list whose order the index lacks keeps what it shows
    // while that order is sorted off the GUI thread, and is rebuilt once the
    // order is in.
    void rebuild();
    // True while the order shown waits for its sort off the GUI thread.
    bool sortUnderWay() const { return m_sortsUnderWay.value(m_sortOrder, -1) == m_peopleVersion; }
    void setPastJobs(const QHash<QString, QList<PastJob>>& jobsBySolID);
    void setPastJobs(const QList<PastJob>& jobs, const QString& forSolID);

    // ---- Background sort index ---------------------------------------------
    void startIndexing();

    // ---- Errors and card order of the writing operations --------------------
    using MergeError = sol::MergeError;
    using CircleError = sol::CircleError;
    using StepError = sol::StepError;
    using MergeResult = sol::MergeResult;

    // One card per account: (kept, surplus), both in input order.
    static std::pair<QList<Person>, QList<Person>> splitByAccount(const QList<Person>& records);
    // Cards of unified contacts named in the order first, by their first
    // position there; the rest after them; card id breaks ties.
    static QList<CardRef> sortCardRefs(const QList<CardRef>& refs, const QStringList& order);
    static bool cardPrecedes(const CardRef& a, const CardRef& b, const QHash<QString, qsizetype>& positions);

    // ---- The writing operations ---------------------------------------------
    // Saving, circles, merging, accounts, photos and notes, moves and the
    // Trash: list.edits().moveToTrash(ids) and the like.
    PeopleListEdits& edits() { return m_edits; }
    const PeopleListEdits& edits() const { return m_edits; }
    // The app's account of the work under way: every write above opens an
    // entry in it while it runs; Quit and the last window's close wait on it.
    WorkUnderWay& work() { return m_work; }
    const WorkUnderWay& work() const { return m_work; }

    // The Trash store the app handed over (see PeopleListEdits::setTrash).
    const std::shared_ptr<ContactTrash>& trash() const { return m_trash; }
    // The Trash list, newest first (observed).
    const QList<TrashItem>& trashItems() const { return m_trashItems; }
    Q_SIGNAL void trashItemsChanged();

signals:
    void accessChanged();
    void peopleChanged();
    void accountsChanged();
    void sectionsChanged();
    void listIDChanged();
    void scrollToTopTokenChanged();
    void matchCountChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void actionErrorChanged();
    void timingsChanged();
    void searchTextChanged();
    void searchInputChanged();
    void accountFilterChanged();
    void showingHiddenChanged();
    void hiddenCountChanged();
    void circleCountsChanged();
    void circleFilterChanged();
    void sortOrderChanged();
    void descendingChanged();
    void headingsChanged();
    void headingFilterChanged();
    void byIDChanged();
    void indexChanged();
    void fullReadAtChanged();
    void cardsVersionChanged();
    void bulkProgressChanged();
    void showingTrashChanged();
    void trashProgressChanged();
    void statusNoticeChanged();

private:
    // Everything applyRaw() derives from raw, made where it may take long.
    struct Grouping
    {
        QList<Person> raw; // equal records share the values the list held
        QList<Person> people;
        bool samePeople = false;
        QHash<QString, Person> byID;
        QHash<QString, QString> groupOf;
        qint64 hidden = 0;
        QHash<ContactCircle, qint64> circles;
        std::optional<std::pair<SortOrder, QList<Section>>> sorted; // the order shown
    };
    // The lookups a batch of the detailed read is put into, and how many of
    // its cards took their place there (0: none, and the lookups are empty).
    struct DetailsPlaced
    {
        QList<Person> records;
        QList<Person> people;
        QHash<SortOrder, QList<Section>> index;
        QHash<QString, Person> byID;
        qsizetype placed = 0;
    };
    // Pure, for any thread: the batch's records in the places of the names
    // pass's ones they replace. Only a card still holding its names-pass
    // record, alone in its person and keeping its place in the list, is
    // placed; the others wait for the end of the read, which groups
    // everything again.
    static DetailsPlaced detailsInPlace(DetailsPlaced list, const QList<Person>& part,
                                        const QHash<QString, QString>& groupOf);
    // Pure: touches no state of the list, so it runs on any thread.
    static Grouping group(QList<Person> raw, const QHash<QString, Person>& oldByID, const QList<Person>& oldPeople,
                          std::optional<SortOrder> order);
    // The GUI-thread part of applyRaw(): takes over a grouping made when the
    // people were at the given version.
    void handOver(Grouping g, int peopleVersion);
    // The parts of applyRaw(changedCards) after the people: the lookups and
    // counts (`same`: no person changed), and the sorted sections held.
    void patchLookups(const QList<Person>& removed, const QList<Person>& after, bool same);
    void patchIndex(const QList<Person>& removed, const QList<Person>& after);
    // Steps of apply() before the records: token, time, accounts, filter.
    void applyHeader(const AddressBookSnapshot& snapshot);

    void logRebuild(Clock::time_point since);
    void applySections(const QList<Section>& shown);
    void startSearchTask();
    void commitSearch();
    QCoro::Task<void> runIndexing(quint64 generation, QList<Person> people, QSet<SortOrder> have);
    // For a large list: starts sorting the order off the GUI thread, unless
    // that sort of these people is already under way, and returns true; a
    // small list is sorted on the spot by the caller (false).
    bool sortOffThread(SortOrder order);
    QCoro::Task<void> runSort(SortOrder order, QList<Person> people, int peopleVersion);

    // Assigns an observable property and emits its signal when the value
    // really changed; true then, so that the caller runs the property's hook.
    template<typename T>
    bool assign(T& member, const std::type_identity_t<T>& value, void (PeopleList::*changed)())
    {
        if (member == value)
            return false;
        member = value;
        emit(this->*changed)();
        return true;
    }
    // knownSame: the caller has already compared the new people with the old.
    void setPeople(const QList<Person>& people, std::optional<bool> knownSame = std::nullopt);
    void setAccounts(const QList<Account>& accounts);
    void setSections(const QList<Section>& sections);
    void setMatchCount(qint64 count);
    void setHiddenCount(qint64 count);
    void setCircleCounts(const QHash<ContactCircle, qint64>& counts);
    void setHeadings(const QList<Heading>& headings);
    void setIndex(const QHash<SortOrder, QList<Section>>& index);
    void setFullReadAt(const std::optional<QDateTime>& at);
    // Runs the shared hook of sortOrder, descending, showingHidden and circleFilter.
    void orderOrViewChanged();

    // The counts of the whole list while only a snapshot head's rows are
    // applied; dropped with the next people assigned.
    struct Preview
    {
        QString order;
        bool descending = false;
        qint64 visible = 0;
        QList<Heading> headings;
    };
    bool previewShown() const;

    // ---- What the writing operations use of the list's own state ----------
    const std::shared_ptr<AddressBook>& addressBook() const override { return m_addressBook; }
    const SolLog& log() const override { return m_log; }
    QList<Person>& records() override { return m_records; }
    // Writers of raw outside a read (refetch, the optimistic circle and
    // hidden changes) name the cards they changed, so that a full read that
    // was already under way does not put the older records back.
    void noteRecordsChanged(const QStringList& cardIDs) override;
    // After a write deleted some of a person's cards (an account removed, a
    // move): each of those ids that no longer names a card is looked up as
    // the person of `to` from now on, so that a selection or an open page
    // holding the person's old id (its leading card) finds it again.
    void aliasGoneCards(const QStringList& cards, const QString& to) override;
    std::shared_ptr<ContactTrash>& trashStore() override { return m_trash; }
    QSet<QString>& trashPending() override { return m_pendingTrash; }
    void setBulkProgress(const std::optional<BulkProgress>& progress) override;
    void setTrashItems(const QList<TrashItem>& items) override;
    void setTrashProgress(const std::optional<TrashProgress>& progress) override;

    // ---- What the loader uses of the list's own state ------------------------
    // (addressBook(), log() and records() above serve it too.)
    const std::shared_ptr<SnapshotStore>& snapshotStore() const override { return m_cache; }
    const std::optional<QDateTime>& fullReadAt() const override { return m_fullReadAt; }
    void setAccess(AddressBookAccess access) override;
    void setIsLoading(bool loading) override;
    void setTimings(const Timings& timings) override;
    void setErrorMessage(const std::optional<QString>& message) override;
    void setHistoryToken(const std::optional<QByteArray>& token) override;
    void applyChanged(const AddressBookSnapshot& snapshot, const std::optional<QSet<QString>>& changedCards) override;
    QCoro::Task<void> applyOffThread(AddressBookSnapshot snapshot, std::function<QSet<QString>()> endOfRead) override;
    QCoro::Task<void> placeDetails(QList<Person> part, std::function<bool()> stillWanted) override;
    void rememberOnDisk(const QString& order, bool descending) override;
    void forgetOnDisk() override;

    // ---- The data --------------------------------------------------------------
    // Where the list reads and writes, and its log.
    std::shared_ptr<AddressBook> m_addressBook;
    std::shared_ptr<SnapshotStore> m_cache;
    SolLog m_log;

    // Observable state: the values behind the getters, each with its signal.
    AddressBookAccess m_access = AddressBookAccess::notDetermined;
    QList<Person> m_people;
    QList<Account> m_accounts;
    QList<Section> m_sections;
    int m_listID = 0;
    int m_scrollToTopToken = 0;
    qint64 m_matchCount = 0;
    bool m_isLoading = false; // observed: one refresh is reading now
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_actionError;
    std::optional<QString> m_statusNotice;
    // The newest work begun, and the newest begun when the notice was given.
    quint64 m_newestWork = 0;
    quint64 m_noticeWork = 0;
    Timings m_timings;
    QString m_searchText;
    QString m_searchInput;
    std::optional<QString> m_accountFilter;
    bool m_showingHidden = false;
    qint64 m_hiddenCount = 0;
    QHash<ContactCircle, qint64> m_circleCounts;
    std::optional<ContactCircle> m_circleFilter;
    SortOrder m_sortOrder = SortOrder::lastName;
    bool m_descending = false;
    QList<Heading> m_headings;
    std::optional<SectionKey> m_headingFilter;
    std::optional<Preview> m_preview;

    // The search: the typed text's pause before it applies, and the last result to narrow.
    bool m_searchTaskPending = false;
    QTimer m_searchTimer;
    std::optional<LastSearch> m_lastSearch;

    // Records and lookups: every card's record, and what the people and searches derive from them.
    QList<Person> m_records;
    QHash<QString, Person> m_byID;
    QHash<QString, QString> m_groupOf;
    QHash<QString, QString> m_aliases;
    int m_peopleVersion = 0;
    QHash<QString, QString> m_pastJobText;    // solID -> folded former-job text
    QHash<QString, QByteArray> m_pastJobUtf8; // the same as UTF-8, for matching
    int m_pastJobsVersion = 0;
    QHash<QString, qint64> m_accountCounts;
    CardCache m_cards;

    // What the reads left: the history to follow and the time of the last
    // full read. Some records may be the detailed read's, taken before it
    // ended, and the others still the names pass's: the list then counts as
    // holding names only.
    bool m_detailsPartial = false;
    std::optional<QByteArray> m_historyToken;
    std::optional<QDateTime> m_fullReadAt;
    // What the snapshot file read at launch holds, until the first save: the
    // records as the list holds them (shared, so that any change to them
    // tells), the header and the head's order.
    struct OnDisk
    {
        QList<Person> records;
        QList<Account> accounts;
        std::optional<QByteArray> historyToken;
        std::optional<QDateTime> fullReadAt;
        QString order;
        bool descending = false;
    };
    std::optional<OnDisk> m_onDisk;
    bool m_snapshotCurrent = false;

    // The background index: each order's sections, sorted off the GUI thread.
    QHash<SortOrder, QList<Section>> m_index;
    QHash<SortOrder, int> m_sortsUnderWay; // order -> the people version it sorts
    quint64 m_indexGeneration = 0;
    quint64 m_indexDone = 0; // the generation whose sort last ended
    std::shared_ptr<std::atomic<quint64>> m_latestIndexGeneration;
    bool m_indexingDeferred = false;

    // The loader, the writing operations, and a bulk write's progress.
    WorkUnderWay m_work;
    PeopleListLoader m_loader{*this, *this};
    PeopleListEdits m_edits{*this, *this};
    std::optional<BulkProgress> m_bulkProgress;

    // Trash: the store, its list, and the people on their way into it.
    std::shared_ptr<ContactTrash> m_trash;
    QList<TrashItem> m_trashItems;
    bool m_showingTrash = false;
    QSet<QString> m_pendingTrash;
    std::optional<TrashProgress> m_trashProgress;
};

// Stable sort of people by a rank (smaller first), then a text key, then a
// second text key, texts by code point. The first characters of the key are
// packed into one integer beside each person, so most comparisons read no
// text and touch no person.
void sortPeople(QList<Person>& people, const QString& (Person::*key)() const,
                const QString& (Person::*thenKey)() const = nullptr, int (*rank)(const Person&) = nullptr);

} // namespace sol
