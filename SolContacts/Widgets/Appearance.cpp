/*
 * Sets the application's style and palette for the light or dark look, and works out the colours
 * of selected list rows. Both apply functions set the style first, then the palette, then the flag
 * that isDark() reads. The selection colours come from the palette passed in and not from that
 * flag.
 */
#include "SolContacts/Widgets/Appearance.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace sol::appearance {

namespace {
// Tells which apply function ran last; false until one has.
bool dark = false;

void useFusion(QApplication& app)
{
    // create() gives null when the style can't be made, and the current style then stays. The
    // application takes ownership of the new one.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(style);
}
} // namespace

void applyLight(QApplication& app)
{
    useFusion(app);
    // Taken from the style just set, so useFusion() has to come first. Roles not named below keep
    // that style's colours.
    QPalette p = app.style()->standardPalette();
    p.setColor(QPalette::Window, QColor(246, 245, 244));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(244, 244, 246));
    p.setColor(QPalette::Highlight, QColor(53, 132, 228));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(110, 110, 115));
    QApplication::setPalette(p);
    dark = false;
}

void applyDark(QApplication& app)
{
    useFusion(app);
    QPalette p;
    const QColor window(36, 36, 38);
    const QColor base(28, 28, 30);
    const QColor text(236, 236, 236);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(44, 44, 46));
    p.setColor(QPalette::ToolTipBase, QColor(50, 50, 52));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(52, 52, 55));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 105, 97));
    p.setColor(QPalette::Link, QColor(100, 170, 255));
    p.setColor(QPalette::Highlight, QColor(10, 100, 210));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(160, 160, 166));
    p.setColor(QPalette::Light, QColor(70, 70, 74));
    p.setColor(QPalette::Midlight, QColor(58, 58, 62));
    p.setColor(QPalette::Mid, QColor(44, 44, 46));
    p.setColor(QPalette::Dark, QColor(20, 20, 22));
    p.setColor(QPalette::Shadow, Qt::black);
    // The calls above set a role for all colour groups, disabled included, so the greyed text must
    // come after them or it would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(120, 120, 124));
    QApplication::setPalette(p);
    dark = true;
}

bool isDark()
{
    return dark;
}

QColor selectionFill(const QPalette& palette, bool focused)
{
    // Naming the Active group keeps the accent the same whatever the palette's current group is.
    if (focused)
        return palette.color(QPalette::Active, QPalette::Highlight);
    // The text colour faintly over the list's own: grey on white, lighter grey on black.
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // The share of the way from base to text. Black text on white gives 1 - 0.16 = 0.84 a channel,
    // about 214 of 255; with the dark palette red goes from 28 towards 236 and lands near 61.
    const double k = 0.16;
    return QColor::fromRgbF(float(base.redF() + (text.redF() - base.redF()) * k),
                            float(base.greenF() + (text.greenF() - base.greenF()) * k),
                            float(base.blueF() + (text.blueF() - base.blueF()) * k));
}

QColor selectionText(const QPalette& palette, bool focused)
{
    return palette.color(focused ? QPalette::HighlightedText : QPalette::Text);
}

bool hasKeyboard(const QWidget* list)
{
    // A null list counts as one without the keyboard.
    return list && list->hasFocus();
}

} // namespace sol::appearance
