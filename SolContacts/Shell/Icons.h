#pragma once
// Toolbar and menu icons: the desktop's icon theme where it has the name,
// else a small drawing of our own, so the app looks whole on a bare system.
#include <QIcon>

namespace sol::icons {

enum class Glyph {
    plus, arrowUp, arrowDown, checkmark, headings, poster, picture, folder, person, cloudSlash,
    // The photo viewer's previous, next and delete buttons.
    chevronLeft, chevronRight, trashCan,
};

QIcon icon(Glyph glyph);

} // namespace sol::icons
