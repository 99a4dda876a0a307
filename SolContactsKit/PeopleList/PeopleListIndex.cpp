// The background sort index: after every new list of people, the orders the
// index lacks are sorted on a low-priority thread, so that switching the
// order later only reverses and filters.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "Platform/Parallel.h"
#include "SolContactsKit/Tasks.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace sol {

namespace {

using SortIndex = QHash<PeopleList::SortOrder, QList<PeopleList::Section>>;

} // namespace

void PeopleList::startIndexing()
{
    // A new generation supersedes the task before it: its result is dropped
    // and its background work stops at the next order.
    const quint64 generation = ++m_indexGeneration;
    m_latestIndexGeneration->store(generation);
    // While the launch or a refresh loads, every list applied is soon
    // replaced, and the cores are wanted by the read: the other orders are
    // sorted once the load has ended. The order shown is sorted with its
    // people, and one picked meanwhile is sorted on its own.
    if (m_isLoading || m_loader.starting()) {
        m_indexingDeferred = true;
        return;
    }
    m_indexingDeferred = false;

    QSet<SortOrder> have;
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it)
        have.insert(it.key());
    // An order already being sorted for these people comes from that sort.
    for (auto it = m_sortsUnderWay.cbegin(); it != m_sortsUnderWay.cend(); ++it)
        if (it.value() == m_peopleVersion)
            have.insert(it.key());
    tasks::detach(runIndexing(generation, m_people, have), m_log, QStringLiteral("index"));
}

QCoro::Task<void> PeopleList::runIndexing(quint64 generation, QList<Person> people, QSet<SortOrder> have)
{
    QPointer<PeopleList> self(this);
    const Clock::time_point started = Clock::now();
    std::shared_ptr<std::atomic<quint64>> latest = m_latestIndexGeneration;

    // The people go with the work, so that a superseded list is released there.
    QFuture<SortIndex> future = QtConcurrent::run(&tasks::utility(),
                                                  [people = std::move(people), have, generation, latest] {
                                                      SortIndex computed;
                                                      for (SortOrder order : allSortOrders()) {
                                                          if (have.contains(order))
                                                              continue;
                                                          if (latest->load() != generation || stopRequested())
                                                              break;
                                                          computed.insert(order, PeopleList::sections(people, order));
                                                      }
                                                      return computed;
                                                  });
    SortIndex computed = co_await future;

    if (!self || self->m_indexGeneration != generation) {
        // A superseded result may hold the last references to a whole list
        // of people: it is released on the pool, not on the GUI thread.
        tasks::utility().start([computed = std::move(computed)]() mutable { computed.clear(); });
        co_return;
    }
    self->m_indexDone = generation;
    bool added = false;
    bool shownAdded = false;
    for (auto it = computed.cbegin(); it != computed.cend(); ++it) {
        if (!self->m_index.contains(it.key())) {
            self->m_index.insert(it.key(), it.value());
            added = true;
            shownAdded = shownAdded || it.key() == self->m_sortOrder;
        }
    }
    if (added)
        emit self->indexChanged();
    self->m_log.log(QStringLiteral("index: %1 sorts in %2 ms").arg(computed.size()).arg(millisSince(started)));
    // The order shown may still be waiting on a sort of its own: the index
    // brought it first, so it is shown now rather than when that sort lands.
    if (shownAdded)
        self->rebuild();
}

} // namespace sol
