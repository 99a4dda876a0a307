/*
 * Builds a column of symbol, title and description that starts hidden; show fills and reveals it,
 * clear empties and hides it again. The symbol is made from the glyph kept in m_glyph, which show
 * stores before it draws and a palette change reads again. While no glyph is held, drawing does
 * nothing.
 */
#include "SolContacts/Widgets/Notice.h"

#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/WidgetMetrics.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace sol {

Notice::Notice(QWidget* parent) : QWidget(parent), m_symbol(new QLabel), m_title(new QLabel), m_description(new QLabel)
{
    // The labels are created without a parent; adding them to this widget's layout makes the
    // notice their owner.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(widgetmetrics::noticePadding, widgetmetrics::noticePadding, widgetmetrics::noticePadding,
                               widgetmetrics::noticePadding);
    layout->setSpacing(widgetmetrics::noticeSpacing);
    m_symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_symbol);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(fonts::ofSize(widgetmetrics::noticeTitleFontSize, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_description);
    // Wrapped labels ask for little room; the texts read better on wider lines.
    m_title->setMinimumWidth(widgetmetrics::noticeMinTextWidth);
    m_description->setMinimumWidth(widgetmetrics::noticeMinTextWidth);
    setMaximumWidth(widgetmetrics::noticeMaxWidth);
    hide();
}

void Notice::show(icons::Glyph glyph, const QString& title, const QString& description)
{
    m_glyph = glyph;
    m_title->setText(title);
    m_description->setText(description);
    // Hiding the label of an empty description also drops the spacing before it.
    m_description->setVisible(!description.isEmpty());
    drawSymbol();
    setVisible(true);
}

void Notice::clear()
{
    m_glyph.reset();
    m_title->clear();
    m_description->clear();
    m_symbol->clear();
    setVisible(false);
}

QString Notice::title() const
{
    return m_title->text();
}

QString Notice::description() const
{
    return m_description->text();
}

void Notice::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The pixmap has its ink baked in, so unlike the label texts it does not follow a new palette
    // by itself.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        drawSymbol();
}

void Notice::drawSymbol()
{
    // Palette changes can also arrive before the first show or after clear, when there is no glyph
    // to read.
    if (!m_glyph)
        return;
    m_symbol->setPixmap(icons::symbol(*m_glyph, widgetmetrics::messageSymbolSize,
                                      palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
}

} // namespace sol
