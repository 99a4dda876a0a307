#pragma once
// Toolbar and menu icons: the desktop's icon theme where it has the name,
// else a small drawing of our own, so the app looks whole on a bare system.
// Notices and questions take the drawing itself, in an ink of their choice,
// so they look the same on every desktop and in both appearances.
// A drawn icon draws each size the first time it is asked for it, so a
// window that shows an icon at one size never pays for the others.
#include <QIcon>
#include <QPixmap>

#include <functional>

class QPainter;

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

// A line drawing on a grid of 16 units, side pixels square at the device
// pixel ratio given: `draw` strokes with the ink at the stroke width (in grid
// units, round caps and joins) and fills nothing unless it sets a brush.
// Every drawn icon of the app is made through it.
QPixmap lineDrawing(int side, const QColor& ink, double stroke, double dpr, const std::function<void(QPainter&)>& draw);

// An icon whose picture `draw` makes, side device pixels square, for each
// size when it is first asked; the disabled and selected looks are made
// from it as the style makes them for any picture.
QIcon drawnIcon(std::function<QPixmap(int side)> draw);

} // namespace sol::icons
