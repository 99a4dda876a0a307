#pragma once
// The circles of closeness as a hand-drawn picture: nested, slightly wobbly
// ellipses on paper, all touching the right edge at nearly one place, each
// with its size written in its band and its name written upwards beside it,
// and "ME" inside the closest one. A still picture: no data, no input.
#include "SolContactsKit/Model/ContactCircle.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

namespace sol {

class CirclesDiagram : public QWidget
{
    Q_OBJECT

public:
    struct Layer
    {
        std::optional<ContactCircle> circle; // absent: grey
        QString label;
        QString number;
    };

    // Where one layer and its texts go on a canvas.
    struct LayerGeometry
    {
        double edge = 0; // right edge
        double rx = 0;
        double ry = 0;
        QPointF centre;
        double bandLeft = 0;
        double bandRight = 0;
        double numberSize = 0;
        double labelSize = 0;
        QPointF numberCentre;
        QPointF labelStart; // the middle of the upward label's leading edge
    };

    struct Geometry
    {
        QList<LayerGeometry> layers;
        QPointF meCentre;
        double meRadius = 0;
    };

    static constexpr double aspectRatio = 1.45;
    static constexpr int widest = 640;

    // The outermost layer first; the acquaintances are drawn as 1500 strong
    // though their circle has no limit.
    static QList<Layer> defaultLayers();
    static Geometry geometry(const QSizeF& canvas, const QList<Layer>& layers);
    // The wobbly closed outline of 120 segments; `wobble` picks the shape.
    static QPainterPath outline(const QPointF& centre, double rx, double ry, double wobble);

    explicit CirclesDiagram(QWidget* parent = nullptr);
    CirclesDiagram(QList<Layer> layers, QWidget* parent = nullptr);

    const QList<Layer>& layers() const { return m_layers; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<Layer> m_layers;
};

} // namespace sol
