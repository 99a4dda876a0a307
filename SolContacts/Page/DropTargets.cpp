/*
 * Covers a widget with a layer that takes part in its drags, lights the target under the pointer
 * and hands the dropped items to a callback. Drags reach it by two ways: the event filter sees
 * those aimed at the pane while the layer is hidden, and the layer's own drag handlers take over
 * once it is up. Both set flags and call hoverChanged, which shows the layer or starts the hide
 * timer. A drop from either way ends in drop, which hides the layer before it runs the callback.
 */
#include "SolContacts/Page/DropTargets.h"

#include "SolContacts/Page/PageMetrics.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace sol {

using namespace pagemetrics;

namespace {

// Sizes are fractions of size around the centre c. The head's lower edge lies at -0.1 + 0.17 =
// 0.07 of size below c and the top of the shoulder curve at about 0.16, so a gap stays between
// them; at size 28 it is about 2.5 units.
void drawPersonSymbol(QPainter& p, const QPointF& c, double size, const QColor& ink)
{
    p.setPen(QPen(ink, size / 14.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, size / 2, size / 2);
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(c.x(), c.y() - size * 0.1), size * 0.17, size * 0.17);
    QPainterPath body;
    body.moveTo(c.x() - size * 0.3, c.y() + size * 0.33);
    body.cubicTo(c.x() - size * 0.25, c.y() + size * 0.1, c.x() + size * 0.25, c.y() + size * 0.1, c.x() + size * 0.3,
                 c.y() + size * 0.33);
    body.closeSubpath();
    p.drawPath(body);
}

// The two frames together span -0.42 to 0.44 of size across and -0.38 to 0.32 down, so the symbol
// sits nearly centred on c. The filled front frame is painted second and covers the overlap, which
// leaves the back frame's outline visible at the top and left.
void drawPhotoSymbol(QPainter& p, const QPointF& c, double size, const QColor& ink)
{
    const QRectF back(c.x() - size * 0.42, c.y() - size * 0.38, size * 0.72, size * 0.56);
    const QRectF front = back.translated(size * 0.14, size * 0.14);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, size / 16.0));
    p.drawRoundedRect(back, size * 0.06, size * 0.06);
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(front, size * 0.06, size * 0.06);
    QPainterPath hills;
    hills.moveTo(front.left() + front.width() * 0.1, front.bottom() - front.height() * 0.12);
    hills.lineTo(front.left() + front.width() * 0.4, front.top() + front.height() * 0.45);
    hills.lineTo(front.left() + front.width() * 0.6, front.top() + front.height() * 0.65);
    hills.lineTo(front.left() + front.width() * 0.72, front.top() + front.height() * 0.52);
    hills.lineTo(front.right() - front.width() * 0.1, front.bottom() - front.height() * 0.12);
    hills.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawPath(hills);
}

} // namespace

DropTargets::DropTargets(QWidget* pane, OnDrop onDrop) : QWidget(pane), m_onDrop(std::move(onDrop))
{
    setAcceptDrops(true);
    pane->setAcceptDrops(true);
    // The filter lets the layer notice a drag while it is hidden, when a hidden widget gets no
    // drag events of its own.
    pane->installEventFilter(this);
    m_hide = new QTimer(this);
    m_hide->setSingleShot(true);
    m_hide->setInterval(dropTargetsHideMs);
    // The flags are tested again when the time is up, so the layer stays if a drag has come back
    // over the pane or a target meanwhile.
    connect(m_hide, &QTimer::timeout, this, [this] {
        if (!m_paneTargeted && !m_inside && !m_overCircle && !m_overRect)
            setShown(false);
    });
    setGeometry(pane->rect());
    hide();
}

// The circle and the rectangle are centred as one group. With a side of 100, a gap of 20 and a
// rectangle 150 wide, the group is 270 wide, so in a layer 670 wide it starts at 200 and rectRect
// starts at 320. The result has the full target height, not the circle's; hover and paintEvent cut
// it to a square from the top.
QRectF DropTargets::circleRect() const
{
    const double total = dropCircleSide + dropColumnGap + dropRectWidth;
    const double left = (width() - total) / 2;
    const double top = (height() - dropTargetHeight) / 2 - dropTargetsRise;
    return QRectF(left, top, dropCircleSide, dropTargetHeight);
}

QRectF DropTargets::rectRect() const
{
    const QRectF c = circleRect();
    return QRectF(c.right() + dropColumnGap, c.top(), dropRectWidth, dropTargetHeight);
}

bool DropTargets::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the pane handle the event itself as well; the accepted drag cases below
    // return true and so keep the event from it.
    if (watched != parent())
        return false;
    switch (event->type()) {
    case QEvent::Resize: setGeometry(parentWidget()->rect()); break;
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (!PhotoDrop::accepts(e->mimeData()))
            return false;
        e->acceptProposedAction();
        m_paneTargeted = true;
        hoverChanged();
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (!PhotoDrop::accepts(e->mimeData()))
            return false;
        e->acceptProposedAction();
        return true;
    }
    case QEvent::DragLeave:
        // When the layer appears under the pointer, the drag passes from the pane to the layer.
        // The pane's flag may drop before m_inside is set, and the hide delay bridges that moment
        // without a flicker.
        m_paneTargeted = false;
        hoverChanged();
        break;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!PhotoDrop::accepts(e->mimeData()))
            return false;
        e->acceptProposedAction();
        m_paneTargeted = false;
        // A drop that reaches the pane itself hit neither target, hence false for the contact
        // photo.
        drop(e->mimeData(), false);
        return true;
    }
    default: break;
    }
    return false;
}

// Entering is the drag's first move: the same test, the same hover.
void DropTargets::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void DropTargets::dragMoveEvent(QDragMoveEvent* event)
{
    if (!PhotoDrop::accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Set before hover, so that hoverChanged finds the drag inside even when the pointer is
    // between the targets.
    m_inside = true;
    hover(event->position());
}

void DropTargets::dragLeaveEvent(QDragLeaveEvent*)
{
    m_inside = false;
    m_overCircle = false;
    m_overRect = false;
    hoverChanged();
    update();
}

void DropTargets::dropEvent(QDropEvent* event)
{
    if (!PhotoDrop::accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The targets are tested once more at the drop position, since the pointer may have moved
    // after the last move event. The circle's result is copied before the flags are cleared, as
    // drop needs it afterwards.
    hover(event->position());
    const bool contactPhoto = m_overCircle;
    m_inside = m_overCircle = m_overRect = false;
    drop(event->mimeData(), contactPhoto);
}

void DropTargets::hover(const QPointF& pos)
{
    QPainterPath circle;
    // Trims the rectangle's height to the circle's side, so the ellipse tested is the one painted;
    // the corners of its square do not count as hits.
    circle.addEllipse(circleRect().adjusted(0, 0, 0, -(dropTargetHeight - dropCircleSide)));
    const bool overCircle = circle.contains(pos);
    const bool overRect = rectRect().contains(pos);
    if (overCircle != m_overCircle || overRect != m_overRect) {
        m_overCircle = overCircle;
        m_overRect = overRect;
        update();
    }
    // Called even when neither target changed, because a move inside the layer must also stop a
    // pending hide.
    hoverChanged();
}

void DropTargets::hoverChanged()
{
    if (m_paneTargeted || m_inside || m_overCircle || m_overRect) {
        m_hide->stop();
        setShown(true);
    } else {
        // Starting a running timer begins its interval again, so the delay counts from the latest
        // call that found no flag set.
        m_hide->start();
    }
}

void DropTargets::setShown(bool shown)
{
    // Repeated calls end here, so shownChanged is emitted for real changes only.
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown) {
        setGeometry(parentWidget()->rect());
        // Brings the layer above sibling widgets that were added to the pane after it.
        raise();
        show();
    } else {
        hide();
    }
    emit shownChanged(shown);
}

void DropTargets::drop(const QMimeData* mime, bool contactPhoto)
{
    // Without this a pending timeout could still fire after the drop. The layer is hidden and
    // shownChanged emitted before the callback runs, so the callback finds targetsShown false.
    m_hide->stop();
    setShown(false);
    // Read the drag's addresses and bytes now: the mime data goes with the drag.
    QList<PhotoDrop::Item> items = PhotoDrop::items(mime);
    if (m_onDrop)
        m_onDrop(std::move(items), contactPhoto);
}

void DropTargets::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor frost = palette().color(QPalette::Window);
    frost.setAlphaF(0.82);
    p.fillRect(rect(), frost);

    const QColor accent = palette().color(QPalette::Highlight);
    QFont headline = font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * dropHeadlineScale);

    struct Target
    {
        QRectF shape;
        bool hovered;
        bool circle;
        QString label;
    };
    const QRectF c = circleRect();
    const Target targets[] = {
        {QRectF(c.left(), c.top(), dropCircleSide, dropCircleSide), m_overCircle, true,
         QStringLiteral("Contact Photo")},
        {rectRect(), m_overRect, false, QStringLiteral("Add to Photos")},
    };
    for (const Target& t : targets) {
        QColor fill = accent;
        fill.setAlphaF(t.hovered ? 0.35 : 0.12);
        const double line = t.hovered ? dropHoverLineWidth : dropLineWidth;
        QPen pen(accent, line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // Qt counts dash lengths in pen widths, so dividing by the line width keeps them fixed in
        // pixels: a 6 pixel dash with a 2 pixel line is given as 3.
        if (!t.hovered)
            pen.setDashPattern({dropDash / line, dropDashGap / line});
        // Stroked inside the edge.
        const QRectF inner = t.shape.adjusted(line / 2, line / 2, -line / 2, -line / 2);
        p.setPen(pen);
        p.setBrush(fill);
        // The corner radius shrinks by the same half line as the shape, so the outer edge of the
        // stroke keeps dropTargetRadius.
        if (t.circle)
            p.drawEllipse(inner);
        else
            p.drawRoundedRect(inner, dropTargetRadius - line / 2, dropTargetRadius - line / 2);
        if (t.circle)
            drawPersonSymbol(p, t.shape.center(), dropSymbolSize, accent);
        else
            drawPhotoSymbol(p, t.shape.center(), dropSymbolSize, accent);
        // The symbol functions leave their own pen and brush behind, so the text pen is set after
        // them, and the shape's pen and brush anew in each pass.
        p.setFont(headline);
        p.setPen(palette().color(QPalette::WindowText));
        const QRectF label(t.shape.left() - dropLabelOverhang, t.shape.bottom() + dropLabelGap,
                           t.shape.width() + 2 * dropLabelOverhang, QFontMetricsF(headline).height() + textSlack);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, t.label);
    }
}

} // namespace sol
