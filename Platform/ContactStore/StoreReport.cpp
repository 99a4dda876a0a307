/*
 * Holds one process-wide skip reporter behind a mutex and passes each report to it, or to the log
 * when none is set.
 */
#include "Platform/ContactStore/StoreReport.h"

#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactStore/StoreRoot.h"

#include <QMutex>

namespace sol {

namespace {

struct Reporter
{
    QMutex mutex;
    ContactStore::SkipReporter reporter;
};

Reporter& reporter()
{
    static Reporter r;
    return r;
}

} // namespace

void ContactStore::setSkipReporter(SkipReporter reporter)
{
    QMutexLocker lock(&sol::reporter().mutex);
    sol::reporter().reporter = std::move(reporter);
}

namespace storereport {

void report(const QString& path, const QString& reason)
{
    ContactStore::SkipReporter r;
    {
        // The reporter is copied under the lock and called after its release, so it can itself set
        // a reporter or report without deadlocking.
        QMutexLocker lock(&reporter().mutex);
        r = reporter().reporter;
    }
    if (r)
        r(path, reason);
    else
        qCWarning(lcStore).noquote() << "skipped" << path << ":" << reason;
}

} // namespace storereport

} // namespace sol
