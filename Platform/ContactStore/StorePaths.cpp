#include "Platform/ContactStore/StorePaths.h"
#include "Platform/ContactStore/NativeNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sol::storepaths {

bool insideRoot(const QString& canonicalRoot, const QString& path)
{
    char* resolved = ::realpath(nativenames::encode(path).constData(), nullptr);
    if (!resolved)
        return false;
    const QByteArray real(resolved);
    ::free(resolved);
    const QByteArray root = QFile::encodeName(canonicalRoot);
    return real.size() > root.size() && real.startsWith(root) && real[root.size()] == '/';
}

bool makeOwnFolder(const QString& canonicalRoot, const QString& folder)
{
    const QString prefix = canonicalRoot + QLatin1Char('/');
    if (!folder.startsWith(prefix))
        return false;
    QString path = canonicalRoot;
    for (const QString& part : folder.sliced(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return false;
        path += QLatin1Char('/') + part;
        const QByteArray native = nativenames::encode(path);
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        // Made now or there before: it must be a folder, and one inside the root.
        struct stat st {};
        if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !insideRoot(canonicalRoot, path))
            return false;
    }
    return true;
}

int removeStaleTemporaries(const QString& folder, qint64 minimumAgeSeconds)
{
    // The temporary name of an atomic save: the card's name and six letters or digits.
    static const QRegularExpression temporary(QStringLiteral("^[^.].*\\.vcf\\.[A-Za-z0-9]{6}$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QByteArray dirPath = nativenames::encode(folder);
    DIR* dir = ::opendir(dirPath.constData());
    if (!dir)
        return 0;
    const int dfd = ::dirfd(dir);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    while (const dirent* de = ::readdir(dir)) {
        // Card files are most of a folder: their names are let go by their ending before the
        // pattern is tried, which a folder of a large book would otherwise pay for every file.
        const size_t length = ::strlen(de->d_name);
        if (length < 12 || ::strncasecmp(de->d_name + length - 11, ".vcf.", 5) != 0)
            continue;
        if (!temporary.match(nativenames::decode(de->d_name)).hasMatch())
            continue;
        struct stat st {};
        // A link is never followed, a folder never removed.
        if (::fstatat(dfd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (now - qint64(st.st_mtim.tv_sec) < minimumAgeSeconds)
            continue;
        if (::unlinkat(dfd, de->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace sol::storepaths
