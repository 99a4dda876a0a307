/*
 * Renders a service's SVG from the built-in resources into a pixmap and recolours it with a single
 * tint. The widget picks that tint and asks for a new pixmap at each paint, so a changed palette
 * or screen scale needs no cache cleared.
 */
#include "SolContacts/Widgets/ServiceLogo.h"

#include "SolContacts/Widgets/PosterPalette.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE names a global function, so it cannot be used inside a namespace.
static void initLogoResources()
{
    // The static's initialiser runs once, even with several threads calling; later calls find it
    // done.
    static const bool done = [] {
        Q_INIT_RESOURCE(logos);
        return true;
    }();
    Q_UNUSED(done);
}

namespace sol {

std::optional<QColor> brandColor(LinkService service)
{
    auto rgb = [](QRgb v) { return std::optional<QColor>(QColor::fromRgb(v | 0xFF000000u)); };
    // Without a default label, a compiler can warn about a service that has no case here.
    switch (service) {
    case LinkService::signal: return rgb(0x3B45FD);
    case LinkService::whatsapp: return rgb(0x25D366);
    case LinkService::telegram: return rgb(0x26A5E4);
    case LinkService::instagram: return rgb(0xFF0069);
    case LinkService::facebook: return rgb(0x0866FF);
    case LinkService::linkedin: return rgb(0x0A66C2);
    case LinkService::bluesky: return rgb(0x1185FE);
    case LinkService::mastodon: return rgb(0x6364FF);
    case LinkService::youtube: return rgb(0xFF0000);
    case LinkService::x:
    case LinkService::threads:
    case LinkService::tiktok:
    case LinkService::github: return std::nullopt;
    }
    return std::nullopt;
}

QPixmap serviceLogoPixmap(LinkService service, int size, const QColor& tint, double devicePixelRatio)
{
    initLogoResources();
    QSvgRenderer renderer(QStringLiteral(":/logos/logo-") + rawValue(service) + QStringLiteral(".svg"));
    // A size of zero or less also gives a null pixmap.
    if (!renderer.isValid() || size <= 0)
        return {};
    // Size 24 at ratio 2 makes 48 device pixels a side; with the ratio set before the painter
    // opens, the drawing below stays in 24 logical units.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A 48 by 24 picture in a square of 24 becomes 24 by 12 and is drawn 6 down, centred.
    QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(size, size, Qt::KeepAspectRatio);
    renderer.render(&p,
                    QRectF((size - fitted.width()) / 2, (size - fitted.height()) / 2, fitted.width(), fitted.height()));
    // The picture is a template: only its shape counts, the colour is ours.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The tint takes on the alpha already drawn: a half-covered edge pixel gets half of it, and an
    // empty one stays clear.
    p.fillRect(QRectF(0, 0, size, size), tint);
    return pixmap;
}

ServiceLogo::ServiceLogo(LinkService service, int size, bool onPoster, QWidget* parent)
    : QWidget(parent), m_service(service), m_size(size), m_onPoster(onPoster)
{
    setFixedSize(size, size);
    setAccessibleName(displayName(service));
}

QColor ServiceLogo::tint() const
{
    if (m_onPoster)
        return posterpalette::text;
    return brandColor(m_service).value_or(palette().color(QPalette::WindowText));
}

void ServiceLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, serviceLogoPixmap(m_service, m_size, tint(), devicePixelRatioF()));
}

} // namespace sol
