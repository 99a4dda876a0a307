/*
 * Recognises, measures, decodes and encodes pictures held in memory or in files, using libheif for
 * HEIF data and Qt's readers and writers for the rest. Reading rejects input over maxInputBytes,
 * looks at the leading bytes to pick the decoder, checks the pixel count before decoding, and
 * shrinks the result to the asked limit. Failures come back as an empty value. The HEIF code needs
 * a loaded HeifLibrary, which a positive looksLikeHeif result guarantees for the rest of the
 * process.
 */
#include "Platform/Pictures/Pictures.h"

#include "Platform/Pictures/HeifLibrary.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cstring>

#include <memory>

namespace sol::pictures {
namespace {

bool looksLikeHeif(const QByteArray& data)
{
    // A HEIF file opens with its "ftyp" box: other pictures never open the library.
    if (data.size() < 12 || data.mid(4, 4) != "ftyp")
        return false;
    // Without the library the answer is no, and the data goes on to Qt's readers.
    const HeifLibrary* heif = HeifLibrary::get();
    return heif
           && heif->check_filetype(reinterpret_cast<const uint8_t*>(data.constData()), int(data.size()))
                  == heif_filetype_yes_supported;
}

bool withinPixelCap(const QSize& size)
{
    // Widened to 64 bits before multiplying, as 50000 by 50000 would overflow an int. A reader
    // that cannot tell the size yields an invalid one, which is refused here too.
    return size.isValid() && !size.isEmpty() && qint64(size.width()) * size.height() <= maxPixels;
}

// The size whose longer side is maxPixel, keeping the aspect; the size itself
// when it is small enough already or no limit is given.
QSize limitedSize(const QSize& size, int maxPixel)
{
    const int longer = qMax(size.width(), size.height());
    if (maxPixel <= 0 || longer <= maxPixel)
        return size;
    const double f = double(maxPixel) / longer;
    // 4000 x 3000 with a limit of 1000 gives 1000 x 750. For 5000 x 2 with a limit of 100 the
    // short side would round to 0, so it is held at 1.
    return QSize(qMax(1, qRound(size.width() * f)), qMax(1, qRound(size.height() * f)));
}

// The size a reader decodes the picture at when asked for target. JPEG is
// decoded at a half, a quarter or an eighth of its size, the smallest that
// still covers the target, and scaled the rest of the way; every other format
// is decoded whole first.
QSize decodedSize(const QByteArray& format, const QSize& raw, const QSize& target)
{
    if (format != "jpeg" || target == raw)
        return raw;
    // For 4000 x 3000 and a target of 600 x 450, an eighth is 500 wide and too small, so a quarter
    // is chosen: 1000 x 750.
    int denominator = 8;
    while (denominator > 1
           && (raw.width() / denominator < target.width() || raw.height() / denominator < target.height()))
        denominator /= 2;
    return QSize((raw.width() + denominator - 1) / denominator, (raw.height() + denominator - 1) / denominator);
}

std::optional<QImage> readWith(QImageReader& reader, int maxPixel)
{
    // The rotation stored in the file is applied after scaling. It may swap the sides, but the
    // limit is on the longer one, so it still holds.
    reader.setAutoTransform(true);
    const QSize raw = reader.size();
    const QSize target = limitedSize(raw, maxPixel);
    // The cap is on what is decoded: a huge JPEG asked for at a small size
    // decodes at an eighth of it.
    if (!withinPixelCap(decodedSize(reader.format(), raw, target)))
        return std::nullopt;
    if (target != raw)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

// Only made once HeifLibrary::get() has given the library.
struct HeifDeleter
{
    // unique_ptr picks the overload by pointer type and skips null pointers.
    void operator()(heif_context* c) const { HeifLibrary::get()->context_free(c); }
    void operator()(heif_image_handle* h) const { HeifLibrary::get()->image_handle_release(h); }
    void operator()(heif_image* i) const { HeifLibrary::get()->image_release(i); }
    void operator()(heif_decoding_options* o) const { HeifLibrary::get()->decoding_options_free(o); }
    void operator()(heif_encoder* e) const { HeifLibrary::get()->encoder_release(e); }
};
template<typename T>
using HeifPtr = std::unique_ptr<T, HeifDeleter>;

// The primary image of a HEIF file, with its transforms (rotation, mirroring,
// crop) applied by libheif.
std::optional<QImage> readHeif(const QByteArray& data, int maxPixel)
{
    const HeifLibrary* heif = HeifLibrary::get();
    if (!heif)
        return std::nullopt;
    // The context will point into data instead of copying it, so data must outlive it. The smart
    // pointers are destroyed in reverse order, the context last.
    HeifPtr<heif_context> ctx(heif->context_alloc());
    if (!ctx)
        return std::nullopt;
    heif->context_set_maximum_image_size_limit(ctx.get(), 32768);
    if (heif->context_read_from_memory_without_copy(ctx.get(), data.constData(), size_t(data.size()), nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (heif->context_get_primary_image_handle(ctx.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    HeifPtr<heif_image_handle> handle(rawHandle);
    // Checked on the handle, before any pixels are decoded. The decoding below is at full size, so
    // a small maxPixel does not help a picture over the cap.
    if (!withinPixelCap(QSize(heif->image_handle_get_width(handle.get()), heif->image_handle_get_height(handle.get()))))
        return std::nullopt;

    // Asks for 8 bits per channel, as the RGBA8888 image below expects. If the allocation fails,
    // null options mean libheif's defaults.
    HeifPtr<heif_decoding_options> options(heif->decoding_options_alloc());
    if (options)
        options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    if (heif->decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()).code
        != heif_error_Ok)
        return std::nullopt;
    HeifPtr<heif_image> image(rawImage);
    const int w = heif->image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif->image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    // Rows may be padded, so the stride is handed to QImage instead of being taken as 4 * w.
    const uint8_t* plane = heif->image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || w <= 0 || h <= 0)
        return std::nullopt;
    // Copy out of libheif's buffer, which goes away with the image.
    QImage out = QImage(plane, w, h, stride, QImage::Format_RGBA8888).copy();
    if (out.isNull())
        return std::nullopt;
    const QSize target = limitedSize(out.size(), maxPixel);
    if (target != out.size())
        out = out.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out;
}

std::optional<QByteArray> readCapped(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxInputBytes)
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // Checked again because the file may have grown since size() was asked, or may not report its
    // size.
    if (bytes.size() > maxInputBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

QByteArray formatOf(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > maxInputBytes)
        return {};
    if (looksLikeHeif(data))
        return QByteArrayLiteral("heic");
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return {};
    return reader.format();
}

QByteArray formatOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxInputBytes)
        return {};
    // peek leaves the position at the start, where QImageReader must begin.
    if (looksLikeHeif(file.peek(4096)))
        return QByteArrayLiteral("heic");
    QImageReader reader(&file);
    if (!reader.canRead())
        return {};
    return reader.format();
}

QSize sizeOf(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > maxInputBytes)
        return {};
    if (looksLikeHeif(data)) {
        const HeifLibrary* heif = HeifLibrary::get();
        HeifPtr<heif_context> ctx(heif->context_alloc());
        heif_image_handle* rawHandle = nullptr;
        // The order of the tests matters: the context is checked before use, and the handle is
        // asked for once the data has been read. No pixels are decoded.
        if (!ctx
            || heif->context_read_from_memory_without_copy(ctx.get(), data.constData(), size_t(data.size()), nullptr).code
                   != heif_error_Ok
            || heif->context_get_primary_image_handle(ctx.get(), &rawHandle).code != heif_error_Ok)
            return {};
        HeifPtr<heif_image_handle> handle(rawHandle);
        return QSize(heif->image_handle_get_width(handle.get()), heif->image_handle_get_height(handle.get()));
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead() ? reader.size() : QSize();
}

std::optional<QImage> read(const QByteArray& data, int maxPixel)
{
    if (data.isEmpty() || data.size() > maxInputBytes)
        return std::nullopt;
    if (looksLikeHeif(data))
        return readHeif(data, maxPixel);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return std::nullopt;
    return readWith(reader, maxPixel);
}

std::optional<QImage> readFile(const QString& path, int maxPixel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxInputBytes)
        return std::nullopt;
    if (looksLikeHeif(file.peek(4096))) {
        // libheif is given the whole file in memory, so it is read afresh under the same size cap;
        // other formats are read from the open file.
        file.close();
        const auto bytes = readCapped(path);
        return bytes ? readHeif(*bytes, maxPixel) : std::nullopt;
    }
    QImageReader reader(&file);
    if (!reader.canRead())
        return std::nullopt;
    return readWith(reader, maxPixel);
}

QByteArray jpegData(const QImage& image, int quality)
{
    if (image.isNull())
        return {};
    QImage opaque = image;
    // JPEG has no alpha, so the picture is painted over white: black at half opacity becomes
    // mid-grey. The new image starts uninitialised, hence the fill, and the painter ends with this
    // block, before the writing.
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(opaque))
        return {};
    return out;
}

QByteArray heicData(const QImage& image)
{
    const HeifLibrary* heif = HeifLibrary::get();
    if (image.isNull() || !heif)
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    heif_image* raw = nullptr;
    if (heif->image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw).code
        != heif_error_Ok)
        return {};
    HeifPtr<heif_image> img(raw);
    if (heif->image_add_plane(img.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8).code != heif_error_Ok)
        return {};
    int stride = 0;
    uint8_t* plane = heif->image_get_plane(img.get(), heif_channel_interleaved, &stride);
    if (!plane)
        return {};
    const qsizetype rowBytes = qsizetype(rgb.width()) * 3;
    // Copied row by row because the two sides may pad differently: QImage aligns rows to 4 bytes,
    // so 5 pixels take 15 bytes in a row of 16.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rowBytes));

    HeifPtr<heif_context> ctx(heif->context_alloc());
    heif_encoder* rawEncoder = nullptr;
    // Fails when libheif has no HEVC encoder available; the result is then empty.
    if (heif->context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return {};
    const HeifPtr<heif_encoder> encoder(rawEncoder);
    if (heif->context_encode_image(ctx.get(), img.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return {};

    QByteArray out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // A lambda without captures converts to the C function pointer libheif wants, so the target
    // array travels as userdata. It appends because the data may come in several calls.
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
        static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    if (heif->context_write(ctx.get(), &writer, &out).code != heif_error_Ok)
        return {};
    return out;
}

} // namespace sol::pictures
