#include "Platform/Faces/Faces.h"

#include <QFileInfo>
#include <QMutex>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <vector>

namespace sol::faces {
namespace {

// The cascade is run on a copy whose longer side is at most this many pixels:
// faces smaller than about a twentieth of the picture are not head shots, and
// detection time grows with the pixel count.
constexpr int detectionSide = 640;

} // namespace

FaceDetector::~FaceDetector() = default;

QRectF normalisedBox(const QRectF& pixelBox, const QSize& imageSize)
{
    if (imageSize.isEmpty())
        return {};
    const double w = imageSize.width();
    const double h = imageSize.height();
    return QRectF(pixelBox.x() / w, 1.0 - (pixelBox.y() + pixelBox.height()) / h, pixelBox.width() / w,
                  pixelBox.height() / h);
}

// Classifiers are not safe to share between threads; calls borrow one from
// the pool and give it back, so concurrent calls never share one.
struct CascadeFaceDetector::Pool
{
    QMutex mutex;
    std::vector<std::unique_ptr<cv::CascadeClassifier>> idle;
    bool usable = false;
};

CascadeFaceDetector::CascadeFaceDetector(QString cascadePath)
    : m_path(std::move(cascadePath)), m_pool(std::make_unique<Pool>())
{
    if (!QFileInfo(m_path).isFile())
        return;
    try {
        auto classifier = std::make_unique<cv::CascadeClassifier>();
        if (classifier->load(m_path.toStdString()) && !classifier->empty()) {
            m_pool->idle.push_back(std::move(classifier));
            m_pool->usable = true;
        }
    } catch (const cv::Exception&) {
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

    std::unique_ptr<cv::CascadeClassifier> classifier;
    {
        QMutexLocker lock(&m_pool->mutex);
        if (!m_pool->idle.empty()) {
            classifier = std::move(m_pool->idle.back());
            m_pool->idle.pop_back();
        }
    }
    QList<QRectF> out;
    try {
        if (!classifier) {
            classifier = std::make_unique<cv::CascadeClassifier>();
            if (!classifier->load(m_path.toStdString()))
                return {};
        }

        // Grey and shrink with OpenCV: far faster than QImage's smooth scaling.
        const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                               ? image
                               : image.convertToFormat(QImage::Format_RGB32);
        const cv::Mat bgra(rgb.height(), rgb.width(), CV_8UC4, const_cast<uchar*>(rgb.constBits()),
                           size_t(rgb.bytesPerLine()));
        cv::Mat gray;
        cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
        const int longer = qMax(gray.cols, gray.rows);
        if (longer > detectionSide) {
            const double f = double(detectionSide) / longer;
            cv::Mat small;
            cv::resize(gray, small, cv::Size(qMax(1, qRound(gray.cols * f)), qMax(1, qRound(gray.rows * f))), 0, 0,
                       cv::INTER_AREA);
            gray = small;
        }
        // No histogram equalisation: the cascade normalises every window by its
        // own variance, and equalising a flat background stretches its noise
        // into texture that costs ten times the detection time.
        const int minSide = qMax(20, qMin(gray.cols, gray.rows) / 20);
        std::vector<cv::Rect> found;
        classifier->detectMultiScale(gray, found, 1.1, 5, 0, cv::Size(minSide, minSide));
        for (const cv::Rect& r : found)
            out << normalisedBox(QRectF(r.x, r.y, r.width, r.height), QSize(gray.cols, gray.rows));
    } catch (const cv::Exception&) {
        out.clear();
    }
    if (classifier) {
        QMutexLocker lock(&m_pool->mutex);
        m_pool->idle.push_back(std::move(classifier));
    }
    return out;
}

} // namespace sol::faces
