#include "Platform/Parallel.h"

#include <QThread>
#include <algorithm>

namespace sol {

QThreadPool& parallelPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        p->setObjectName(QStringLiteral("parallel"));
        return p;
    }();
    return *pool;
}

} // namespace sol
