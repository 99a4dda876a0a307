#include "SolContacts/Editor/AddLinkButton.h"

#include "SolContacts/Editor/EditorMetrics.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace sol {

AddLinkButton::AddLinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFlat(true);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AddLinkButton::sizeHint() const
{
    // The style's push buttons are at least 75 wide with their text centred,
    // which is what set short and long links apart; only the text counts here.
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text()) + 2 * margin, metrics.height() + 2 * editormetrics::addLinkPaddingY};
}

void AddLinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    QColor ink = palette().color(group, isEnabled() ? QPalette::Link : QPalette::WindowText);
    if (isDown())
        ink = ink.darker(130);
    p.setPen(ink);
    const QRect textRect = rect().adjusted(margin, 0, -margin, 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

} // namespace sol
