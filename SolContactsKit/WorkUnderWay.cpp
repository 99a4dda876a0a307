#include "SolContactsKit/WorkUnderWay.h"

#include <QLocale>
#include <algorithm>
#include <exception>
#include <utility>

namespace sol {

// ---- Job --------------------------------------------------------------------

WorkUnderWay::Job::Job(WorkUnderWay* account, quint64 id)
    : m_account(account), m_id(id), m_uncaught(std::uncaught_exceptions())
{
}

WorkUnderWay::Job::Job(Job&& other) noexcept
    : m_account(std::exchange(other.m_account, nullptr)), m_id(std::exchange(other.m_id, 0)),
      m_uncaught(other.m_uncaught)
{
}

WorkUnderWay::Job& WorkUnderWay::Job::operator=(Job&& other) noexcept
{
    if (this != &other) {
        finish(false);
        m_account = std::exchange(other.m_account, nullptr);
        m_id = std::exchange(other.m_id, 0);
        m_uncaught = other.m_uncaught;
    }
    return *this;
}

WorkUnderWay::Job::~Job()
{
    // Ended by an exception on its way out of the work: the work failed.
    finish(std::uncaught_exceptions() > m_uncaught);
}

void WorkUnderWay::Job::finish(bool failed)
{
    const quint64 id = std::exchange(m_id, 0);
    if (id && m_account)
        m_account->close(id, failed);
    m_account = nullptr;
}

void WorkUnderWay::Job::setProgress(qint64 done, qint64 total)
{
    if (m_id && m_account)
        m_account->progress(m_id, done, total);
}

bool WorkUnderWay::Job::stopAsked() const
{
    return m_id && m_account && m_account->stopAsked(m_id);
}

void WorkUnderWay::Job::fail()
{
    finish(true);
}

void WorkUnderWay::Job::end()
{
    finish(false);
}

// ---- The account ------------------------------------------------------------

WorkUnderWay::WorkUnderWay(QObject* parent) : QObject(parent) {}

WorkUnderWay::~WorkUnderWay() = default;

WorkUnderWay::Job WorkUnderWay::begin(QString what, Steps steps)
{
    const quint64 id = ++m_next;
    m_entries.append({id, std::move(what), steps, std::nullopt, false});
    emit changed();
    return Job(this, id);
}

void WorkUnderWay::close(quint64 id, bool failed)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [id](const Entry& entry) { return entry.id == id; });
    if (it == m_entries.end())
        return;
    m_entries.erase(it);
    if (failed)
        ++m_failures;
    emit changed();
    if (m_entries.isEmpty())
        emit settled();
}

void WorkUnderWay::progress(quint64 id, qint64 done, qint64 total)
{
    for (Entry& entry : m_entries)
        if (entry.id == id) {
            entry.progress = std::pair(done, total);
            emit changed();
            return;
        }
}

bool WorkUnderWay::stopAsked(quint64 id) const
{
    for (const Entry& entry : m_entries)
        if (entry.id == id)
            return entry.stopAsked;
    return false;
}

bool WorkUnderWay::askToStop()
{
    bool any = false;
    for (Entry& entry : m_entries)
        if (entry.steps == Steps::whole) {
            entry.stopAsked = true;
            any = true;
        }
    if (any)
        emit changed();
    return any;
}

bool WorkUnderWay::canStop() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [](const Entry& entry) { return entry.steps == Steps::whole && !entry.stopAsked; });
}

void WorkUnderWay::setLeaving(const std::optional<QString>& verb)
{
    if (m_leaving == verb)
        return;
    m_leaving = verb;
    emit changed();
}

void WorkUnderWay::setAwaiting(const QString& clause)
{
    if (m_awaiting == clause)
        return;
    m_awaiting = clause;
    emit changed();
}

QString WorkUnderWay::waitingText() const
{
    if (!m_leaving)
        return {};
    if (m_entries.isEmpty())
        return m_awaiting.isEmpty() ? QString() : tr("%1 when %2").arg(*m_leaving, m_awaiting);
    // The oldest work is the one the user asked for first and waits for
    // most; the writes it runs inside come and go under it.
    const Entry& lead = m_entries.first();
    QString text = tr("%1 when %2 ends").arg(*m_leaving, lead.what);
    if (lead.progress) {
        const QLocale locale;
        text += tr(": %1 of %2").arg(locale.toString(lead.progress->first), locale.toString(lead.progress->second));
    }
    if (lead.stopAsked)
        text += tr(" (stopping after this one)");
    return text;
}

QString WorkUnderWay::describe(const Entry& entry)
{
    if (!entry.progress)
        return entry.what;
    const QLocale locale;
    return tr("%1 (%2 of %3)")
        .arg(entry.what, locale.toString(entry.progress->first), locale.toString(entry.progress->second));
}

} // namespace sol
