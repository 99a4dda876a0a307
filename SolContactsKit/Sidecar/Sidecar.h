#pragma once
// The sidecar: the app's own folder beside the address book. It is a plain
// folder that the user may sync with any tool — "the cloud folder",
// $SOLCONTACTS_CLOUD, else $XDG_DATA_HOME/SolContacts/Cloud — whose
// "Documents" folder holds:
//
//   Documents/README.txt          written once, never touched afterwards
//   Documents/People/<name> <ID>/  one folder per person (ContactPhotos)
//   Documents/Trash/*.solcontact   one file per trashed person (ContactTrash)
//
// Beside the folder itself this file holds what the sidecar's stores share:
// their file errors and the path rules that keep every read, write and
// deletion inside a store's folder.
#include "Platform/Error.h"
#include "SolContactsKit/SolLog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace sol {

// A failure of a sidecar file operation. The three kinds the stores make
// themselves (noSuchFile, readCorruptFile, writeUnknown) carry no further
// information; fileSystem carries the system's own reason; refused is a path
// or identifier that would reach outside the store's folder.
class FileError : public Error
{
public:
    enum class Code { noSuchFile, readCorruptFile, writeUnknown, fileSystem, refused };

    FileError(Code code, QString message);
    Code code() const noexcept { return m_code; }

    static FileError noSuchFile();
    static FileError readCorruptFile();
    static FileError writeUnknown();
    static FileError fileSystem(const QString& action, const QString& path, const QString& reason);
    static FileError refused(const QString& what);

private:
    Code m_code;
};

class Sidecar
{
public:
    Sidecar() = delete;

    // The identifier of the app's container; fixed at build time.
    static inline const QString containerIdentifier = QStringLiteral("iCloud.com.tirnakel.solcontacts");

    static const SolLog& log();

    // Ready with the container's Documents folder, or noICloud when the cloud
    // folder cannot be had.
    struct Status
    {
        enum class Kind { ready, noICloud };

        Kind kind = Kind::noICloud;
        QString documents; // absolute path of the Documents folder when ready

        static Status ready(const QString& documents) { return {Kind::ready, documents}; }
        static Status noICloud() { return {}; }
        bool isReady() const { return kind == Kind::ready; }
        QUrl url() const { return isReady() ? QUrl::fromLocalFile(documents) : QUrl(); }
        bool operator==(const Status&) const = default;
    };

    // The cloud folder: $SOLCONTACTS_CLOUD when set, else
    // $XDG_DATA_HOME/SolContacts/Cloud (~/.local/share/SolContacts/Cloud).
    static QString cloudFolder();

    // Finds the cloud folder, creates its Documents folder and writes the
    // README once, on the utility pool; never fails.
    static QCoro::Task<Status> prepare();
    // The same work, blocking, on the given cloud folder. The folder is
    // created when its parent folder exists and is writable; without that, or
    // when the path is something other than a folder, the status is noICloud.
    static Status prepareAt(const QString& cloudFolder);

    // The text of Documents/README.txt.
    static QString readmeText();

    // --- Path rules shared by the stores ---

    // The longest a file name may be, in bytes of its UTF-8 form.
    static constexpr int maxFileNameBytes = 255;

    // Text cut at a character boundary so that its UTF-8 form takes at most
    // maxBytes bytes.
    static QString fitBytes(const QString& text, int maxBytes);

    // Text made fit for a file name: "/", ":" and "\" become "-", and so do
    // control characters.
    static QString replaceUnsafe(const QString& text);

    // True when the text can name one entry of a folder: not empty, not "."
    // or "..", no "/", no NUL or other control character, within the length limit.
    static bool isPlainName(const QString& name);

    // The path with every symbolic link along it resolved (the parts that do
    // not exist yet appended as they are); empty when a link along it dangles.
    static QString resolvedPath(const QString& path);

    // True when path, its links resolved, is the folder root or lies below it.
    static bool isInside(const QString& root, const QString& path);

    // The names in a folder, without "." and ".."; nullopt when it cannot be listed.
    static std::optional<QStringList> entryNames(const QString& folder);

    // Writes the whole file atomically: a reader sees the old file or the new
    // one, never a part; a failed write leaves the old file in place.
    static void writeAtomically(const QString& path, const QByteArray& bytes);

    // Reads a whole file of at most maxBytes bytes; nullopt when it cannot be
    // read or is larger.
    static std::optional<QByteArray> readCapped(const QString& path, qint64 maxBytes);
};

} // namespace sol
