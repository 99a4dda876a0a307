/*
 * A pill-shaped button that opens a linked account, drawn by hand as a logo and the service's
 * name. configure stores the link and measures the width the capsule needs; a click runs open, and
 * paintEvent draws from the same stored link. Until configure has run, a click does nothing and
 * only the plate is painted.
 */
#include "SolContacts/Page/LinkCapsule.h"

#include "SolContacts/Page/PageAddresses.h"
#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/PosterPalette.h"
#include "SolContacts/Widgets/ServiceLogo.h"

#include <QPainter>

namespace sol {

LinkCapsule::LinkCapsule(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &LinkCapsule::open);
}

void LinkCapsule::configure(const LinkedAccount& link, bool onPoster)
{
    m_link = link;
    m_onPoster = onPoster;
    // The leading space is the gap between logo and name; measuring and painting both use this
    // text, so it is counted in each.
    setText(QLatin1Char(' ') + displayName(link.service));
    setToolTip(cardtext::toolTip(
        QStringLiteral("Open %1 in %2").arg(cardtext::shown(link.cleanHandle()), displayName(link.service))));
    setFont(fonts::ofSize(pagemetrics::capsuleFontSize, QFont::Medium));
    // Measured after setText and setFont, since it depends on both.
    m_fittingWidth = QFontMetrics(font()).horizontalAdvance(text()) + pagemetrics::capsuleLogoSize
                     + pagemetrics::capsulePadding;
    update();
}

void LinkCapsule::open()
{
    if (!m_link)
        return;
    // The app's address is preferred, with the web address handed along; the web address is opened
    // alone when there is no app address.
    if (std::optional<QUrl> app = m_link->appURL())
        page::openAddress(*app, m_link->webURL());
    else if (std::optional<QUrl> web = m_link->webURL())
        page::openAddress(*web);
}

void LinkCapsule::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::PlaceholderText);
    fill.setAlphaF(0.12f);
    if (m_onPoster)
        fill = posterpalette::plate;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    if (!m_link)
        return;
    const QColor text = m_onPoster ? posterpalette::text : palette().color(QPalette::WindowText);
    // On a poster the logo takes the text colour instead of the brand's, as does a service without
    // a brand colour.
    const QColor tint = m_onPoster ? posterpalette::text : brandColor(m_link->service).value_or(text);
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(this->text());
    const int logo = pagemetrics::capsuleLogoSize;
    // Logo and text are centred as one block: at width 120, a logo of 14 and text of 66 start at
    // 20.
    const int x = (width() - logo - textWidth) / 2;
    p.drawPixmap(x, (height() - logo) / 2, serviceLogoPixmap(m_link->service, logo, tint, devicePixelRatioF()));
    p.setPen(text);
    p.drawText(QRect(x + logo, 0, textWidth + pagemetrics::textSlack, height()), Qt::AlignVCenter | Qt::AlignLeft,
               this->text());
}

} // namespace sol
