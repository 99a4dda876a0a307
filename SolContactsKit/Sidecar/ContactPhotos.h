#pragma once
// The photo store: one folder per person below "Documents/People" of the
// cloud folder, named "<display name> <SolID>" (or the SolID alone), holding
//
//   photos/<yyyy-MM-dd HHmmss> <tag>.jpg   the person's pictures
//   poster.jpg, poster.json               the poster and its focus point
//   suggestion.json                       a stored circle suggestion
//   jobs.json                             the person's former jobs
//
// A person is always named by its SolID; the display name only names a folder
// made for the first time. The store keeps nothing but its root: every call
// looks at the folders anew. Its calls run one at a time on its own thread.
//
// The folder comes from a synced folder, so: readers never fail (a missing,
// damaged or oversized file reads as nothing), a damaged JSON record is moved
// aside rather than overwritten, and no read, write or deletion follows a
// symbolic link out of the root. A file that a sync tool has not fetched yet
// may show as the placeholder "." + name + ".icloud"; it lists as not local.
#include "Platform/Faces/Faces.h"
#include "SolContactsKit/Model/ContactCircle.h"
#include "SolContactsKit/Model/PastJob.h"
#include "SolContactsKit/Sidecar/Sidecar.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace sol {

namespace tasks {
class SerialQueue;
}

// One picture of a person: its file in the person's "photos" folder (for a
// placeholder, the file as it will be once fetched) and whether it is here.
struct PhotoItem
{
    QUrl url;
    bool isLocal = true;

    // The file name.
    QString id() const;
    bool operator==(const PhotoItem&) const = default;
};

size_t qHash(const PhotoItem& item, size_t seed = 0) noexcept;

// The content of "poster.json". Decoding throws DecodingError when a key is
// missing or the date is not ISO 8601 with whole seconds.
struct PosterInfo
{
    double focusX = 0.5;
    double focusY = 0.35;
    QString source;
    QDateTime setAt;

    QJsonObject toJson() const;
    static PosterInfo fromJson(const QJsonObject& o);
};

// A person's poster: "poster.jpg" and the point to keep in view, as
// fractions of width and height from the top-left corner.
struct Poster
{
    QUrl url;
    bool isLocal = true;
    QPointF focus;

    // Used when no face is found and when "poster.json" cannot be read.
    static QPointF defaultFocus() { return {0.5, 0.35}; }
    bool operator==(const Poster&) const = default;
};

// What a change of the former jobs stored, and what it kept of another
// device's change of the same jobs.
struct PastJobsChange
{
    QList<PastJob> jobs;
    // The other device's version of each job both changed (PastJob::rebase).
    QList<PastJob> clashes;
    // When there are clashes: the file in the person's folder that keeps
    // the jobs as that device left them ("jobs (earlier <stamp>).json");
    // empty otherwise.
    QString keptAside;
};

class ContactPhotos
{
public:
    enum class Root { people, documents };

    // A store on the given "People" folder, or, with Root::documents, on the
    // "People" folder inside the given Documents folder. Touches no file.
    explicit ContactPhotos(const QString& path, Root kind = Root::people);
    ~ContactPhotos();
    ContactPhotos(const ContactPhotos&) = delete;
    ContactPhotos& operator=(const ContactPhotos&) = delete;

    const QString& root() const { return m_root; }

    // The detector setPoster uses to find the focus (the shared cascade
    // unless set); for tests.
    void setFaceDetector(std::shared_ptr<const faces::FaceDetector> detector);

    // The person's folder; absent when there is none and create is false.
    QCoro::Task<std::optional<QString>> folder(QString id, QString name, bool create);
    // The person's pictures, greatest file name (newest) first; never fails.
    QCoro::Task<QList<PhotoItem>> photos(QString id);
    // Stores the picture as JPEG (an identical stored one is returned instead).
    QCoro::Task<PhotoItem> addPhoto(QByteArray data, QString id, QString name, QDateTime date);
    // Deletes one picture file; a URL outside the store is refused.
    QCoro::Task<void> deletePhoto(QUrl url);
    // Deletes the person's folder with everything in it; no folder is no error.
    QCoro::Task<void> removeFolder(QString id);
    // Moves everything in the folders of the listed people into the folder
    // of `into` and removes their folders. A photo whose name is taken there
    // keeps a new name (an identical one is dropped); a poster's record moves
    // only with its poster, so a second poster joins the photos without it;
    // the former jobs join the kept person's list; any other file or folder
    // keeps its name or gets a free one. Nothing is deleted until all of one
    // folder has moved: on a failure every file is still in one of the two.
    QCoro::Task<void> mergeFolders(QStringList ids, QString into, QString name);

    QCoro::Task<std::optional<Poster>> poster(QString id);
    QCoro::Task<Poster> setPoster(QByteArray data, QString id, QString name, QString source);
    QCoro::Task<Poster> setPosterFromPhoto(QUrl photo, QString id, QString name);
    QCoro::Task<void> removePoster(QString id);

    QCoro::Task<std::optional<CircleSuggestion>> suggestion(QString id);
    QCoro::Task<void> setSuggestion(CircleSuggestion suggestion, QString id, QString name);

    QCoro::Task<QList<PastJob>> pastJobs(QString id);
    // Stores the jobs that have a company or a title; with none left, removes
    // "jobs.json" (a removal that fails is an error).
    QCoro::Task<void> setPastJobs(QList<PastJob> jobs, QString id, QString name);
    // Puts the user's change of the former jobs (from `base`, the list the
    // editor read, to `edited`) onto "jobs.json" as it is now, so a job
    // another device added meanwhile stays (PastJob::rebase), and stores the
    // result as setPastJobs does. Where another device changed a job the
    // user changed too, the user's version is stored and the jobs as that
    // device left them are first written beside it, as the file's earlier
    // version ("jobs (earlier <stamp>).json", never over another file):
    // nothing either wrote is lost. Returns what was stored and kept.
    QCoro::Task<PastJobsChange> changePastJobs(QList<PastJob> base, QList<PastJob> edited, QString id, QString name);
    // Everybody's former jobs by the SolID that ends each folder name.
    QCoro::Task<QHash<QString, QList<PastJob>>> allPastJobs();

    // A scaled-down, upright copy of the picture file whose longer side is at
    // most maxPixel pixels; absent when it cannot be read. Runs on any thread.
    static std::optional<QImage> thumbnail(const QUrl& url, int maxPixel);

    // The name a new folder gets: the display name with "/", ":", "\" and
    // control characters made "-", trimmed, cut to fit the file-name limit,
    // then one blank and the id; the id alone when no name is left.
    static QString folderName(const QString& name, const QString& id);

    // The path a new photo gets in the given "photos" folder: the stamp, a
    // tag of four characters (drawn with drawTag, a fresh SolID's first four
    // by default) and ".jpg". A taken name, or one whose placeholder exists,
    // is drawn again, so a new photo never replaces a stored one. Empty when
    // no free name turns up.
    static QString newPhotoPath(const QString& photosDir, const QDateTime& date,
                                const std::function<QString()>& drawTag = {});

    // The blocking work behind each call, run on the store's executor.
private:
    std::optional<QString> folderNow(const QString& id, const QString& name, bool create) const;
    QList<PhotoItem> photosNow(const QString& id) const;
    PhotoItem addPhotoNow(const QByteArray& data, const QString& id, const QString& name, const QDateTime& date) const;
    void deletePhotoNow(const QUrl& url) const;
    void removeFolderNow(const QString& id) const;
    void mergeFoldersNow(const QStringList& ids, const QString& into, const QString& name) const;
    void mergeFolderNow(const QString& absorbed, const QString& kept, const QString& into, const QString& name) const;
    class FolderMerge; // the phases of mergeFolderNow
    std::optional<Poster> posterNow(const QString& id) const;
    Poster setPosterNow(const QByteArray& data, const QString& id, const QString& name, const QString& source) const;
    Poster setPosterFromPhotoNow(const QUrl& photo, const QString& id, const QString& name) const;
    void removePosterNow(const QString& id) const;
    std::optional<CircleSuggestion> suggestionNow(const QString& id) const;
    void setSuggestionNow(const CircleSuggestion& suggestion, const QString& id, const QString& name) const;
    QList<PastJob> pastJobsNow(const QString& id) const;
    void setPastJobsNow(const QList<PastJob>& jobs, const QString& id, const QString& name) const;
    PastJobsChange changePastJobsNow(const QList<PastJob>& base, const QList<PastJob>& edited, const QString& id,
                                     const QString& name) const;
    // Writes the jobs as the person's earlier jobs file beside "jobs.json"; returns its name.
    QString keepEarlierJobsNow(const QList<PastJob>& jobs, const QString& id) const;
    QHash<QString, QList<PastJob>> allPastJobsNow() const;

    static QByteArray jpegData(const QByteArray& data);
    static QString photoFileName(const QDateTime& date, const QString& tag);
    void writeCoordinated(const QByteArray& bytes, const QString& path) const;
    void writeRecord(const QByteArray& bytes, const QString& path, bool (*readable)(const QByteArray&)) const;
    std::optional<QByteArray> readInside(const QString& path, qint64 maxBytes) const;
    QString requireInside(const QString& path, const QString& what) const;

    QString m_root;
    std::shared_ptr<const faces::FaceDetector> m_detector;
    std::unique_ptr<tasks::SerialQueue> m_queue; // last: goes first, waiting for queued work
};

} // namespace sol
