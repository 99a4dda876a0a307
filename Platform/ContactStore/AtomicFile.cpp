/*
 * Replaces a file by way of a temporary one, in the order open(), write() as often as needed, then
 * commit(), which runs finish() first. The steps share the descriptor m_fd and the name m_temp; -1
 * and an empty name mean there is nothing to close or delete. A step that fails stores its message
 * and returns false.
 */
#include "Platform/ContactStore/AtomicFile.h"

#include "Platform/ContactStore/NativeNames.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sol {

namespace {

// The permissions of a new file: 0666 less the process's umask, read without changing it.
mode_t newFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The field is octal: 0022 gives 0666 & ~0022 = 0644.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(0666 & ~mask);
            }
    return 0644;
}

} // namespace

AtomicFile::AtomicFile(const QString& path) : m_path(path) {}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_temp.isEmpty())
        ::unlink(m_temp.constData());
}

bool AtomicFile::failed(const QString& what)
{
    // errno must still be that of the failed system call, so call this right after it.
    m_error = what + QStringLiteral(": ") + qt_error_string(errno);
    return false;
}

bool AtomicFile::open()
{
    m_target = nativenames::encode(m_path);
    struct stat st
    {
    };
    const bool exists = ::stat(m_target.constData(), &st) == 0;
    // Like an atomic save anywhere else: a link stays a link and its target gets the new content.
    struct stat lst
    {
    };
    if (::lstat(m_target.constData(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        // rename() would replace the link itself, so the temporary file is made beside the real
        // file and renamed over that.
        if (char* real = ::realpath(m_target.constData(), nullptr)) {
            m_target = QByteArray(real);
            ::free(real);
        }
    }
    m_temp = m_target + ".XXXXXX";
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_temp.clear();
        return failed(QStringLiteral("cannot create a temporary file"));
    }
    // mkostemp() creates the file with mode 0600, so the wanted mode is set explicitly.
    if (::fchmod(m_fd, exists ? (st.st_mode & 07777) : newFileMode()) != 0)
        return failed(QStringLiteral("cannot set the file's permissions"));
    return true;
}

bool AtomicFile::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // One call may take fewer bytes than offered; the next goes on from there.
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(QStringLiteral("cannot write"));
        done += n;
    }
    return true;
}

bool AtomicFile::finish()
{
    // Already closed: commit() may follow an earlier finish(), but not an open() that made no file
    // or a recorded error.
    if (m_fd < 0)
        return !m_temp.isEmpty() && m_error.isEmpty();
    if (::fsync(m_fd) != 0)
        return failed(QStringLiteral("cannot write"));
    const int fd = m_fd;
    // Cleared before close(), so the destructor cannot close the same number again if close()
    // reports an error.
    m_fd = -1;
    if (::close(fd) != 0)
        return failed(QStringLiteral("cannot write"));
    return true;
}

bool AtomicFile::commit()
{
    if (!finish())
        return false;
    if (::rename(m_temp.constData(), m_target.constData()) != 0)
        return failed(QStringLiteral("cannot replace the file"));
    m_committed = true;
    return true;
}

bool AtomicFile::writeAll(const QString& path, const QByteArray& bytes, QString* error)
{
    AtomicFile f(path);
    if (f.open() && f.write(bytes) && f.commit())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

} // namespace sol
