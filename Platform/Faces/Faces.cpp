/*
 * Finds faces by handing pictures to a cascade library loaded at run time. The constructor opens a
 * first classifier, and its success decides for good whether the detector is usable. Each call to
 * faces() then borrows an idle classifier or opens another, runs the detection, turns the pixel
 * boxes into fractions of the picture and puts the classifier in the pool. The mutex guards just
 * the idle list, so detections can run in parallel.
 */
#include "Platform/Faces/Faces.h"

#include "Platform/Faces/Module/FaceCascadeModule.h"
#include "Platform/RuntimeModule.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <vector>

namespace sol::faces {
namespace {

// The cascade is run on a copy whose longer side is at most this many pixels:
// faces smaller than about a twentieth of the picture are not head shots, and
// detection time grows with the pixel count.
constexpr int detectionSide = 640;

// The module's functions, opened once for the process; null when the module
// or one of its functions is missing.
struct CascadeModule
{
    decltype(&solFaceCascadeOpen) open = nullptr;
    decltype(&solFaceCascadeClose) close = nullptr;
    decltype(&solFaceCascadeDetect) detect = nullptr;

    static const CascadeModule* get()
    {
        // A failed load is remembered as well: later calls get null without another try.
        static const CascadeModule* const module = []() -> const CascadeModule* {
            static const std::unique_ptr<QLibrary> file = modules::load(QStringLiteral("libsolfacecascade.so"));
            if (!file)
                return nullptr;
            static CascadeModule functions;
            functions.open = reinterpret_cast<decltype(open)>(file->resolve("solFaceCascadeOpen"));
            functions.close = reinterpret_cast<decltype(close)>(file->resolve("solFaceCascadeClose"));
            functions.detect = reinterpret_cast<decltype(detect)>(file->resolve("solFaceCascadeDetect"));
            return functions.open && functions.close && functions.detect ? &functions : nullptr;
        }();
        return module;
    }
};

} // namespace

FaceDetector::~FaceDetector() = default;

QRectF normalisedBox(const QRectF& pixelBox, const QSize& imageSize)
{
    if (imageSize.isEmpty())
        return {};
    const double w = imageSize.width();
    const double h = imageSize.height();
    // Flipping the y axis makes the box's bottom edge its origin: in a 200 by 100 picture, x 20, y
    // 10, width 40, height 30 becomes 0.1, 0.6, 0.2, 0.3.
    return QRectF(pixelBox.x() / w, 1.0 - (pixelBox.y() + pixelBox.height()) / h, pixelBox.width() / w,
                  pixelBox.height() / h);
}

// Classifiers are not safe to share between threads; calls borrow one from
// the pool and give it back, so concurrent calls never share one.
struct CascadeFaceDetector::Pool
{
    ~Pool()
    {
        for (void* cascade : idle)
            module->close(cascade);
    }

    const CascadeModule* module = nullptr;
    QMutex mutex;
    std::vector<void*> idle;
    bool usable = false;
};

CascadeFaceDetector::CascadeFaceDetector(QString cascadePath)
    : m_path(std::move(cascadePath)), m_pool(std::make_unique<Pool>())
{
    // Checking the file first means the module is not loaded for a cascade that does not exist.
    if (!QFileInfo(m_path).isFile())
        return;
    m_pool->module = CascadeModule::get();
    if (!m_pool->module)
        return;
    if (void* cascade = m_pool->module->open(QFile::encodeName(m_path).constData())) {
        m_pool->idle.push_back(cascade);
        m_pool->usable = true;
    }
}

CascadeFaceDetector::~CascadeFaceDetector() = default;

QString CascadeFaceDetector::defaultCascadePath()
{
#ifdef SOL_FACE_CASCADE
    return QStringLiteral(SOL_FACE_CASCADE);
#else
    return QStringLiteral("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
#endif
}

const CascadeFaceDetector& CascadeFaceDetector::shared()
{
    static const CascadeFaceDetector detector;
    return detector;
}

bool CascadeFaceDetector::isUsable() const
{
    return m_pool->usable;
}

QList<QRectF> CascadeFaceDetector::faces(const QImage& image) const
{
    if (!m_pool->usable || image.isNull())
        return {};
    const CascadeModule& module = *m_pool->module;

    void* cascade = nullptr;
    {
        QMutexLocker lock(&m_pool->mutex);
        if (!m_pool->idle.empty()) {
            cascade = m_pool->idle.back();
            m_pool->idle.pop_back();
        }
    }
    // No classifier was idle, so another is opened, outside the lock so that other calls need not
    // wait for the file. It joins the pool afterwards, which can thus grow to the highest number
    // of concurrent calls.
    if (!cascade)
        cascade = module.open(QFile::encodeName(m_path).constData());
    if (!cascade)
        return {};

    // On a little-endian machine both formats hold blue, green, red, alpha bytes, the order the
    // module reads.
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    std::vector<int> boxes(4 * 64);
    int size[2] = {0, 0};
    int found = module.detect(cascade, rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()),
                              detectionSide, boxes.data(), 64, size);
    // The count may exceed the capacity: 70 faces fill 64 boxes and return 70, so a second run
    // gets room for 280 ints. A failure gives -1, which skips both this and the loop below.
    if (found > 64) {
        boxes.resize(4 * size_t(found));
        found = module.detect(cascade, rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()),
                              detectionSide, boxes.data(), found, size);
    }
    // The boxes are in pixels of the shrunk picture, so they are divided by its size; the
    // fractions hold for the full picture too.
    QList<QRectF> out;
    for (int i = 0; i < found && 4 * size_t(i) < boxes.size(); ++i)
        out << normalisedBox(
            QRectF(boxes[4 * size_t(i)], boxes[4 * size_t(i) + 1], boxes[4 * size_t(i) + 2], boxes[4 * size_t(i) + 3]),
            QSize(size[0], size[1]));
    {
        QMutexLocker lock(&m_pool->mutex);
        m_pool->idle.push_back(cascade);
    }
    return out;
}

} // namespace sol::faces
