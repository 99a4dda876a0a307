#pragma once
// The measures of the shared widgets, in pixels unless said otherwise: the
// notice over an empty list, the panel (a heading over a rounded box) and
// the check row. Every view that uses them gets the same figures.

namespace sol::widgetmetrics {

// ---- A notice ------------------------------------------------------------------
// Around the notice, and between its symbol, title and description.
inline constexpr int noticePadding = 20;
inline constexpr int noticeSpacing = 8;
// Wrapped labels ask for little room; the texts read better on lines at
// least this wide, and the notice is never wider than this.
inline constexpr int noticeMinTextWidth = 260;
inline constexpr int noticeMaxWidth = 420;

// ---- A panel ---------------------------------------------------------------------
// Between the heading and the box, and the heading's indent at each side.
inline constexpr int panelHeadingSpacing = 6;
inline constexpr int panelHeadingIndent = 4;
// Inside the box around its content, and between the content's parts.
inline constexpr int panelBoxPadding = 12;
inline constexpr int panelBoxSpacing = 8;

// ---- A check row ---------------------------------------------------------------
// The tick box's corners, and between the box and its label.
inline constexpr double tickBoxRadius = 3;
inline constexpr int checkRowSpacing = 8;

} // namespace sol::widgetmetrics
