/*
 * Derives fonts from the application font, converting pixel sizes to the points that QFont is
 * given here.
 */
#include "SolContacts/Widgets/Fonts.h"

#include <QGuiApplication>
#include <QScreen>

namespace sol::fonts {

QFont ofSize(double size, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // A point is 1/72 inch: at 96 dpi, 16 pixels become 12 points.
    font.setPointSizeF(size * 72.0 / dpi);
    font.setWeight(weight);
    return font;
}

QFont handwriting(double size)
{
    QFont font = ofSize(size, QFont::Bold);
    // Families are tried in this order.
    font.setFamilies({QStringLiteral("Noteworthy"), QStringLiteral("Comic Neue"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace sol::fonts
