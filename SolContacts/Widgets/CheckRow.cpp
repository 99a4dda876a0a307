/*
 * Shows a tick box beside a caller's label and turns a left click or the Space key into a call of
 * the owner's action. Data runs one way: activate() passes the wanted state to the action and
 * changes nothing here, and the owner answers with setOn(), which redraws through refresh(). The
 * box keeps no copy of the state but reads it from the row whenever it paints, so a change must be
 * followed by an update of the box.
 */
#include "SolContacts/Widgets/CheckRow.h"

#include "SolContacts/Widgets/WidgetMetrics.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace sol {

namespace {

// The box itself: a filled, ticked square in the accent colour when on, an
// outlined square in the secondary colour when off.
class TickBox : public QWidget
{
public:
    // The row is stored only to read its state and isn't passed on as the parent; the box becomes
    // the row's child when the row's layout takes it.
    explicit TickBox(const CheckRow* row) : m_row(row)
    {
        setFixedSize(widgetmetrics::tickBoxSize, widgetmetrics::tickBoxSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on the edge it strokes, so the inset is what leaves room for the
        // outline's outer half.
        const QRectF r = QRectF(rect()).adjusted(widgetmetrics::tickBoxInset, widgetmetrics::tickBoxInset,
                                                 -widgetmetrics::tickBoxInset, -widgetmetrics::tickBoxInset);
        if (m_row->isOn()) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette().color(QPalette::Highlight));
            p.drawRoundedRect(r, widgetmetrics::tickBoxRadius, widgetmetrics::tickBoxRadius);
            QPainterPath tick;
            // If r were 14 units square at (1, 1), the tick would run from (4, 8) down to (6.88,
            // 11.5) and up to (12.5, 4).
            tick.moveTo(r.left() + 3, r.center().y());
            tick.lineTo(r.left() + r.width() * 0.42, r.bottom() - 3.5);
            tick.lineTo(r.right() - 2.5, r.top() + 3);
            p.setPen(QPen(palette().color(QPalette::HighlightedText), widgetmetrics::tickWidth, Qt::SolidLine,
                          Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            p.setPen(QPen(palette().color(QPalette::PlaceholderText), widgetmetrics::tickBoxOutlineWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, widgetmetrics::tickBoxRadius, widgetmetrics::tickBoxRadius);
        }
    }

private:
    const CheckRow* m_row;
};

} // namespace

CheckRow::CheckRow(bool isOn, bool disabled, std::function<void(bool)> action, QWidget* label, QWidget* parent)
    : QWidget(parent), m_isOn(isOn), m_disabled(disabled), m_action(std::move(action)), m_label(label)
{
    m_box = new TickBox(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(widgetmetrics::checkRowSpacing);
    layout->addWidget(m_box, 0, Qt::AlignTop);
    if (m_label)
        layout->addWidget(m_label);
    layout->addStretch(1); // the blank to the right counts as the row too
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("check row"));
    // Must come after m_box is created, since refresh() updates the box.
    refresh();
}

// Doesn't call the action, so the owner can call this from inside the action without a loop.
void CheckRow::setOn(bool on)
{
    if (m_isOn == on)
        return;
    m_isOn = on;
    refresh();
}

// Hides QWidget's function of the same name and leaves the widget enabled for Qt: events still
// arrive, and activate() is what turns them away.
void CheckRow::setDisabled(bool disabled)
{
    if (m_disabled == disabled)
        return;
    m_disabled = disabled;
    refresh();
}

void CheckRow::refresh()
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    // The effect covers the row's children too, so the label dims with the box.
    effect->setOpacity(m_disabled ? 0.6 : 1.0);
    setCursor(m_disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_box->update();
}

void CheckRow::activate()
{
    if (m_disabled || !m_action)
        return;
    m_action(!m_isOn);
}

void CheckRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the row before release does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void CheckRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace sol
