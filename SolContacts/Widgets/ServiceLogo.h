#pragma once
// The logo of a linked-account service: our own monogram on a plate, drawn
// as a single-colour template and tinted with the service's brand colour
// (the text colour for services without one, white over a poster).
#include "SolContactsKit/Model/LinkService.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <optional>

namespace sol {

// sRGB, fully opaque; none for x, threads, tiktok and github.
std::optional<QColor> brandColor(LinkService service);

// The template picture "logo-<raw value>" fitted into a square of `size`
// logical pixels, keeping its aspect ratio, filled with `tint`. A null pixmap
// when there is no picture of that name.
QPixmap serviceLogoPixmap(LinkService service, int size, const QColor& tint, double devicePixelRatio = 1.0);

class ServiceLogo : public QWidget
{
    Q_OBJECT

public:
    ServiceLogo(LinkService service, int size, bool onPoster, QWidget* parent = nullptr);

    // White on a poster, else the brand colour, else the text colour.
    QColor tint() const;
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LinkService m_service;
    int m_size;
    bool m_onPoster;
};

} // namespace sol
