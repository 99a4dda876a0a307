/*
 * Keeps a person's photos, poster picture and small JSON records in one folder below a root
 * directory, found again by the identifier that ends the folder's name. The blocking members,
 * named with the suffix Now, resolve that folder, test paths against the root, and then read with
 * a size cap or write through shared helpers. The coroutine members at the end queue those
 * blocking ones on the store's own serial queue, so a sequence of reads and writes inside one call
 * is not interleaved with another queued call. Merging two people goes through a helper class
 * whose phases must run in a fixed order: moves first, deletions last.
 */
#include "SolContactsKit/Sidecar/ContactPhotos.h"

#include "Platform/Coding.h"
#include "Platform/Pictures/Pictures.h"
#include "SolContactsKit/Model/SolID.h"
#include "SolContactsKit/Sidecar/HeadCrop.h"
#include "SolContactsKit/Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <filesystem>

namespace sol {
namespace {

// 4,194,304 bytes, the cap for reading a JSON record. A record that can't be read within it counts
// as unreadable, so writeRecord moves it aside instead of replacing it.
constexpr qint64 maxRecordBytes = 4 * 1024 * 1024;
const QString photosFolder = QStringLiteral("photos");
const QString posterJpg = QStringLiteral("poster.jpg");
const QString posterJson = QStringLiteral("poster.json");
const QString suggestionJson = QStringLiteral("suggestion.json");
const QString jobsJson = QStringLiteral("jobs.json");
// A file not fetched yet shows as a dot, its name and this suffix: "a.jpg" appears as
// ".a.jpg.icloud".
const QString placeholderSuffix = QStringLiteral(".icloud");

// The blank, the tab and the other space separators; line breaks are not.
bool isTrimmable(QChar c)
{
    // The tab needs its own test because Unicode files it under control characters, not under
    // space separators.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimSpaces(const QString& text)
{
    // Two indexes close in from both ends. The second loop stops at start, so a text of nothing
    // but blanks ends with start equal to end and gives an empty result.
    qsizetype start = 0, end = text.size();
    while (start < end && isTrimmable(text.at(start)))
        ++start;
    while (end > start && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Decides whether a job field counts as filled in: a company of three blanks is the same as none.
bool hasContent(const QString& text)
{
    return !trimSpaces(text).isEmpty();
}

// A SolID as this store accepts it: one plain folder-name part with no blank,
// so it can neither reach another folder nor be mistaken for a name part.
bool isUsableID(const QString& id)
{
    // The id goes into folder names uncut, so its length is bounded. The size counts UTF-16 units,
    // which can take up to three bytes each in UTF-8.
    if (!Sidecar::isPlainName(id) || id.size() > 64)
        return false;
    return std::none_of(id.cbegin(), id.cend(), [](QChar c) { return c.isSpace(); });
}

bool isJpegName(const QString& name)
{
    // The suffix is what follows the last dot, in lower case, so "a.b.JPEG" passes. This looks at
    // the name alone; photosNow checks the content separately.
    const QString ext = QFileInfo(name).suffix().toLower();
    return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg");
}

bool present(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone. The second test makes such
    // a link count too, so its name is not taken for a free one.
    return info.exists() || info.isSymLink();
}

// Whether a path names a file by a plain path: no "." or ".." parts.
bool isPlainPath(const QString& path)
{
    // Relative paths are refused, because what they name depends on the working directory.
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    // Empty parts are skipped, so "/a//b" passes while "/a/../b" does not.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::none_of(parts.cbegin(), parts.cend(),
                        [](const QString& p) { return p == QLatin1String(".") || p == QLatin1String(".."); });
}

QByteArray prettyJson(const QJsonDocument& doc)
{
    return doc.toJson(QJsonDocument::Indented);
}

// Folds broken JSON syntax and a DecodingError from the decoder into one empty result, so callers
// see just readable or not. Exceptions of other kinds pass through.
template<typename T, typename Decode>
std::optional<T> decodeJson(const QByteArray& bytes, Decode decode)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    try {
        return decode(doc);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::optional<PosterInfo> decodePosterInfo(const QByteArray& bytes)
{
    return decodeJson<PosterInfo>(bytes, [](const QJsonDocument& doc) {
        // The throw ends in decodeJson's handler, so its text goes no further and the caller gets
        // an empty result.
        if (!doc.isObject())
            throw DecodingError(QStringLiteral("The data couldn't be read: not an object."));
        return PosterInfo::fromJson(doc.object());
    });
}

std::optional<CircleSuggestion> decodeSuggestion(const QByteArray& bytes)
{
    return decodeJson<CircleSuggestion>(bytes, [](const QJsonDocument& doc) {
        if (!doc.isObject())
            throw DecodingError(QStringLiteral("The data couldn't be read: not an object."));
        return CircleSuggestion::fromJson(doc.object());
    });
}

// All or nothing: one entry that can't be decoded makes the whole list unreadable. An empty array
// is readable and gives an empty list, which writeRecord must be able to tell from a damaged file.
std::optional<QList<PastJob>> decodeJobs(const QByteArray& bytes)
{
    return decodeJson<QList<PastJob>>(bytes, [](const QJsonDocument& doc) {
        if (!doc.isArray())
            throw DecodingError(QStringLiteral("The data couldn't be read: not an array."));
        QList<PastJob> jobs;
        for (const QJsonValue& v : doc.array()) {
            if (!v.isObject())
                throw DecodingError(QStringLiteral("The data couldn't be read: a job is not an object."));
            jobs << PastJob::fromJson(v.toObject());
        }
        return jobs;
    });
}

// An empty string stands for a URL that is no local file; the callers test for it before they
// touch the disk.
QString localPath(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

// --- value types ---

QString PhotoItem::id() const
{
    // The file name serves as the photo's id, so it tells photos apart within one person's folder,
    // not across folders. photosNow sorts by it.
    return QFileInfo(url.path()).fileName();
}

size_t qHash(const PhotoItem& item, size_t seed) noexcept
{
    // isLocal takes part, so the same photo can hash differently before and after its file has
    // been fetched.
    return qHashMulti(seed, item.url, item.isLocal);
}

QJsonObject PosterInfo::toJson() const
{
    return {{QStringLiteral("focusX"), focusX},
            {QStringLiteral("focusY"), focusY},
            {QStringLiteral("setAt"), coding::isoDate(setAt)},
            {QStringLiteral("source"), source}};
}

// The keys must stay in step with toJson. writeRecord uses this decoder to judge the file on disk,
// so a newly required key would make older records count as unreadable and be moved aside.
PosterInfo PosterInfo::fromJson(const QJsonObject& o)
{
    PosterInfo info;
    info.focusX = coding::requireDouble(o, QStringLiteral("focusX"));
    info.focusY = coding::requireDouble(o, QStringLiteral("focusY"));
    info.source = coding::requireString(o, QStringLiteral("source"));
    info.setAt = coding::requireIsoDate(o, QStringLiteral("setAt"));
    return info;
}

// --- the store ---

ContactPhotos::ContactPhotos(const QString& path, Root kind)
    : m_root(QDir::cleanPath(kind == Root::documents ? path + QStringLiteral("/People") : path)),
      m_queue(std::make_unique<tasks::SerialQueue>(QStringLiteral("com.tirnakel.solcontacts.photos")))
{
}

ContactPhotos::~ContactPhotos() = default;

void ContactPhotos::setFaceDetector(std::shared_ptr<const faces::FaceDetector> detector)
{
    // Without a detector, setPosterNow uses the form of HeadCrop::focus that takes the picture
    // alone.
    m_detector = std::move(detector);
}

// Builds "<name> <id>". The id stays uncut at the end because folderNow finds the folder by it;
// the name is there for people to read and is what gets shortened.
QString ContactPhotos::folderName(const QString& name, const QString& id)
{
    QString part = name;
    // Path separators become hyphens before the general clean-up: "Ann/Lee" turns into "Ann-Lee"
    // here.
    part.replace(QLatin1Char('/'), QLatin1Char('-'));
    part.replace(QLatin1Char(':'), QLatin1Char('-'));
    part.replace(QLatin1Char('\\'), QLatin1Char('-'));
    // Trimmed here and again after the cut below, since shortening can leave a blank at the new
    // end, which would double the one before the id.
    part = Sidecar::replaceUnsafe(trimSpaces(part));
    // Leave room for the blank and the id, which keep the person findable.
    part = trimSpaces(Sidecar::fitBytes(part, Sidecar::maxFileNameBytes - 1 - int(id.toUtf8().size())));
    // With nothing left of the name the folder is called by the id alone, the other form folderNow
    // looks for.
    return part.isEmpty() ? id : part + QLatin1Char(' ') + id;
}

// The throwing form of the root check, for paths about to be created or written. Reads use
// readInside, which treats a path outside the root like a missing file.
QString ContactPhotos::requireInside(const QString& path, const QString& what) const
{
    if (!Sidecar::isInside(m_root, path))
        throw FileError::refused(what);
    return path;
}

std::optional<QByteArray> ContactPhotos::readInside(const QString& path, qint64 maxBytes) const
{
    if (!Sidecar::isInside(m_root, path))
        return std::nullopt;
    return Sidecar::readCapped(path, maxBytes);
}

// Finds a person's folder by id; the name matters just when a new folder has to be made. A person
// who was renamed therefore keeps the folder with the old name. With create set, the result is a
// path or an exception; without it, a missing folder is an empty result.
std::optional<QString> ContactPhotos::folderNow(const QString& id, const QString& name, bool create) const
{
    if (!isUsableID(id)) {
        // An unusable id has no folder as far as reading goes, but creating one for it is an error
        // the caller must see.
        if (create)
            throw FileError::refused(QStringLiteral("The identifier \u201C%1\u201D").arg(id));
        return std::nullopt;
    }
    // The leading blank keeps an id from matching the tail of a longer one: "12" matches "Ann 12"
    // but not "Ann 312".
    const QString suffix = QLatin1Char(' ') + id;
    // A root that can't be listed counts as empty here. With several matching entries the first
    // one listed inside the root wins.
    for (const QString& entry : Sidecar::entryNames(m_root).value_or(QStringList())) {
        if (entry != id && !entry.endsWith(suffix))
            continue;
        const QString path = m_root + QLatin1Char('/') + entry;
        // A link that leads out of the store is not the person's folder.
        if (Sidecar::isInside(m_root, path))
            return path;
    }
    if (!create)
        return std::nullopt;
    const QString path = m_root + QLatin1Char('/') + folderName(name, id);
    requireInside(path, QStringLiteral("The person's folder"));
    // mkpath also makes missing parents, so the root itself comes into being with the first person
    // stored, and it succeeds when the folder exists already.
    if (!QDir().mkpath(path))
        throw FileError::fileSystem(QStringLiteral("create the folder"), path,
                                    QStringLiteral("the folder can't be made here."));
    return path;
}

// Lists photos from the folder as it is now, with no index kept. Files not fetched yet are
// included under their real name with isLocal false, so the URL of such an item points to a file
// that is not there yet.
QList<PhotoItem> ContactPhotos::photosNow(const QString& id) const
{
    const auto folder = folderNow(id, {}, false);
    if (!folder)
        return {};
    const QString dir = *folder + QLatin1Char('/') + photosFolder;
    if (!Sidecar::isInside(m_root, dir))
        return {};
    QList<PhotoItem> items;
    for (const QString& name : Sidecar::entryNames(dir).value_or(QStringList())) {
        if (name.startsWith(QLatin1Char('.')) && name.endsWith(placeholderSuffix)) {
            // Cuts the dot and the suffix: ".a.jpg.icloud" has 13 characters, and 13 - 1 - 7 = 5
            // of them from position 1 are "a.jpg". For the bare name ".icloud" the length is -1,
            // which mid takes as everything left, and "icloud" is then turned down as no JPEG
            // name.
            const QString real = name.mid(1, name.size() - 1 - placeholderSuffix.size());
            // A sync tool fetches the file itself; there is no download to request here.
            if (!real.isEmpty() && isJpegName(real))
                items << PhotoItem{QUrl::fromLocalFile(dir + QLatin1Char('/') + real), false};
            continue;
        }
        if (!isJpegName(name))
            continue;
        const QString path = dir + QLatin1Char('/') + name;
        // Left out: links leading out of the store and files that are no picture.
        if (!Sidecar::isInside(m_root, path) || !QFileInfo(path).isFile() || pictures::formatOfFile(path).isEmpty())
            continue;
        items << PhotoItem{QUrl::fromLocalFile(path), true};
    }
    // Names from photoFileName begin with the date, so descending names put the newest photo
    // first. Photos with other names fall in by their text alone.
    std::stable_sort(items.begin(), items.end(),
                     [](const PhotoItem& a, const PhotoItem& b) { return a.id() > b.id(); });
    return items;
}

// Brings picture data into the form the store keeps. JPEG data goes through byte for byte, which
// avoids another lossy encoding and lets addPhotoNow recognise the same picture by its bytes.
QByteArray ContactPhotos::jpegData(const QByteArray& data)
{
    const QByteArray format = pictures::formatOf(data);
    if (format.isEmpty())
        throw FileError::readCorruptFile();
    if (format == "jpeg")
        return data;
    const auto image = pictures::read(data);
    if (!image)
        throw FileError::readCorruptFile();
    const QByteArray jpeg = pictures::jpegData(*image, 90);
    if (jpeg.isEmpty())
        throw FileError::writeUnknown();
    return jpeg;
}

// The year comes first and the fields have fixed widths, so text order follows local time. A photo
// from 14:07:09 with the tag "ab12" has a name ending in "140709 ab12.jpg".
QString ContactPhotos::photoFileName(const QDateTime& date, const QString& tag)
{
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmmss")) + QLatin1Char(' ') + tag
           + QStringLiteral(".jpg");
}

QString ContactPhotos::newPhotoPath(const QString& photosDir, const QDateTime& date,
                                    const std::function<QString()>& drawTag)
{
    // The tag is redrawn on a clash, up to 64 times, after which the result is empty and the
    // callers raise an error. A caller can pass its own drawTag; an empty function falls back to
    // the first four characters of a generated id.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString tag = drawTag ? drawTag() : SolID::generate().left(4);
        const QString fileName = photoFileName(date, tag);
        const QString candidate = photosDir + QLatin1Char('/') + fileName;
        // The placeholder is tested too: a photo not fetched yet owns its name already and would
        // clash once it arrives.
        if (!present(candidate) && !present(photosDir + QStringLiteral("/.") + fileName + placeholderSuffix))
            return candidate;
    }
    return {};
}

void ContactPhotos::writeCoordinated(const QByteArray& bytes, const QString& path) const
{
    // The root check sits directly before the write, so it also covers paths a caller put together
    // without checking them.
    requireInside(path, QStringLiteral("Writing \u201C%1\u201D").arg(QFileInfo(path).fileName()));
    Sidecar::writeAtomically(path, bytes);
}

// Writes a JSON record. A record already there that cannot be read (from a
// newer version, or damaged in transit) is moved aside first, not overwritten.
void ContactPhotos::writeRecord(const QByteArray& bytes, const QString& path, bool (*readable)(const QByteArray&)) const
{
    const QFileInfo info(path);
    // With no file there yet there is nothing to preserve, and the record is written straight
    // away.
    if (info.isFile() && Sidecar::isInside(m_root, path)) {
        const auto old = Sidecar::readCapped(path, maxRecordBytes);
        // Unreadable means either that the capped read gave nothing or that the record's own
        // decoder rejected the bytes.
        if (!old || !readable(*old)) {
            // "jobs.json" becomes "jobs (damaged <stamp>).json" in the same folder, keeping its
            // extension.
            const QString aside = info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
                                  + QStringLiteral(" (damaged %1).")
                                        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss")))
                                  + info.suffix();
            // The stamp is exact to the second, so the name can be in use. The write is then given
            // up, which leaves both the earlier copy and the present file as they are.
            if (QFile::exists(aside) || !QFile::rename(path, aside))
                throw FileError::fileSystem(QStringLiteral("replace"), path,
                                            QStringLiteral("the file there can't be read and can't be kept aside."));
            Sidecar::log().error(QStringLiteral("kept an unreadable record aside as %1").arg(aside));
        }
    }
    writeCoordinated(bytes, path);
}

// Stores a picture and returns the item for it, which may be one stored before. Folder and photos
// folder are made as needed.
PhotoItem ContactPhotos::addPhotoNow(const QByteArray& data, const QString& id, const QString& name,
                                     const QDateTime& date) const
{
    const auto folder = folderNow(id, name, true);
    if (!folder)
        throw FileError::noSuchFile();
    const QString dir = requireInside(*folder + QLatin1Char('/') + photosFolder, QStringLiteral("The photos folder"));
    if (!QDir().mkpath(dir))
        throw FileError::fileSystem(QStringLiteral("create the folder"), dir,
                                    QStringLiteral("the folder can't be made here."));
    // Converted before the comparison, because the files on disk hold the converted form and are
    // compared byte by byte with it.
    const QByteArray jpeg = jpegData(data);

    // The same picture stored already: compared in full only with files of the same size.
    if (const auto names = Sidecar::entryNames(dir)) {
        for (const QString& entry : *names) {
            // Photos named by this store end in ".jpg". Placeholders end in their own suffix and
            // drop out here, as their content can't be compared.
            if (!entry.toLower().endsWith(QLatin1String(".jpg")))
                continue;
            const QString path = dir + QLatin1Char('/') + entry;
            const QFileInfo info(path);
            if (!info.isFile() || info.size() != jpeg.size())
                continue;
            const auto stored = readInside(path, jpeg.size());
            // The earlier file is returned unchanged, so its name and the date in it stay and the
            // date passed in goes unused.
            if (stored && *stored == jpeg)
                return PhotoItem{QUrl::fromLocalFile(path), true};
        }
    }

    // A name that is taken (same second, same four characters) is drawn
    // again, so a new photo never replaces one already stored.
    const QString path = newPhotoPath(dir, date);
    if (path.isEmpty())
        throw FileError::writeUnknown();
    writeCoordinated(jpeg, path);
    return PhotoItem{QUrl::fromLocalFile(path), true};
}

void ContactPhotos::deletePhotoNow(const QUrl& url) const
{
    const QString path = localPath(url);
    // The URL comes from the caller, so it must be a local, absolute path without dot parts,
    // inside the root and not the root itself.
    if (path.isEmpty() || !isPlainPath(path) || !Sidecar::isInside(m_root, path) || path == m_root)
        throw FileError::refused(QStringLiteral("Deleting that file"));
    const QFileInfo info(path);
    // isDir() follows links, hence the second test: a link to a folder may be deleted, as that
    // removes just the link.
    if (info.isDir() && !info.isSymLink())
        throw FileError::refused(QStringLiteral("Deleting a folder as a photo"));
    if (!present(path))
        throw FileError::noSuchFile();
    QFile file(path);
    if (!file.remove())
        throw FileError::fileSystem(QStringLiteral("delete"), path, file.errorString());
}

namespace {

// Removes a folder and everything in it; a link is removed itself, never
// what it leads to (and links inside are not followed either).
bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    // The link test comes first because isDir() is also true for a link to a folder, and the
    // recursive removal must not start from one.
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

} // namespace

void ContactPhotos::removeFolderNow(const QString& id) const
{
    // No folder means there is nothing to remove, which counts as success.
    const auto folder = folderNow(id, {}, false);
    if (!folder)
        return;
    // removeRecursively goes on past entries it can't delete, so after a failure part of the
    // folder may be gone already.
    if (!removeTree(*folder))
        throw FileError::fileSystem(QStringLiteral("delete"), *folder,
                                    QStringLiteral("not everything in it could be removed."));
}

namespace {

bool isPlaceholderName(const QString& name)
{
    // Longer than the dot and the suffix together, 8 characters, so at least one character of a
    // real name remains.
    return name.size() > 1 + placeholderSuffix.size() && name.startsWith(QLatin1Char('.'))
           && name.endsWith(placeholderSuffix);
}

// The other form of a name: the file a placeholder stands for, or the
// placeholder a file not fetched yet would show as.
QString counterpart(const QString& name)
{
    // The two branches undo each other: "a.jpg" gives ".a.jpg.icloud" and that gives "a.jpg"
    // again.
    if (isPlaceholderName(name))
        return name.mid(1, name.size() - 1 - placeholderSuffix.size());
    return QLatin1Char('.') + name + placeholderSuffix;
}

// Whether the name is in use in the folder, by the file or by its placeholder
// (a file that shows up there once fetched would clash).
bool isTaken(const QString& dir, const QString& name)
{
    return present(dir + QLatin1Char('/') + name) || present(dir + QLatin1Char('/') + counterpart(name));
}

// A name not in use in the folder for an entry whose own name is: "<name>
// <n>.<extension>", a placeholder staying a placeholder. Empty when none is
// free.
QString freeName(const QString& dir, const QString& name)
{
    const bool placeholder = isPlaceholderName(name);
    // Numbering works on the real name, so the number lands before the extension: "a.jpg" becomes
    // "a 2.jpg", and ".a.jpg.icloud" becomes ".a 2.jpg.icloud".
    const QString real = placeholder ? counterpart(name) : name;
    // For ".hidden" the base name is empty, so the whole name is kept as the base and the result
    // is ".hidden 2", not " 2.hidden".
    const QFileInfo info(real);
    // A name that starts with its only dot has no extension.
    const QString extension = info.completeBaseName().isEmpty() || info.suffix().isEmpty()
                                  ? QString()
                                  : QLatin1Char('.') + info.suffix();
    const QString base = real.left(real.size() - extension.size());
    for (int n = 2; n < 1000; ++n) {
        const QString tail = QStringLiteral(" %1").arg(n) + extension;
        // The limit counts bytes, not characters. The number, the extension and a placeholder's 8
        // extra bytes are set aside first, so a long name loses characters from its base and
        // nothing else.
        const int room = Sidecar::maxFileNameBytes - int(tail.toUtf8().size())
                         - (placeholder ? 1 + int(placeholderSuffix.size()) : 0);
        QString candidate = Sidecar::fitBytes(base, room) + tail;
        if (placeholder)
            candidate = counterpart(candidate);
        if (!isTaken(dir, candidate))
            return candidate;
    }
    return {};
}

void moveEntry(const QString& from, const QString& to)
{
    // QFile::rename does not overwrite an existing target. If one turns up after the caller's
    // check, the move fails and both files stay.
    if (!QFile::rename(from, to))
        throw FileError::fileSystem(QStringLiteral("move"), from,
                                    QStringLiteral("it can't be moved to the kept folder."));
}

void removeEntry(const QString& path)
{
    QFile file(path);
    if (!file.remove())
        throw FileError::fileSystem(QStringLiteral("delete"), path, file.errorString());
}

// Whether the folder holds nothing but the named entries. It is listed by the
// bytes of its names, so an entry whose name is no text, which no path can
// reach and no move can take along, counts too.
bool holdsOnly(const QString& dir, const QSet<QString>& names)
{
    // The error_code forms keep the iterator from throwing. A failed step makes it the end
    // iterator, so the loop stops and the last line answers false: a folder that can't be listed
    // in full counts as holding more.
    std::error_code error;
    std::filesystem::directory_iterator it(QFile::encodeName(dir).toStdString(), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        if (!names.contains(QFile::decodeName(QByteArray::fromStdString(it->path().filename().native()))))
            return false;
    return !error;
}

// The path of an entry in a folder.
QString in(const QString& dir, const QString& entry)
{
    return dir + QLatin1Char('/') + entry;
}

} // namespace

// Merges the folders of several ids into that of one person, one after the other. An exception
// ends the run; folders merged before it stay merged.
void ContactPhotos::mergeFoldersNow(const QStringList& ids, const QString& into, const QString& name) const
{
    for (const QString& id : ids) {
        // Merging a person into itself is skipped, and so is an id that could have no folder in
        // this store.
        if (id == into || !isUsableID(id))
            continue;
        if (!Sidecar::entryNames(m_root))
            continue;
        // Looked up before the kept folder is requested, so that no empty folder is made for the
        // kept person when there is nothing to merge.
        const auto absorbed = folderNow(id, {}, false);
        if (!absorbed)
            continue;
        const auto kept = folderNow(into, name, true);
        // The same path on both sides must not go on: its photos would compare equal to themselves
        // and be deleted as copies.
        if (!kept || *kept == *absorbed)
            continue;
        mergeFolderNow(*absorbed, *kept, into, name);
    }
}

// One absorbed folder merged into a kept one, a phase a member. Everything in
// the absorbed folder either moves into the kept one or is a copy of what the
// kept one holds already; those copies are deleted only once everything else
// has moved, and the folder goes only when that left it empty. A failure on
// the way so leaves every file in one of the two folders.
class ContactPhotos::FolderMerge
{
public:
    FolderMerge(const ContactPhotos& store, const QString& absorbed, const QString& kept)
        : m_store(store), m_absorbed(absorbed), m_kept(kept), m_fromPhotos(in(absorbed, photosFolder))
    {
        // Just a real folder inside the store is merged photo by photo. Otherwise m_photoNames
        // stays empty, and moveRest treats whatever is called "photos", such as a link, as one
        // entry.
        const bool photosListed = QFileInfo(m_fromPhotos).isDir() && !QFileInfo(m_fromPhotos).isSymLink();
        if (photosListed && Sidecar::isInside(store.m_root, m_fromPhotos))
            m_photoNames = Sidecar::entryNames(m_fromPhotos);
    }

    void movePhotos()
    {
        for (const QString& entry : m_photoNames.value_or(QStringList())) {
            const QString from = in(m_fromPhotos, entry);
            // photosDir() must be called before m_keptPhotos is used below: it makes the folder
            // and fills that member.
            QString target = in(photosDir(), entry);
            if (isTaken(m_keptPhotos, entry)) {
                // The same picture is there already; a different one under the
                // same name is kept under a new name.
                if (sameBytes(from, target)) {
                    // Merely noted here; the file itself is deleted in removeCopiesAndFolder,
                    // after the other entries have moved.
                    m_droppedPhotos << entry;
                    continue;
                }
                const QString free = freeName(m_keptPhotos, entry);
                if (free.isEmpty())
                    throw FileError::writeUnknown();
                target = in(m_keptPhotos, free);
            }
            moveEntry(from, target);
        }
    }

    // The poster moves with its record, which holds the focus of that
    // picture and of no other.
    void movePoster()
    {
        const QString posterPlaceholder = QLatin1Char('.') + posterJpg + placeholderSuffix;
        const QString fromRecord = in(m_absorbed, posterJson);
        const QString keptRecord = in(m_kept, posterJson);
        // The fetched file goes before the placeholder. A placeholder that finds a poster in the
        // kept folder matches none of the branches below; moveRest then takes it along as ".poster
        // 2.jpg.icloud".
        const QString posterEntry = present(in(m_absorbed, posterJpg))           ? posterJpg
                                    : present(in(m_absorbed, posterPlaceholder)) ? posterPlaceholder
                                                                                 : QString();
        const bool keptHasPoster = present(in(m_kept, posterJpg)) || present(in(m_kept, posterPlaceholder));
        if (!posterEntry.isEmpty() && !keptHasPoster) {
            // A record without its poster would lend the poster its focus.
            if (present(keptRecord))
                removeEntry(keptRecord);
            moveEntry(in(m_absorbed, posterEntry), in(m_kept, posterEntry));
            if (present(fromRecord))
                moveEntry(fromRecord, keptRecord);
        } else if (posterEntry == posterJpg && sameBytes(in(m_absorbed, posterJpg), in(m_kept, posterJpg))) {
            m_dropped << posterJpg;
            // The same picture: its focus serves when the kept folder has none.
            if (present(fromRecord) && !present(keptRecord))
                moveEntry(fromRecord, keptRecord);
        } else if (posterEntry == posterJpg) {
            // A second poster joins the photos, so no picture is lost.
            const QString from = in(m_absorbed, posterJpg);
            // The file's modification time stands in for the date the photo name needs, as a
            // poster's own name holds none.
            const QString target = newPhotoPath(photosDir(), QFileInfo(from).lastModified());
            if (target.isEmpty())
                throw FileError::writeUnknown();
            moveEntry(from, target);
        }
        // A record whose poster did not become the kept poster focuses nothing there.
        if (present(fromRecord))
            m_dropped << posterJson;
    }

    void moveSuggestion()
    {
        const QString fromSuggestion = in(m_absorbed, suggestionJson);
        if (present(fromSuggestion)) {
            // The kept person's suggestion wins; the absorbed one is deleted at the end.
            if (present(in(m_kept, suggestionJson)))
                m_dropped << suggestionJson;
            else
                moveEntry(fromSuggestion, in(m_kept, suggestionJson));
        }
    }

    // Everything else, whatever it is, keeps its name in the kept folder or
    // gets a free one there.
    void moveRest()
    {
        // Listed only now, so that what the earlier phases moved is no longer in it. A failed
        // listing must throw: taken as empty, it would hide entries that still have to move.
        const auto rest = Sidecar::entryNames(m_absorbed);
        if (!rest)
            throw FileError::fileSystem(QStringLiteral("read"), m_absorbed,
                                        QStringLiteral("the folder can't be listed."));
        for (const QString& entry : *rest) {
            // Left behind on purpose: files noted for deletion, the jobs, which joinJobs merges,
            // and the photos folder when movePhotos has handled it.
            if (m_dropped.contains(entry) || entry == jobsJson || (m_photoNames && entry == photosFolder))
                continue;
            const QString from = in(m_absorbed, entry);
            QString target = in(m_kept, entry);
            if (isTaken(m_kept, entry)) {
                // With "notes.txt" in use in the kept folder, the absorbed one arrives as "notes
                // 2.txt".
                const QString free = freeName(m_kept, entry);
                if (free.isEmpty())
                    throw FileError::writeUnknown();
                target = in(m_kept, free);
            }
            moveEntry(from, target);
        }
    }

    // Whatever did not move leaves the folder, and all in it, in place.
    void requireOnlyCopiesLeft(bool hasJobs) const
    {
        // Collects the names that are allowed to remain. Anything beyond them means an entry was
        // not moved, and the merge stops before the jobs are joined and the copies deleted.
        QSet<QString> staying = m_dropped;
        if (m_photoNames)
            staying << photosFolder;
        if (hasJobs)
            staying << jobsJson;
        if (!holdsOnly(m_absorbed, staying) || (m_photoNames && !holdsOnly(m_fromPhotos, m_droppedPhotos)))
            throw FileError::fileSystem(QStringLiteral("move"), m_absorbed,
                                        QStringLiteral("not everything in it can be moved to the kept folder."));
    }

    // Former jobs are one list per person: the absorbed person's jobs join
    // the kept person's, each job once.
    void joinJobs(const QString& into, const QString& name)
    {
        const QString absorbedJobs = in(m_absorbed, jobsJson);
        const auto bytes = m_store.readInside(absorbedJobs, maxRecordBytes);
        const std::optional<QList<PastJob>> theirs = bytes ? decodeJobs(*bytes) : std::nullopt;
        // Also reached when the file is there but too large or damaged. The merge ends here with
        // the absorbed jobs file untouched.
        if (!theirs)
            throw FileError::fileSystem(QStringLiteral("read"), absorbedJobs,
                                        QStringLiteral("the former jobs can't be read."));
        // An unreadable list on the kept side reads as empty here; when the joined list is
        // written, writeRecord moves that file aside.
        QList<PastJob> jobs = m_store.pastJobsNow(into);
        for (const PastJob& job : *theirs) {
            // Equal ids or equal company, title and years make it the same job. The list grows
            // within the loop, so repeats among the absorbed jobs are caught as well.
            const bool known = std::any_of(jobs.cbegin(), jobs.cend(), [&job](const PastJob& mine) {
                return mine.id == job.id
                       || (mine.company == job.company && mine.title == job.title && mine.years == job.years);
            });
            if (!known)
                jobs.append(job);
        }
        m_store.setPastJobsNow(jobs, into, name);
        // Noted for deletion after the joined list has been stored, so a failed write leaves the
        // absorbed file in place.
        m_dropped << jobsJson;
    }

    void removeCopiesAndFolder() const
    {
        for (const QString& entry : std::as_const(m_droppedPhotos))
            removeEntry(in(m_fromPhotos, entry));
        for (const QString& entry : std::as_const(m_dropped))
            removeEntry(in(m_absorbed, entry));
        // rmdir removes empty folders and nothing else, so a file that arrived since the check
        // keeps its folder and raises the error. The photos folder goes first, being inside the
        // other.
        if ((m_photoNames && !QDir().rmdir(m_fromPhotos)) || !QDir().rmdir(m_absorbed))
            throw FileError::fileSystem(QStringLiteral("delete"), m_absorbed,
                                        QStringLiteral("not everything in it could be moved to the kept folder."));
    }

private:
    // Compares sizes before contents to avoid needless reading. If either file can't be read the
    // answer is no, which makes the callers keep both pictures.
    bool sameBytes(const QString& a, const QString& b) const
    {
        const QFileInfo ia(a), ib(b);
        if (!ia.isFile() || !ib.isFile() || ia.size() != ib.size())
            return false;
        const auto ba = m_store.readInside(a, ia.size());
        const auto bb = m_store.readInside(b, ib.size());
        return ba && bb && *ba == *bb;
    }

    // The kept folder's photos folder, made when the first picture needs it.
    QString photosDir()
    {
        if (m_keptPhotos.isEmpty()) {
            const QString dir = m_store.requireInside(in(m_kept, photosFolder), QStringLiteral("The photos folder"));
            if (!QDir().mkpath(dir))
                throw FileError::fileSystem(QStringLiteral("create the folder"), dir,
                                            QStringLiteral("the folder can't be made here."));
            m_keptPhotos = dir;
        }
        return m_keptPhotos;
    }

    const ContactPhotos& m_store;
    const QString m_absorbed;
    const QString m_kept;
    const QString m_fromPhotos;
    // The absorbed folder's photos, when it has a photos folder that can be listed.
    std::optional<QStringList> m_photoNames;
    // Empty until photosDir() has run for the first time.
    QString m_keptPhotos;
    // Files the kept folder needs no more: names in the absorbed folder and in its photos.
    QSet<QString> m_dropped, m_droppedPhotos;
};

void ContactPhotos::mergeFolderNow(const QString& absorbed, const QString& kept, const QString& into,
                                   const QString& name) const
{
    // The order matters: the phases that know a file's meaning go before moveRest, which would
    // otherwise carry the poster and its record off as ordinary entries.
    FolderMerge merge(*this, absorbed, kept);
    merge.movePhotos();
    merge.movePoster();
    merge.moveSuggestion();
    merge.moveRest();
    // moveRest leaves the jobs file where it is, so its presence can still be tested here.
    const bool hasJobs = present(in(absorbed, jobsJson));
    merge.requireOnlyCopiesLeft(hasJobs);
    if (hasJobs)
        merge.joinJobs(into, name);
    merge.removeCopiesAndFolder();
}

std::optional<Poster> ContactPhotos::posterNow(const QString& id) const
{
    const auto folder = folderNow(id, {}, false);
    if (!folder)
        return std::nullopt;
    const QString jpg = *folder + QLatin1Char('/') + posterJpg;
    const bool isLocal = QFileInfo(jpg).isFile() && Sidecar::isInside(m_root, jpg);
    // A poster not fetched yet is reported too, with isLocal false and the URL its file will have.
    // Without the file and the placeholder there is no poster.
    if (!isLocal && !present(*folder + QStringLiteral("/.") + posterJpg + placeholderSuffix))
        return std::nullopt;
    std::optional<PosterInfo> info;
    if (const auto bytes = readInside(*folder + QLatin1Char('/') + posterJson, maxRecordBytes))
        info = decodePosterInfo(*bytes);
    // A missing or unreadable record does not hide the picture; it is shown with the default
    // focus.
    const QPointF focus = info ? QPointF(info->focusX, info->focusY) : Poster::defaultFocus();
    return Poster{QUrl::fromLocalFile(jpg), isLocal, focus};
}

Poster ContactPhotos::setPosterNow(const QByteArray& data, const QString& id, const QString& name,
                                   const QString& source) const
{
    const auto folder = folderNow(id, name, true);
    if (!folder)
        throw FileError::noSuchFile();
    // Converted before anything is written, so data that is no picture leaves the present poster
    // and its record as they are.
    const QByteArray jpeg = jpegData(data);
    // The focus is worked out from the very bytes that are stored. When none is found, the default
    // focus goes into the record.
    const auto found = m_detector ? HeadCrop::focus(jpeg, *m_detector) : HeadCrop::focus(jpeg);
    PosterInfo info;
    const QPointF focus = found.value_or(Poster::defaultFocus());
    info.focusX = focus.x();
    info.focusY = focus.y();
    info.source = source;
    info.setAt = QDateTime::currentDateTimeUtc();

    const QString jpg = *folder + QLatin1Char('/') + posterJpg;
    writeCoordinated(jpeg, jpg);
    writeRecord(prettyJson(QJsonDocument(info.toJson())), *folder + QLatin1Char('/') + posterJson,
                [](const QByteArray& b) { return decodePosterInfo(b).has_value(); });
    return Poster{QUrl::fromLocalFile(jpg), true, focus};
}

// Copies one of the stored photos to the poster; the photo stays where it is. The URL gets the
// same path checks as in deletePhotoNow.
Poster ContactPhotos::setPosterFromPhotoNow(const QUrl& photo, const QString& id, const QString& name) const
{
    const QString path = localPath(photo);
    if (path.isEmpty() || !isPlainPath(path) || !Sidecar::isInside(m_root, path))
        throw FileError::refused(QStringLiteral("Reading that file"));
    if (!present(path))
        throw FileError::noSuchFile();
    const auto bytes = Sidecar::readCapped(path, pictures::maxInputBytes);
    if (!bytes)
        throw FileError::fileSystem(QStringLiteral("read"), path, QStringLiteral("the file can't be read."));
    // The source in the record names the photo's file, as in "photo:a.jpg".
    return setPosterNow(*bytes, id, name, QStringLiteral("photo:") + QFileInfo(path).fileName());
}

void ContactPhotos::removePosterNow(const QString& id) const
{
    const auto folder = folderNow(id, {}, false);
    if (!folder)
        return;
    // The record goes with the picture, since its focus would otherwise be applied to a poster
    // that arrives later without one.
    for (const QString& file : {posterJpg, posterJson}) {
        const QString path = *folder + QLatin1Char('/') + file;
        if (!present(path))
            continue;
        QFile f(path);
        if (!f.remove())
            throw FileError::fileSystem(QStringLiteral("delete"), path, f.errorString());
    }
}

std::optional<CircleSuggestion> ContactPhotos::suggestionNow(const QString& id) const
{
    const auto folder = folderNow(id, {}, false);
    if (!folder)
        return std::nullopt;
    const auto bytes = readInside(*folder + QLatin1Char('/') + suggestionJson, maxRecordBytes);
    // No folder, no file and an unreadable file look the same to the caller: no suggestion.
    return bytes ? decodeSuggestion(*bytes) : std::nullopt;
}

void ContactPhotos::setSuggestionNow(const CircleSuggestion& suggestion, const QString& id, const QString& name) const
{
    const auto folder = folderNow(id, name, true);
    if (!folder)
        throw FileError::noSuchFile();
    writeRecord(prettyJson(QJsonDocument(suggestion.toJson())), *folder + QLatin1Char('/') + suggestionJson,
                [](const QByteArray& b) { return decodeSuggestion(b).has_value(); });
}

// Gives an empty list for a missing folder, a missing file and an unreadable one alike. Callers
// that write afterwards rely on writeRecord to keep the unreadable file.
QList<PastJob> ContactPhotos::pastJobsNow(const QString& id) const
{
    const auto folder = folderNow(id, {}, false);
    if (!folder)
        return {};
    const auto bytes = readInside(*folder + QLatin1Char('/') + jobsJson, maxRecordBytes);
    return bytes ? decodeJobs(*bytes).value_or(QList<PastJob>()) : QList<PastJob>();
}

void ContactPhotos::setPastJobsNow(const QList<PastJob>& jobs, const QString& id, const QString& name) const
{
    // A job needs a company or a title with something in it; one that has just years is dropped.
    QList<PastJob> kept;
    for (const PastJob& job : jobs)
        if (hasContent(job.company) || hasContent(job.title))
            kept << job;

    // An empty list is stored as no file, and the folder is looked up without create so that
    // clearing the jobs of a person without a folder makes none.
    if (kept.isEmpty()) {
        const auto folder = folderNow(id, {}, false);
        if (!folder)
            return;
        const QString path = *folder + QLatin1Char('/') + jobsJson;
        // No file is what was asked for; a file that stays is a failure, not success.
        if (!present(path))
            return;
        QFile file(path);
        if (!file.remove())
            throw FileError::fileSystem(QStringLiteral("delete"), path, file.errorString());
        return;
    }

    const auto folder = folderNow(id, name, true);
    if (!folder)
        throw FileError::noSuchFile();
    QJsonArray array;
    for (const PastJob& job : kept)
        array.append(job.toJson());
    writeRecord(prettyJson(QJsonDocument(array)), *folder + QLatin1Char('/') + jobsJson,
                [](const QByteArray& b) { return decodeJobs(b).has_value(); });
}

// Applies an edit to the list as it is on disk now, which may differ from the base the user
// started from. The result holds the stored jobs, the clashes and, if there were any, the name of
// the file with the earlier version.
PastJobsChange ContactPhotos::changePastJobsNow(const QList<PastJob>& base, const QList<PastJob>& edited,
                                                const QString& id, const QString& name) const
{
    // Read and written in one call on the store's queue: no write of this
    // app comes between; another device's write that does is the cloud
    // folder's own race, as for every file in it.
    const QList<PastJob> now = pastJobsNow(id);
    PastJob::Rebased change = PastJob::rebase(base, edited, now);
    PastJobsChange out;
    out.clashes = std::move(change.clashes);
    // What the other device made of a job the user changed too is kept
    // before the user's version goes over it.
    if (!out.clashes.isEmpty())
        out.keptAside = keepEarlierJobsNow(now, id);
    out.jobs = std::move(change.jobs);
    // The same filter as in setPastJobsNow, repeated so that the list returned matches the one
    // stored.
    out.jobs.removeIf([](const PastJob& job) { return !hasContent(job.company) && !hasContent(job.title); });
    setPastJobsNow(out.jobs, id, name);
    return out;
}

QString ContactPhotos::keepEarlierJobsNow(const QList<PastJob>& jobs, const QString& id) const
{
    const auto folder = folderNow(id, {}, false);
    if (!folder)
        throw FileError::noSuchFile();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
    QString fileName;
    // The empty name lets the first round run. The first try has no number; if it is taken, the
    // next ends in " 2).json", and so on until a name is free, so an earlier copy is not
    // overwritten.
    for (int n = 1; fileName.isEmpty() || present(*folder + QLatin1Char('/') + fileName); ++n)
        fileName = QStringLiteral("jobs (earlier %1%2).json")
                       .arg(stamp, n == 1 ? QString() : QStringLiteral(" %1").arg(n));
    QJsonArray array;
    for (const PastJob& job : jobs)
        array.append(job.toJson());
    // The name was just found free, so there is no old record to judge and writeRecord is not
    // needed.
    writeCoordinated(prettyJson(QJsonDocument(array)), *folder + QLatin1Char('/') + fileName);
    Sidecar::log().log(QStringLiteral("former jobs: another device changed the same jobs; its version kept as %1")
                           .arg(fileName));
    return fileName;
}

// Reads the jobs of all people in one pass over the root, which saves listing it again for every
// id as folderNow would. People without readable jobs have no entry in the result.
QHash<QString, QList<PastJob>> ContactPhotos::allPastJobsNow() const
{
    QHash<QString, QList<PastJob>> out;
    const auto names = Sidecar::entryNames(m_root);
    if (!names)
        return out;
    for (const QString& entry : *names) {
        const auto bytes = readInside(m_root + QLatin1Char('/') + entry + QLatin1Char('/') + jobsJson, maxRecordBytes);
        if (!bytes)
            continue;
        const auto jobs = decodeJobs(*bytes);
        if (!jobs || jobs->isEmpty())
            continue;
        // An id holds no blank, so it is the last piece: "Ann Lee X1" gives "X1", and a folder
        // called by its id alone gives that id.
        const QStringList pieces = entry.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            continue;
        // Two folders ending in the same id share a key, and the one listed later replaces the
        // other.
        out.insert(pieces.last(), *jobs);
    }
    return out;
}

// Does its reading in the calling thread: it does not go through the queue as the calls below do.
std::optional<QImage> ContactPhotos::thumbnail(const QUrl& url, int maxPixel)
{
    const QString path = localPath(url);
    if (path.isEmpty())
        return std::nullopt;
    return pictures::readFile(path, maxPixel);
}

// --- the asynchronous calls ---
// Each runs its blocking counterpart on the store's own queue.

QCoro::Task<std::optional<QString>> ContactPhotos::folder(QString id, QString name, bool create)
{
    // Arguments come by value and are moved on, here and in the calls below, because the work may
    // still be waiting in the queue when the caller's own strings are gone.
    return m_queue->call(this, &ContactPhotos::folderNow, std::move(id), std::move(name), create);
}

QCoro::Task<QList<PhotoItem>> ContactPhotos::photos(QString id)
{
    return m_queue->call(this, &ContactPhotos::photosNow, std::move(id));
}

QCoro::Task<PhotoItem> ContactPhotos::addPhoto(QByteArray data, QString id, QString name, QDateTime date)
{
    return m_queue->call(this, &ContactPhotos::addPhotoNow, std::move(data), std::move(id), std::move(name),
                         std::move(date));
}

QCoro::Task<void> ContactPhotos::deletePhoto(QUrl url)
{
    return m_queue->call(this, &ContactPhotos::deletePhotoNow, std::move(url));
}

QCoro::Task<void> ContactPhotos::removeFolder(QString id)
{
    return m_queue->call(this, &ContactPhotos::removeFolderNow, std::move(id));
}

QCoro::Task<void> ContactPhotos::mergeFolders(QStringList ids, QString into, QString name)
{
    // The whole merge is one entry in the queue, so other queued calls see the folders before it
    // or after it, not halfway through.
    return m_queue->call(this, &ContactPhotos::mergeFoldersNow, std::move(ids), std::move(into), std::move(name));
}

QCoro::Task<std::optional<Poster>> ContactPhotos::poster(QString id)
{
    return m_queue->call(this, &ContactPhotos::posterNow, std::move(id));
}

QCoro::Task<Poster> ContactPhotos::setPoster(QByteArray data, QString id, QString name, QString source)
{
    return m_queue->call(this, &ContactPhotos::setPosterNow, std::move(data), std::move(id), std::move(name),
                         std::move(source));
}

QCoro::Task<Poster> ContactPhotos::setPosterFromPhoto(QUrl photo, QString id, QString name)
{
    return m_queue->call(this, &ContactPhotos::setPosterFromPhotoNow, std::move(photo), std::move(id), std::move(name));
}

QCoro::Task<void> ContactPhotos::removePoster(QString id)
{
    return m_queue->call(this, &ContactPhotos::removePosterNow, std::move(id));
}

QCoro::Task<std::optional<CircleSuggestion>> ContactPhotos::suggestion(QString id)
{
    return m_queue->call(this, &ContactPhotos::suggestionNow, std::move(id));
}

QCoro::Task<void> ContactPhotos::setSuggestion(CircleSuggestion suggestion, QString id, QString name)
{
    return m_queue->call(this, &ContactPhotos::setSuggestionNow, std::move(suggestion), std::move(id), std::move(name));
}

QCoro::Task<QList<PastJob>> ContactPhotos::pastJobs(QString id)
{
    return m_queue->call(this, &ContactPhotos::pastJobsNow, std::move(id));
}

QCoro::Task<void> ContactPhotos::setPastJobs(QList<PastJob> jobs, QString id, QString name)
{
    return m_queue->call(this, &ContactPhotos::setPastJobsNow, std::move(jobs), std::move(id), std::move(name));
}

QCoro::Task<PastJobsChange> ContactPhotos::changePastJobs(QList<PastJob> base, QList<PastJob> edited, QString id,
                                                         QString name)
{
    // Reading, rebasing and writing must stay one queued call. Split into pastJobs and
    // setPastJobs, another queued write could fall between them and be lost.
    return m_queue->call(this, &ContactPhotos::changePastJobsNow, std::move(base), std::move(edited), std::move(id),
                         std::move(name));
}

QCoro::Task<QHash<QString, QList<PastJob>>> ContactPhotos::allPastJobs()
{
    return m_queue->call(this, &ContactPhotos::allPastJobsNow);
}

} // namespace sol
