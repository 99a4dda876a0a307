/*
 * Turns the mime data of a drag into picture bytes, and scales images down to JPEG. accepts()
 * answers from the offered formats alone, items() picks one representation of what was dropped,
 * and load() takes the items in order, trying imageData() first and download() for web links that
 * gave nothing. File reads, PNG encoding, opening the download module and checking downloaded
 * bytes run as worker tasks that the coroutines await. Items, URLs and limits travel by value, so
 * they stay valid across those waits.
 */
#include "SolContacts/Page/PhotoDrop.h"

#include "Platform/RuntimeModule.h"
#include "SolContacts/Page/Module/PhotoFetchModule.h"

#include "SolContactsKit/SolLog.h"
#include "SolContactsKit/Tasks.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>

#include <QCoroSignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sol {

namespace {

// Raw picture formats a drag may carry, preferred in this order.
const QStringList& pictureFormats()
{
    static const QStringList formats{QStringLiteral("image/png"),  QStringLiteral("image/jpeg"),
                                     QStringLiteral("image/heic"), QStringLiteral("image/heif"),
                                     QStringLiteral("image/gif"),  QStringLiteral("image/webp"),
                                     QStringLiteral("image/tiff"), QStringLiteral("image/bmp")};
    return formats;
}

const SolLog& dropLog()
{
    static const SolLog log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("page"));
    return log;
}

// The download module's functions, opened by the first download and kept
// for the life of the process; null when the module or one of its
// functions is missing.
struct FetchModule
{
    decltype(&solPhotoFetchStart) start = nullptr;
    decltype(&solPhotoFetchFree) free = nullptr;

    // The static initialiser runs once, even when several workers arrive together. A failure is
    // remembered as well: after a null, later downloads get null without another attempt.
    static const FetchModule* get()
    {
        static const FetchModule* const module = []() -> const FetchModule* {
            QString error;
            // Static because the function pointers resolved from it are used long after this
            // lambda has returned.
            static const std::unique_ptr<QLibrary> file = modules::load(QStringLiteral("libsolphotofetch.so"), &error);
            if (!file) {
                dropLog().error(QStringLiteral("download: the download module did not load: ") + error);
                return nullptr;
            }
            static FetchModule functions;
            functions.start = reinterpret_cast<decltype(start)>(file->resolve("solPhotoFetchStart"));
            functions.free = reinterpret_cast<decltype(free)>(file->resolve("solPhotoFetchFree"));
            if (!functions.start || !functions.free) {
                dropLog().error(QStringLiteral("download: the download module lacks its functions: ")
                                + file->errorString());
                return nullptr;
            }
            return &functions;
        }();
        return module;
    }
};

// One download through the module: judges each redirect by the drop's rules
// and emits done() once with the body, if any.
class Fetch : public QObject
{
    Q_OBJECT

public:
    // `module` is the opened download module, or null.
    Fetch(const FetchModule* module, const QUrl& url, const PhotoDrop::Limits& limits)
        : m_module(module), m_maxRedirects(limits.maxRedirects)
    {
        if (module)
            m_handle = module->start(url.toEncoded().constData(), limits.maxBytes, limits.timeoutMs,
                                     limits.maxRedirects, SolPhotoFetchCalls{this, &Fetch::redirect, &Fetch::finish});
        // Without a handle no callback will ever come, so done() is emitted from here. It is
        // queued because nobody can be connected while the constructor runs; a direct emit would
        // be lost and the download would wait forever.
        if (!m_handle)
            QMetaObject::invokeMethod(this, &Fetch::done, Qt::QueuedConnection);
    }

    ~Fetch() override
    {
        if (m_handle)
            m_module->free(m_handle);
    }

    const std::optional<QByteArray>& body() const { return m_body; }

signals:
    void done();

private:
    // Answers 0 to refuse and 1 to go on. The counter is raised before the check, so the first
    // redirect is judged as hop 1.
    static int redirect(void* context, const char* from, const char* to)
    {
        auto* self = static_cast<Fetch*>(context);
        if (const std::optional<QString> refusal = PhotoDrop::redirectRefusal(
                QUrl::fromEncoded(from), QUrl::fromEncoded(to), ++self->m_redirects, self->m_maxRedirects)) {
            dropLog().log(QStringLiteral("download: ") + *refusal);
            return 0;
        }
        return 1;
    }

    static void finish(void* context, const char* body, long long size)
    {
        auto* self = static_cast<Fetch*>(context);
        // The bytes are copied, so the module's buffer is not needed after this call. A null body
        // leaves m_body unset, which download() takes as failure.
        if (body && size >= 0)
            self->m_body = QByteArray(body, qsizetype(size));
        // Comes after the body is stored, since the waiting coroutine reads body() when it
        // resumes.
        emit self->done();
    }

    const FetchModule* m_module;
    int m_maxRedirects;
    int m_redirects = 0;
    void* m_handle = nullptr;
    std::optional<QByteArray> m_body;
};

// Whether the bytes are a picture this system reads, of a size it will decode.
bool isPicture(const QByteArray& data)
{
    const QByteArray format = pictures::formatOf(data);
    if (format.isEmpty())
        return false;
    if (format == "heic")
        return true; // libheif enforces its own size limit when it decodes
    const QSize size = pictures::sizeOf(data);
    // Widened before multiplying: 50000 by 50000 is 2,500,000,000 pixels, more than a 32-bit int
    // holds, and a wrapped product could slip under the limit.
    return size.isValid() && qint64(size.width()) * size.height() <= pictures::maxPixels;
}

} // namespace

// Only a first answer, given without reading the data: a link of any kind passes here and may
// still yield no picture in load().
bool PhotoDrop::accepts(const QMimeData* mime)
{
    if (!mime)
        return false;
    if (mime->hasUrls() || mime->hasImage())
        return true;
    for (const QString& f : pictureFormats())
        if (mime->hasFormat(f))
            return true;
    return false;
}

// Uses the first kind that yields something: URLs, then one raw format, then a decoded image. A
// drag that offers the same picture as a file, as PNG and as JPEG therefore gives one item, the
// file. Null or unusable data gives an empty list.
QList<PhotoDrop::Item> PhotoDrop::items(const QMimeData* mime)
{
    QList<Item> out;
    if (!mime)
        return out;
    for (const QUrl& url : mime->urls()) {
        Item item;
        if (url.isLocalFile())
            item.file = url.toLocalFile();
        else
            item.url = url;
        out.append(item);
    }
    if (!out.isEmpty())
        return out;
    for (const QString& f : pictureFormats()) {
        if (mime->hasFormat(f)) {
            out.append(Item{std::nullopt, std::nullopt, mime->data(f), std::nullopt});
            return out;
        }
    }
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull())
            out.append(Item{std::nullopt, std::nullopt, std::nullopt, image});
    }
    return out;
}

QString PhotoDrop::notAPicture()
{
    return QStringLiteral("That wasn't a picture.");
}

QString PhotoDrop::linkMessage(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyEncoded);
    return QStringLiteral("That came as a link (%1), and it isn't a picture. Drag the picture itself, or save it and "
                          "drag the file.")
        .arg(host.isEmpty() ? QStringLiteral("a web page") : host);
}

// A message is set only when no picture came through. Of three links where one loads and two fail,
// the result is one picture and no message; if all three fail, the message names the last one.
QCoro::Task<PhotoDrop::Result> PhotoDrop::load(QList<Item> items, Limits limits)
{
    Result result;
    if (items.isEmpty()) {
        result.message = notAPicture();
        co_return result;
    }
    std::optional<QString> message;
    // One after another, never in parallel: a drop of many links is not a
    // burst of downloads.
    for (const Item& item : items) {
        // A link item carries no file, bytes or image, so this gives nothing for it and the web
        // branch below takes over.
        auto read = imageData(item, limits);
        if (std::optional<QByteArray> data = co_await std::move(read)) {
            result.pictures.append(std::move(*data));
            continue;
        }
        if (const std::optional<QUrl> url = webURL(item)) {
            auto fetch = download(*url, limits);
            if (std::optional<QByteArray> body = co_await std::move(fetch))
                result.pictures.append(std::move(*body));
            else
                message = linkMessage(*url);
        }
    }
    if (result.pictures.isEmpty())
        result.message = message.value_or(notAPicture());
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> PhotoDrop::imageData(Item item, Limits limits)
{
    if (item.file) {
        const QString path = *item.file;
        auto work = tasks::run(tasks::userInitiated(), [path, max = limits.maxBytes]() -> std::optional<QByteArray> {
            // Judged by the file name alone, before the file is opened: notes.txt is turned away
            // here, and so is a name whose extension is unknown, which gets the default type.
            const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
            if (!type.isValid() || type.isDefault())
                return std::nullopt;
            if (!type.name().startsWith(QLatin1String("image/")))
                return std::nullopt;
            return readRegularFile(path, max);
        });
        co_return co_await std::move(work);
    }
    if (item.imageBytes) {
        // Bytes of exactly maxBytes still pass.
        if (item.imageBytes->isEmpty() || item.imageBytes->size() > limits.maxBytes)
            co_return std::nullopt;
        co_return item.imageBytes;
    }
    if (item.image) {
        // An image handed over decoded: encode it off the GUI thread.
        const QImage image = *item.image;
        auto work = tasks::run(tasks::userInitiated(), [image]() -> std::optional<QByteArray> {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG"))
                return std::nullopt;
            return bytes;
        });
        co_return co_await std::move(work);
    }
    co_return std::nullopt;
}

// Gives the address only for http and https; a mailto link, for example, is skipped by load()
// without a download or a link message.
std::optional<QUrl> PhotoDrop::webURL(const Item& item)
{
    if (!item.url || item.file)
        return std::nullopt;
    const QString scheme = item.url->scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return item.url;
}

QCoro::Task<std::optional<QByteArray>> PhotoDrop::download(QUrl url, Limits limits)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        co_return std::nullopt;
    // The first download opens the module and, with it, the network libraries: a worker
    // waits for the disk, not the window.
    auto opening = tasks::run(tasks::userInitiated(), [] { return FetchModule::get(); });
    // May be null; Fetch then reports done() without a body, so both cases share the path below.
    const FetchModule* module = co_await std::move(opening);
    std::optional<QByteArray> body;
    {
        // The inner scope destroys the fetch, and frees its handle, before the picture check
        // starts. Nothing suspends between construction and the wait, so a queued done() finds the
        // wait in place.
        Fetch fetch(module, url, limits);
        co_await qCoro(&fetch, &Fetch::done);
        body = fetch.body();
    }
    if (!body)
        co_return std::nullopt;
    // The server's word is not taken for the content: the bytes themselves must prove to be a
    // picture, and that work stays off the GUI thread.
    auto check = tasks::run(tasks::userInitiated(), [data = std::move(*body)]() -> std::optional<QByteArray> {
        if (isPicture(data))
            return data;
        return std::nullopt;
    });
    co_return co_await std::move(check);
}

std::optional<QString> PhotoDrop::redirectRefusal(const QUrl& from, const QUrl& to, int hop, int maxRedirects)
{
    const QString was = from.scheme().toLower();
    // A relative target such as "/b" has no scheme of its own and takes that of the address it
    // came from, so it is resolved before the scheme is judged.
    const QString next = from.resolved(to).scheme().toLower();
    if (next != QLatin1String("http") && next != QLatin1String("https"))
        return QStringLiteral("refused a redirect to a %1 address")
            .arg(next.isEmpty() ? QStringLiteral("schemeless") : next);
    // Only the step down is refused; going from http to https is fine.
    if (was == QLatin1String("https") && next == QLatin1String("http"))
        return QStringLiteral("refused a redirect from https to http");
    // With maxRedirects 3, hop 3 is followed and hop 4 refused.
    if (hop > maxRedirects)
        return QStringLiteral("refused redirect %1: at most %2 are followed").arg(hop).arg(maxRedirects);
    return std::nullopt;
}

std::optional<QByteArray> PhotoDrop::jpegData(const QImage& image, int maxPixel)
{
    if (image.isNull() || maxPixel <= 0)
        return std::nullopt;
    // Capped at 1, so a small image is never enlarged. For maxPixel 1000, 4000 by 3000 gives scale
    // 0.25 and a canvas of 1000 by 750.
    const double scale = std::min(double(maxPixel) / std::max(image.width(), image.height()), 1.0);
    const int w = int(scale * image.width());
    const int h = int(scale * image.height());
    // A very thin image can shrink to nothing: 5000 by 2 at maxPixel 1000 has a height of 0.4, cut
    // to 0.
    if (w <= 0 || h <= 0)
        return std::nullopt;
    QImage canvas(w, h, QImage::Format_RGB32);
    // JPEG has no transparency, so see-through parts of the image come out white.
    canvas.fill(Qt::white);
    {
        // The painter's scope ends the drawing before the canvas is read for encoding.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, w, h), image);
    }
    QByteArray out = pictures::jpegData(canvas, 88);
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<QByteArray> PhotoDrop::readRegularFile(const QString& path, qint64 maxBytes)
{
    const QByteArray local = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a named pipe would hang until something opened it for writing.
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st
    {
    };
    // Asks the open descriptor, not the path, so the file checked is the file read even if the
    // name is pointed elsewhere in between. Folders, pipes and devices are refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    // On success the QFile owns the descriptor and closes it on every return below; until then
    // each failure path closes it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // Only what the check saw: a file that changes meanwhile is refused.
    QByteArray bytes = file.read(st.st_size);
    if (bytes.size() != st.st_size || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace sol

#include "PhotoDrop.moc"
