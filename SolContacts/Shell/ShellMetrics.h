#pragma once
// The measures of the main window's own parts, in pixels unless said
// otherwise: the window's first size, the list's header and search field,
// the cloud notice, the status line and the Trash screen. The columns'
// ideal and narrowest widths, which the window's rules compute with, are in
// WindowRules.h.

namespace sol::shellmetrics {

// ---- The window ----------------------------------------------------------------
// A new window is the three columns at their ideal widths and this much for
// the dividers, and this tall.
inline constexpr int dividersWidth = 12;
inline constexpr int windowHeight = 820;
// The Circles window opens this much wider and taller than its least size.
inline constexpr int circlesExtraWidth = 60;
inline constexpr int circlesExtraHeight = 80;

// ---- The list's header and the toolbar -------------------------------------
// Around the list's title, and around the Trash screen's bar, at the sides
// and above and below.
inline constexpr int headerPaddingX = 14;
inline constexpr int headerPaddingY = 8;
// The search field is never narrower or wider than this.
inline constexpr int searchMinWidth = 260;
inline constexpr int searchMaxWidth = 340;

// ---- The cloud notice --------------------------------------------------------
// Inside the notice's box, and above the box; its corners; between its
// symbol and its text.
inline constexpr int bannerPadding = 10;
inline constexpr int bannerTopGap = 6;
inline constexpr double bannerRadius = 10;
inline constexpr int bannerSpacing = 8;

// ---- The status line ------------------------------------------------------------
inline constexpr int statusPadding = 4;

// ---- The Trash screen -------------------------------------------------------------
// A row's height, its padding at the sides and above and below, and between
// the name and the line under it.
inline constexpr int trashRowHeight = 52;
inline constexpr int trashRowPaddingX = 12;
inline constexpr int trashRowPaddingY = 4;
inline constexpr int trashRowLineSpacing = 2;
// Touchpads send a swipe as a burst of scroll events; a pause this long (ms)
// ends it.
inline constexpr int swipeEndMs = 200;

} // namespace sol::shellmetrics
