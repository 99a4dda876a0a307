#pragma once
// The measures of the shared widgets, in pixels unless said otherwise: the
// notice over an empty list, the question box, the panel (a heading over a
// rounded box), the check row, the round buttons' glyphs, the drawn symbols,
// the wordmark and a round picture's initials. Every view that uses them gets the same
// figures.

namespace sol::widgetmetrics {

// ---- A notice ------------------------------------------------------------------
// Around the notice, and between its symbol, title and description.
inline constexpr int noticePadding = 20;
inline constexpr int noticeSpacing = 8;
// Wrapped labels ask for little room; the texts read better on lines at
// least this wide, and the notice is never wider than this.
inline constexpr int noticeMinTextWidth = 260;
inline constexpr int noticeMaxWidth = 420;
// The point size of the notice's title.
inline constexpr double noticeTitleFontSize = 17;
// The symbol of a notice and of a question box.
inline constexpr int messageSymbolSize = 44;

// ---- A question box --------------------------------------------------------------
// Its texts are never narrower or wider than this, and get this many average
// characters beyond half the longest paragraph.
inline constexpr int questionMinWidth = 320;
inline constexpr int questionMaxWidth = 680;
inline constexpr int questionSlackChars = 6;

// ---- A panel ---------------------------------------------------------------------
// Between the heading and the box, and the heading's indent at each side.
inline constexpr int panelHeadingSpacing = 6;
inline constexpr int panelHeadingIndent = 4;
// Inside the box around its content, and between the content's parts.
inline constexpr int panelBoxPadding = 12;
inline constexpr int panelBoxSpacing = 8;
// The point size of the heading, and the box's corners.
inline constexpr double panelHeadingFontSize = 11;
inline constexpr double panelBoxRadius = 10;

// ---- A check row ---------------------------------------------------------------
// The tick box's corners, and between the box and its label.
inline constexpr double tickBoxRadius = 3;
inline constexpr int checkRowSpacing = 8;
// The tick box: its side, how far its square is drawn inside that, the
// tick's line and the empty square's outline.
inline constexpr int tickBoxSize = 16;
inline constexpr double tickBoxInset = 1.5;
inline constexpr double tickWidth = 2;
inline constexpr double tickBoxOutlineWidth = 1.2;

// ---- A round button's glyph ------------------------------------------------------
// The corners of the camera's body and of the envelope.
inline constexpr double glyphCornerRadius = 2;

// ---- Drawn symbols ---------------------------------------------------------------
// Symbols are drawn on a grid of this many units a side, scaled to the size
// asked for.
inline constexpr double symbolGrid = 16;
// The line, in grid units; from this size up a symbol keeps a line about as
// heavy as the text beside it.
inline constexpr double symbolStroke = 1.6;
inline constexpr double largeSymbolStroke = 1.0;
inline constexpr int largeSymbolSize = 32;

// ---- The wordmark ------------------------------------------------------------------
// Around the logo and the two words, at the sides, above and below; between
// the logo and the words.
inline constexpr int wordmarkMarginX = 18;
inline constexpr int wordmarkMarginTop = 4;
inline constexpr int wordmarkMarginBottom = 8;
inline constexpr int wordmarkGap = 10;

// ---- A round picture's initials ----------------------------------------------------
// Without a picture, the initials' size as a part of the circle's height.
inline constexpr double initialsScale = 0.4;

} // namespace sol::widgetmetrics
