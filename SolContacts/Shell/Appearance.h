#pragma once
// The light and dark appearances: the same style everywhere, with a dark
// palette for the dark one.
class QApplication;

namespace sol::appearance {

void applyLight(QApplication& app);
void applyDark(QApplication& app);
bool isDark();

} // namespace sol::appearance
