#pragma once
// The light and dark appearances: the same style everywhere, with a dark
// palette for the dark one. A list's selection shows in the accent colour
// only while that list has the keyboard; elsewhere it is a quiet grey, so
// one glance tells where typing goes.
class QApplication;
class QColor;
class QPalette;
class QWidget;

namespace sol::appearance {

void applyLight(QApplication& app);
void applyDark(QApplication& app);
bool isDark();

// The fill and the text of a selected row of a list.
QColor selectionFill(const QPalette& palette, bool focused);
QColor selectionText(const QPalette& palette, bool focused);
// Whether the list drawing a row has the keyboard.
bool hasKeyboard(const QWidget* list);

} // namespace sol::appearance
