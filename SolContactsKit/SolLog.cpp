#include "SolContactsKit/SolLog.h"
#include "Platform/XdgDirs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

namespace sol {
namespace {

constexpr qint64 rotationSize = 5'000'000;
constexpr const char* queueName = "com.tirnakel.solcontacts.applog";

QString escapeLineBreaks(const QString& message)
{
    if (!message.contains(QLatin1Char('\n')) && !message.contains(QLatin1Char('\r')))
        return message;
    QString out = message;
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return out;
}

QString defaultFolder()
{
    return xdg::stateHome() + QStringLiteral("/SolContacts");
}

struct Entry
{
    qint64 msecs;
    QString category;
    QString message;
};

void appendLine(const QString& folder, const Entry& e)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(e.msecs).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    const QByteArray bytes = (time + QStringLiteral(" [") + e.category + QStringLiteral("] ")
                              + escapeLineBreaks(e.message) + QLatin1Char('\n'))
                                 .toUtf8();

    const QString path = folder + QStringLiteral("/app.log");
    const QFileInfo info(path);
    if (info.exists() && info.size() > rotationSize) {
        // Only one older generation is kept; failures leave the big file in
        // place and the line is appended to it.
        const QString older = path + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(path, older);
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(bytes);
}

// The serial queue of appends: one thread, one line after another, in the
// order the calls reached it.
class Writer
{
public:
    static Writer& instance()
    {
        // Never destroyed: the exit handlers below drain it, and nothing can
        // log into a destroyed object from another static destructor.
        static Writer* const writer = new Writer;
        return *writer;
    }

    void enqueue(Entry e)
    {
        std::unique_lock lock(m_mutex);
        if (m_stopped) {
            // After shutdown there is no thread left: write in place so
            // that late lines still reach the file in order.
            appendLine(folderLocked(), e);
            return;
        }
        m_queue.push_back(std::move(e));
        m_wake.notify_one();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_stopped || (m_queue.empty() && !m_busy); });
    }

    QString folder()
    {
        std::lock_guard lock(m_mutex);
        return folderLocked();
    }

    void setFolder(const QString& folder)
    {
        flush();
        std::lock_guard lock(m_mutex);
        m_folder = folder;
        m_folderMade = false;
    }

    // Writes what is queued and ends the thread; later lines are written
    // synchronously by enqueue().
    void shutdown()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped)
                return;
            m_stopping = true;
            m_wake.notify_one();
        }
        m_thread->wait();
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_idle.notify_all();
    }

private:
    Writer()
    {
        // Touch the date formatting and file machinery first, so that Qt's
        // own statics outlive the exit handler registered below, which still
        // formats and writes lines.
        (void)QDateTime::fromMSecsSinceEpoch(0).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
        (void)QFileInfo(QDir::tempPath()).exists();

        m_thread = QThread::create([this] { run(); });
        m_thread->setObjectName(QLatin1String(queueName));
        m_thread->start(QThread::LowPriority);

        // With an application object, lines are written while it is torn
        // down; without one (or after it), at process exit.
        qAddPostRoutine([] { Writer::instance().flush(); });
        std::atexit([] { Writer::instance().shutdown(); });
    }

    QString folderLocked()
    {
        if (m_folder.isEmpty())
            m_folder = defaultFolder();
        if (!m_folderMade) {
            QDir().mkpath(m_folder);
            m_folderMade = true;
        }
        return m_folder;
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            if (m_queue.empty())
                return;
            std::deque<Entry> batch;
            batch.swap(m_queue);
            if (m_folder.isEmpty())
                m_folder = defaultFolder();
            const QString folder = m_folder;
            const bool makeFolder = !m_folderMade;
            m_folderMade = true;
            m_busy = true;
            lock.unlock();
            if (makeFolder)
                QDir().mkpath(folder); // a failure shows as lost lines only
            for (const Entry& e : batch)
                appendLine(folder, e);
            lock.lock();
            m_busy = false;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Entry> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_stopped = false;
    QString m_folder;
    bool m_folderMade = false;
    QThread* m_thread = nullptr;
};

// One category and the name it points into: Qt keeps only a pointer to the
// name, so both live in one node of the registry below.
struct Category
{
    explicit Category(const QString& fullName)
        : name(fullName.toUtf8())
          // Debug entries are off unless the logging rules turn them on.
          ,
          category(name.constData(), QtInfoMsg)
    {
    }
    const QByteArray name;
    const QLoggingCategory category;
};

// The registry owns every category. It is never destroyed: a thread or a
// static destructor may still log while the process ends, and a category it
// holds must stay valid until then.
const QLoggingCategory* loggingCategory(const QString& subsystem, const QString& category)
{
    static std::mutex mutex;
    static auto* const categories = new std::map<QString, Category>;
    const QString name = category.isEmpty() ? subsystem : subsystem + QLatin1Char('.') + category;
    std::lock_guard lock(mutex);
    const auto it = categories->try_emplace(name, name).first;
    return &it->second.category;
}

} // namespace

SolLog::SolLog(const QString& subsystem, const QString& category)
    : m_logger(loggingCategory(subsystem, category)), m_category(category)
{
}

void SolLog::log(const QString& message) const
{
    qCInfo(*m_logger).noquote() << escapeLineBreaks(message);
    AppLog::write(m_category, message);
}

void SolLog::error(const QString& message) const
{
    qCCritical(*m_logger).noquote() << escapeLineBreaks(message);
    AppLog::write(m_category, QStringLiteral("ERROR ") + message);
}

void SolLog::info(const QString& message) const
{
    qCInfo(*m_logger).noquote() << escapeLineBreaks(message);
    AppLog::write(m_category, message);
}

void SolLog::debug(const QString& message) const
{
    qCDebug(*m_logger).noquote() << escapeLineBreaks(message);
}

namespace AppLog {

QUrl fileURL()
{
    return QUrl::fromLocalFile(Writer::instance().folder() + QStringLiteral("/app.log"));
}

void write(const QString& category, const QString& message)
{
    // Only the time is taken here; formatting and the file work happen on
    // the writer thread.
    Writer::instance().enqueue({QDateTime::currentMSecsSinceEpoch(), category, message});
}

void flush()
{
    Writer::instance().flush();
}

void setFolder(const QString& folder)
{
    Writer::instance().setFolder(folder);
}

} // namespace AppLog
} // namespace sol
