#pragma once
// Toolbar and menu icons: the desktop's icon theme where it has the name,
// else a small drawing of our own, so the app looks whole on a bare system.
// Notices and questions take the drawing itself, in an ink of their choice,
// so they look the same on every desktop and in both appearances.
#include <QIcon>
#include <QPixmap>

namespace sol::icons {

enum class Glyph {
    plus,
    arrowUp,
    arrowDown,
    checkmark,
    headings,
    poster,
    picture,
    folder,
    person,
    cloudSlash,
    lock,
    hourglass,
    magnifier,
    triangle,
    trash,
    question,
    // The photo viewer's previous and next buttons.
    chevronLeft,
    chevronRight,
};

QIcon icon(Glyph glyph);
// Our drawing alone, side pixels square at the device pixel ratio given.
QPixmap symbol(Glyph glyph, int side, const QColor& ink, double dpr = 1.0);

} // namespace sol::icons
