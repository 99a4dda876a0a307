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
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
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
        struct stat st
        {
        };
        if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !insideRoot(canonicalRoot, path))
            return false;
    }
    return true;
}

bool removeIfStaleTemporary(int folderFd, const char* name, qint64 now, qint64 minimumAgeSeconds)
{
    // The temporary name of an atomic save: the card's name and six letters or digits.
    static const QRegularExpression temporary(QStringLiteral("^[^.].*\\.vcf\\.[A-Za-z0-9]{6}$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Card files are most of a folder: their names are let go by their ending before the
    // pattern is tried, which a folder of a large book would otherwise pay for every file.
    const size_t length = ::strlen(name);
    if (length < 12 || ::strncasecmp(name + length - 11, ".vcf.", 5) != 0)
        return false;
    if (!temporary.match(nativenames::decode(name)).hasMatch())
        return false;
    struct stat st
    {
    };
    // A link is never followed, a folder never removed.
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (now - qint64(st.st_mtim.tv_sec) < minimumAgeSeconds)
        return false;
    return ::unlinkat(folderFd, name, 0) == 0;
}

} // namespace sol::storepaths
