/*
 * Paints a rounded, borderless box over the whole widget, with setOnPoster choosing between two
 * fills and asking for a repaint only when the choice changes.
 */
#include "SolContacts/Page/PanelBox.h"

#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Widgets/PosterPalette.h"

#include <QPainter>

namespace sol {

void PanelBox::setOnPoster(bool onPoster)
{
    if (m_onPoster == onPoster)
        return;
    m_onPoster = onPoster;
    update();
}

void PanelBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::PlaceholderText);
    // The tint is 8 percent opaque; the poster's colour replaces it, alpha included.
    fill.setAlphaF(0.08f);
    if (m_onPoster)
        fill = posterpalette::panelBox();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), pagemetrics::boxRadius, pagemetrics::boxRadius);
}

} // namespace sol
