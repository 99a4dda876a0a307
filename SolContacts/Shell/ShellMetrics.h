#pragma once
// The measures of the main window's own parts, in pixels unless said
// otherwise: the window's first size, the list's title, the toolbar, the
// search field, the cloud notice, the detail column's notice, when a column
// counts as collapsed, and the pauses of a scripted launch.
// The list's header, the status line and the Trash screen take theirs from
// People/PeopleMetrics.h, beside them. The columns' ideal and narrowest
// widths, which the window's rules compute with, are in WindowRules.h.

#include <chrono>

namespace sol::shellmetrics {

// ---- The window ----------------------------------------------------------------
// A new window is the three columns at their ideal widths and this much for
// the dividers, and this tall.
inline constexpr int dividersWidth = 12;
inline constexpr int windowHeight = 820;
// The Circles window opens this much wider and taller than its least size.
inline constexpr int circlesExtraWidth = 60;
inline constexpr int circlesExtraHeight = 80;

// A column this wide or narrower is collapsed: the keyboard passes it by.
inline constexpr int collapsedColumnWidth = 20;

// ---- The list's header and the toolbar -------------------------------------
// The padding around the list's title is the Trash screen bar's
// (peoplemetrics::headerPaddingX/Y); its point size is this.
inline constexpr double listTitleFontSize = 17;
// The toolbar's symbols.
inline constexpr int toolbarIconSize = 16;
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
// Its symbol, and its text's point size.
inline constexpr int bannerSymbolSize = 16;
inline constexpr double bannerFontSize = 11;

// ---- The detail column's notice ----------------------------------------------
// With no one chosen: the symbol, and the title's point size.
inline constexpr int noticeSymbolSize = 48;
inline constexpr double noticeTitleFontSize = 17;

// ---- A scripted launch -------------------------------------------------------
// Waiting for the list's people: this many looks, this far apart; then, and
// between the steps that follow, the window settles for this long.
inline constexpr int peopleLooks = 120;
inline constexpr std::chrono::milliseconds peopleLookInterval{500};
inline constexpr std::chrono::milliseconds settlePause{1000};

} // namespace sol::shellmetrics
