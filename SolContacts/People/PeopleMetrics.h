#pragma once
// The measures of the people column, the sidebar, the list's header, the
// status line and the Trash screen, in pixels unless said otherwise: how their
// rows are padded, where a row's symbol, title and count stand, and the
// corners of a chosen row. The row heights of the list are in
// PeopleTableDelegate.h, beside the delegate that lays rows out by them.

namespace sol::peoplemetrics {

// ---- A chosen row ----------------------------------------------------------
// The corners of the fill behind a chosen row of the list and the sidebar,
// and of the headings column (a narrower row, less round).
inline constexpr double rowFillRadius = 6;
inline constexpr double headingFillRadius = 5;

// ---- The list --------------------------------------------------------------
// A row's least width; the list is as wide as its column.
inline constexpr int minRowWidth = 200;
// The busy bar while the list is first read.
inline constexpr int listBusyWidth = 120;
// The point size of a section heading's title.
inline constexpr double sectionFontSize = 11;
// A section heading's text from the row's sides; the fill of a chosen row
// from the row's sides.
inline constexpr int sectionTitleIndent = 8;
inline constexpr int rowFillInsetX = 2;
// A dragged people's label is cut at this width; its badge is this much
// wider and taller than the label, and hangs this far below and right of the
// pointer.
inline constexpr int dragLabelMaxWidth = 240;
inline constexpr int dragLabelExtraWidth = 20;
inline constexpr int dragLabelExtraHeight = 10;
inline constexpr int dragHotSpotOffset = 8;

// ---- A person's row ----------------------------------------------------------
// The picture: from the row's left, and its size; the circle badge: its
// left edge from the row's right, its size, and the room kept between it and
// the text; the text's room at the right when there is no badge.
inline constexpr double avatarLeft = 6;
inline constexpr double avatarSize = 32;
inline constexpr double rowBadgeRight = 28;
inline constexpr double rowBadgeSize = 20;
inline constexpr double rowBadgeGap = 6;
inline constexpr double rowPaddingRight = 8;
// The name and the line under it: where they start, their heights, and the
// detail line's distance below the row's middle.
inline constexpr double rowTextLeft = 48;
inline constexpr double nameLineHeight = 17;
inline constexpr double detailLineHeight = 14;
inline constexpr double detailLineGap = 1;
// The point sizes of the name, and of the line under a name (in the list and
// in the Trash).
inline constexpr double nameFontSize = 13;
inline constexpr double detailFontSize = 11;

// ---- The headings column -----------------------------------------------------
inline constexpr int headingRowWidth = 60;
inline constexpr int headingRowHeight = 24;
inline constexpr double headingFontSize = 12;
// A row's fill from the column's sides, and its text and count inside it;
// between the text and the count.
inline constexpr int headingInsetX = 4;
inline constexpr int headingTextIndent = 6;
inline constexpr int headingCountGap = 4;

// ---- The sidebar ---------------------------------------------------------------
// Above the wordmark and at the left of the column; between the wordmark
// and the rows.
inline constexpr int sidebarTopMargin = 8;
inline constexpr int sidebarLeftMargin = 6;
inline constexpr int sidebarSpacing = 4;
// A row's least width, and the heights of a group's title row and of a row.
inline constexpr int sidebarRowWidth = 160;
inline constexpr int sidebarHeaderHeight = 30;
inline constexpr int sidebarRowHeight = 28;
// The fill from the column's sides; a group title's indent and its room
// below.
inline constexpr int sidebarFillInsetX = 6;
inline constexpr int sidebarHeaderIndent = 4;
inline constexpr int sidebarHeaderBottom = 3;
// The symbol: from the fill's left, and its size; where the title starts.
inline constexpr int sidebarGlyphLeft = 6;
inline constexpr int sidebarGlyphSize = 18;
inline constexpr int sidebarTitleLeft = 32;
// The count's room from the fill's right edge, kept also after the title.
inline constexpr int sidebarCountRight = 8;
// The point sizes of a group's title and of a row's title and count; the
// symbols' line; the wordmark's size.
inline constexpr double sidebarHeaderFontSize = 11;
inline constexpr double sidebarRowFontSize = 13;
inline constexpr double sidebarSymbolStroke = 1.4;
inline constexpr double wordmarkSize = 17;

// ---- The list's header ------------------------------------------------------
// Around the list's title, and around the Trash screen's bar, at the sides
// and above and below.
inline constexpr int headerPaddingX = 14;
inline constexpr int headerPaddingY = 8;

// ---- The status line ------------------------------------------------------------
inline constexpr int statusPadding = 4;
inline constexpr double statusFontSize = 11;

// ---- The Trash screen -------------------------------------------------------------
// A row's height, its padding at the sides and above and below, and between
// the name and the line under it.
inline constexpr int trashRowHeight = 52;
inline constexpr int trashRowPaddingX = 12;
inline constexpr int trashRowPaddingY = 4;
inline constexpr int trashRowLineSpacing = 2;
// The count in the bar, and the text of a swiped row's buttons from their
// sides.
inline constexpr double trashCountFontSize = 11;
inline constexpr int swipeButtonPaddingX = 12;
// Touchpads send a swipe as a burst of scroll events; a pause this long (ms)
// ends it.
inline constexpr int swipeEndMs = 200;

} // namespace sol::peoplemetrics
