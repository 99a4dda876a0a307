#pragma once
// The measures of the person page, in pixels unless said otherwise. The page
// places its header, panels and rows by hand, and a row's height is measured
// apart from the row itself (for entries that have no view yet), so every
// width that decides where a value wraps is named here once: the page, the
// panels and the rows read the same figures and cannot drift apart.

namespace sol::pagemetrics {

// ---- The page's column ---------------------------------------------------
// The column never runs wider than this, however wide the window.
inline constexpr int maxColumnWidth = 760;
// Kept free at each side of the column in a narrow window.
inline constexpr int sideMargin = 20;
// Above the head photo (or the name, over a poster).
inline constexpr int topMargin = 20;
// Between the head's last part and the field panels, and below the extras.
inline constexpr int sectionGap = 20;
// Between two panels, and between the extras below them.
inline constexpr int panelGap = 14;

// ---- The head --------------------------------------------------------------
// The head photo: the column less this on each side, between the two sizes.
inline constexpr int photoInset = 20;
inline constexpr int minPhotoSize = 120;
inline constexpr int maxPhotoSize = 300;
// Between the head photo and the name.
inline constexpr int photoGap = 14;
// The name takes at most this many lines, each line of the name at least
// this high.
inline constexpr int nameMaxLines = 2;
inline constexpr int nameMinHeight = 20;
// Kept free of the name beside it for the circle badge.
inline constexpr int badgeRoom = 80;
// The circle badge, its distance from the name and the height of the name's
// first line it is centred on.
inline constexpr int badgeSize = 30;
inline constexpr int badgeGap = 10;
inline constexpr int nameFirstLine = 40;
// Below the name, below each of the lines under it, and above the actions.
inline constexpr int nameGap = 4;
inline constexpr int lineGap = 2;
inline constexpr int actionsGap = 10;

// ---- The action buttons and the account capsules --------------------------
inline constexpr int actionCount = 4;
inline constexpr int actionSize = 48;
inline constexpr int actionSpacing = 14;
inline constexpr int actionRowWidth = actionCount * actionSize + (actionCount - 1) * actionSpacing;
// The glyph drawn in a page action and in a phone row's button.
inline constexpr int actionGlyphSize = 18;
inline constexpr int rowButtonGlyphSize = 13;
// Between the actions and the first line of capsules.
inline constexpr int capsulesGap = 10;
inline constexpr int capsuleHeight = 30;
// Between two capsules of a line and between two lines.
inline constexpr int capsuleSpacing = 8;

// ---- Below the panels ------------------------------------------------------
inline constexpr int addFieldHeight = 24;
// From the top of "Add Field" to the extras.
inline constexpr int addFieldStep = 40;

// ---- A field panel ---------------------------------------------------------
// The title line above the box.
inline constexpr int titleHeight = 22;
// Inside the box around the rows, and between two rows.
inline constexpr int boxPadding = 12;
inline constexpr int rowSpacing = 8;
// A panel with no rows; one with rows is this plus each row's height and
// the spacing after it.
inline constexpr int emptyPanelHeight = titleHeight + 2 * boxPadding - rowSpacing;
inline constexpr int boxRadius = 10;

// ---- A field row -----------------------------------------------------------
// The point size of a row's value and of its label.
inline constexpr double valueFontSize = 13;
// A phone row: its label over its value, beside its three round buttons.
inline constexpr double phoneLabelFontSize = 11;
inline constexpr int phoneRowHeight = 38;
inline constexpr int phoneLabelHeight = 15;
inline constexpr int phoneValueTop = 16;
inline constexpr int phoneValueHeight = 20;
inline constexpr int phoneButtonSize = 34;
// From one button's left to the next.
inline constexpr int phoneButtonStep = 40;
// Kept free of the label and value at the right for the buttons.
inline constexpr int phoneButtonsRoom = 130;
// Any other row: the label in a column of its own, the value beside it.
inline constexpr int labelWidth = 86;
inline constexpr int labelHeight = 18;
// Where the value starts, and where it starts in a linked-account row,
// whose service logo comes before the label.
inline constexpr int valueLeft = 96;
inline constexpr int linkValueLeft = 116;
inline constexpr int logoSize = 18;
inline constexpr int logoLabelLeft = 26;
// A linked-account row's "Open" and the room kept free for it.
inline constexpr int openButtonWidth = 64;
inline constexpr int openButtonHeight = 22;
inline constexpr int openButtonRoom = 70;
// The value never wraps narrower than this, and a row is never lower.
inline constexpr int minValueWidth = 50;
inline constexpr int minRowHeight = 20;

} // namespace sol::pagemetrics
