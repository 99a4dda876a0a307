/*
 * Locates and sets up the cloud folder, and supplies the path, naming and file helpers that keep
 * the stores' work inside it. prepare() reads the environment, then runs prepareAt() on the
 * utility pool, which checks or creates the folder, makes Documents, verifies with isInside() that
 * it has not been linked elsewhere, and adds the README. Containment rests on resolvedPath(), so a
 * path that cannot be resolved counts as outside. Failed writes are thrown as FileError, while
 * failed reads and listings come back as nullopt.
 */
#include "SolContactsKit/Sidecar/Sidecar.h"

#include "Platform/FileRead.h"
#include "Platform/XdgDirs.h"

#include "SolContactsKit/Tasks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextBoundaryFinder>

namespace sol {
namespace {

QString dataHome()
{
    return xdg::dataHome();
}

bool isControl(char32_t c)
{
    // Covers the C0 range, DEL with the C1 range (0x7F to 0x9F), and the Unicode line and
    // paragraph separators. A no-break space (0xA0) is not included.
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

} // namespace

// --- FileError ---

FileError::FileError(Code code, QString message) : Error(std::move(message)), m_code(code) {}

FileError FileError::noSuchFile()
{
    return {Code::noSuchFile, QStringLiteral("The file couldn't be opened because it doesn't exist.")};
}

FileError FileError::readCorruptFile()
{
    return {Code::readCorruptFile,
            QStringLiteral("The file couldn't be opened because it isn't in the correct format.")};
}

FileError FileError::writeUnknown()
{
    return {Code::writeUnknown, QStringLiteral("The file couldn't be saved.")};
}

FileError FileError::fileSystem(const QString& action, const QString& path, const QString& reason)
{
    // The three values go into one arg() call, so a "%1" inside a file name is not taken for a
    // placeholder. Only the last part of the path is shown.
    return {Code::fileSystem,
            QStringLiteral("Couldn't %1 \u201C%2\u201D: %3").arg(action, QFileInfo(path).fileName(), reason)};
}

FileError FileError::refused(const QString& what)
{
    return {Code::refused, QStringLiteral("%1 isn't allowed in the cloud folder.").arg(what)};
}

// --- Sidecar ---

const SolLog& Sidecar::log()
{
    static const SolLog logger(QString::fromLatin1(SolLog::subsystem), QStringLiteral("sidecar"));
    return logger;
}

QString Sidecar::cloudFolder()
{
    const QString env = qEnvironmentVariable("SOLCONTACTS_CLOUD");
    // A relative value is taken from the current directory. A variable that is set but empty
    // counts as unset, which matches the isDefault test in prepare().
    if (!env.isEmpty())
        return QDir::cleanPath(QDir::current().absoluteFilePath(env));
    return dataHome() + QStringLiteral("/SolContacts/Cloud");
}

QString Sidecar::readmeText()
{
    return QStringLiteral("Solmira Contacts\n"
                          "\n"
                          "This folder holds what doesn't fit in a contact card: full-size\n"
                          "portraits, business card scans, attachments and history. One folder\n"
                          "per person. The contacts themselves stay in your address book, on\n"
                          "this computer or in your CardDAV accounts.\n"
                          "\n"
                          "It's yours. It lives in your cloud folder and nowhere else.");
}

QCoro::Task<Sidecar::Status> Sidecar::prepare()
{
    const QString folder = cloudFolder();
    const bool isDefault = qEnvironmentVariableIsEmpty("SOLCONTACTS_CLOUD");
    auto task = tasks::run(tasks::utility(), [folder, isDefault] {
        // The default folder's parent is the app's own data folder, made on
        // first use; a folder the user named must have its parent already.
        if (isDefault)
            QDir().mkpath(QFileInfo(folder).absolutePath());
        // prepareAt() creates only the last folder of the path, hence the mkpath() above. If that
        // failed, the parent is missing here and the status becomes noICloud.
        return prepareAt(folder);
    });
    const Status status = co_await std::move(task);
    co_return status;
}

Sidecar::Status Sidecar::prepareAt(const QString& cloudFolder)
{
    QElapsedTimer timer;
    timer.start();

    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(cloudFolder));
    const QFileInfo info(folder);
    bool available = info.isDir();
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too: such a
    // link is left alone and gives noICloud. A link to an existing folder has already passed
    // isDir().
    if (!info.exists() && !info.isSymLink()) {
        const QFileInfo parent(info.absolutePath());
        available = parent.isDir() && parent.isWritable() && QDir().mkdir(folder);
    }
    if (!available) {
        log().log(QStringLiteral("sidecar: no iCloud"));
        return Status::noICloud();
    }

    const QString documents = folder + QStringLiteral("/Documents");
    QDir().mkpath(documents); // a failure shows when the stores write
    // Everything the stores write lives below Documents: a link that leads
    // it out of the cloud folder is not followed.
    if (!isInside(folder, documents)) {
        // A dangling Documents link ends here as well, because isInside() is false for a path it
        // cannot resolve. A Documents folder that is merely missing after a failed mkpath()
        // passes.
        log().error(QStringLiteral("sidecar: Documents leads out of the cloud folder"));
        return Status::noICloud();
    }

    const QString readme = documents + QStringLiteral("/README.txt");
    const QFileInfo readmeInfo(readme);
    // An existing README is the user's, whatever it holds; a link is never written through.
    if (!readmeInfo.exists() && !readmeInfo.isSymLink()) {
        try {
            // The README is optional: if writing it fails, the status is still ready.
            writeAtomically(readme, readmeText().toUtf8());
        } catch (const FileError&) {
        }
    }

    log().log(QStringLiteral("sidecar: ready in %1 ms").arg(timer.elapsed()));
    return Status::ready(documents);
}

QString Sidecar::fitBytes(const QString& text, int maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    // Cut between grapheme clusters, so no letter loses its accent and no
    // emoji is split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    // Boundaries count UTF-16 units while the limit counts UTF-8 bytes, so each cluster is
    // measured separately. With "aé" and a limit of 2, "a" takes 1 byte and "é" would bring it to
    // 3, so "a" is returned. If the first cluster is already too long, the result is empty.
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        const qsizetype piece = text.mid(kept, next - kept).toUtf8().size();
        if (bytes + piece > maxBytes)
            break;
        bytes += piece;
        kept = next;
    }
    return text.left(kept);
}

QString Sidecar::replaceUnsafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Going by code points keeps surrogate pairs whole. The result may still be empty, ".." or too
    // long for a file name, so it does not replace isPlainName() or fitBytes().
    for (const char32_t c : text.toUcs4()) {
        if (c == U'/' || c == U':' || c == U'\\' || isControl(c))
            out += QLatin1Char('-');
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

bool Sidecar::isPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.toUtf8().size() > maxFileNameBytes || name.contains(QLatin1Char('/')))
        return false;
    for (const char32_t c : name.toUcs4())
        if (c == 0 || isControl(c))
            return false;
    return true;
}

QString Sidecar::resolvedPath(const QString& path)
{
    // cleanPath() removes ".." parts up front, so none can end up in rest and climb back out once
    // it is appended. The loop then moves up to the nearest ancestor that exists. If /c links to
    // /data/c and People is missing, /c/People/Ann leaves rest as People, Ann and yields
    // /data/c/People/Ann.
    QString existing = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QStringList rest;
    while (true) {
        const QFileInfo info(existing);
        if (info.exists())
            break;
        if (info.isSymLink())
            return {}; // dangling link: where it leads is unknown
        const QString parent = info.absolutePath();
        if (parent == existing)
            return {};
        rest.prepend(info.fileName());
        existing = parent;
    }
    QString out = QFileInfo(existing).canonicalFilePath();
    if (out.isEmpty())
        return {};
    for (const QString& part : rest)
        out += (out.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + part;
    return out;
}

bool Sidecar::isInside(const QString& root, const QString& path)
{
    const QString r = resolvedPath(root);
    const QString p = resolvedPath(path);
    if (r.isEmpty() || p.isEmpty())
        return false;
    // The slash added to the root keeps a sibling out: /data/cloud2 starts with /data/cloud but
    // not with /data/cloud/.
    return p == r || p.startsWith(r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/'));
}

std::optional<QStringList> Sidecar::entryNames(const QString& folder)
{
    const QDir dir(folder);
    // entryList() is empty for an unreadable folder as well as for an empty one, so readability is
    // tested first to tell them apart.
    if (!QFileInfo(folder).isDir() || !dir.isReadable())
        return std::nullopt;
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

void Sidecar::writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError::fileSystem(QStringLiteral("write"), path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // The reason is read before cancelWriting(), which sets an error of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError::fileSystem(QStringLiteral("write"), path, reason);
    }
    // Buffered data may reach the disk only now, so a full disk can first show here. Until
    // commit() succeeds, the bytes exist only in a temporary file.
    if (!file.commit())
        throw FileError::fileSystem(QStringLiteral("write"), path, file.errorString());
}

std::optional<QByteArray> Sidecar::readCapped(const QString& path, qint64 maxBytes)
{
    // Only regular files: a pipe or device in a synced folder must not block or flood a read.
    return files::readRegular(path, maxBytes).bytes;
}

} // namespace sol
