#include "Platform/ContactStore/SaveIntent.h"

#include "Platform/ContactStore/AtomicFile.h"
#include "Platform/ContactStore/NativeNames.h"
#include "Platform/ContactStore/StorePaths.h"
#include "Platform/ContactStore/StoreRoot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sol {

namespace {

QString savesFolder(const QString& root)
{
    return root + QStringLiteral("/.solcontacts/saves");
}

QString encoded(const QByteArray& native)
{
    return QString::fromLatin1(native.toBase64());
}

QByteArray decoded(const QJsonValue& v)
{
    return QByteArray::fromBase64(v.toString().toLatin1());
}

bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// A name the record may touch: a card file inside the root, or its temporary file beside it.
bool mayTouch(const QString& root, const QByteArray& native)
{
    const QString path = nativenames::decode(native);
    return !path.contains(QStringLiteral("/../")) && storepaths::insideRoot(root, QFileInfo(path).path());
}

bool isTemporaryOf(const QByteArray& temporary, const QByteArray& target)
{
    return temporary.size() == target.size() + 7 && temporary.startsWith(target + '.');
}

bool isRegularFile(const QByteArray& native)
{
    struct stat st
    {
    };
    return ::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The SHA-256 of a regular file's content; empty when it cannot be read.
QByteArray digestOf(const QByteArray& native)
{
    struct stat st
    {
    };
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
    }
    ::close(fd);
    return hash.result();
}

// Where one rename of a record left by a crash stands.
enum class RenameState {
    pending, // the temporary file is there, whole: it is renamed now
    made,    // renamed before the crash
    lost,    // neither: the temporary file is gone or damaged and the target does not hold it
};

struct RecordedRename
{
    QByteArray temporary;
    QByteArray target;
    RenameState state;
};

// Records written before they carried digests are taken at their word: a temporary file that is
// there is whole, and one that is gone was renamed.
RenameState stateOf(const QByteArray& temporary, const QByteArray& target, const QByteArray& digest)
{
    if (isRegularFile(temporary))
        return digest.isEmpty() || digestOf(temporary) == digest ? RenameState::pending : RenameState::lost;
    if (digest.isEmpty() || digestOf(target) == digest)
        return RenameState::made;
    return RenameState::lost;
}

} // namespace

SaveIntent::SaveIntent(const QString& canonicalRoot) : m_root(canonicalRoot) {}

SaveIntent::~SaveIntent() = default;

void SaveIntent::addRename(const QByteArray& temporary, const QByteArray& target, const QByteArray& digest)
{
    m_renames.append({temporary, target, digest});
}

void SaveIntent::addDeletion(const QByteArray& path)
{
    m_deletions.append(path);
}

bool SaveIntent::write(QString* why)
{
    const QString folder = savesFolder(m_root);
    if (!storepaths::makeOwnFolder(m_root, folder)) {
        *why = QStringLiteral("cannot make ") + folder + QStringLiteral(" inside the address book");
        return false;
    }
    m_path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json");
    return AtomicFile::writeAll(m_path, toJson(::getpid()), why);
}

QByteArray SaveIntent::toJson(qint64 pid) const
{
    QJsonArray renames;
    for (const Rename& r : m_renames)
        renames.append(QJsonArray{encoded(r.temporary), encoded(r.target), encoded(r.digest)});
    QJsonArray deletions;
    for (const QByteArray& path : std::as_const(m_deletions))
        deletions.append(encoded(path));
    const QJsonObject o{
        {QStringLiteral("pid"), pid}, {QStringLiteral("renames"), renames}, {QStringLiteral("deletions"), deletions}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void SaveIntent::remove()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_path.clear();
}

void SaveIntent::keepForNextOpen()
{
    if (m_path.isEmpty())
        return;
    // No process owns the record any more. Should this rewrite fail, the record still names this
    // process, and the next launch finishes it all the same.
    QString why;
    if (!AtomicFile::writeAll(m_path, toJson(0), &why))
        qCWarning(lcStore) << "cannot mark the record of an unfinished save" << m_path << ":" << why;
    m_path.clear();
}

int SaveIntent::completeInterrupted(const QString& canonicalRoot, int* left)
{
    if (left)
        *left = 0;
    const QString folder = savesFolder(canonicalRoot);
    if (!storepaths::insideRoot(canonicalRoot, folder))
        return 0;
    int finished = 0;
    const QStringList records = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString& name : records) {
        QFile f(folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly) || f.size() > 16 * 1024 * 1024)
            continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        if (processRuns(o.value(QStringLiteral("pid")).toInteger()))
            continue;
        QList<RecordedRename> renames;
        bool begun = false;
        QList<QByteArray> lost;
        for (const QJsonValue& v : o.value(QStringLiteral("renames")).toArray()) {
            const QJsonArray entry = v.toArray();
            const QByteArray temporary = decoded(entry.at(0));
            const QByteArray target = decoded(entry.at(1));
            if (!isTemporaryOf(temporary, target) || !mayTouch(canonicalRoot, temporary)
                || !mayTouch(canonicalRoot, target))
                continue;
            const RenameState state = stateOf(temporary, target, decoded(entry.at(2)));
            begun = begun || state == RenameState::made;
            if (state == RenameState::lost)
                lost << target;
            renames.append({temporary, target, state});
        }
        if (!lost.isEmpty() && !begun) {
            // Nothing of the save is in place yet, and part of it cannot be: it is dropped whole.
            for (const RecordedRename& r : std::as_const(renames))
                if (r.state != RenameState::made && isRegularFile(r.temporary))
                    ::unlink(r.temporary.constData());
            qCWarning(lcStore) << "dropped a save cut short by a crash: the new content of" << lost
                               << "is missing or damaged";
        } else {
            // What fails here (a full disk, a folder made read-only) is not undone: the record
            // stays, and the next try makes the renames still pending and the deletions left.
            QList<QByteArray> failed;
            for (const RecordedRename& r : std::as_const(renames)) {
                if (r.state == RenameState::pending && ::rename(r.temporary.constData(), r.target.constData()) != 0)
                    failed << r.target + ": " + ::strerror(errno);
                else if (r.state == RenameState::lost && isRegularFile(r.temporary))
                    ::unlink(r.temporary.constData());
            }
            for (const QJsonValue& v : o.value(QStringLiteral("deletions")).toArray()) {
                const QByteArray path = decoded(v);
                if (mayTouch(canonicalRoot, path) && ::unlink(path.constData()) != 0 && errno != ENOENT)
                    failed << path + ": " + ::strerror(errno);
            }
            if (!lost.isEmpty())
                qCWarning(lcStore) << "finished a save cut short by a crash without" << lost
                                   << ": their new content is missing or damaged and they stay as they were";
            if (!failed.isEmpty()) {
                qCWarning(lcStore) << "could not finish a save cut short by a crash:" << failed
                                   << "- it is tried again when the address book is next opened";
                if (left)
                    ++*left;
                continue;
            }
        }
        QFile::remove(f.fileName());
        ++finished;
    }
    return finished;
}

} // namespace sol
