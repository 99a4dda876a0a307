// The list model's state: observable properties, their change hooks, and the
// small synchronous operations the views call.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/Activity.h"

#include <QMetaObject>

namespace sol {

PeopleList::PeopleList(std::shared_ptr<AddressBook> addressBook, std::shared_ptr<SnapshotStore> cache, QObject* parent)
    : QObject(parent), m_addressBook(std::move(addressBook)), m_cache(std::move(cache)),
      m_log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("list")),
      m_latestIndexGeneration(std::make_shared<std::atomic<quint64>>(0))
{
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setTimerType(Qt::PreciseTimer);
    m_searchTimer.setInterval(30);
    connect(&m_searchTimer, &QTimer::timeout, this, &PeopleList::commitSearch);

    m_access = m_addressBook->access();

    // A write begun after a notice was given is the one the status line
    // tells of next: the notice of an earlier write, maybe of someone else,
    // goes.
    connect(&m_work, &WorkUnderWay::changed, this, [this] {
        // Starts from the value held, so the maximum does not fall when entries leave the list. A
        // notice given while the newest id was 4 stays when entry 4 ends and goes when entry 5
        // appears.
        quint64 newest = m_newestWork;
        for (const WorkUnderWay::Entry& entry : m_work.entries())
            newest = std::max(newest, entry.id);
        m_newestWork = newest;
        if (m_statusNotice && m_newestWork > m_noticeWork)
            setStatusNotice(std::nullopt);
    });
}

// A null cache becomes a null store, not a store wrapped around a null pointer.
PeopleList::PeopleList(std::shared_ptr<AddressBook> addressBook, SnapshotCache* cache, QObject* parent)
    : PeopleList(std::move(addressBook), cache ? std::make_shared<SnapshotCacheStore>(cache) : nullptr, parent)
{
}

PeopleList::~PeopleList()
{
    // A superseded background sort stops at its next order.
    m_latestIndexGeneration->store(0);
}

qint64 PeopleList::millisSince(Clock::time_point start)
{
    // The cast cuts off fractions: 1.9 ms counts as 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// ---- Setters of the observable properties ---------------------------------

void PeopleList::setAccess(AddressBookAccess access)
{
    assign(m_access, access, &PeopleList::accessChanged);
}

void PeopleList::setPeople(const QList<Person>& people, std::optional<bool> knownSame)
{
    // Compared before the assignment below overwrites the old people. A caller that passes
    // knownSame spares the comparison of the two whole lists.
    const bool changed = !knownSame.value_or(m_people == people);
    m_people = people;
    // Dropped before the signal, so that a slot asking for visibleCount() gets a count from the
    // people now held and not the one from the snapshot's head.
    m_preview.reset();
    if (changed)
        emit peopleChanged();
    // The hook runs on every assignment: counts belong to the old people.
    m_accountCounts.clear();
    // sortUnderWay() compares this number with the one a sort was started for, so a sort of the
    // earlier people no longer counts as under way.
    ++m_peopleVersion;
}

void PeopleList::setAccounts(const QList<Account>& accounts)
{
    assign(m_accounts, accounts, &PeopleList::accountsChanged);
}

void PeopleList::setSections(const QList<Section>& sections)
{
    assign(m_sections, sections, &PeopleList::sectionsChanged);
}

void PeopleList::setMatchCount(qint64 count)
{
    assign(m_matchCount, count, &PeopleList::matchCountChanged);
}

void PeopleList::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
    // Indexing put off during a refresh is started here, once the flag is already down and its
    // signal sent.
    if (!loading && m_indexingDeferred)
        startIndexing();
}

void PeopleList::setErrorMessage(const std::optional<QString>& message)
{
    assign(m_errorMessage, message, &PeopleList::errorMessageChanged);
}

void PeopleList::setTimings(const Timings& timings)
{
    assign(m_timings, timings, &PeopleList::timingsChanged);
}

void PeopleList::setHiddenCount(qint64 count)
{
    assign(m_hiddenCount, count, &PeopleList::hiddenCountChanged);
}

void PeopleList::setCircleCounts(const QHash<ContactCircle, qint64>& counts)
{
    assign(m_circleCounts, counts, &PeopleList::circleCountsChanged);
}

void PeopleList::setHeadings(const QList<Heading>& headings)
{
    assign(m_headings, headings, &PeopleList::headingsChanged);
}

void PeopleList::setIndex(const QHash<SortOrder, QList<Section>>& index)
{
    assign(m_index, index, &PeopleList::indexChanged);
}

void PeopleList::setHistoryToken(const std::optional<QByteArray>& token)
{
    // A plain assignment, as the token has no change signal.
    m_historyToken = token;
}

void PeopleList::setFullReadAt(const std::optional<QDateTime>& at)
{
    assign(m_fullReadAt, at, &PeopleList::fullReadAtChanged);
}

void PeopleList::setActionError(const std::optional<QString>& message)
{
    // The signal needs a changed text, the log line below does not: the same error shown twice in
    // a row is logged twice.
    const bool changed = m_actionError != message;
    m_actionError = message;
    if (changed)
        emit actionErrorChanged();
    if (message)
        m_log.error(QStringLiteral("shown to user: ") + *message);
}

void PeopleList::setStatusNotice(const std::optional<QString>& notice)
{
    // Stamped even when the text stays the same, so a repeated notice counts as given now and is
    // cleared only by work newer than this.
    m_noticeWork = m_newestWork;
    if (assign(m_statusNotice, notice, &PeopleList::statusNoticeChanged) && notice)
        m_log.log(QStringLiteral("status notice: ") + *notice);
}

void PeopleList::setSearchText(const QString& text)
{
    if (!assign(m_searchText, text, &PeopleList::searchTextChanged))
        return;
    // Text set directly, as showAll() does, is carried over to the typed input, so the two do not
    // disagree.
    if (m_searchInput != text)
        setSearchInput(text);
    rebuild();
}

void PeopleList::setSearchInput(const QString& text)
{
    if (!assign(m_searchInput, text, &PeopleList::searchInputChanged))
        return;
    startSearchTask();
}

void PeopleList::setAccountFilter(const std::optional<QString>& accountID)
{
    if (!assign(m_accountFilter, accountID, &PeopleList::accountFilterChanged))
        return;
    rebuild();
}

void PeopleList::orderOrViewChanged()
{
    // A heading picked under the old order or view need not exist in the new one. If one was set,
    // this call already rebuilds and scrolls; the two calls below serve the case where none was.
    setHeadingFilter(std::nullopt);
    rebuild();
    scrollToTop();
}

void PeopleList::setShowingHidden(bool showing)
{
    if (!assign(m_showingHidden, showing, &PeopleList::showingHiddenChanged))
        return;
    orderOrViewChanged();
}

void PeopleList::setCircleFilter(std::optional<ContactCircle> circle)
{
    if (!assign(m_circleFilter, circle, &PeopleList::circleFilterChanged))
        return;
    orderOrViewChanged();
}

void PeopleList::setSortOrder(SortOrder order)
{
    // Opened ahead of the assignment, so the scope lasts through the signal's slots, the rebuild
    // and the scroll, until the method returns.
    const ActivityScope sorting(QStringLiteral("sort"));
    if (!assign(m_sortOrder, order, &PeopleList::sortOrderChanged))
        return;
    orderOrViewChanged();
}

void PeopleList::setDescending(bool descending)
{
    const ActivityScope sorting(QStringLiteral("sort"));
    if (!assign(m_descending, descending, &PeopleList::descendingChanged))
        return;
    orderOrViewChanged();
}

void PeopleList::setHeadingFilter(const std::optional<SectionKey>& key)
{
    // Copied because assign() overwrites the member, and the log line names both the old and the
    // new heading.
    const std::optional<SectionKey> old = m_headingFilter;
    if (!assign(m_headingFilter, key, &PeopleList::headingFilterChanged))
        return;
    auto named = [](const std::optional<SectionKey>& k) { return k ? k->title() : QStringLiteral("all"); };
    m_log.log(QStringLiteral("heading filter: %1 -> %2").arg(named(old), named(key)));
    rebuild();
    scrollToTop();
}

void PeopleList::setShowingTrash(bool showing)
{
    // Runs no hook: the sections, filters and scroll position stay as they are while the Trash is
    // shown.
    assign(m_showingTrash, showing, &PeopleList::showingTrashChanged);
}

// ---- Small operations --------------------------------------------------------

bool PeopleList::sortAwaitsFullRead() const
{
    // The two name orders can be sorted from what the names pass reads, so they do not wait.
    if (m_sortOrder == SortOrder::lastName || m_sortOrder == SortOrder::firstName)
        return false;
    return holdsNamesOnly();
}

QStringList PeopleList::accountNames(const Person& person) const
{
    QStringList names;
    // Walks the accounts rather than the person's ids, so the names follow the order of m_accounts
    // and an id without a known account is left out.
    for (const Account& account : m_accounts) {
        if (person.accountIDs().contains(account.id))
            names.append(account.name);
    }
    return names;
}

qint64 PeopleList::count(const QString& inAccount)
{
    // Each account is counted on first request and kept until setPeople() clears the counts; a
    // count of zero is kept too. A person with cards in two accounts counts once in each.
    const auto cached = m_accountCounts.constFind(inAccount);
    if (cached != m_accountCounts.cend())
        return *cached;
    qint64 n = 0;
    for (const Person& p : std::as_const(m_people)) {
        if (!p.hidden() && p.accountIDs().contains(inAccount))
            ++n;
    }
    m_accountCounts.insert(inAccount, n);
    return n;
}

QList<DuplicateGroup> PeopleList::duplicateGroups() const
{
    QList<Person> candidates;
    candidates.reserve(m_people.size());
    for (const Person& p : m_people) {
        if (!p.hidden() && p.detailed())
            candidates.append(p);
    }
    return Duplicates::groups(candidates);
}

void PeopleList::sort(SortOrder by)
{
    if (by == m_sortOrder) {
        // A change in place: the direction flips and always notifies.
        m_descending = !m_descending;
        emit descendingChanged();
        orderOrViewChanged();
        return;
    }
    // A newly chosen order starts ascending; setSortOrder() alone would keep the direction. Coming
    // from a descending order, this call first rebuilds the old order ascending, then the next one
    // rebuilds in the new order.
    setDescending(false);
    setSortOrder(by);
}

void PeopleList::showAll()
{
    // Each setter returns early when its value is already the default, and otherwise runs its own
    // hook. The scroll at the end is therefore asked for separately, so the list goes to the top
    // even when no filter was set.
    setShowingHidden(false);
    setShowingTrash(false);
    setCircleFilter(std::nullopt);
    setAccountFilter(std::nullopt);
    setHeadingFilter(std::nullopt);
    setSearchText(QString());
    scrollToTop();
}

void PeopleList::scrollToTop()
{
    // A counter rather than a flag, so that a second request in a row is still a new value to the
    // views watching it.
    ++m_scrollToTopToken;
    emit scrollToTopTokenChanged();
}

} // namespace sol
