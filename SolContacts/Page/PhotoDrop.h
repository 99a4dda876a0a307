#pragma once
// Turning what is dropped on a person into picture data: picture files,
// picture bytes carried by the drag itself, and links to pictures on the
// web, which are downloaded. Also the JPEG encoding of a contact photo.
//
// Everything dropped comes from outside, so reading it is bounded: a dropped
// file must be a regular file no larger than the picture layer's input cap
// and is read off the GUI thread (a device or a pipe named x.jpg is refused,
// never waited on); a link must be http or https, is fetched with a total
// deadline, a byte cap enforced while reading, its status checked, and at
// most a few redirects, never from https to http.
#include "Platform/Pictures/Pictures.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class QMimeData;

namespace sol {

// The bounds on what a drop reads from outside; tests narrow them.
struct DropLimits
{
    qint64 maxBytes = pictures::maxInputBytes;
    int timeoutMs = 20'000;
    int maxRedirects = 5;
};

class PhotoDrop
{
public:
    PhotoDrop() = delete;

    // One dropped item: a file, a link, or picture bytes (or an image) that
    // came with the drag itself.
    struct Item
    {
        std::optional<QString> file;
        std::optional<QUrl> url;
        std::optional<QByteArray> imageBytes;
        std::optional<QImage> image;
    };

    // What a read of one drop gives: the pictures in the order of the items,
    // and a message exactly when there are none.
    struct Result
    {
        QList<QByteArray> pictures;
        std::optional<QString> message;
    };

    using Limits = DropLimits;

    // Whether a drag offers anything a picture drop takes: picture data or
    // addresses (files or links).
    static bool accepts(const QMimeData* mime);
    // The items of a drag, in order: one per address, then the picture the
    // drag carries when it carries no address. Touches no file.
    static QList<Item> items(const QMimeData* mime);

    static QCoro::Task<Result> load(QList<Item> items, Limits limits = {});
    // The picture data an item carries (a picture file or picture bytes).
    static QCoro::Task<std::optional<QByteArray>> imageData(Item item, Limits limits = {});
    // The web address an item carries: http and https only.
    static std::optional<QUrl> webURL(const Item& item);
    // The body of the response when it is a picture.
    static QCoro::Task<std::optional<QByteArray>> download(QUrl url, Limits limits = {});
    // Why a download must not follow a redirect from one address to the
    // next (a relative target is taken against from), or absent when it may:
    // the next address is http or https, never http after https, and hop,
    // the number of this redirect counting from 1, is at most maxRedirects.
    static std::optional<QString> redirectRefusal(const QUrl& from, const QUrl& to, int hop, int maxRedirects);

    // The image scaled down (never up) to at most maxPixel on its longer side,
    // sizes cut toward zero, encoded as JPEG at quality 88 without alpha;
    // absent when it cannot be encoded. Runs on any thread.
    static std::optional<QByteArray> jpegData(const QImage& image, int maxPixel);

    // A whole regular file of at most maxBytes, or absent. Opens without
    // blocking, so a pipe or device is refused rather than waited on. Blocks:
    // never call on the GUI thread.
    static std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

    static QString notAPicture();
    static QString linkMessage(const QUrl& url);
};

} // namespace sol
