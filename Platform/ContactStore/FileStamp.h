#pragma once
// The identity of one state of a file: device, inode, size and modification time. A file
// rewritten by any program (in place or by rename) gets a different stamp.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace sol {

struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;

    bool isValid() const { return size >= 0; }
    bool operator==(const FileStamp&) const = default;

    // The stamp of the file at `path`, or none when it cannot be read.
    static std::optional<FileStamp> of(const QString& path);
};

} // namespace sol
