#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactStore/StoreRoot.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QThread>

namespace sol {

ContactStoreNotifier* ContactStoreNotifier::forRoot(const QString& rootPath)
{
    // One per root folder for the life of the process: connections of the application may outlive
    // every store object, and a root opened again later raises the same notifier.
    static QMutex mutex;
    static auto* notifiers = new QHash<QString, ContactStoreNotifier*>;
    const QString canonical = StoreRoot::canonicalPath(rootPath);
    QMutexLocker lock(&mutex);
    ContactStoreNotifier*& notifier = (*notifiers)[canonical];
    if (!notifier) {
        notifier = new ContactStoreNotifier;
        if (QCoreApplication* app = QCoreApplication::instance())
            if (notifier->thread() != app->thread())
                notifier->moveToThread(app->thread());
    }
    return notifier;
}

} // namespace sol
