#pragma once
// Reading a whole file that another program may have put in place: only a
// regular file is read, never past a size cap, and the open never blocks,
// so a FIFO, a device or a link to one cannot stall or flood the reader.
// The type is judged on the opened file itself, so nothing can be swapped in
// between the check and the read.
#include <QByteArray>
#include <QString>
#include <optional>

namespace sol::files {

// The file's bytes, or why they were not read. A missing file gives neither
// bytes nor a reason.
struct FileRead
{
    std::optional<QByteArray> bytes;
    QString refusal;
};

FileRead readRegular(const QString& path, qint64 maxBytes);
// The same checks, but only the first prefixBytes of the file are read.
FileRead readRegularStart(const QString& path, qint64 maxBytes, qint64 prefixBytes);

} // namespace sol::files
