#pragma once
// The measures of the contact editor and the Circles help, in pixels unless
// said otherwise: the editor window and its bars, the form's sections, the
// busy bars, the rows of fields, addresses, jobs and links, the circle
// picker, and the Circles help and its diagram.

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
// The bar of buttons over the inline editor and under the editor window:
// around the buttons at the sides, above them, and below them in the inline
// editor's bar and in the window's, which stands at the window's edge.
inline constexpr int barPaddingX = 16;
inline constexpr int barPaddingTop = 10;
inline constexpr int inlineBarPaddingBottom = 10;
inline constexpr int sheetBarPaddingBottom = 12;
// The inline editor's Save: drawn this far inside its edge with corners this
// round, and its focus ring this far inside that, less round.
inline constexpr double saveButtonInset = 1.5;
inline constexpr double saveButtonRadius = 4;
inline constexpr double focusRingInset = 2;
inline constexpr double focusRingRadius = 3;

// ---- The form ------------------------------------------------------------------
// Around the form, at the sides, above and below; between its sections.
inline constexpr int formPaddingX = 20;
inline constexpr int formPaddingTop = 16;
inline constexpr int formPaddingBottom = 20;
inline constexpr int formSpacing = 6;
// A section: above and below it, between its title and its box, the title's
// indent, and inside the box at the sides and above and below.
inline constexpr int sectionTop = 8;
inline constexpr int sectionBottom = 4;
inline constexpr int sectionSpacing = 4;
inline constexpr int sectionTitleIndent = 4;
inline constexpr int sectionPaddingX = 10;
inline constexpr int sectionPaddingY = 8;
// The titles of the text fields: the widest title and this much.
inline constexpr int fieldTitleSlack = 4;
// The note: never lower than this, and this many lines and this much for
// its frame when that is more.
inline constexpr int minNoteHeight = 80;
inline constexpr int noteLines = 6;
inline constexpr int noteFrame = 12;
// The busy bar while the note is read.
inline constexpr int noteBusyWidth = 80;
inline constexpr int noteBusyHeight = 10;

// ---- The rows ------------------------------------------------------------------
// Between a section's rows when the style gives no spacing.
inline constexpr int fallbackRowGap = 6;
// A label menu: the widest label and room for the menu's own arrow and
// margins, at most this wide.
inline constexpr int labelMenuRoom = 32;
inline constexpr int maxLabelMenuWidth = 200;
// Between two addresses, and between two former jobs; a job's years.
inline constexpr int addressSpacing = 14;
inline constexpr int jobSpacing = 12;
inline constexpr int jobYearsMaxWidth = 110;
// A linked account's service logo, and the service menu: the widest
// service name and room for the menu's arrow.
inline constexpr int linkLogoSize = 18;
inline constexpr int serviceMenuRoom = 28;
// The remove button's symbol.
inline constexpr int removeIconSize = 16;
// An "Add ..." link: above and below its text.
inline constexpr int addLinkPaddingY = 4;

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
// The picker's width when nothing else decides it.
inline constexpr int pickerWidth = 360;
// Above and below the picker, and between its notches, its title, its
// suggestion and its message.
inline constexpr int pickerPadding = 4;
inline constexpr int pickerRowGap = 10;
// The point size of the suggestion's texts and its "Use".
inline constexpr double pickerCaptionFontSize = 11;

// ---- A notch of the circle picker ------------------------------------------------
// A notch is never narrower than this.
inline constexpr double minNotchWidth = 30;
// Its rows from the top: the disc, the circle's badge, the count and the
// suggestion's mark, with this much between two of them.
inline constexpr int notchDiscHeight = 33;
inline constexpr int notchBadgeHeight = 14;
inline constexpr int notchCountHeight = 12;
inline constexpr int notchMarkHeight = 11;
inline constexpr int notchRowGap = 3;
inline constexpr int notchAreaHeight = notchDiscHeight + notchRowGap + notchBadgeHeight + notchRowGap + notchCountHeight
                                       + notchRowGap + notchMarkHeight;
// The disc of "no circle", and how much larger each closer circle's is.
inline constexpr double noCircleNotchDiameter = 18;
inline constexpr double notchDiameterStep = 2.5;
// The bar between two discs, a disc's ring, and the cross of "no circle"
// (its line, and how far it reaches from the middle).
inline constexpr int notchBarWidth = 2;
inline constexpr double notchRingWidth = 2;
inline constexpr double noCircleCrossWidth = 1.5;
inline constexpr double noCircleCrossReach = 3;
// The point sizes of the badge, and of the count and the mark.
inline constexpr double notchBadgeFontSize = 11;
inline constexpr double notchSmallFontSize = 9;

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
// The point size of the window's title and of a section's heading.
inline constexpr double helpHeadingFontSize = 15;
// A circle's row: between its badge and its texts, the badge, between its
// name and its description, and the name's point size.
inline constexpr int helpCircleRowSpacing = 10;
inline constexpr int helpBadgeSize = 22;
inline constexpr int helpCircleTextSpacing = 1;
inline constexpr double helpCircleNameFontSize = 13;
// A paragraph asks for this width, and takes no height from widths under
// this, which a layout only tries on the way to a real one.
inline constexpr int paragraphHintWidth = 100;
inline constexpr int paragraphMinRealWidth = 200;

// ---- The Circles diagram -----------------------------------------------------------
// The diagram is never narrower than this.
inline constexpr int minDiagramWidth = 240;
// The frame's corners.
inline constexpr double diagramRadius = 12;
// The soft rim inside a layer's outline is drawn in strokes this much wider
// each; the highlight's glow reaches this far beyond its spot.
inline constexpr double softRimStep = 4;
inline constexpr double glowReach = 10;
// The outlines of the layers and of "me".
inline constexpr double outlineWidth = 2;

} // namespace sol::editormetrics
