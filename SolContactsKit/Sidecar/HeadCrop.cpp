/*
 * Turns picture bytes into a square head shot or a focus point. Both paths read a scaled copy of
 * the picture, run the detector on it and keep the face box with the greatest area; crop() then
 * has cropRect() place the square on that same copy, while focus() needs only the centre of the
 * box. Unreadable data ends either path early with no value.
 */
#include "SolContactsKit/Sidecar/HeadCrop.h"

#include "Platform/Pictures/Pictures.h"

#include <cmath>

namespace sol {

std::optional<QImage> HeadCrop::crop(const QByteArray& data, int maxPixel)
{
    return crop(data, maxPixel, faces::CascadeFaceDetector::shared());
}

std::optional<QImage> HeadCrop::crop(const QByteArray& data, int maxPixel, const faces::FaceDetector& detector)
{
    const auto copy = pictures::read(data, maxPixel);
    if (!copy)
        return std::nullopt;
    const QRect square = cropRect(copy->size(), largestFace(*copy, detector));
    // QImage::copy() would fill any part of the rectangle beyond the image with blank pixels, so
    // the square is clipped first.
    return copy->copy(square.intersected(copy->rect()));
}

std::optional<QPointF> HeadCrop::focus(const QByteArray& data)
{
    return focus(data, faces::CascadeFaceDetector::shared());
}

std::optional<QPointF> HeadCrop::focus(const QByteArray& data, const faces::FaceDetector& detector)
{
    const auto copy = pictures::read(data, focusPixel);
    if (!copy)
        return std::nullopt;
    const auto face = largestFace(*copy, detector);
    if (!face)
        return std::nullopt;
    // Only y is flipped: a centre 0.7 of the way up the picture is 0.3 down from its top.
    return QPointF(face->center().x(), 1.0 - face->center().y());
}

std::optional<QRectF> HeadCrop::largestFace(const QImage& image)
{
    return largestFace(image, faces::CascadeFaceDetector::shared());
}

std::optional<QRectF> HeadCrop::largestFace(const QImage& image, const faces::FaceDetector& detector)
{
    std::optional<QRectF> best;
    double bestArea = 0;
    for (const QRectF& box : detector.faces(image)) {
        const double area = box.width() * box.height();
        // The first box is taken even if its area is 0; after that only a strictly larger one
        // replaces it.
        if (!best || area > bestArea) {
            best = box;
            bestArea = area;
        }
    }
    return best;
}

QRect HeadCrop::cropRect(const QSize& copy, const std::optional<QRectF>& face)
{
    const double W = copy.width();
    const double H = copy.height();
    double side = 0, left = 0, top = 0;
    if (face) {
        const double x = face->x() * W;
        const double y = (1.0 - (face->y() + face->height())) * H;
        const double w = face->width() * W;
        const double h = face->height() * H;
        // The side is 2.4 times the longer face edge, but no more than the copy's shorter side. On
        // a 1000 × 800 copy, a box at (0.4, 0.5) sized 0.1 × 0.2 gives x 400, y 240, w 100, h 160,
        // so side is 384, the centre (450, 304), left 258 and top 112.
        side = std::min({std::max(2.4 * w, 2.4 * h), W, H});
        const double cx = x + w / 2;
        const double cy = y + h / 2 - 0.1 * h;
        left = cx - side / 2;
        top = cy - side / 2;
        // A square that sticks out is shifted, not shrunk. As side exceeds neither W nor H, W -
        // side and H - side are at least 0 and both limits can hold.
        if (left <= 0)
            left = 0;
        left = std::min(left, W - side);
        if (top <= 0)
            top = 0;
        top = std::min(top, H - side);
    } else {
        side = std::min(W, H);
        left = (W - side) / 2;
        top = (H - side) / 2;
    }
    // Products such as 2.4 × 120 carry rounding noise; an edge that is a
    // whole number up to that noise is taken as whole before rounding out.
    const auto snap = [](double v) {
        const double r = std::round(v);
        return std::abs(v - r) < 1e-6 ? r : v;
    };
    const int x0 = int(std::floor(snap(left)));
    const int y0 = int(std::floor(snap(top)));
    const int x1 = int(std::ceil(snap(left + side)));
    const int y1 = int(std::ceil(snap(top + side)));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace sol
