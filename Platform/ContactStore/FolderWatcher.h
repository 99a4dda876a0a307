#pragma once
// One inotify instance for the whole process, watching the roots of the contact stores and
// their containers (internal to the store). Events are handed to the store roots as dirty
// names; drain() reads what is pending at once, so a rescan right after a change by another
// program sees it even before the watcher thread has woken up.
#include <QHash>
#include <QMutex>
#include <QString>
#include <memory>
#include <thread>

namespace sol {

class StoreRoot;

class FolderWatcher
{
public:
    static FolderWatcher& instance();
    ~FolderWatcher();

    // Watches a folder for `root`; `container` is empty for the root folder itself.
    // Returns false when the watch could not be added.
    bool watch(const QString& path, const std::shared_ptr<StoreRoot>& root, const QString& container);
    // Reads every pending event and hands it to its root.
    void drain();

private:
    FolderWatcher();
    void run();
    // Returns the roots that received events.
    QList<std::shared_ptr<StoreRoot>> drainLocked();

    struct Watched
    {
        std::weak_ptr<StoreRoot> root;
        QString container;
    };

    int m_fd = -1;
    int m_wakeFd = -1;
    QMutex m_mutex;
    QHash<int, Watched> m_watches;
    std::thread m_thread;
};

} // namespace sol
