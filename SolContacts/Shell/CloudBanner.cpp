/*
 * Lays out a symbol beside a wrapping label and paints the rounded box behind them. The layout
 * margins and the painted rectangle use the same inset and top gap, so changing one without the
 * other moves the content off its padding.
 */
#include "SolContacts/Shell/CloudBanner.h"

#include "SolContacts/Shell/ShellMetrics.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace sol {

QString CloudBanner::message()
{
    return QStringLiteral("Make the cloud folder available. Solmira Contacts keeps photos and history there.");
}

CloudBanner::CloudBanner(QWidget* parent) : QWidget(parent)
{
    // The box sits inset from the column's sides; the layout margins are
    // that inset plus the padding inside the box.
    using namespace shellmetrics;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(outerInset + bannerPadding, bannerTopGap + bannerPadding, outerInset + bannerPadding,
                            bannerPadding);
    row->setSpacing(bannerSpacing);
    auto* symbol = new QLabel;
    symbol->setPixmap(icons::icon(icons::Glyph::cloudSlash).pixmap(bannerSymbolSize, bannerSymbolSize));
    symbol->setAlignment(Qt::AlignTop);
    row->addWidget(symbol, 0, Qt::AlignTop);
    m_text = new QLabel(message());
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(fonts::ofSize(bannerFontSize));
    // The stretch of 1 gives the text all width the symbol leaves.
    row->addWidget(m_text, 1);
    // Fixed vertically, so a layout with spare height does not stretch the box.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CloudBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor orange(255, 149, 0);
    orange.setAlphaF(0.18);
    p.setBrush(orange);
    // A banner 300 wide gets a box 280 wide, from 10 to 290; the box reaches the bottom edge, so
    // the bottom margin is padding alone.
    p.drawRoundedRect(QRectF(rect()).adjusted(outerInset, shellmetrics::bannerTopGap, -outerInset, 0),
                      shellmetrics::bannerRadius, shellmetrics::bannerRadius);
}

} // namespace sol
