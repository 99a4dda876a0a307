#pragma once
// Sizes in the layout are logical pixels; fonts are asked for in those too,
// so a 17-point wordmark is 17 pixels tall on every screen density.
#include <QFont>

namespace sol::fonts {

// The application font at the given size in logical pixels and weight.
QFont ofSize(double size, QFont::Weight weight = QFont::Normal);

// The handwriting face of the circles drawing, or a bold sans where the
// system has no handwriting face.
QFont handwriting(double size);

} // namespace sol::fonts
