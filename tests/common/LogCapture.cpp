/*
 * Sends each Qt log message along a chain of live captures, newest first, until one keeps it. One
 * mutex guards the chain and the kept lines. Captures must go in the reverse order of their
 * making, since each destructor simply steps back to the capture outside it.
 */
#include "tests/common/LogCapture.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace sol::test {

namespace {
// Guards the chain of captures and every capture's lines.
QMutex chainMutex;
LogCapture* newest = nullptr;
} // namespace

LogCapture::LogCapture(const QByteArray& logger) : m_suffix(logger.isEmpty() ? QByteArray() : "." + logger)
{
    QMutexLocker lock(&chainMutex);
    m_outer = std::exchange(newest, this);
    // Still under the lock, so a message from another thread waits in handle() until m_previous is
    // set.
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&chainMutex);
    qInstallMessageHandler(m_previous);
    newest = m_outer;
}

bool LogCapture::keeps(const char* category) const
{
    // For the logger "list" the suffix is ".list": "app.list" matches, while "app.checklist" and a
    // bare "list" do not.
    return m_suffix.isEmpty() || (category && QByteArray(category).endsWith(m_suffix));
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler passOn = nullptr;
    {
        QMutexLocker lock(&chainMutex);
        for (LogCapture* c = newest; c; c = c->m_outer) {
            if (c->keeps(context.category)) {
                c->m_lines.append({type, QString::fromUtf8(context.category), message});
                return;
            }
            // An inner capture's m_previous can be handle() itself, which would walk the chain
            // again; the outermost one's leads out of it.
            if (!c->m_outer)
                passOn = c->m_previous;
        }
    }
    // Called after the lock is released, so the other handler does not run under the mutex.
    if (passOn)
        passOn(type, context, message);
}

QList<LogCapture::Line> LogCapture::lines() const
{
    QMutexLocker lock(&chainMutex);
    return m_lines;
}

QStringList LogCapture::messages() const
{
    QStringList out;
    for (const Line& l : lines())
        out.append(l.message);
    return out;
}

QStringList LogCapture::starting(const QString& prefix) const
{
    QStringList out;
    for (const QString& m : messages()) {
        if (m.startsWith(prefix))
            out.append(m);
    }
    return out;
}

bool LogCapture::contains(const QString& text) const
{
    // Kept in a local because begin() and end() must come from the same list, and each call of
    // messages() builds a new one.
    const QStringList all = messages();
    return std::any_of(all.begin(), all.end(), [&](const QString& m) { return m.contains(text); });
}

QList<LogCapture::Line> LogCapture::take()
{
    QMutexLocker lock(&chainMutex);
    // Reading and emptying under one lock means that a message arriving meanwhile is either taken
    // now or kept for the next call.
    return std::exchange(m_lines, {});
}

void LogCapture::clear()
{
    take();
}

} // namespace sol::test
