#pragma once
// The colours of the person page drawn over a poster. The page is dark over
// a poster whatever the window's appearance, so its header, panels, rows and
// buttons take these instead of the window's palette; they are named here
// once so every part of the page agrees on them.
#include <QColor>
#include <QPalette>

namespace sol::posterpalette {

// Names, values and glyphs.
inline constexpr QColor text{255, 255, 255};
// Labels and the lines under the name: the text, a quarter see-through.
inline constexpr QColor secondary{255, 255, 255, 191};
// A field panel's title, a little brighter than the labels.
inline constexpr QColor panelTitle{255, 255, 255, 204};
// Values that open an address.
inline constexpr QColor link{0x9F, 0xC8, 0xFF};
// Push buttons ("Open", "Add Field").
inline constexpr QColor button{60, 60, 60};
// The round plates of the action buttons and the account capsules.
inline constexpr QColor plate{255, 255, 255, 51};

// The box around a panel's rows: the poster darkened.
inline QColor panelBox()
{
    QColor fill(0, 0, 0);
    fill.setAlphaF(0.35f);
    return fill;
}

// The shade over the poster, from the bottom (darkest) to the top.
inline constexpr QColor shadeBottom{0, 0, 0, int(0.65 * 255)};
inline constexpr QColor shadeMiddle{0, 0, 0, int(0.15 * 255)};
inline constexpr QColor shadeTop{0, 0, 0, int(0.05 * 255)};

// The page's palette over a poster, from the window's.
inline QPalette pagePalette(QPalette pal)
{
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::PlaceholderText, secondary);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Button, button);
    pal.setColor(QPalette::Link, link);
    return pal;
}

} // namespace sol::posterpalette
