#pragma once
// Face-centred cropping. crop() cuts the square head shot around the largest
// face of a picture (a centred square of the shorter side when there is no
// face); focus() gives the face's centre as the point a poster keeps in view.
// Both look only at a copy scaled down to maxPixel (crop) or 1200 pixels
// (focus); they hold no state and may run on any thread at the same time.
//
// Coordinates: detectors report normalised boxes with the origin at the
// lower-left corner; pixel rectangles and the focus point have their origin at
// the top-left corner.
#include "Platform/Faces/Faces.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <optional>

namespace sol {

class HeadCrop
{
public:
    HeadCrop() = delete;

    static constexpr int focusPixel = 1200;

    // The square head crop of the picture, or absent when the data is no
    // readable picture. Uses the shared cascade detector unless one is given.
    static std::optional<QImage> crop(const QByteArray& data, int maxPixel);
    static std::optional<QImage> crop(const QByteArray& data, int maxPixel, const faces::FaceDetector& detector);

    // The face's centre as fractions of width and height from the top-left
    // corner; absent for unreadable data or a picture without a face.
    static std::optional<QPointF> focus(const QByteArray& data);
    static std::optional<QPointF> focus(const QByteArray& data, const faces::FaceDetector& detector);

    // The normalised box (origin lower-left) of the largest face; of equal
    // areas the first reported wins. Absent when there is no face.
    static std::optional<QRectF> largestFace(const QImage& image);
    static std::optional<QRectF> largestFace(const QImage& image, const faces::FaceDetector& detector);

    // The square to cut from a copy of the given size, around the face (a
    // normalised box) or centred without one: made integral (origin rounded
    // down, far edges rounded up) but not yet clipped to the copy.
    static QRect cropRect(const QSize& copy, const std::optional<QRectF>& face);
};

} // namespace sol
