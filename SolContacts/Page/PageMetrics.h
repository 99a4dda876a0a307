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
// The point sizes of the name (bold), of the nickname, job and company
// lines under it, and of the phonetic name.
inline constexpr double nameFontSize = 30;
inline constexpr double headLineFontSize = 17;
inline constexpr double phoneticFontSize = 11;
// The job and company lines take at most this many lines each (the nickname
// and the phonetic name one).
inline constexpr int workLineMaxLines = 2;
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
// A capsule's text (its point size), its service logo, and the room around
// the logo and the text together.
inline constexpr double capsuleFontSize = 13;
inline constexpr int capsuleLogoSize = 16;
inline constexpr int capsulePadding = 28;
// Between two capsules of a line and between two lines.
inline constexpr int capsuleSpacing = 8;

// ---- An archived person -----------------------------------------------------
// Between "Archived" and the line under it.
inline constexpr int archivedLineSpacing = 2;

// ---- Below the panels ------------------------------------------------------
inline constexpr double addFieldFontSize = 12;
inline constexpr int addFieldHeight = 24;
// Its menu opens this far below it.
inline constexpr int addFieldMenuDrop = 4;
// From the top of "Add Field" to the extras.
inline constexpr int addFieldStep = 40;
// On a change of person the extras (note, pictures ...) wait this many
// milliseconds before they show, so paging quickly through people does not
// lay them out for each one passed.
inline constexpr int extrasDelayMs = 150;

// The head photo of a new person is cropped this many milliseconds after it
// is read, so paging quickly through people does not crop each one passed.
inline constexpr int headCropDelayMs = 90;
// A person's sidecar and pictures are read this many milliseconds after the
// person is shown, for the same reason.
inline constexpr int picturesDelayMs = 120;

// ---- Text ------------------------------------------------------------------
// Text measured to the pixel is given this much more room, so rounding never
// cuts its last letter.
inline constexpr int textSlack = 2;
// Captions (a note that failed, a refusal, the line under the pane) are the
// body's size times this.
inline constexpr double captionScale = 0.85;

// ---- Rows made ahead of the scroll -----------------------------------------
// Rows are made for the part in sight and at least this much above and below
// it (a screenful when the view is taller), so a scroll by a page or a wheel
// turn finds them ready.
inline constexpr int rowBandMargin = 600;
// Before the page is shown, the rows of each panel down to this far.
inline constexpr int unplacedRowBand = 4000;
// A panel not yet told its band makes the rows down to this far.
inline constexpr int initialRowBand = 2400;

// ---- The keyboard cursor ---------------------------------------------------
// The mark behind the row under the cursor reaches this far beyond the row
// at each side and above and below it, with corners this round.
inline constexpr int cursorMarkOutsetX = 6;
inline constexpr int cursorMarkOutsetY = 3;
inline constexpr double cursorMarkRadius = 6;
// The row under the cursor is scrolled to with this much room around it.
inline constexpr int cursorScrollRoom = 24;

// ---- A field panel ---------------------------------------------------------
// The title line above the box, and its point size.
inline constexpr int titleHeight = 22;
inline constexpr double titleFontSize = 13;
// The title's text: its indent, its height, and the room kept free of it at
// the right for the "+" button, which is a square this big whose left edge
// stands this far from the panel's right.
inline constexpr int titleTextIndent = 4;
inline constexpr int titleTextHeight = 17;
inline constexpr int titleTextRightRoom = 30;
inline constexpr int plusButtonSize = 18;
inline constexpr int plusButtonRight = 22;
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
inline constexpr int phoneButtonCount = 3;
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
// Its top, a little above the row's so that its text lines up with the value.
inline constexpr int openButtonTop = -2;
inline constexpr double openButtonFontSize = 11;
// A row's editor is larger than the value it edits by this much at each side
// and above and below, so its frame does not sit on the text.
inline constexpr int editorOutsetX = 4;
inline constexpr int editorOutsetY = 3;
// The editor is at least this much higher than a line of its font.
inline constexpr int editorTextRoom = 2;
// A value's width estimated from its characters' advances leaves an eighth
// more and this much for kerning that widens a pair.
inline constexpr int kerningRoom = 4;
// A label's menu opens this far below the label.
inline constexpr int labelMenuDrop = 2;
// Wrapped text is measured in a box this tall, taller than any of it.
inline constexpr int measureBoxHeight = 10000;
// The value never wraps narrower than this, and a row is never lower.
inline constexpr int minValueWidth = 50;
inline constexpr int minRowHeight = 20;

// ---- The note ---------------------------------------------------------------
// Between the note's lines of text and its editor; the editor grows with its
// text, never lower than this, with this much for its frame.
inline constexpr int noteSpacing = 4;
inline constexpr int minNoteHeight = 40;
inline constexpr int noteFrame = 12;
inline constexpr int noteBusyWidth = 40;

// ---- The quick editor ---------------------------------------------------------
// The balloon: the arrow's depth and half width, the corner radius, the room
// between the arrow's tip and the anchor, and around the content.
inline constexpr int balloonArrowDepth = 9;
inline constexpr int balloonArrowHalf = 10;
inline constexpr double balloonRadius = 8;
inline constexpr int balloonAnchorGap = 1;
inline constexpr int balloonPadding = 16;
// The balloon's width, and between its heading, busy bar, form and buttons.
inline constexpr int quickEditWidth = 380;
inline constexpr int quickEditSpacing = 12;
inline constexpr int quickBusyWidth = 60;
// Between the rows and the fields of its forms; the address's state and zip.
inline constexpr int quickFormSpacing = 6;
inline constexpr int stateFieldWidth = 70;
inline constexpr int zipFieldWidth = 80;
// Where a balloon with nothing to point at opens, and the room it is kept in
// when no screen says.
inline constexpr int unanchoredPosition = 100;
inline constexpr int unboundedScreenReach = 4000;

// ---- The pictures ----------------------------------------------------------
// A full photo is never drawn smaller than this square; its busy bar.
inline constexpr int minFullPhotoSize = 200;
inline constexpr int fullPhotoBusyWidth = 120;
// The grid of a person's pictures opens at this size; the viewer of one
// picture is never smaller than this.
inline constexpr int photoGridWidth = 560;
inline constexpr int photoGridHeight = 520;
inline constexpr int minPhotoViewerWidth = 700;
inline constexpr int minPhotoViewerHeight = 560;
// Between the parts of the pictures section (the line shown without a
// cloud folder, the strip, the row of buttons), and around the strip.
inline constexpr int photosSpacing = 4;
inline constexpr int photoStripGap = 4;
// The busy bar while pictures are read; every busy bar of the page is this
// high.
inline constexpr int busyBarWidth = 48;
inline constexpr int busyBarHeight = 8;
// The "See All" caption is the body's size times this; between the buttons
// under the strip.
inline constexpr double seeAllScale = 0.9;
inline constexpr int photoButtonsSpacing = 16;
// The strip shows this many pictures in a row; the grid as many as fit,
// each at least this wide, with this much around the grid; both keep this
// much between two, and no picture smaller than this. A strip asks for this
// width.
inline constexpr int stripColumns = 3;
inline constexpr int gridMinColumnWidth = 110;
inline constexpr int gridMargin = 4;
inline constexpr int thumbSpacing = 4;
inline constexpr int minThumbSide = 10;
inline constexpr int stripHintWidth = 300;
// A picture's corners, and the line of the cloud drawn while it downloads.
inline constexpr double thumbRadius = 6;
inline constexpr double thumbSymbolStroke = 1.6;
// The drop targets stay this many milliseconds after a drag leaves them,
// so a drag passing between two of them does not make them blink.
inline constexpr int dropTargetsHideMs = 250;
// The round target (the contact photo) and the other (the pictures): the
// round one's side, the other's width, the height both take, between the
// two, and between a target and its label.
inline constexpr double dropCircleSide = 170;
inline constexpr double dropRectWidth = 220;
inline constexpr double dropTargetHeight = 170;
inline constexpr double dropColumnGap = 40;
inline constexpr double dropLabelGap = 10;
// The corners of a drop target over the page, and the person drawn in a
// round one.
inline constexpr double dropTargetRadius = 16;
inline constexpr int dropSymbolSize = 44;
// A drop target's edge, dashed with dashes and gaps this long, and solid and
// heavier under the drag.
inline constexpr double dropLineWidth = 2;
inline constexpr double dropHoverLineWidth = 4;
inline constexpr double dropDash = 8;
inline constexpr double dropDashGap = 6;
// The targets stand this much above the middle; a target's label reaches
// this far beyond it at each side; the labels are the body's size times this.
inline constexpr double dropTargetsRise = 14;
inline constexpr double dropLabelOverhang = 20;
inline constexpr double dropHeadlineScale = 1.1;

} // namespace sol::pagemetrics
