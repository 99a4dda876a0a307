#pragma once
// The measures of the contact editor and the Circles help, in pixels unless
// said otherwise: the editor window, the busy bar, the street field, the
// circle picker's title row and suggestion, and the Circles help's layout.

namespace sol::editormetrics {

// ---- The editor --------------------------------------------------------------
// The editor window: never smaller than this, and this big when it opens.
inline constexpr int sheetMinWidth = 480;
inline constexpr int sheetMinHeight = 600;
inline constexpr int sheetWidth = 520;
inline constexpr int sheetHeight = 720;
// The busy bar while a save is under way.
inline constexpr int busyBarWidth = 48;
inline constexpr int busyBarHeight = 8;
// The street field shows this many lines, and this much for its frame.
inline constexpr int streetLines = 3;
inline constexpr int streetFrame = 12;

// ---- The circle picker ----------------------------------------------------------
// The "?" button beside the title: its size, and the room kept for it.
inline constexpr int helpButtonSize = 22;
inline constexpr int helpButtonRight = 24;
inline constexpr int helpButtonRoom = 28;
// Between the parts of the suggestion row, and before its "Use".
inline constexpr int suggestionSpacing = 6;
inline constexpr int useButtonGap = 4;
// The Circles help opened from the picker, this much larger than its least
// size.
inline constexpr int helpSheetExtra = 40;

// ---- The Circles help -------------------------------------------------------------
// Around the bar's title, at the sides and above and below.
inline constexpr int helpBarPaddingX = 12;
inline constexpr int helpBarPaddingY = 8;
// Around the column, and between its parts.
inline constexpr int helpColumnPadding = 24;
inline constexpr int helpColumnSpacing = 18;
// Between a section's heading and its text, and between the circles' rows.
inline constexpr int helpSectionSpacing = 4;
inline constexpr int helpCircleSpacing = 8;
// The diagram is never narrower than this.
inline constexpr int minDiagramWidth = 240;

} // namespace sol::editormetrics
