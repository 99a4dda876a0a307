/*
 * Keeps one address book snapshot on disk as JSON, so that it can be loaded again later. load(),
 * save() and clear() hand their file work to the object's one queue, keeping it off the calling
 * thread. The file is treated as disposable: a missing or unusable one loads as nullopt, and a
 * failed save or clear is not reported.
 */
#include "SolContactsKit/SnapshotCache.h"

#include "SolContactsKit/Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace sol {

SnapshotCache::SnapshotCache(QString path)
    : m_path(std::move(path))
    , m_queue(std::make_unique<tasks::SerialQueue>(QStringLiteral("snapshot-cache")))
{
}

SnapshotCache::~SnapshotCache() = default;

SnapshotCache* SnapshotCache::shared()
{
    // Built on the first call and never deleted. The outcome is kept for the life of the process,
    // including the nullptr for an empty home path, which callers must expect; later changes to
    // the environment have no effect.
    static SnapshotCache* cache = []() -> SnapshotCache* {
        QString caches = qEnvironmentVariable("XDG_CACHE_HOME");
        if (caches.isEmpty()) {
            const QString home = QDir::homePath();
            if (home.isEmpty())
                return nullptr;
            caches = home + QStringLiteral("/.cache");
        }
        return new SnapshotCache(QDir(caches).filePath(fileName));
    }();
    return cache;
}

QByteArray SnapshotCache::encode(const AddressBookSnapshot& snapshot)
{
    // decode() accepts only this same format number, so changing the constant makes it turn away
    // files saved before.
    const QJsonObject file{{QStringLiteral("format"), format}, {QStringLiteral("snapshot"), snapshot.toJson()}};
    return QJsonDocument(file).toJson(QJsonDocument::Compact);
}

std::optional<AddressBookSnapshot> SnapshotCache::decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject file = doc.object();
    const QJsonValue formatValue = file.value(QStringLiteral("format"));
    const QJsonValue snapshotValue = file.value(QStringLiteral("snapshot"));
    // A whole number is required; 10.5 or "10" is not this layout.
    if (!formatValue.isDouble() || formatValue.toDouble() != double(format) || !snapshotValue.isObject())
        return std::nullopt;
    try {
        // fromJson() reports content it cannot use by throwing; here that means the same as having
        // no cache.
        return AddressBookSnapshot::fromJson(snapshotValue.toObject());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<AddressBookSnapshot>> SnapshotCache::load()
{
    const QString path = m_path;
    auto task = tasks::run(m_queue->pool(), [path]() -> std::optional<AddressBookSnapshot> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The bytes of a file cut short do not parse, so decode() returns nullopt for them.
        return decode(file.readAll());
    });
    co_return co_await std::move(task);
}

QCoro::Task<void> SnapshotCache::save(AddressBookSnapshot snapshot)
{
    const QString path = m_path;
    // The task owns copies of the path and the snapshot and does not touch this object; encoding
    // runs on the queue too.
    auto task = tasks::run(m_queue->pool(), [path, snapshot = std::move(snapshot)] {
        const QByteArray bytes = encode(snapshot);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        // Without a temporary file the save must fail: writing straight into the cache file could
        // leave it half written.
        file.setDirectWriteFallback(false);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            file.commit();
        // A failed write leaves the previous file in place; QSaveFile drops
        // its temporary file.
    });
    co_await std::move(task);
}

QCoro::Task<void> SnapshotCache::clear()
{
    const QString path = m_path;
    // Removing a file that does not exist fails quietly, so clearing twice is harmless.
    auto task = tasks::run(m_queue->pool(), [path] { QFile::remove(path); });
    co_await std::move(task);
}

} // namespace sol
