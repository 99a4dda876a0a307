/*
 * Draws one photo cell and decodes its picture on demand. A paint starts the decode, a worker task
 * makes the thumbnail, and the coroutine stores it and asks for another paint. The item's id ties
 * these steps together: it tells which picture is being decoded, which is done, and whether a late
 * result still belongs to the cell.
 */
#include "SolContacts/Page/PhotoThumb.h"

#include "SolContacts/Page/PageMetrics.h"
#include "SolContactsKit/Tasks.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace sol {

PhotoThumb::PhotoThumb(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void PhotoThumb::setItem(const PhotoItem& item)
{
    // Setting the same picture again keeps its decoded image, so a refreshed list does not decode
    // it a second time.
    if (item.id() != m_item.id()) {
        m_image = QImage();
        m_decodedFor.clear();
    }
    m_item = item;
    update();
}

void PhotoThumb::startDecode()
{
    const QString key = m_item.id();
    // Each paint comes through here, so a decode that runs or has ended for this id must stop it.
    // One that gave nothing counts as ended too.
    if (key.isEmpty() || m_decodingFor == key || m_decodedFor == key)
        return;
    m_decodingFor = key;
    // The lambda captures nothing, because the coroutine outlives this call and only its
    // parameters are copied into its frame. The QPointer turns null if the cell is deleted
    // meanwhile.
    [](QPointer<PhotoThumb> self, QUrl url, QString key) -> QCoro::Task<void> {
        auto decode = tasks::run(tasks::utility(), [url] { return ContactPhotos::thumbnail(url, 400); });
        std::optional<QImage> image = co_await std::move(decode);
        if (!self || self->m_item.id() != key)
            co_return;
        self->m_decodingFor.clear();
        self->m_decodedFor = key;
        self->m_image = image.value_or(QImage());
        self->update();
    }(this, m_item.url, key);
}

void PhotoThumb::paintEvent(QPaintEvent*)
{
    startDecode();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double side = std::min(width(), height());
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    QPainterPath clip;
    clip.addRoundedRect(square, pagemetrics::thumbRadius, pagemetrics::thumbRadius);
    p.setClipPath(clip);
    QColor fill = palette().color(QPalette::PlaceholderText);
    fill.setAlphaF(0.15);
    p.fillRect(square, fill);
    if (!m_image.isNull()) {
        // Scaled to fill the square, the middle kept.
        const QSizeF s = QSizeF(m_image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        // A 400 by 300 image in a square of 100 becomes about 133 by 100, and the clip cuts some
        // 17 off either side.
        const QRectF target(square.center().x() - s.width() / 2, square.center().y() - s.height() / 2, s.width(),
                            s.height());
        p.drawImage(target, m_image);
    } else if (!m_item.isLocal) {
        // A cloud with a downward arrow: the file is still on its way.
        const QColor ink = palette().color(QPalette::PlaceholderText);
        p.setPen(QPen(ink, pagemetrics::thumbSymbolStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QPointF c = square.center();
        // The mark is drawn in units of u: a side of 100 gives 10, a side of 40 the minimum of 6.
        const double u = std::max(6.0, side / 10);
        QPainterPath cloud;
        cloud.moveTo(c.x() - 1.6 * u, c.y() + 0.6 * u);
        // Three clockwise arcs make the left, top and right of the cloud; closing the path draws
        // its flat base.
        cloud.arcTo(QRectF(c.x() - 2.2 * u, c.y() - 0.6 * u, 1.2 * u, 1.2 * u), 270, -180);
        cloud.arcTo(QRectF(c.x() - 1.2 * u, c.y() - 1.4 * u, 2.0 * u, 2.0 * u), 160, -160);
        cloud.arcTo(QRectF(c.x() + 0.6 * u, c.y() - 0.6 * u, 1.2 * u, 1.2 * u), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(c.x(), c.y() - 0.2 * u), QPointF(c.x(), c.y() + 1.4 * u));
        p.drawPolyline(QPolygonF({QPointF(c.x() - 0.4 * u, c.y() + 1.0 * u), QPointF(c.x(), c.y() + 1.4 * u),
                                  QPointF(c.x() + 0.4 * u, c.y() + 1.0 * u)}));
    }
}

void PhotoThumb::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed, so letting go outside the cell cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_item);
}

void PhotoThumb::contextMenuEvent(QContextMenuEvent* event)
{
    emit menuRequested(m_item, event->globalPos());
}

} // namespace sol
