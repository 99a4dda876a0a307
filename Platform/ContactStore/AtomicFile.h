#pragma once
// Writes one file all at once (internal to the store), under a name as the store holds it
// (NativeNames), so a card file whose name is not UTF-8 can be rewritten too. The bytes go to a
// temporary file beside the target ("<name>.XXXXXX") and commit() renames it over the target, so
// a reader sees the old file or the new one, never a part. A link is written through to its target.
// The new file takes the old one's permissions (a new file the usual ones).
#include <QByteArray>
#include <QString>

namespace sol {

class AtomicFile
{
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    bool write(const QByteArray& bytes);
    // Syncs and closes the temporary file: after this its content survives a crash.
    bool finish();
    // Finishes the temporary file and renames it into place.
    bool commit();
    // The temporary file stays when this object goes, although it was never renamed into place.
    void keepTemporary() { m_committed = true; }
    QString errorString() const { return m_error; }
    // The temporary file and the file it replaces, as the system names them (after open()).
    const QByteArray& temporaryName() const { return m_temp; }
    const QByteArray& targetName() const { return m_target; }

    // Opens, writes and commits in one go.
    static bool writeAll(const QString& path, const QByteArray& bytes, QString* error);

private:
    bool failed(const QString& what);

    QString m_path;
    QByteArray m_target;
    QByteArray m_temp;
    int m_fd = -1;
    bool m_committed = false;
    QString m_error;
};

} // namespace sol
