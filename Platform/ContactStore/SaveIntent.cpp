#include "Platform/ContactStore/SaveIntent.h"

#include "Platform/ContactStore/AtomicFile.h"
#include "Platform/ContactStore/NativeNames.h"
#include "Platform/ContactStore/StorePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <cerrno>
#include <csignal>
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

} // namespace

SaveIntent::SaveIntent(const QString& canonicalRoot)
    : m_root(canonicalRoot)
{
}

SaveIntent::~SaveIntent() = default;

void SaveIntent::addRename(const QByteArray& temporary, const QByteArray& target)
{
    m_renames.append({temporary, target});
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
    QJsonArray renames;
    for (const auto& [temporary, target] : std::as_const(m_renames))
        renames.append(QJsonArray{encoded(temporary), encoded(target)});
    QJsonArray deletions;
    for (const QByteArray& path : std::as_const(m_deletions))
        deletions.append(encoded(path));
    const QJsonObject o{{QStringLiteral("pid"), qint64(::getpid())},
                        {QStringLiteral("renames"), renames},
                        {QStringLiteral("deletions"), deletions}};
    m_path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json");
    return AtomicFile::writeAll(m_path, QJsonDocument(o).toJson(QJsonDocument::Compact), why);
}

void SaveIntent::remove()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_path.clear();
}

int SaveIntent::completeInterrupted(const QString& canonicalRoot)
{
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
        // Renames whose temporary file is gone were made before the crash; the rest are made now.
        for (const QJsonValue& v : o.value(QStringLiteral("renames")).toArray()) {
            const QJsonArray pair = v.toArray();
            const QByteArray temporary = decoded(pair.at(0));
            const QByteArray target = decoded(pair.at(1));
            if (!isTemporaryOf(temporary, target) || !mayTouch(canonicalRoot, temporary) || !mayTouch(canonicalRoot, target))
                continue;
            struct stat st {};
            if (::lstat(temporary.constData(), &st) == 0 && S_ISREG(st.st_mode))
                ::rename(temporary.constData(), target.constData());
        }
        for (const QJsonValue& v : o.value(QStringLiteral("deletions")).toArray()) {
            const QByteArray path = decoded(v);
            if (mayTouch(canonicalRoot, path))
                ::unlink(path.constData());
        }
        QFile::remove(f.fileName());
        ++finished;
    }
    return finished;
}

} // namespace sol
