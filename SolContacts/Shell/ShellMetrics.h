#pragma once
// The measures of the main window's own parts, in pixels unless said
// otherwise: the window's first size, the search field and the cloud notice.
// The list's header, the status line and the Trash screen take theirs from
// People/PeopleMetrics.h, beside them. The columns' ideal and narrowest
// widths, which the window's rules compute with, are in WindowRules.h.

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
// The padding around the list's title is the Trash screen bar's
// (peoplemetrics::headerPaddingX/Y).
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

} // namespace sol::shellmetrics
