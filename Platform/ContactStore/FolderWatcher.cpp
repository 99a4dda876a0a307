/*
 * Turns inotify events on watched folders into dirty marks on the store roots that own them.
 * watch() ties a watch descriptor to a root and a container, and drainLocked() looks descriptors
 * up there to pass each event on. Either the background thread in run() or a caller of drain() may
 * empty the queue; m_mutex guards both the queue reads and the table. Only the thread goes on to
 * make the touched roots sync.
 */
#include "Platform/ContactStore/FolderWatcher.h"
#include "Platform/ContactStore/NativeNames.h"

#include "Platform/ContactStore/StoreRoot.h"

#include <QFile>
#include <QSet>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace sol {

namespace {
// Files rewritten in place only raise IN_MODIFY and IN_CLOSE_WRITE; renames raise the MOVED pair.
constexpr uint32_t watchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_MODIFY
                               | IN_DELETE_SELF | IN_MOVE_SELF;
} // namespace

FolderWatcher& FolderWatcher::instance()
{
    static FolderWatcher watcher;
    return watcher;
}

FolderWatcher::FolderWatcher()
{
    // Non-blocking, because drainLocked() reads until the queue is empty and relies on the failing
    // read to end its loop.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        qCWarning(lcStore) << "file watching unavailable:" << qt_error_string(errno);
        return;
    }
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
}

FolderWatcher::~FolderWatcher()
{
    // The thread sleeps in poll() without a timeout, so a write to the eventfd wakes it to return.
    // The descriptors are closed only after the join, while nothing polls them any more.
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderWatcher::watch(const QString& path, const std::shared_ptr<StoreRoot>& root, const QString& container)
{
    if (m_fd < 0)
        return false;
    // Taken before the watch is added, so that no event of the new descriptor is read before its
    // entry is in the table.
    QMutexLocker lock(&m_mutex);
    const int wd = ::inotify_add_watch(m_fd, nativenames::encode(path).constData(), watchMask);
    if (wd < 0) {
        qCWarning(lcStore) << "cannot watch" << path << ":" << qt_error_string(errno);
        return false;
    }
    m_watches.insert(wd, Watched{root, container});
    return true;
}

void FolderWatcher::drain()
{
    if (m_fd < 0)
        return;
    QMutexLocker lock(&m_mutex);
    drainLocked();
}

QList<std::shared_ptr<StoreRoot>> FolderWatcher::drainLocked()
{
    QList<std::shared_ptr<StoreRoot>> touched;
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (char* p = buffer; p < buffer + n;) {
            const auto* ev = reinterpret_cast<const struct inotify_event*>(p);
            p += sizeof(struct inotify_event) + ev->len;
            // The kernel dropped events and cannot say which, so every root still alive has to
            // treat all it knows as dirty.
            if (ev->mask & IN_Q_OVERFLOW) {
                QSet<StoreRoot*> seen;
                for (const Watched& w : std::as_const(m_watches))
                    if (auto r = w.root.lock(); r && !seen.contains(r.get())) {
                        seen.insert(r.get());
                        r->markEverythingDirty();
                        touched << r;
                    }
                continue;
            }
            const auto it = m_watches.constFind(ev->wd);
            if (it == m_watches.cend())
                continue;
            // A copy, since the removal below invalidates the iterator.
            const Watched w = it.value();
            if (ev->mask & IN_IGNORED)
                m_watches.remove(ev->wd);
            auto root = w.root.lock();
            if (!root)
                continue;
            const QString name = ev->len ? nativenames::decode(ev->name) : QString();
            // A write to a.vcf gives that name with both flags false; events about the watched
            // folder itself carry no name and set the last flag.
            root->markDirty(w.container, name, (ev->mask & IN_ISDIR) != 0,
                            (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0);
            if (!touched.contains(root))
                touched << root;
        }
    }
    return touched;
}

void FolderWatcher::run()
{
    for (;;) {
        struct pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (fds[1].revents & POLLIN))
            return;
        // Let a burst of writes settle into one batch.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        QList<std::shared_ptr<StoreRoot>> touched;
        {
            QMutexLocker lock(&m_mutex);
            touched = drainLocked();
        }
        // Runs after the lock is released: the mutex is not recursive, so a root calling watch()
        // or drain() from here would otherwise deadlock.
        for (const auto& root : touched)
            root->syncFromWatcher();
    }
}

} // namespace sol
