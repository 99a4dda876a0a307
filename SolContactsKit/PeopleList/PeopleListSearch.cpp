// The visible list: filters, search with its narrowing cache, headings, the
// 30 ms search debounce and the former-job text the search also matches.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/Model/Fold.h"
#include "SolContactsKit/Model/SearchQuery.h"
#include "SolContactsKit/Model/UnicodeText.h"

namespace sol {

// Computes what the list shows from the sorted sections, the filters and the search text. Each
// path that produces a list sets the match count first and then calls applySections(), which may
// replace that count with one for the preview or the chosen heading.
void PeopleList::rebuild()
{
    const Clock::time_point started = Clock::now();
    if (sortAwaitsFullRead()) {
        setMatchCount(0);
        applySections({});
        logRebuild(started);
        return;
    }

    auto cached = m_index.constFind(m_sortOrder);
    if (cached == m_index.cend()) {
        // What shows stays until the sort is back with its own rebuild.
        if (sortOffThread(m_sortOrder))
            return;
        // Sections are cached per sort order and always ascending. The descending form is made
        // from a copy below, so one entry serves both directions.
        cached = m_index.insert(m_sortOrder, sections(m_people, m_sortOrder));
        emit indexChanged();
    }
    QList<Section> ordered = *cached;
    if (m_descending)
        ordered = reversedSections(ordered);

    const QString q = text::trimmedSpaces(m_searchText).toString();
    // With nothing to filter, the sorted sections are shown as they are. The hidden count has to
    // be zero, because this path would otherwise show hidden people.
    if (q.isEmpty() && !m_accountFilter && !m_circleFilter && m_hiddenCount == 0 && !m_showingHidden
        && m_pendingTrash.isEmpty()) {
        setMatchCount(m_people.size());
        applySections(ordered);
        logRebuild(started);
        return;
    }

    const SearchQuery query(q);
    // A saved search result is reused only under an equal key. The version numbers make it stale:
    // setPastJobs() raises one of them, so new job texts are searched from the whole list again.
    const QString key = QStringList{rawValue(m_sortOrder),
                                    m_descending ? QStringLiteral("true") : QStringLiteral("false"),
                                    QString::number(m_pendingTrash.size()),
                                    m_accountFilter.value_or(QString()),
                                    QString::number(m_circleFilter ? rawValue(*m_circleFilter) : 0),
                                    m_showingHidden ? QStringLiteral("true") : QStringLiteral("false"),
                                    QString::number(m_peopleVersion),
                                    QString::number(m_pastJobsVersion)}
                            .join(QLatin1Char('|'));
    const QString folded = fold(q);

    const QList<Section>* base = &ordered;
    // Typing on narrows the last result: after "an", the text "ann" searches only the people found
    // for "an", while "bn" or "a" starts from the whole list. This relies on whoever matches the
    // longer text also matching its beginning.
    if (m_lastSearch && m_lastSearch->key == key && !m_lastSearch->query.isEmpty()
        && folded.startsWith(m_lastSearch->query))
        base = &m_lastSearch->sections;

    const bool withJobs = !query.wholeBytes.isEmpty() && !m_pastJobUtf8.isEmpty();

    QList<Section> kept;
    qint64 matches = 0;
    for (const Section& section : *base) {
        QList<Person> people;
        for (const Person& p : section.people) {
            // The two views exclude each other: showing hidden people leaves out the visible ones.
            if (p.hidden() != m_showingHidden)
                continue;
            if (!m_pendingTrash.isEmpty() && m_pendingTrash.contains(p.id()))
                continue;
            if (m_circleFilter && p.circle() != m_circleFilter)
                continue;
            if (m_accountFilter && !p.accountIDs().contains(*m_accountFilter))
                continue;
            std::optional<QByteArrayView> extraText;
            // Former jobs are stored by identity, so a person without one is matched on the record
            // alone.
            if (withJobs && p.solID()) {
                const auto it = m_pastJobUtf8.constFind(*p.solID());
                if (it != m_pastJobUtf8.cend())
                    extraText = QByteArrayView(*it);
            }
            if (!p.matches(query, extraText))
                continue;
            people.append(p);
        }
        // Sections left without people are dropped, so no empty heading appears.
        if (!people.isEmpty()) {
            matches += people.size();
            kept.append(Section{section.key, std::move(people)});
        }
    }
    setMatchCount(matches);
    // Assigned only after the loop, as base may point into the old value. The heading filter is
    // applied later and is not part of this result, so it needs no place in the key.
    m_lastSearch = LastSearch{key, folded, kept};
    applySections(kept);
    logRebuild(started);
}

void PeopleList::applySections(const QList<Section>& shown)
{
    // Raised on every call, even if the same people are shown again.
    ++m_listID;
    emit listIDChanged();

    QList<Heading> headings;
    if (previewShown()) {
        // Only the first rows are here: the rest of the list is counted by the head.
        headings = m_preview->headings;
        setMatchCount(m_preview->visible);
    } else {
        // Headings are counted before the heading filter, so the others stay listed while one is
        // chosen. For A with 3, B with 2 and the filter B, both headings remain, only B is shown,
        // and the match count becomes 2.
        headings.reserve(shown.size());
        for (const Section& s : shown)
            headings.append(Heading{s.key, s.people.size()});
    }
    setHeadings(headings);

    if (!m_headingFilter) {
        setSections(shown);
        return;
    }
    QList<Section> only;
    for (const Section& s : shown) {
        if (s.key == *m_headingFilter)
            only.append(s);
    }
    setSections(only);
    setMatchCount(only.isEmpty() ? 0 : only.first().people.size());
}

// The preview fits only the order and direction it was made for, with no search or filter on. It
// looks at the committed search text, so typing does not end it until commitSearch() has run.
bool PeopleList::previewShown() const
{
    return m_preview && m_preview->order == rawValue(m_sortOrder) && m_preview->descending == m_descending
           && text::trimmedSpaces(m_searchText).isEmpty() && !m_accountFilter && !m_circleFilter && !m_showingHidden
           && !m_headingFilter && m_pendingTrash.isEmpty();
}

void PeopleList::logRebuild(Clock::time_point since)
{
    const qint64 ms = millisSince(since);
    if (!m_searchText.isEmpty()) {
        // Searches are logged however short they are; other rebuilds only from 8 ms on.
        m_log.log(QStringLiteral("search \"%1\": %2 ms, %3 matches").arg(m_searchText).arg(ms).arg(m_matchCount));
    } else if (ms >= 8) {
        m_log.log(QStringLiteral("slow rebuild (%1): %2 ms for %3 people")
                      .arg(rawValue(m_sortOrder))
                      .arg(ms)
                      .arg(m_people.size()));
    }
}

void PeopleList::startSearchTask()
{
    // Further typing does not restart the timer, so steady typing cannot put off the search. With
    // "a" at 0 ms and "an" at 20 ms, one search for "an" runs at 30 ms.
    if (m_searchTaskPending)
        return;
    m_searchTaskPending = true;
    m_searchTimer.start();
}

void PeopleList::commitSearch()
{
    // Cleared first, so that the next input can start a new wait. The text is read now and not
    // when the timer started, and typing that returned to the old text causes no search.
    m_searchTaskPending = false;
    if (m_searchText != m_searchInput)
        setSearchText(m_searchInput);
}

// Replaces the job texts of everyone; identities absent from the argument lose theirs. The text
// and its UTF-8 form must always change together, as the search reads only the latter.
void PeopleList::setPastJobs(const QHash<QString, QList<PastJob>>& jobsBySolID)
{
    QHash<QString, QString> text;
    QHash<QString, QByteArray> utf8;
    text.reserve(jobsBySolID.size());
    utf8.reserve(jobsBySolID.size());
    for (auto it = jobsBySolID.cbegin(); it != jobsBySolID.cend(); ++it) {
        const QString folded = PastJob::searchText(it.value());
        text.insert(it.key(), folded);
        utf8.insert(it.key(), folded.toUtf8());
    }
    m_pastJobText = std::move(text);
    m_pastJobUtf8 = std::move(utf8);
    ++m_pastJobsVersion;
    // Job texts affect only searches, so without a search text the visible list needs no rebuild.
    if (!m_searchText.isEmpty())
        rebuild();
}

void PeopleList::setPastJobs(const QList<PastJob>& jobs, const QString& forSolID)
{
    // An empty list removes the entries, leaving no empty text behind for this identity.
    if (jobs.isEmpty()) {
        m_pastJobText.remove(forSolID);
        m_pastJobUtf8.remove(forSolID);
    } else {
        const QString folded = PastJob::searchText(jobs);
        m_pastJobText.insert(forSolID, folded);
        m_pastJobUtf8.insert(forSolID, folded.toUtf8());
    }
    ++m_pastJobsVersion;
    if (!m_searchText.isEmpty())
        rebuild();
}

} // namespace sol
