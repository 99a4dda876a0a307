#include "Platform/ContactStore/ContactStore.h"
#include "Platform/Parallel.h"
#include "tests/common/TempDir.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace sol;

// A store read started on a thread of the global pool must finish even when
// that pool has no other thread free: the read's own parallel parse must not
// queue behind its caller (it did, and hung on two-core machines).
TEST(ParallelPool, StoreReadFromAFullGlobalPoolFinishes)
{
    test::TempDir dir;
    const QString root = dir.filePath(QStringLiteral("contacts"));
    for (int i = 0; i < 40; ++i) {
        dir.write(
            QStringLiteral("contacts/local/%1.vcf").arg(i),
            QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u%1\r\nFN:Person %1\r\nN:%1;Person;;;\r\nEND:VCARD\r\n")
                .arg(i)
                .toUtf8());
    }

    QThreadPool* global = QThreadPool::globalInstance();
    const int before = global->maxThreadCount();
    global->setMaxThreadCount(1);
    QFuture<int> read = QtConcurrent::run([root] {
        int count = 0;
        ContactStore(root).enumerateContacts(
            ContactFetchRequest{ContactKeys{ContactKey::identifier}, std::nullopt, true},
            [&count](const Contact&, bool&) { ++count; });
        return count;
    });
    QDeadlineTimer deadline(30000);
    while (!read.isFinished() && !deadline.hasExpired())
        QThread::msleep(10);
    if (!read.isFinished()) {
        ADD_FAILURE() << "the store read never finished";
        std::_Exit(1); // the stuck worker would keep the process from ending
    }
    global->setMaxThreadCount(before);
    EXPECT_EQ(read.result(), 40);
}
