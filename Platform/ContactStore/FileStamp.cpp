/*
 * Reads a regular file's device, inode, size and nanosecond times into one value with a single
 * stat call.
 */
#include "Platform/ContactStore/FileStamp.h"
#include "Platform/ContactStore/NativeNames.h"

#include <QFile>
#include <sys/stat.h>

namespace sol {

std::optional<FileStamp> FileStamp::of(const QString& path)
{
    struct stat st
    {
    };
    // stat follows links, so a link to a regular file gets its target's stamp; a folder gets none.
    if (::stat(nativenames::encode(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileStamp s;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

} // namespace sol
