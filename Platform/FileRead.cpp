#include "Platform/FileRead.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sol::files {

FileRead readRegular(const QString& path, qint64 maxBytes)
{
    return readRegularStart(path, maxBytes, -1);
}

FileRead readRegularStart(const QString& path, qint64 maxBytes, qint64 prefixBytes)
{
    // Non-blocking, so that a FIFO put in the file's place cannot stall the
    // open; the type is then judged on the opened file itself, so nothing
    // can swap it between the check and the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return {std::nullopt, QStringLiteral("cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {std::nullopt, QStringLiteral("not a regular file")};
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return {std::nullopt, QStringLiteral("%1 bytes, over the limit of %2").arg(st.st_size).arg(maxBytes)};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {std::nullopt, QStringLiteral("cannot be read")};
    }
    if (prefixBytes >= 0) {
        QByteArray start = file.read(std::min<qint64>(prefixBytes, st.st_size));
        if (file.error() != QFileDevice::NoError)
            return {std::nullopt, QStringLiteral("cannot be read: ") + file.errorString()};
        return {std::move(start), {}};
    }
    // One byte more than the size shows a file that grew past the cap
    // meanwhile, without ever allocating the whole cap.
    QByteArray bytes = file.read(std::min<qint64>(maxBytes, st.st_size) + 1);
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, QStringLiteral("cannot be read: ") + file.errorString()};
    if (bytes.size() > maxBytes)
        return {std::nullopt, QStringLiteral("grew over the limit of %1 bytes while read").arg(maxBytes)};
    return {std::move(bytes), {}};
}

} // namespace sol::files
