/*
 * Places two lettering labels beside a logo that is painted directly on the widget. sizeHint(),
 * place() and paintEvent() each work from the same margins, logo side and label hints, so a change
 * to the arrangement in one has to be made in the others.
 */
#include "SolContacts/Widgets/ContactsWordmark.h"

#include "SolContacts/Widgets/HouseLabel.h"
#include "SolContacts/Widgets/WidgetMetrics.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace sol {

ContactsWordmark::ContactsWordmark(double size, QWidget* parent)
    : QWidget(parent), m_size(size),
      m_first(new HouseLabel(QStringLiteral("Solmira"), HouseFace::wordmark, size, this)),
      m_second(new HouseLabel(QStringLiteral("Contacts"), HouseFace::wordmark, size, this))
{
    setAccessibleName(QStringLiteral("Solmira Contacts"));
    m_first->setAccessibleName(QString());
    m_second->setAccessibleName(QString());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    place();
}

// The taller of logo and text sets the height. At size 20 the logo is 44 high; two labels 24 high
// overlap by 5.4 and make 42.6, so the logo decides.
QSize ContactsWordmark::sizeHint() const
{
    const QSize a = m_first->sizeHint();
    const QSize b = m_second->sizeHint();
    const double textHeight = a.height() + b.height() - lineOverlap();
    const int width = widgetmetrics::wordmarkMarginX + qCeil(logoSide()) + widgetmetrics::wordmarkGap
                      + std::max(a.width(), b.width()) + widgetmetrics::wordmarkMarginX;
    const int height = widgetmetrics::wordmarkMarginTop + qCeil(std::max(logoSide(), textHeight))
                       + widgetmetrics::wordmarkMarginBottom;
    return {width, height};
}

void ContactsWordmark::resizeEvent(QResizeEvent*)
{
    place();
}

// Centres the text block on the logo: with 44 against 42.6 it starts 0.7 below the top margin,
// before rounding.
void ContactsWordmark::place()
{
    const QSize a = m_first->sizeHint();
    const QSize b = m_second->sizeHint();
    const double textHeight = a.height() + b.height() - lineOverlap();
    const double inner = std::max(logoSide(), textHeight);
    const int x = widgetmetrics::wordmarkMarginX + qCeil(logoSide()) + widgetmetrics::wordmarkGap;
    const double top = widgetmetrics::wordmarkMarginTop + (inner - textHeight) / 2;
    m_first->setGeometry(x, qRound(top), a.width(), a.height());
    // The second label was created after the first, so it lies on top where the two overlap.
    m_second->setGeometry(x, qRound(top + a.height() - lineOverlap()), b.width(), b.height());
}

void ContactsWordmark::paintEvent(QPaintEvent*)
{
    // Uses the hinted height, not the actual one, so the logo stays level with the labels if the
    // widget is given more height.
    const QSize hint = sizeHint();
    const double inner = hint.height() - widgetmetrics::wordmarkMarginTop - widgetmetrics::wordmarkMarginBottom;
    const QRectF logo(widgetmetrics::wordmarkMarginX, widgetmetrics::wordmarkMarginTop + (inner - logoSide()) / 2,
                      logoSide(), logoSide());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(logo, logoRadius(), logoRadius());
    painter.setClipPath(clip);
    QSvgRenderer renderer(QStringLiteral(":/AppLogo.svg"));
    renderer.render(&painter, logo);
}

} // namespace sol
