/*
 * Stacks an optional heading row above a rounded box that holds the content. The box stores no
 * colour: at each paint it asks its panel for the fill, which depends on the poster flag and the
 * palette of that moment. Changing the flag therefore needs only a repaint.
 */
#include "SolContacts/Widgets/Panel.h"

#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/WidgetMetrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace sol {

namespace {

class PanelBox : public QWidget
{
public:
    explicit PanelBox(const Panel* panel) : m_panel(panel) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), widgetmetrics::panelBoxRadius, widgetmetrics::panelBoxRadius);
        p.fillPath(shape, m_panel->boxFill());
    }

private:
    // Borrowed: the panel's layout makes the panel the parent of the box, so the box is destroyed
    // along with it.
    const Panel* m_panel;
};

} // namespace

Panel::Panel(std::optional<QString> title, QWidget* accessory, QWidget* content, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(widgetmetrics::panelHeadingSpacing);

    if (title || accessory) {
        m_headingRow = new QWidget;
        auto* row = new QHBoxLayout(m_headingRow);
        row->setContentsMargins(widgetmetrics::panelHeadingIndent, 0, widgetmetrics::panelHeadingIndent, 0);
        if (title) {
            auto* label = new QLabel(*title);
            label->setTextFormat(Qt::PlainText);
            label->setFont(fonts::ofSize(widgetmetrics::panelHeadingFontSize, QFont::DemiBold));
            label->setForegroundRole(QPalette::PlaceholderText);
            row->addWidget(label);
        }
        // Keeps the accessory at the far end, also when there is no title before it.
        row->addStretch(1);
        if (accessory)
            row->addWidget(accessory);
        layout->addWidget(m_headingRow);
    }

    m_box = new PanelBox(this);
    auto* inside = new QVBoxLayout(m_box);
    inside->setContentsMargins(widgetmetrics::panelBoxPadding, widgetmetrics::panelBoxPadding,
                               widgetmetrics::panelBoxPadding, widgetmetrics::panelBoxPadding);
    inside->setSpacing(widgetmetrics::panelBoxSpacing);
    // Without content the box is still made and shows as bare padding.
    if (content)
        inside->addWidget(content);
    layout->addWidget(m_box);
}

void Panel::setOnPoster(bool onPoster)
{
    if (m_onPoster == onPoster)
        return;
    m_onPoster = onPoster;
    m_box->update();
}

QColor Panel::boxFill() const
{
    if (m_onPoster) {
        // A frosted fill that lets the poster show through.
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        // Alpha 150 of 255 is about 59% opaque, so some 41% of the poster comes through.
        return dark ? QColor(30, 30, 30, 150) : QColor(255, 255, 255, 150);
    }
    QColor fill = palette().color(QPalette::PlaceholderText);
    // Replaces the alpha the palette colour brings instead of scaling it, so the fill is about 8%
    // opaque under any palette.
    fill.setAlphaF(0.08f);
    return fill;
}

} // namespace sol
