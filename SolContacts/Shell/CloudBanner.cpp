#include "SolContacts/Shell/CloudBanner.h"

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
    // that inset plus the 10 of padding inside the box.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(outerInset + 10, 6 + 10, outerInset + 10, 10);
    row->setSpacing(8);
    auto* symbol = new QLabel;
    symbol->setPixmap(icons::icon(icons::Glyph::cloudSlash).pixmap(16, 16));
    symbol->setAlignment(Qt::AlignTop);
    row->addWidget(symbol, 0, Qt::AlignTop);
    m_text = new QLabel(message());
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(fonts::ofSize(11));
    row->addWidget(m_text, 1);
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
    p.drawRoundedRect(QRectF(rect()).adjusted(outerInset, 6, -outerInset, 0), 10, 10);
}

} // namespace sol
