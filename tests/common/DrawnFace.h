#pragma once
// A drawn face that the frontal-face cascade finds: a lit oval with hair,
// brows, dark eyes, a nose shadow and a mouth on a plain background. Tests
// of face detection and head crops use it instead of photographs.
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QRectF>
#include <QSize>

namespace sol::test {

inline QImage drawnFace(const QSize& size, const QRectF& face)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(70, 90, 110));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double w = face.width(), h = face.height();
    const auto X = [&](double v) { return face.x() + v * w; };
    const auto Y = [&](double v) { return face.y() + v * h; };
    p.setBrush(QColor(40, 30, 20));
    p.drawEllipse(QRectF(face.x() - w * 0.05, face.y() - h * 0.12, w * 1.1, h * 0.8));
    QRadialGradient skin(face.center(), w * 0.6);
    skin.setColorAt(0, QColor(235, 200, 170));
    skin.setColorAt(1, QColor(190, 150, 120));
    p.setBrush(skin);
    p.drawEllipse(QRectF(face.x(), face.y() + h * 0.05, w, h));
    p.setBrush(QColor(50, 35, 25));
    p.drawRoundedRect(QRectF(X(0.18), Y(0.30), w * 0.24, h * 0.05), 3, 3);
    p.drawRoundedRect(QRectF(X(0.58), Y(0.30), w * 0.24, h * 0.05), 3, 3);
    p.setBrush(QColor(30, 25, 25));
    p.drawEllipse(QRectF(X(0.22), Y(0.39), w * 0.18, h * 0.08));
    p.drawEllipse(QRectF(X(0.60), Y(0.39), w * 0.18, h * 0.08));
    p.setBrush(QColor(170, 130, 105));
    p.drawEllipse(QRectF(X(0.42), Y(0.58), w * 0.16, h * 0.08));
    p.setBrush(QColor(120, 50, 50));
    p.drawEllipse(QRectF(X(0.33), Y(0.74), w * 0.34, h * 0.07));
    return img;
}

} // namespace sol::test
