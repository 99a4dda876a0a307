#include "SolContacts/Widgets/ContactsWordmark.h"

#include "SolContacts/Widgets/HouseLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace sol {

namespace {
constexpr int marginX = 18;
constexpr int marginTop = 4;
constexpr int marginBottom = 8;
constexpr int gap = 10;
} // namespace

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

QSize ContactsWordmark::sizeHint() const
{
    const QSize a = m_first->sizeHint();
    const QSize b = m_second->sizeHint();
    const double textHeight = a.height() + b.height() - lineOverlap();
    const int width = marginX + qCeil(logoSide()) + gap + std::max(a.width(), b.width()) + marginX;
    const int height = marginTop + qCeil(std::max(logoSide(), textHeight)) + marginBottom;
    return {width, height};
}

void ContactsWordmark::resizeEvent(QResizeEvent*)
{
    place();
}

void ContactsWordmark::place()
{
    const QSize a = m_first->sizeHint();
    const QSize b = m_second->sizeHint();
    const double textHeight = a.height() + b.height() - lineOverlap();
    const double inner = std::max(logoSide(), textHeight);
    const int x = marginX + qCeil(logoSide()) + gap;
    const double top = marginTop + (inner - textHeight) / 2;
    m_first->setGeometry(x, qRound(top), a.width(), a.height());
    m_second->setGeometry(x, qRound(top + a.height() - lineOverlap()), b.width(), b.height());
}

void ContactsWordmark::paintEvent(QPaintEvent*)
{
    const QSize hint = sizeHint();
    const double inner = hint.height() - marginTop - marginBottom;
    const QRectF logo(marginX, marginTop + (inner - logoSide()) / 2, logoSide(), logoSide());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(logo, logoRadius(), logoRadius());
    painter.setClipPath(clip);
    QSvgRenderer renderer(QStringLiteral(":/AppLogo.svg"));
    renderer.render(&painter, logo);
}

} // namespace sol
