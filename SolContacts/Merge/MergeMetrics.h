#pragma once
// The measures of the merge windows, in pixels unless said otherwise: the
// merge sheet and its form, the entry rows, the result's photo strip, the
// duplicates window and the picked-people panel. Named here once, so that
// the parts of one window that must line up read the same figure.

namespace sol::mergemetrics {

// ---- The merge sheet ---------------------------------------------------------
inline constexpr int sheetMinWidth = 560;
inline constexpr int sheetMinHeight = 640;
// Between the form (and the button row) and the sheet's sides, and above and
// below the form.
inline constexpr int formSideMargin = 20;
inline constexpr int formTopMargin = 16;
// Between the parts of a row or a column of the form: the choices, an entry's
// label and value, a link's service and handle.
inline constexpr int itemSpacing = 8;
// Between a choice's button and the summary line under it, and the summary's
// indent beyond the button's indicator.
inline constexpr int choiceLineSpacing = 2;
inline constexpr int summaryIndentGap = 8;
// Between the rows of the plan's lists.
inline constexpr int planRowSpacing = 6;
// Between the form's sections, and below the sheet's buttons.
inline constexpr int sectionGap = 16;
inline constexpr int sheetBottomMargin = 12;
// What a choice's button keeps beside its text, past its indicator and
// the gap after it.
inline constexpr int choiceTextSlack = 6;
// A value in a pick menu is cut to this width.
inline constexpr int pickItemWidth = 360;
// The point sizes of a caption (a section's footer, an account's line) and
// of a callout.
inline constexpr double captionFontSize = 11;
inline constexpr double calloutFontSize = 12;

// ---- A section of the form ---------------------------------------------------
// Between the heading, the box and the footer, and the footer's indent.
inline constexpr int sectionSpacing = 4;
inline constexpr int footerIndent = 4;

// ---- An entry row ------------------------------------------------------------
// One label width for every row, so that the values line up.
inline constexpr int entryLabelWidth = 90;
// A value is never cut narrower than this.
inline constexpr int minEntryValueWidth = 40;
// The service name before a linked account's handle.
inline constexpr int serviceNameWidth = 80;
// Between an account's name and its busy bar.
inline constexpr int accountLineSpacing = 6;
// The column of an entry's tick box.
inline constexpr int entryTickWidth = 18;

// ---- The result's photo strip ------------------------------------------------
// The chosen photo and the others, square.
inline constexpr int chosenThumbSize = 120;
inline constexpr int otherThumbSize = 76;
// The chosen photo's ring, and how far inside the photo's edge it is drawn.
inline constexpr int chosenRingWidth = 4;
inline constexpr int chosenRingInset = 2;
// Above and below the photos, and between two photos.
inline constexpr int stripPaddingY = 6;
inline constexpr int thumbSpacing = 18;
// The strip: as tall as the chosen photo and its padding, never narrower
// than this; its content never narrower than this either.
inline constexpr int stripHeight = chosenThumbSize + 2 * stripPaddingY;
inline constexpr int minStripWidth = 200;
inline constexpr int minStripContentWidth = 380;
// The least room at each side of the photos; wider strips keep room enough
// for the first and the last photo to come to the middle, less this.
inline constexpr int minStripSide = 60;
// How long the strip takes to bring a chosen photo to the middle, in ms.
inline constexpr int stripScrollMs = 500;
// The note's editor is never lower or higher than this.
inline constexpr int minNoteHeight = 70;
inline constexpr int maxNoteHeight = 140;

// ---- Busy bars -----------------------------------------------------------------
inline constexpr int busyBarHeight = 8;
inline constexpr int resultBusyWidth = 80;
inline constexpr int accountBusyWidth = 60;
inline constexpr int accountBusyHeight = 6;

// ---- The duplicates window -----------------------------------------------------
inline constexpr int duplicatesMinWidth = 620;
inline constexpr int duplicatesMinHeight = 600;
// A group's text inside its row, at the sides and above and below.
inline constexpr int groupPaddingX = 10;
inline constexpr int groupPaddingY = 6;
// Between a group's name and its count, and the room the count may take
// beyond its measured width.
inline constexpr int countGap = 6;
inline constexpr int countSlack = 4;
// The point sizes of a group's name and count, and of its reasons and
// members.
inline constexpr double groupNameFontSize = 13;
inline constexpr double groupTextFontSize = 11;
// Between the name and the members under it, and below the members (the
// row's padding included).
inline constexpr int groupLineGap = 4;
inline constexpr int groupBottom = 12;
// The name leaves this much beyond the count's width.
inline constexpr int countRoom = 12;
// A reason's capsule: this much wider and taller than its text, and this far
// from the next.
inline constexpr int capsuleExtraWidth = 12;
inline constexpr int capsuleExtraHeight = 4;
inline constexpr int capsuleGap = 6;
// The line under a group, this far from the row's sides.
inline constexpr int separatorInset = 10;
// While the groups are looked for, and when there are none: the busy bar, and
// the title's point size.
inline constexpr int duplicatesBusyWidth = 160;
inline constexpr double emptyTitleFontSize = 17;

// ---- The symbol of a window's whole page -------------------------------------------
// "No Duplicates", and the people picked to merge.
inline constexpr int pageSymbolSize = 48;

// ---- The picked-people panel ---------------------------------------------------
// Around the panel, and between its symbol, title, list and buttons.
inline constexpr int pickedPadding = 16;
inline constexpr int pickedSpacing = 16;
// The point sizes of its title and of the names.
inline constexpr double pickedTitleFontSize = 20;
inline constexpr double pickedListFontSize = 12;
// The list is this much wider than its widest line and its margins.
inline constexpr int pickedListSlack = 2;
// Room between two lines and on either side of them.
inline constexpr int pickedLineGap = 4;
inline constexpr int pickedSideMargin = 12;
// How many lines the panel's width is measured on: enough for every pick a
// user reads line by line, few enough that picking everyone stays quick.
// A later line wider than these is cut like any line too wide for the panel.
inline constexpr int pickedMeasuredLines = 200;
// The list of names: never wider or taller than this, never lower than this.
inline constexpr int pickedListMaxWidth = 480;
inline constexpr int pickedListMaxHeight = 260;
inline constexpr int pickedListMinHeight = 20;

} // namespace sol::mergemetrics
