#pragma once
// Face rectangles in a picture. A detector reports each face as a box
// normalised to the picture (every value from 0 to 1) with its origin at the
// lower-left corner, y growing upward, in the order it found them.
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>

namespace sol::faces {

class FaceDetector
{
public:
    virtual ~FaceDetector();
    // Never throws: a detector that cannot work reports no faces.
    virtual QList<QRectF> faces(const QImage& image) const = 0;
};

// A pixel box (origin top-left, y downward) of an image of the given size as
// a normalised box with its origin at the lower-left corner.
QRectF normalisedBox(const QRectF& pixelBox, const QSize& imageSize);

// Haar-cascade detection with OpenCV's frontal-face cascade. Safe to use from
// several threads at once: each concurrent call gets a classifier of its own.
class CascadeFaceDetector final : public FaceDetector
{
public:
    explicit CascadeFaceDetector(QString cascadePath = defaultCascadePath());
    ~CascadeFaceDetector() override;

    static QString defaultCascadePath();
    // The detector on the default cascade, made on first use.
    static const CascadeFaceDetector& shared();

    // False when the cascade file cannot be loaded; faces() then finds none.
    bool isUsable() const;
    QList<QRectF> faces(const QImage& image) const override;

private:
    struct Pool;
    QString m_path;
    std::unique_ptr<Pool> m_pool;
};

// Reports the same boxes for every picture: for tests of what is built on top.
class FixedFaceDetector final : public FaceDetector
{
public:
    explicit FixedFaceDetector(QList<QRectF> boxes) : m_boxes(std::move(boxes)) {}
    QList<QRectF> faces(const QImage&) const override { return m_boxes; }

private:
    QList<QRectF> m_boxes;
};

} // namespace sol::faces
