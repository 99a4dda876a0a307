#pragma once
// The poster picture filling the page behind everything, with a shade that
// darkens it towards the bottom. The focus point stays at the horizontal
// middle and 40 % down, unless that would uncover an edge.
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <optional>

namespace sol {

class PosterView : public QWidget
{
    Q_OBJECT

public:
    explicit PosterView(QWidget* parent = nullptr);

    void set(const std::optional<QImage>& image, QPointF focus);
    // Where the picture is drawn in the view, in the view's coordinates.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QPointF m_focus{0.5, 0.35};
    QPixmap m_scaled;
};

} // namespace sol
